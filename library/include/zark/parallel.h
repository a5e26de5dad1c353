#pragma once

// How many cores this process may run on, for the work that splits a large
// file between threads. Each such step runs on one thread when this is 1,
// exactly as it would without threads.

#include <pthread.h>

#include <csignal>
#include <thread>
#include <utility>

namespace vemu {

// Starts `work` on a helper thread that takes no asynchronous signal: a
// SIGINT or SIGTERM goes to a thread of the program's own, whose handler can
// then rely on what that thread was doing (a temporary file it was making,
// say) and never race a helper. Throws what std::thread throws.
template <typename Work>
std::thread startHelperThread(Work&& work) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  struct Restore {
    const sigset_t& mask;
    ~Restore() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{before};
  return std::thread(std::forward<Work>(work));
}

// The CPUs the process may run on (its affinity mask, as `taskset` and
// container limits set it), at least 1.
unsigned usableCores() noexcept;

// The cores a step may use when its caller gives it `share` of them (a
// batch's worker, sharing the machine with the others): usableCores(), but
// never more than `share` (0: no share, all of them).
unsigned coresWithin(unsigned share) noexcept;

namespace detail {
// Makes usableCores() return `cores` (0: the machine's own
// figure again), so tests can run the threaded and the single-threaded
// paths on any machine.
void setUsableCoresForTesting(unsigned cores) noexcept;
}  // namespace detail

}  // namespace vemu
