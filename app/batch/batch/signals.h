#pragma once

// The batch's signals: SIGINT and SIGTERM ask the run to stop, a second one
// ends it at once, SIGPIPE is ignored.

#include <sys/types.h>

#include <atomic>
#include <csignal>
#include <string>

namespace vemu::cli::detail {

// Catches SIGINT and SIGTERM for its life, restarting the system calls they
// interrupt, and ignores SIGPIPE so that a worker that died makes a write
// fail instead of ending the program. The first SIGINT or SIGTERM asks for a
// stop (stopRequested); a second ends the run at once, whatever it waits
// on: the noted workers are told to end (see ignoreStopSignals), this
// process's temporary files are removed, `atOnce` goes to stderr and the
// process exits with kExitInterrupted. The handlers before it come back when
// it goes. One at a time.
class SignalScope {
 public:
  explicit SignalScope(const std::string& atOnce = {});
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

// The workers that a second stop signal ends at once, noted by the parent
// when it starts one and forgotten when it reaps it (up to 1,024).
void noteWorker(pid_t pid) noexcept;
void forgetWorker(pid_t pid) noexcept;

// How a worker treats the signals: it ignores SIGINT and SIGTERM (a
// terminal sends Ctrl-C to the whole process group, and the parent decides
// what stops) and SIGPIPE. SIGUSR1, the parent's word to end at once,
// removes its temporary files and ends it with kExitInterrupted.
void ignoreStopSignals() noexcept;

}  // namespace vemu::cli::detail
