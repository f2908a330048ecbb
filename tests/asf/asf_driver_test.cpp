// The driver run end to end on the host firmware: the entry point, the
// ready-to-boot handler, each failure path, and what the table service got.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "acpi_table_protocol.h"
#include "asf/asf_driver.h"
#include "asf/asf_golden.h"
#include "asf/asf_test_support.h"
#include "host/firmware/asf_platform.h"
#include "host/firmware/host_firmware.h"
#include "memory_pool.h"

namespace {

// Runs the driver on simulated platforms and compares what it leaves behind with known tables and
// call counts. An ASF_PLATFORM value describes the machine, RunNativeAsfDriver runs the driver on
// it, and the returned ASF_RUN_RESULT carries the statuses, install attempts, kept tables, pool
// counters and service calls to check. The revision tests bypass that helper and call
// AsfDriverEntry directly, so they must restore the driver's global pointers themselves. The
// parameterized suites draw on tables of cases, and a case's name becomes part of its test's name.
std::vector<uint8_t> Golden160() { return {golden::kWithAlert.begin(), golden::kWithAlert.end()}; }
std::vector<uint8_t> Golden116() {
  return {golden::kWithoutAlert.begin(), golden::kWithoutAlert.end()};
}

TEST(AsfDriver, DefaultPlatformPublishesTheGoldenTableOnce) {
  const ASF_RUN_RESULT Result = RunNativeAsfDriver(DefaultAsfPlatform());
  EXPECT_EQ(Result.EntryStatus, EFI_SUCCESS);
  // This has to be an ASSERT: the following lines index element 0, which would be out of bounds if
  // nothing had been attempted.
  ASSERT_EQ(Result.InstallAttempts.size(), 1U);
  EXPECT_EQ(Result.InstallAttempts[0].Status, EFI_SUCCESS);
  EXPECT_EQ(Result.InstallAttempts[0].Size, 160U);
  // Handed over with the checksum 0; kept with the checksum completed.
  EXPECT_EQ(Result.InstallAttempts[0].Received, Golden160());
  ASSERT_EQ(Result.Tables.size(), 1U);
  EXPECT_EQ(Result.Tables[0].Bytes, golden::Installed(golden::kWithAlert));
  EXPECT_TRUE(Result.Reason.empty());

  // One notification at TPL_CALLBACK shows that the ready-to-boot handler ran a single time.
  ASSERT_EQ(Result.Notifications.size(), 1U);
  EXPECT_EQ(Result.Notifications[0].Tpl, TPL_CALLBACK);
  EXPECT_EQ(Result.LiveEventsAfter, 0U) << "the handler closes its own event";
  EXPECT_EQ(Result.Pool.Allocations, 1U);
  ExpectCleanRun(Result);
}

// Setup data and the table variant it must lead to. An empty optional means that the data does not
// exist, which is a different case from data of zero bytes; both have a row below.
struct SETUP_CASE {
  const char *Name;
  std::optional<std::vector<uint8_t>> Setup;
  bool WithAlert;
};
// GoogleTest finds this overload by argument-dependent lookup and shows the name in its messages;
// without it the struct would be printed as raw bytes.
void PrintTo(const SETUP_CASE &Case, std::ostream *Out) { *Out << Case.Name; }

// The alert variant needs byte 34 to be exactly 1 and the data to be no longer than 56 bytes, and
// the rows sit on both sides of these limits. Data of 35 bytes ends at index 34 and still holds
// the switch; data of 34 bytes ends at index 33 and does not. At 57 bytes the data is refused
// although byte 34 holds 1, and a switch of 2 counts as off.
std::vector<SETUP_CASE> SetupCases() {
  // The other bytes are all nonzero here, so a decision that took nonzero data elsewhere for the
  // switch would choose the alert table and fail this row.
  std::vector<uint8_t> OnlySwitchClear(56, 0xFF);
  OnlySwitchClear[34] = 0;
  return {
      {"SwitchOne", SetupWithSwitch(56, 1), true},
      {"SwitchZero", SetupWithSwitch(56, 0), false},
      {"SwitchTwo", SetupWithSwitch(56, 2), false},
      {"SwitchOneAmongOnes", SetupWithSwitch(56, 1, 1), true},
      {"OtherBytesSetSwitchClear", OnlySwitchClear, false},
      {"Missing", std::nullopt, false},
      {"FiftySevenBytesTooLong", SetupWithSwitch(57, 1), false},
      {"ThirtyFiveBytesHoldTheSwitch", SetupWithSwitch(35, 1), true},
      {"ThirtyFourBytesLackTheSwitch", std::vector<uint8_t>(34, 1), false},
      {"Empty", std::vector<uint8_t>{}, false},
  };
}

class AsfDriverSetup : public testing::TestWithParam<SETUP_CASE> {};

// Missing or refused setup data is not a failure: a table is still published, but the 116-byte one
// instead of the 160-byte one. The handed-over size is compared separately from the bytes because
// it is an argument of its own in the install call.
TEST_P(AsfDriverSetup, SwitchChoosesTheVariant) {
  ASF_PLATFORM Platform = DefaultAsfPlatform();
  Platform.Setup = GetParam().Setup;
  const ASF_RUN_RESULT Result = RunNativeAsfDriver(Platform);
  const std::vector<uint8_t> Expected = GetParam().WithAlert ? Golden160() : Golden116();
  ASSERT_EQ(Result.InstallAttempts.size(), 1U);
  EXPECT_EQ(Result.InstallAttempts[0].Size, Expected.size()) << "size is the table's Length";
  EXPECT_EQ(Result.InstallAttempts[0].Received, Expected);
  ASSERT_EQ(Result.Tables.size(), 1U);
  EXPECT_EQ(Result.Tables[0].Bytes.size(), Expected.size());
  EXPECT_EQ(Result.Pool.Allocations, 1U);
  ExpectCleanRun(Result);
}

// The lambda's result is appended to the test name, where GoogleTest accepts letters, digits and
// underscores and no duplicates. Names in the case tables must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, AsfDriverSetup, testing::ValuesIn(SetupCases()),
                         [](const auto &Info) { return std::string(Info.param.Name); });

