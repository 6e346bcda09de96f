/*
 * Checks the exact column layout of the title and call lines, then the shape of a listing taken
 * from the running test.
 */
#include "textio/call_chain_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vardo {
namespace {

TEST(CallChain, LinesKeepTheirColumns) {
  EXPECT_EQ(callChainTitleLine(), "Image              PC        Routine            Line        Source             ");
  EXPECT_EQ(callChainLine("vardo", 0x4A2F10, "readRecord", 0, ""),
            "vardo              004A2F10  readRecord            Unknown  Unknown");
  // The image name is cut to its first 17 characters, and the empty routine reads Unknown.
  EXPECT_EQ(callChainLine("a-very-long-image-name.so", 0x1, "", 1234, "channel.cpp"),
            "a-very-long-image  00000001  Unknown                  1234  channel.cpp");
  std::string listing = callChainListing();
  ASSERT_FALSE(listing.empty());
  size_t lines = static_cast<size_t>(std::count(listing.begin(), listing.end(), '\n'));
  // At most 20 call lines plus the title.
  EXPECT_LE(lines, 21u);
  EXPECT_EQ(listing.rfind(callChainTitleLine() + "\r\n", 0), 0u);
}

}  // namespace
}  // namespace vardo
