#include "batch/signals.h"

#include <unistd.h>

#include <cstring>

#include "batch/batch.h"
#include "zark/shape_save.h"

namespace vemu::cli::detail {

namespace {

// Atomics, not a volatile flag: a signal may land on any of the run's
// threads (the remap and the writer have one each), while the run's own
// thread reads the count. Lock-free atomics are safe in a handler.
std::atomic<int> stopSignals{0};
std::atomic<bool> endingAtOnce{false};
std::atomic<std::atomic<int>*> forwardedFlag{nullptr};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// The workers to end on a second stop, and what the run says then: a
// handler may neither allocate nor lock.
constexpr std::size_t kMaxNotedWorkers = 1024;
std::atomic<pid_t> notedWorkers[kMaxNotedWorkers];
char atOnceLine[512];
std::atomic<std::size_t> atOnceLineSize{0};

// Everything here is async-signal-safe. Two threads may take a stop signal
// each at the same moment: one ends the run, the other waits for its end,
// so the line is written once.
[[noreturn]] void endAtOnce() {
  if (endingAtOnce.exchange(true)) {
    for (;;) ::pause();
  }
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
  if (stopSignals.fetch_add(1) > 0) endAtOnce();
  if (std::atomic<int>* flag = forwardedFlag.load()) flag->store(1);
}

extern "C" void onEndNow(int) {
  if (endingAtOnce.exchange(true)) {
    for (;;) ::pause();
  }
  removeTemporaryFilesNow();
  ::_exit(kExitInterrupted);
}

}  // namespace

SignalScope::SignalScope(const std::string& atOnce) {
  stopSignals.store(0);
  endingAtOnce.store(false);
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
  // One handler at a time on a thread: a SIGTERM that comes while the
  // handler of a SIGINT runs waits for it, and counts as the second.
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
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

bool stopRequested() noexcept { return stopSignals.load() != 0; }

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
  endingAtOnce.store(false);
  struct sigaction endNow {};
  endNow.sa_handler = onEndNow;
  sigemptyset(&endNow.sa_mask);
  ::sigaction(SIGUSR1, &endNow, nullptr);
}

}  // namespace vemu::cli::detail
