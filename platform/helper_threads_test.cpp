// A helper thread does its work, and is not left held to the processor it
// was put on first: once it runs it may go wherever the process may.
#include "platform/helper_threads.h"

#include <gtest/gtest.h>

#include <atomic>

#ifndef _WIN32
#include <sched.h>
#endif

namespace vardo::platform {
namespace {

TEST(HelperThreads, TheWorkIsDoneAndTheThreadIsFreeToMove) {
#ifndef _WIN32
  cpu_set_t process;
  CPU_ZERO(&process);
  ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
#endif
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> done{0};
    bool freeToMove = true;
    std::thread helper = startHelperThread([&] {
#ifndef _WIN32
      cpu_set_t mine;
      CPU_ZERO(&mine);
      freeToMove = sched_getaffinity(0, sizeof mine, &mine) == 0 && CPU_EQUAL(&mine, &process);
#endif
      done = 2;
    });
    helper.join();
    EXPECT_EQ(done.load(), 2);
    EXPECT_TRUE(freeToMove) << "round " << round;
  }
}

}  // namespace
}  // namespace vardo::platform
