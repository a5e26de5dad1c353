#pragma once

// The progress line of a batch on a terminal: files done, failures, time
// spent and an estimate of the time left.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "batch/batch.h"
#include "core/language.h"

namespace vemu::cli::detail {

// Seconds as a clock shows them: "m:ss", or "h:mm:ss" from an hour on.
std::string clockText(double seconds);

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  // Draws on `err` only when `enabled`; `totalBytes` is the inputs' size,
  // by which the time left is estimated.
  Progress(std::ostream& err, bool enabled, std::size_t total, std::uintmax_t totalBytes,
           app::Language language)
      : err_(err), enabled_(enabled), total_(total), totalBytes_(totalBytes), language_(language) {}

  void fileDone(bool failed, std::uintmax_t bytes) {
    ++done_;
    if (failed) ++failed_;
    doneBytes_ += bytes;
  }

  // Redraws the line when it is due (a few times a second) or `now` is set.
  void show(bool now);

  // Takes the line away, so that a message or the summary starts clean.
  void clear();

  // Where the run stands now, drawn or not.
  BatchProgress snapshot() const;

 private:
  std::ostream& err_;
  bool enabled_;
  std::size_t total_;
  std::uintmax_t totalBytes_;
  // The estimate of the time left after `elapsed` seconds, by bytes.
  std::optional<double> secondsLeft(double elapsed) const;

  app::Language language_;
  std::size_t done_ = 0;
  std::size_t failed_ = 0;
  std::uintmax_t doneBytes_ = 0;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastShown_{};
  bool shown_ = false;
};

}  // namespace vemu::cli::detail
