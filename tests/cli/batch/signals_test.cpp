#include "batch/signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

namespace vemu::cli::detail {
namespace {

volatile std::sig_atomic_t earlierHandlerRan = 0;
extern "C" void earlierHandler(int) { earlierHandlerRan = 1; }

// A stop signal during a run is noted (and passed to the workers' flag)
// rather than ending the program; the handlers from before come back after.
TEST(BatchSignals, StopIsNotedForTheRunAndTheOldHandlersReturn) {
  struct sigaction earlier {};
  earlier.sa_handler = earlierHandler;
  sigemptyset(&earlier.sa_mask);
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(SIGTERM, &earlier, &saved), 0);
  {
    const SignalScope scope;
    EXPECT_FALSE(stopRequested());
    std::atomic<int> workersFlag{0};
    {
      const StopForwarding forwarding(&workersFlag);
      ASSERT_EQ(std::raise(SIGTERM), 0);
    }
    EXPECT_TRUE(stopRequested());
    EXPECT_EQ(workersFlag.load(), 1);
    EXPECT_EQ(earlierHandlerRan, 0);
    // Interrupted system calls go on, so no write the run makes fails.
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &now), 0);
    EXPECT_NE(now.sa_flags & SA_RESTART, 0);
  }
  ASSERT_EQ(std::raise(SIGTERM), 0);
  EXPECT_EQ(earlierHandlerRan, 1);
  ::sigaction(SIGTERM, &saved, nullptr);
}

}  // namespace
}  // namespace vemu::cli::detail
