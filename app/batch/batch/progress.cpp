/*
 * Keeps one terminal line up to date with a batch's counts, elapsed time and estimated time left.
 * Files reported through fileDone feed the counters, which show turns into text and snapshot
 * returns as numbers even when drawing is disabled. show and clear share shown_, so a line that
 * was taken away comes back at the next show without waiting out the redraw interval.
 */
#include "batch/progress.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "cli_support.h"
#include "core/texts.h"

namespace vemu::cli::detail {

namespace {

// What the progress line says, in one place.
namespace text {

// "3/10 files, 1 failed, 0:05 elapsed"
std::string counts(app::Language language, std::size_t done, std::size_t total, std::size_t failed,
                   const std::string& elapsed) {
  return app::text(app::TextId::kBatchProgress, language,
                   {std::to_string(done), std::to_string(total), std::to_string(failed), elapsed});
}

// ", about 1:20 left"
std::string timeLeft(app::Language language, const std::string& left) {
  return app::text(app::TextId::kBatchTimeLeft, language, {left});
}

}  // namespace text

}  // namespace

// Rounding comes before the split into fields, so 59.6 becomes 60 and reads "1:00", not "0:60";
// 3725 reads "1:02:05".
std::string clockText(double seconds) {
  const long long total = std::llround(seconds);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  }
  return text;
}

void Progress::show(bool now) {
  if (!enabled_) return;
  const Clock::time_point time = Clock::now();
  if (!now && shown_ && time - lastShown_ < std::chrono::milliseconds(250)) return;
  lastShown_ = time;
  shown_ = true;
  const double elapsed = std::chrono::duration<double>(time - start_).count();
  std::string line = std::string(kProgram) + ": " +
                     text::counts(language_, done_, total_, failed_, clockText(elapsed));
  if (const std::optional<double> left = secondsLeft(elapsed)) {
    line += text::timeLeft(language_, clockText(*left));
  }
  // With no newline, the next '\r' returns to this same row; the escape sequence erases what a
  // longer earlier line left behind.
  err_ << '\r' << line << "\x1b[K" << std::flush;
}

std::optional<double> Progress::secondsLeft(double elapsed) const {
  // The estimate goes by bytes: in an archive of mixed sizes the count of
  // files says little about the time.
  if (doneBytes_ == 0 || doneBytes_ >= totalBytes_ || elapsed <= 1.0) return std::nullopt;
  // Average pace so far: 200 of 1000 bytes in 10 s gives 10 * 800 / 200 = 40 s. The check above
  // rules out division by zero and unsigned wraparound.
  return elapsed * static_cast<double>(totalBytes_ - doneBytes_) / static_cast<double>(doneBytes_);
}

BatchProgress Progress::snapshot() const {
  const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
  return {done_, failed_, total_, elapsed, secondsLeft(elapsed)};
}

void Progress::clear() {
  if (!enabled_ || !shown_) return;
  err_ << "\r\x1b[K" << std::flush;
  shown_ = false;
}

}  // namespace vemu::cli::detail
