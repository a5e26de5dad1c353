/*
 * Keeps one progress line on the terminal, rewritten in place. show() builds it from the counters
 * and the elapsed time and drops redraws that come too soon, while clear() erases it so that other
 * text can be printed on a clean line. Both rely on shown_ to know whether a line is on the
 * screen.
 */
#include "batch/progress.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace vemu::cli::detail {

namespace {

constexpr const char* kProgram = "vemu-cli";

}  // namespace

// Rounds to whole seconds before splitting, so 59.6 gives 1:00 and not 0:60; 3725 gives 1:02:05.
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
  // After clear(), shown_ is false, so the next call redraws without waiting out the interval.
  if (!now && shown_ && time - lastShown_ < std::chrono::milliseconds(250)) return;
  lastShown_ = time;
  shown_ = true;
  const double elapsed = std::chrono::duration<double>(time - start_).count();
  std::string line = std::string(kProgram) + ": " + std::to_string(done_) + "/" +
                     std::to_string(total_) + (japanese_ ? " ファイル、失敗 " : " files, ") +
                     std::to_string(failed_) + (japanese_ ? " 件、経過 " : " failed, ") +
                     clockText(elapsed) + (japanese_ ? "" : " elapsed");
  // The estimate goes by bytes: in an archive of mixed sizes the count of
  // files says little about the time.
  if (doneBytes_ > 0 && doneBytes_ < totalBytes_ && elapsed > 1.0) {
    // With 30 of 120 bytes done after 10 seconds, 10 * 90 / 30 gives 30 seconds left.
    const double left =
        elapsed * static_cast<double>(totalBytes_ - doneBytes_) / static_cast<double>(doneBytes_);
    line += (japanese_ ? "、残り約 " : ", about ") + clockText(left) + (japanese_ ? "" : " left");
  }
  err_ << '\r' << line << "\x1b[K" << std::flush;
}

void Progress::clear() {
  if (!enabled_ || !shown_) return;
  err_ << "\r\x1b[K" << std::flush;
  shown_ = false;
}

}  // namespace vemu::cli::detail
