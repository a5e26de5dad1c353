#include "batch/signals.h"

#include <unistd.h>

#include <cstring>

#include "batch/batch.h"
#include "zark/shape_save.h"

namespace vemu::cli::detail {

namespace {

volatile std::sig_atomic_t stopSignals = 0;
std::atomic<std::atomic<int>*> forwardedFlag{nullptr};

// The workers to end on a second stop, and what the run says then: a
// handler may neither allocate nor lock.
constexpr std::size_t kMaxNotedWorkers = 1024;
std::atomic<pid_t> notedWorkers[kMaxNotedWorkers];
char atOnceLine[512];
std::atomic<std::size_t> atOnceLineSize{0};

// Everything here is async-signal-safe.
[[noreturn]] void endAtOnce() {
  for (std::atomic<pid_t>& worker : notedWorkers) {
    if (const pid_t pid = worker.load(); pid > 0) {
      ::kill(pid, SIGUSR1);
      ::kill(pid, SIGCONT);  // a stopped worker takes its signal once it goes on
    }
  }
  removeTemporaryFilesNow();
  const std::size_t size = atOnceLineSize.load();
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(2, atOnceLine + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::_exit(kExitInterrupted);
}

extern "C" void onStopSignal(int) {
  if (stopSignals < 2) stopSignals = stopSignals + 1;
  if (stopSignals >= 2) endAtOnce();
  if (std::atomic<int>* flag = forwardedFlag.load()) flag->store(1);
}

extern "C" void onEndNow(int) {
  removeTemporaryFilesNow();
  ::_exit(kExitInterrupted);
}

}  // namespace

SignalScope::SignalScope(const std::string& atOnce) {
  stopSignals = 0;
  const std::size_t size = std::min(atOnce.size(), sizeof atOnceLine);
  std::memcpy(atOnceLine, atOnce.data(), size);
  atOnceLineSize.store(size);
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  // A write to stderr or the report that the signal interrupts goes on:
  // without this, it fails and every later line of the run is lost. The run
  // still notices the stop, since its wait for the workers (poll) is never
  // restarted and times out besides.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &oldInt_);
  ::sigaction(SIGTERM, &action, &oldTerm_);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &oldPipe_);
}

SignalScope::~SignalScope() {
  ::sigaction(SIGINT, &oldInt_, nullptr);
  ::sigaction(SIGTERM, &oldTerm_, nullptr);
  ::sigaction(SIGPIPE, &oldPipe_, nullptr);
  atOnceLineSize.store(0);
}

bool stopRequested() noexcept { return stopSignals != 0; }

StopForwarding::StopForwarding(std::atomic<int>* flag) noexcept { forwardedFlag.store(flag); }

StopForwarding::~StopForwarding() { forwardedFlag.store(nullptr); }

void noteWorker(pid_t pid) noexcept {
  for (std::atomic<pid_t>& worker : notedWorkers) {
    pid_t free = 0;
    if (worker.compare_exchange_strong(free, pid)) return;
  }
}

void forgetWorker(pid_t pid) noexcept {
  for (std::atomic<pid_t>& worker : notedWorkers) {
    pid_t noted = pid;
    if (worker.compare_exchange_strong(noted, 0)) return;
  }
}

void ignoreStopSignals() noexcept {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGTERM, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  // The siblings are the parent's to end, not this worker's.
  for (std::atomic<pid_t>& worker : notedWorkers) worker.store(0);
  struct sigaction endNow {};
  endNow.sa_handler = onEndNow;
  sigemptyset(&endNow.sa_mask);
  ::sigaction(SIGUSR1, &endNow, nullptr);
}

}  // namespace vemu::cli::detail
