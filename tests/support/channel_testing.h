// Helpers shared by the channel layer's tests: byte builders and the check
// of a failure report seen from a child process.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "datafiles/channel.h"
#include "datafiles/channel_table.h"
#include "platform/system_calls.h"
#include "tests/support/child_process.h"

namespace vardo::testing {

inline std::string le32(int32_t value) {
  std::string bytes(4, '\0');
  encodeLength(value, false, reinterpret_cast<unsigned char*>(bytes.data()));
  return bytes;
}
inline std::string be32(int32_t value) {
  std::string bytes(4, '\0');
  encodeLength(value, true, reinterpret_cast<unsigned char*>(bytes.data()));
  return bytes;
}
template <typename T>
std::string raw(const T& value) {
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}
// One sequential record of one subrecord, little-endian lengths.
inline std::string record(const std::string& data) {
  return le32(static_cast<int32_t>(data.size())) + data + le32(static_cast<int32_t>(data.size()));
}

inline RecordTarget target(double* values, int64_t count) { return {values, count, 8}; }
inline RecordTarget target(int32_t* values, int64_t count) { return {values, count, 4}; }
inline RecordTarget target(float* values, int64_t count) { return {values, count, 4}; }
inline RecordSource source(const double* values, int64_t count) { return {values, count, 8}; }
inline RecordSource source(const int32_t* values, int64_t count) { return {values, count, 4}; }

// The child ended with the report of `number`: its message line is on the
// standard error (after the system line, when one is expected) and its exit
// code is the number.
inline void expectReport(const ChildResult& result, int number, const std::string& message,
                         const std::string& systemText = "") {
  EXPECT_EQ(result.termSignal, 0);
  EXPECT_EQ(result.exitCode, number) << result.err;
  std::string expected = "vardo: severe (" + std::to_string(number) + "): " + message + "\r\n";
  if (!systemText.empty()) expected = "vardo: " + systemText + "\r\n" + expected;
  EXPECT_EQ(result.err.substr(0, expected.size()), expected) << result.err;
}

// Every test starts from closed channels and an unarmed seam.
class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override { clearSystemCallFailuresForTesting(); }
  void TearDown() override {
    for (int32_t channel = 0; channel < kChannelLimit; ++channel) closeChannel(channel);
    clearSystemCallFailuresForTesting();
    setByteOrderRule(nullptr);
    setSubrecordLimitForTesting(0);
  }
  ScratchDir dir;
};

}  // namespace vardo::testing