struct REVISION_CASE {
  const char *Name;
  UINT32 Revision;
  EFI_STATUS Status;
};
void PrintTo(const REVISION_CASE &Case, std::ostream *Out) { *Out << Case.Name; }

class AsfDriverRevision : public testing::TestWithParam<REVISION_CASE> {};

TEST_P(AsfDriverRevision, OlderThanUefi20IsRefusedButThePointersAreSaved) {
  HostFirmware Firmware;
  Firmware.SetRevision(GetParam().Revision);
  // The entry point overwrites these globals with pointers into Firmware, which is destroyed when
  // this test returns. Keeping the old values lets the test leave no dangling pointers for later
  // ones.
  EFI_SYSTEM_TABLE *const System = SavedSystemTable;
  EFI_BOOT_SERVICES *const Boot = SavedBootServices;
  EFI_RUNTIME_SERVICES *const Runtime = SavedRuntimeServices;
  static UINT8 Image;
  const EFI_STATUS Status = AsfDriverEntry(&Image, Firmware.SystemTable());
  EXPECT_EQ(SavedSystemTable, Firmware.SystemTable());
  EXPECT_EQ(SavedBootServices, Firmware.BootServices());
  EXPECT_EQ(SavedRuntimeServices, Firmware.RuntimeServices());
  // The three checks above must stay EXPECTs: a failing ASSERT would return from the test at once
  // and skip this restore.
  SavedSystemTable = System;
  SavedBootServices = Boot;
  SavedRuntimeServices = Runtime;

  EXPECT_EQ(Status, GetParam().Status);
  const bool Accepted = !EFI_ERROR(GetParam().Status);
  EXPECT_EQ(Firmware.Calls().CreateEventEx, Accepted ? 1U : 0U);
  EXPECT_EQ(Firmware.LiveEventsInGroup(kReadyToBootGroupGuid), Accepted ? 1U : 0U);
  EXPECT_EQ(Firmware.Calls().Total(), Accepted ? 1U : 0U) << "the entry calls nothing else";
}

