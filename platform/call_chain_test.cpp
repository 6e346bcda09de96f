#include "platform/call_chain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace vardo::platform::testing {

// A routine of the test program with a name in its dynamic symbol table,
// not inlined and not left by a tail call, so that it is the walk's first
// frame.
[[gnu::noinline]] std::vector<CallFrame> framesSeenByNamedRoutine(int most) {
  std::vector<CallFrame> frames = activeCallFrames(most);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return frames;
}

namespace {

TEST(CallChainWalk, FramesStartAtTheCallerWithImageRoutineAndOffset) {
  std::vector<CallFrame> frames = framesSeenByNamedRoutine(3);
  ASSERT_FALSE(frames.empty());
  EXPECT_LE(frames.size(), 3u);
  const CallFrame& first = frames.front();
  EXPECT_EQ(first.image, "vardo_tests");
  EXPECT_EQ(first.routine, "framesSeenByNamedRoutine");
  // An offset into the image, not where the image happens to be loaded.
  EXPECT_LT(first.address, reinterpret_cast<uintptr_t>(&framesSeenByNamedRoutine));
  EXPECT_TRUE(activeCallFrames(0).empty());
}

}  // namespace
}  // namespace vardo::platform::testing
