// The ready-to-boot handler with each of its allocations failing in turn, on
// platforms that take each path of the handler: nothing is installed, nothing
// is left in pool, and the firmware sees no misuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asf/asf_driver.h"
#include "host/firmware/asf_platform.h"

namespace {

// Runs the driver once unfailed on a platform to learn how many allocations it attempts, then
// reruns it from fresh copies of that platform with one allocation failing at a time. The attempt
// count of the first run bounds the loop, so that run must pass its own checks first. Each failing
// position is tried twice, once with a single failure and once with every later allocation failing
// too.
struct PLATFORM_CASE {
  const char *Name;
  ASF_PLATFORM Platform;
};

std::vector<PLATFORM_CASE> PlatformCases() {
  std::vector<PLATFORM_CASE> Cases;
  auto Add = [&](const char *Name, auto Change) {
    // Changed in place, not copied: g++ 12 at -O3 takes the copy of a
    // platform whose variable was reset for a read of uninitialized memory.
    Cases.push_back({Name, DefaultAsfPlatform()});
    Change(Cases.back().Platform);
  };
  Add("WithAlert", [](ASF_PLATFORM &) {});
  Add("WithoutAlert", [](ASF_PLATFORM &P) { (*P.Setup)[kAsfAlertSwitchOffset] = 0; });
  Add("NoVariable", [](ASF_PLATFORM &P) { P.Setup.reset(); });
  Add("ShortVariable", [](ASF_PLATFORM &P) { P.Setup->resize(kAsfAlertSwitchOffset); });
  Add("LongVariable", [](ASF_PLATFORM &P) { P.Setup->resize(kAsfSetupSize + 1, 1); });
  Add("NoAcpiTableProtocol", [](ASF_PLATFORM &P) { P.AcpiTableProtocol = false; });
  Add("NoConfigurationProtocol", [](ASF_PLATFORM &P) { P.PcdProtocol = false; });
  Add("InstallRefused", [](ASF_PLATFORM &P) { P.InstallTableStatus = 0x8000000000000009ULL; });
  return Cases;
}

class DriverAllocationSweep : public ::testing::TestWithParam<PLATFORM_CASE> {};

TEST_P(DriverAllocationSweep, EveryFailedAllocationInstallsNothingAndLeavesNothing) {
  const ASF_RUN_RESULT Whole = RunNativeAsfDriver(GetParam().Platform);
  ASSERT_TRUE(Whole.Errors.empty()) << Whole.Errors.front();
  ASSERT_EQ(Whole.Notifications.size(), 1u);
  const UINTN Made = Whole.Pool.Attempts;
  // With no attempts the loop would make only the past-the-end runs and prove nothing about
  // failures.
  ASSERT_GE(Made, 1u) << "the handler allocated nothing";

  // With Made at 2, Failing takes 1, 2 and 3, giving six runs; 3 fails nothing the first run
  // reached.
  for (UINTN Failing = 1; Failing <= Made + 1; ++Failing) {
    for (const bool FromThereOn : {false, true}) {
      ASF_PLATFORM Platform = GetParam().Platform;
      (FromThereOn ? Platform.FailAllocationsFrom : Platform.FailAllocationNumber) = Failing;
      const ASF_RUN_RESULT Run = RunNativeAsfDriver(Platform);
      const std::string What = "allocation " + std::to_string(Failing) +
                               (FromThereOn ? " on" : "") + " of " + std::to_string(Made) +
                               " failing";
      // gtest evaluates the streamed message only on failure, so front() is not called on an empty
      // list.
      EXPECT_TRUE(Run.Errors.empty()) << What << ": " << Run.Errors.front();
      EXPECT_EQ(Run.Pool.OutstandingBuffers, 0u) << What;
      EXPECT_EQ(Run.Notifications.size(), 1u) << What;
      EXPECT_EQ(Run.LiveEventsAfter, 0u) << What;
      // The table count is compared with the unfailed run, not with 1, because the platforms
      // differ in what they install.
      if (Failing <= Made) {
        EXPECT_TRUE(Run.Tables.empty()) << What << ": a table was installed";
        EXPECT_TRUE(Run.InstallAttempts.empty()) << What << ": the table service was called";
      } else {
        // Past the last allocation the run is the unfailed one.
        EXPECT_EQ(Run.Tables.size(), Whole.Tables.size()) << What;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Platforms, DriverAllocationSweep, ::testing::ValuesIn(PlatformCases()),
                         [](const auto &Info) { return std::string(Info.param.Name); });

}  // namespace