// A UEFI revision holds the major number in the upper 16 bits and the minor in the lower 16, so
// 0x00020046 is 2.70 and 0x0001000A is 1.10. 0x0001FFFF is the largest value below the 2.0 limit.
// 0xFFFFFFFF must be accepted, which fails if the comparison is signed, since the value would then
// be -1.
INSTANTIATE_TEST_SUITE_P(Cases, AsfDriverRevision,
                         testing::Values(REVISION_CASE{"Uefi20", 0x00020000, EFI_SUCCESS},
                                         REVISION_CASE{"Uefi27", 0x00020046, EFI_SUCCESS},
                                         REVISION_CASE{"Highest", 0xFFFFFFFF, EFI_SUCCESS},
                                         REVISION_CASE{"JustBelow", 0x0001FFFF, EFI_UNSUPPORTED},
                                         REVISION_CASE{"Uefi110", 0x0001000A, EFI_UNSUPPORTED},
                                         REVISION_CASE{"Zero", 0, EFI_UNSUPPORTED}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// One way to break the platform and how far the driver gets before it notices. Change is a plain
// function pointer, so the lambdas in the table can't capture anything.
struct FAILURE_CASE {
  const char *Name;
  void (*Change)(ASF_PLATFORM &);
  EFI_STATUS EntryStatus;
  UINTN Allocations;   // the table buffer taken, or not
  UINTN InstallCalls;  // InstallAcpiTable reached, or not
  const char *Reason;  // part of the reason given
};
void PrintTo(const FAILURE_CASE &Case, std::ostream *Out) { *Out << Case.Name; }

// The rows follow the driver's path from the entry point to the install call. Failures in the
// entry point show in EntryStatus; those after it keep EFI_SUCCESS, because the entry has already
// returned when the handler runs, and can be told apart by the counters and the reason.
// Allocations is 1 from the missing protocols onward, so in those rows the buffer is already taken
// and has to be freed again.
std::vector<FAILURE_CASE> FailureCases() {
  return {
      {"OldFirmware", [](ASF_PLATFORM &P) { P.FirmwareRevision = 0x0001FFFF; }, EFI_UNSUPPORTED, 0,
       0, "EFI_UNSUPPORTED"},
      {"CreateEventFails", [](ASF_PLATFORM &P) { P.CreateEventStatus = EFI_OUT_OF_RESOURCES; },
       EFI_OUT_OF_RESOURCES, 0, 0, "EFI_OUT_OF_RESOURCES"},
      {"NeverSignalled", [](ASF_PLATFORM &P) { P.Signals = 0; }, EFI_SUCCESS, 0, 0,
       "never signalled"},
      {"AllocationFails", [](ASF_PLATFORM &P) { P.FailAllocationNumber = 1; }, EFI_SUCCESS, 0, 0,
       "allocation failed"},
      {"EveryAllocationFails", [](ASF_PLATFORM &P) { P.FailAllocationsFrom = 1; }, EFI_SUCCESS, 0,
       0, "allocation failed"},
      {"NoAcpiTableProtocol", [](ASF_PLATFORM &P) { P.AcpiTableProtocol = false; }, EFI_SUCCESS, 1,
       0, "ACPI table protocol"},
      {"NoAcpiTableProtocolWithoutAlert",
       [](ASF_PLATFORM &P) {
         // This row makes two changes: without setup data the shorter table is built, so the
         // missing protocol is also met with the smaller buffer in hand.
         P.AcpiTableProtocol = false;
         P.Setup.reset();
       },
       EFI_SUCCESS, 1, 0, "ACPI table protocol"},
      {"NoPcdProtocol", [](ASF_PLATFORM &P) { P.PcdProtocol = false; }, EFI_SUCCESS, 1, 0,
       "configuration database"},
      {"NoOemId", [](ASF_PLATFORM &P) { P.OemId.reset(); }, EFI_SUCCESS, 1, 0, "423"},
      {"InstallRefused", [](ASF_PLATFORM &P) { P.InstallTableStatus = EFI_OUT_OF_RESOURCES; },
       EFI_SUCCESS, 1, 1, "InstallAcpiTable returned EFI_OUT_OF_RESOURCES"},
  };
}

class AsfDriverFailure : public testing::TestWithParam<FAILURE_CASE> {};

// Starts from the default platform, which is known to publish a table, so a missing table is due
// to the case's change. ExpectCleanRun requires as many frees as allocations, which covers the
// rows where the buffer was taken before the failure.
TEST_P(AsfDriverFailure, PublishesNothingAndReleasesEverything) {
  const FAILURE_CASE &Case = GetParam();
  ASF_PLATFORM Platform = DefaultAsfPlatform();
  Case.Change(Platform);
  const ASF_RUN_RESULT Result = RunNativeAsfDriver(Platform);
  EXPECT_EQ(Result.EntryStatus, Case.EntryStatus);
  EXPECT_FALSE(Result.Installed());
  EXPECT_EQ(Result.Pool.Allocations, Case.Allocations);
  EXPECT_EQ(Result.Calls.InstallAcpiTable, Case.InstallCalls);
  EXPECT_NE(Result.Reason.find(Case.Reason), std::string::npos) << Result.Reason;
  ExpectCleanRun(Result);
}

INSTANTIATE_TEST_SUITE_P(Cases, AsfDriverFailure, testing::ValuesIn(FailureCases()),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// Calls.AllocatePool counts attempts, while Pool.Allocations counts buffers handed out: the same
// failure gives 1 here and 0 in the AllocationFails row.
TEST(AsfDriver, FailedAllocationCallsNothingElse) {
  ASF_PLATFORM Platform = DefaultAsfPlatform();
  Platform.FailAllocationNumber = 1;
  const ASF_RUN_RESULT Result = RunNativeAsfDriver(Platform);
  // The entry's CreateEventEx, then CloseEvent, GetVariable and the failed
  // AllocatePool: no configuration read, no locate, no free.
  EXPECT_EQ(Result.Calls.AllocatePool, 1U);
  EXPECT_EQ(Result.Calls.LocateProtocol, 0U);
  EXPECT_EQ(Result.Calls.FreePool, 0U);
  // The counters are unsigned, so short of a wrap the sum is 0 only if none of the three kinds of
  // read took place.
  EXPECT_EQ(Result.Calls.PcdGetPtr + Result.Calls.PcdGet32 + Result.Calls.PcdGet64, 0U);
  EXPECT_EQ(Result.Calls.Total(), 4U);
}

// The handler closes its event on the first signal, so further signals find nothing to notify.
TEST(AsfDriver, LaterSignalsDoNothing) {
  ASF_PLATFORM Once = DefaultAsfPlatform();
  const ASF_RUN_RESULT First = RunNativeAsfDriver(Once);
  for (UINTN Signals : {2U, 5U}) {
    ASF_PLATFORM Platform = DefaultAsfPlatform();
    Platform.Signals = Signals;
    const ASF_RUN_RESULT Result = RunNativeAsfDriver(Platform);
    ASSERT_EQ(Result.Tables.size(), 1U) << Signals << " signals";
    EXPECT_EQ(Result.Tables[0].Bytes, First.Tables[0].Bytes);
    EXPECT_EQ(Result.Notifications.size(), 1U);
    EXPECT_EQ(Result.Calls.CloseEvent, 1U);
    // Comparing the totals with the baseline run also catches extra calls that have no check of
    // their own here.
    EXPECT_EQ(Result.Calls.Total(), First.Calls.Total());
    ExpectCleanRun(Result);
  }
}

// The four settings have distinct bytes, so a swapped field or a wrong byte order shows up.
TEST(AsfDriver, HeaderIdentityComesFromTheConfigurationDatabase) {
  ASF_PLATFORM Platform = DefaultAsfPlatform();
  Platform.OemId = std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  Platform.OemTableId = 0x1122334455667788ULL;
  Platform.OemRevision = 0xA1B2C3D4;
  Platform.CreatorId = 0x0F1E2D3C;
  const ASF_RUN_RESULT Result = RunNativeAsfDriver(Platform);
  ASSERT_EQ(Result.InstallAttempts.size(), 1U);
  const std::vector<uint8_t> &Table = Result.InstallAttempts[0].Received;
  // Bytes 10 to 35 are the identity part of the 36-byte ACPI header. The range starts behind the
  // checksum at byte 9. Numbers are stored least significant byte first: 0x1122334455667788 begins
  // with 0x88. The creator revision is not set above, so its expected bytes are fixed.
  const std::vector<uint8_t> Header(Table.begin() + 10, Table.begin() + 36);
  const std::vector<uint8_t> Expected = {
      0x01, 0x02, 0x03, 0x04, 0x05, 0x06,              // OEM ID
      0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,  // OEM table ID
      0xD4, 0xC3, 0xB2, 0xA1,                          // OEM revision
      0x3C, 0x2D, 0x1E, 0x0F,                          // creator ID
      0x13, 0x00, 0x00, 0x01,                          // creator revision
  };
  EXPECT_EQ(Header, Expected);
  // The records behind the header are untouched by the identity.
  EXPECT_TRUE(std::equal(Table.begin() + 36, Table.end(), golden::kWithAlert.begin() + 36));
  ExpectCleanRun(Result);
}

// The reads match the types of the settings: the OEM ID is a byte string read by pointer, the OEM
// table ID has 64 bits, and the OEM revision and creator ID have 32 bits each.
TEST(AsfDriver, ConfigurationDatabaseIsLocatedOnceForFourReads) {
  const ASF_RUN_RESULT Result = RunNativeAsfDriver(DefaultAsfPlatform());
  EXPECT_EQ(Result.Calls.PcdGetPtr, 1U);
  EXPECT_EQ(Result.Calls.PcdGet64, 1U);
  EXPECT_EQ(Result.Calls.PcdGet32, 2U);
  // One locate for the database, one for the table protocol.
  EXPECT_EQ(Result.Calls.LocateProtocol, 2U);
}

// Going past the last real allocation matters: if the driver gained a second buffer, failing
// number 2 would stop the install and this test would report it.
TEST(AsfDriver, SweepOfAllocationFailuresLeavesNothingBehind) {
  for (UINTN Failing = 1; Failing <= 3; ++Failing) {
    ASF_PLATFORM Platform = DefaultAsfPlatform();
    Platform.FailAllocationNumber = Failing;
    const ASF_RUN_RESULT Result = RunNativeAsfDriver(Platform);
    // The handler takes exactly one buffer: failing it publishes nothing,
    // failing a later number changes nothing.
    EXPECT_EQ(Result.Installed(), Failing > 1) << "failing allocation " << Failing;
    ExpectCleanRun(Result);
  }
}

}  // namespace
