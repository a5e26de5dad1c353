#include "batch/signals.h"

namespace vemu::cli::detail {

namespace {

volatile std::sig_atomic_t stopSignalled = 0;
std::atomic<std::atomic<int>*> forwardedFlag{nullptr};

extern "C" void onStopSignal(int) {
  stopSignalled = 1;
  if (std::atomic<int>* flag = forwardedFlag.load()) flag->store(1);
}

}  // namespace

SignalScope::SignalScope() {
  stopSignalled = 0;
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
}

bool stopRequested() noexcept { return stopSignalled != 0; }

StopForwarding::StopForwarding(std::atomic<int>* flag) noexcept { forwardedFlag.store(flag); }

StopForwarding::~StopForwarding() { forwardedFlag.store(nullptr); }

void ignoreStopSignals() noexcept {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGTERM, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace vemu::cli::detail
