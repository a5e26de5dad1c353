#pragma once

// The batch's signals: SIGINT and SIGTERM ask the run to stop, SIGPIPE is
// ignored.

#include <atomic>
#include <csignal>

namespace vemu::cli::detail {

// Catches SIGINT and SIGTERM for its life, restarting the system calls they
// interrupt, and ignores SIGPIPE so that a worker that died makes a write
// fail instead of ending the program. The handlers before it come back when
// it goes. One at a time.
class SignalScope {
 public:
  SignalScope();
  ~SignalScope();
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
  struct sigaction oldPipe_ {};
};

// Whether SIGINT or SIGTERM came since the SignalScope began.
bool stopRequested() noexcept;

// While it lives, a stop signal also sets `flag` right in the handler: the
// workers take their next file without waiting for the parent, so they must
// see the stop at once. A null `flag` forwards nothing.
class StopForwarding {
 public:
  explicit StopForwarding(std::atomic<int>* flag) noexcept;
  ~StopForwarding();
  StopForwarding(const StopForwarding&) = delete;
  StopForwarding& operator=(const StopForwarding&) = delete;
};

// How a worker treats the signals: it ignores SIGINT and SIGTERM (a
// terminal sends Ctrl-C to the whole process group, and the parent decides
// what stops) and SIGPIPE.
void ignoreStopSignals() noexcept;

}  // namespace vemu::cli::detail
