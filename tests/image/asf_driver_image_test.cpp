// The driver image and the natively linked driver behave identically: for
// both table variants and for each failure the simulated platform can stage,
// everything the firmware saw is the same, and asf-sim prints the same bytes
// whichever driver it runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "asf/asf_driver.h"
#include "host/firmware/asf_platform.h"
#include "host/firmware/driver_image.h"
#include "image/image_support.h"
#include "support/tool_run.h"

namespace {

using tool_run::OUTCOME;

// Change edits the default platform before either driver runs, so a row states only how it
// differs. TableLength is held against the native run, and the image is then held against the
// native run.
struct PLATFORM_CASE {
  const char *Name;
  std::function<void(ASF_PLATFORM &)> Change;
  UINTN TableLength;  // of the installed table; 0 when none is installed
};

// GoogleTest finds this overload through the namespace of the argument's type, so it has to stay
// beside PLATFORM_CASE. Failures then show the case name instead of raw bytes.
void PrintTo(const PLATFORM_CASE &Case, std::ostream *Stream) { *Stream << Case.Name; }

// A Size that does not reach the switch offset gives a variable without the switch byte; the check
// keeps the write inside the vector.
std::vector<UINT8> SetupWithSwitch(UINTN Size, UINT8 Switch) {
  std::vector<UINT8> Setup(Size, 0);
  if (Size > kAsfAlertSwitchOffset) Setup[kAsfAlertSwitchOffset] = Switch;
  return Setup;
}

// A length of 160 goes with an untouched setup variable, and 116 with every changed or absent one.
// The rows with 57 and 10 bytes ask for switch value 1 and still expect 116, so the size counts as
// well as the switch. The revisions 0x00020000 and 0x0001FFFF are neighbours on either side of the
// accepted limit.
const PLATFORM_CASE kPlatforms[] = {
    {"Default", [](ASF_PLATFORM &) {}, 160},
    {"AlertSwitchOff", [](ASF_PLATFORM &P) { P.Setup = SetupWithSwitch(56, 0); }, 116},
    {"AlertSwitchTwo", [](ASF_PLATFORM &P) { P.Setup = SetupWithSwitch(56, 2); }, 116},
    {"NoSetupVariable", [](ASF_PLATFORM &P) { P.Setup.reset(); }, 116},
    {"SetupTooLong", [](ASF_PLATFORM &P) { P.Setup = SetupWithSwitch(57, 1); }, 116},
    {"SetupTooShort", [](ASF_PLATFORM &P) { P.Setup = SetupWithSwitch(10, 1); }, 116},
    {"OldestAcceptedFirmware", [](ASF_PLATFORM &P) { P.FirmwareRevision = 0x00020000; }, 160},
    {"FirmwareTooOld", [](ASF_PLATFORM &P) { P.FirmwareRevision = 0x0001FFFF; }, 0},
    {"NoAcpiTableProtocol", [](ASF_PLATFORM &P) { P.AcpiTableProtocol = false; }, 0},
    {"NoPcdProtocol", [](ASF_PLATFORM &P) { P.PcdProtocol = false; }, 0},
    {"NoOemIdData", [](ASF_PLATFORM &P) { P.OemId.reset(); }, 0},
    {"OtherIdentity",
     [](ASF_PLATFORM &P) {
       // The bytes within each longer value differ from one another, so a field that one driver
       // cuts short or reorders shows up in the table bytes.
       P.OemId = std::vector<UINT8>{'A', 'B', 'C', 'D', 'E', 'F'};
       P.OemTableId = 0x0123456789ABCDEFull;
       P.OemRevision = 0xFFFFFFFF;
       P.CreatorId = 0x12345678;
     },
     160},
    {"FirstAllocationFails", [](ASF_PLATFORM &P) { P.FailAllocationNumber = 1; }, 0},
    {"EveryAllocationFails", [](ASF_PLATFORM &P) { P.FailAllocationsFrom = 1; }, 0},
    {"CreateEventFails", [](ASF_PLATFORM &P) { P.CreateEventStatus = EFI_OUT_OF_RESOURCES; }, 0},
    {"InstallFails", [](ASF_PLATFORM &P) { P.InstallTableStatus = EFI_ACCESS_DENIED; }, 0},
    {"NeverSignalled", [](ASF_PLATFORM &P) { P.Signals = 0; }, 0},
    {"SignalledTwice", [](ASF_PLATFORM &P) { P.Signals = 2; }, 160},
};

// The fixture holds no state; it names the suite and carries the row as its parameter.
class AsfImageAgainstNative : public testing::TestWithParam<PLATFORM_CASE> {};

TEST_P(AsfImageAgainstNative, TheFirmwareSeesTheSameRun) {
  REQUIRE_DRIVER_IMAGE();
  ASF_PLATFORM Platform = DefaultAsfPlatform();
  // Both runs below take this one changed Platform, so a difference between their results comes
  // from the driver and not from the staging.
  GetParam().Change(Platform);

  // A fresh image per run: its globals start as a firmware loader leaves them.
  DriverImage Image;
  const STATUS Opened = Image.Load(KESTO_IMAGE_PATH);
  // The load is asserted, not merely expected, because the next step takes the entry point from
  // Image.
  ASSERT_TRUE(Opened) << Opened.Error().Message;
  const ASF_RUN_RESULT Loaded = RunAsfDriver(Image.EntryPoint(), Platform);
  const ASF_RUN_RESULT Native = RunNativeAsfDriver(Platform);

  // The case's own expectation, so that two equal failures cannot pass for
  // two equal tables.
  if (GetParam().TableLength == 0) {
    EXPECT_FALSE(Native.Installed());
  } else {
    // Exactly one table is required, so in the SignalledTwice row the second signal must not
    // install another.
    ASSERT_EQ(Native.Tables.size(), 1u);
    EXPECT_EQ(Native.Tables[0].Bytes.size(), GetParam().TableLength);
  }

  EXPECT_EQ(Loaded.EntryStatus, Native.EntryStatus);
  // The counts are asserted before the loop, since indexing the shorter vector past its end would
  // be undefined.
  ASSERT_EQ(Loaded.Tables.size(), Native.Tables.size());
  for (size_t Index = 0; Index < Native.Tables.size(); ++Index) {
    EXPECT_EQ(Loaded.Tables[Index].Bytes, Native.Tables[Index].Bytes) << "table " << Index;
    EXPECT_EQ(Loaded.Tables[Index].Key, Native.Tables[Index].Key) << "table " << Index;
  }
  // Attempts are compared apart from the tables, because a refused install leaves no table whose
  // bytes could be compared.
  ASSERT_EQ(Loaded.InstallAttempts.size(), Native.InstallAttempts.size());
  for (size_t Index = 0; Index < Native.InstallAttempts.size(); ++Index) {
    EXPECT_EQ(Loaded.InstallAttempts[Index].Status, Native.InstallAttempts[Index].Status);
    EXPECT_EQ(Loaded.InstallAttempts[Index].Size, Native.InstallAttempts[Index].Size);
  }

  // The pool counts are held against each other, not against fixed numbers. Buffers and bytes are
  // both compared, as the same number of outstanding buffers could still differ in size.
  EXPECT_EQ(Loaded.Pool.Attempts, Native.Pool.Attempts);
  EXPECT_EQ(Loaded.Pool.Allocations, Native.Pool.Allocations);
  EXPECT_EQ(Loaded.Pool.Frees, Native.Pool.Frees);
  EXPECT_EQ(Loaded.Pool.OutstandingBuffers, Native.Pool.OutstandingBuffers);
  EXPECT_EQ(Loaded.Pool.OutstandingBytes, Native.Pool.OutstandingBytes);

  // Comparing the services one by one makes a failure name the call that differs, which the total
  // alone would not.
  const FIRMWARE_CALLS &L = Loaded.Calls, &N = Native.Calls;
  EXPECT_EQ(L.AllocatePool, N.AllocatePool);
  EXPECT_EQ(L.FreePool, N.FreePool);
  EXPECT_EQ(L.CreateEventEx, N.CreateEventEx);
  EXPECT_EQ(L.CloseEvent, N.CloseEvent);
  EXPECT_EQ(L.LocateProtocol, N.LocateProtocol);
  EXPECT_EQ(L.GetVariable, N.GetVariable);
  EXPECT_EQ(L.InstallAcpiTable, N.InstallAcpiTable);
  EXPECT_EQ(L.UninstallAcpiTable, N.UninstallAcpiTable);
  EXPECT_EQ(L.PcdSetSku, N.PcdSetSku);
  EXPECT_EQ(L.PcdGet8, N.PcdGet8);
  EXPECT_EQ(L.PcdGet16, N.PcdGet16);
  EXPECT_EQ(L.PcdGet32, N.PcdGet32);
  EXPECT_EQ(L.PcdGet64, N.PcdGet64);
  EXPECT_EQ(L.PcdGetPtr, N.PcdGetPtr);
  EXPECT_EQ(L.Total(), N.Total());

  ASSERT_EQ(Loaded.Notifications.size(), Native.Notifications.size());
  // Entries are matched by position, so the order of the notifications has to agree as well as
  // each event and its priority level.
  for (size_t Index = 0; Index < Native.Notifications.size(); ++Index) {
    EXPECT_EQ(Loaded.Notifications[Index].Event, Native.Notifications[Index].Event);
    EXPECT_EQ(Loaded.Notifications[Index].Tpl, Native.Notifications[Index].Tpl);
  }
  EXPECT_EQ(Loaded.LiveEventsAfter, Native.LiveEventsAfter);
  EXPECT_EQ(Loaded.Errors, Native.Errors);
  EXPECT_EQ(Loaded.Reason, Native.Reason);
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique,
// which binds the Name of every new row.
INSTANTIATE_TEST_SUITE_P(Platforms, AsfImageAgainstNative, testing::ValuesIn(kPlatforms),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// asf-sim as a user runs it: stdout and stderr together in Out, and the exit
// status.
OUTCOME RunAsfSim(const std::string &Arguments) {
  const auto Dir = tool_run::TestDir(std::filesystem::path(KESTO_BINARY_DIR) / "asf-image-test");
  // Arguments goes into the shell line unquoted so that it splits into separate options. The order
  // of the redirections matters: 2>&1 comes after the file, so stderr follows stdout into it.
  const std::string Command = std::string(KESTO_BINARY_DIR) + "/bin/asf-sim " + Arguments + " >'" +
                              (Dir / "out").string() + "' 2>&1";
  return tool_run::Run(Command, Dir);
}

// Writes two hex digits for each of the kAsfSetupSize bytes. Only a Switch of exactly 1 sets the
// switch byte to 01; any other value gives all zeros.
std::string SetupHex(UINT8 Switch) {
  std::string Hex;
  for (UINTN Index = 0; Index < kAsfSetupSize; ++Index) {
    Hex += Index == kAsfAlertSwitchOffset && Switch == 1 ? "01" : "00";
  }
  return Hex;
}

// Status is the exit status expected of the native run; the other two runs are compared with that
// run.
struct SWITCH_CASE {
  const char *Name;
  std::string Arguments;
  int Status;
};

void PrintTo(const SWITCH_CASE &Case, std::ostream *Stream) { *Stream << Case.Arguments; }

// Status 1 goes with the situations that install no table in kPlatforms, such as a missing
// protocol or no signal. A missing setup variable still exits with 0, since the shorter table is
// installed.
const SWITCH_CASE kSwitches[] = {
    {"NoArguments", "", 0},
    {"AlertOff", "--setup " + SetupHex(0), 0},
    {"NoSetup", "--no-setup", 0},
    {"NoAcpiProtocol", "--no-acpi-protocol", 1},
    {"NoPcdProtocol", "--no-pcd-protocol", 1},
    {"FailFirstAllocation", "--fail-allocation 1", 1},
    {"NoSignal", "--signals 0", 1},
    {"TwoSignals", "--signals 2", 0},
    {"OldFirmware", "--firmware-revision 0x0001FFFF", 1},
    {"OtherIdentity", "--oem-id ABC --oem-table-id T --oem-revision 7 --creator-id X", 0},
    {"HexFormat", "--format hex", 0},
    {"AcpidumpFormat", "--format acpidump --no-setup", 0},
};

class AsfSimImageAgainstNative : public testing::TestWithParam<SWITCH_CASE> {};

TEST_P(AsfSimImageAgainstNative, PrintsTheSameBytes) {
  REQUIRE_DRIVER_IMAGE();
  // The same arguments run three ways: with the native driver, with no driver chosen, and with the
  // image named. The run with no choice must match as well, whichever driver it picks.
  const OUTCOME Native = RunAsfSim("--native " + GetParam().Arguments);
  const OUTCOME Default = RunAsfSim(GetParam().Arguments);
  const OUTCOME Named = RunAsfSim("--image " KESTO_IMAGE_PATH " " + GetParam().Arguments);
  EXPECT_EQ(Native.Status, GetParam().Status) << Native.Out;
  // Output is required here so that three silent runs cannot count as agreement.
  EXPECT_FALSE(Native.Out.empty());
  EXPECT_EQ(Default.Status, Native.Status);
  EXPECT_EQ(Default.Out, Native.Out);
  EXPECT_EQ(Named.Status, Native.Status);
  EXPECT_EQ(Named.Out, Native.Out);
}

INSTANTIATE_TEST_SUITE_P(Switches, AsfSimImageAgainstNative, testing::ValuesIn(kSwitches),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// Status 3 means the image could not be loaded, apart from the 1 that kSwitches expects when no
// table is installed. Neither file named here is the built driver image, so this test does not ask
// for it.
TEST(AsfSimImage, ReportsAnImageItCannotLoad) {
  const OUTCOME Missing = RunAsfSim("--image /nonexistent/asf-driver.efi");
  EXPECT_EQ(Missing.Status, 3);
  EXPECT_NE(Missing.Out.find("cannot load the driver image"), std::string::npos) << Missing.Out;
  EXPECT_NE(Missing.Out.find("/nonexistent/asf-driver.efi"), std::string::npos);
  // A file that is not an image at all.
  const OUTCOME NotImage = RunAsfSim("--image " KESTO_SOURCE_DIR "/README.md");
  EXPECT_EQ(NotImage.Status, 3);
  EXPECT_NE(NotImage.Out.find("not a PE image"), std::string::npos) << NotImage.Out;

  // The two options exclude each other. Status 2 instead of 3 shows that the clash is reported as
  // such and not as a failed load of x.
  const OUTCOME Both = RunAsfSim("--native --image x");
  EXPECT_EQ(Both.Status, 2);
}

}  // namespace
