/*
 * Counts the cores the calling thread's affinity mask allows, unless a forced count replaces it,
 * and caps that by a caller's share.
 */
#include "zark/parallel.h"

#include <sched.h>

#include <atomic>

namespace vemu {
namespace {
std::atomic<unsigned> coresOverride{0};
}  // namespace

unsigned usableCores() noexcept {
  if (const unsigned forced = coresOverride.load(std::memory_order_relaxed); forced != 0) {
    return forced;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  // On failure one core is reported, so writeInParallel starts no helper.
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1U;
}

unsigned coresWithin(unsigned share) noexcept {
  const unsigned cores = usableCores();
  // Zero means no cap: with 8 cores, shares 0, 2 and 12 give 8, 2 and 8.
  return share != 0 && share < cores ? share : cores;
}

// Passing 0 brings back the measured count.
void detail::setUsableCoresForTesting(unsigned cores) noexcept {
  coresOverride.store(cores, std::memory_order_relaxed);
}

}  // namespace vemu
