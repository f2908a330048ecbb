// Shared expectations for runs of the driver.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "host/firmware/asf_platform.h"

inline std::vector<uint8_t> SetupWithSwitch(size_t Size, uint8_t Switch, uint8_t Fill = 0) {
  std::vector<uint8_t> Setup(Size, Fill);
  if (Size > 34) Setup[34] = Switch;
  return Setup;
}

// Whatever happened, every pool buffer went back exactly once and the
// firmware caught no misuse.
inline void ExpectCleanRun(const ASF_RUN_RESULT &Result) {
  EXPECT_EQ(Result.Pool.OutstandingBuffers, 0U);
  EXPECT_EQ(Result.Pool.OutstandingBytes, 0U);
  EXPECT_EQ(Result.Pool.Frees, Result.Pool.Allocations);
  EXPECT_TRUE(Result.Errors.empty()) << Result.Errors.front();
}
