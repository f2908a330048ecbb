// The natively linked driver through the host firmware with arbitrary setup
// variable contents and sizes, configuration values and firmware fault
// switches. Every run must end with at most one table, of 116 or 160 bytes
// as the variable asks, installed exactly when every service it needs
// worked, with nothing left in pool and no misuse of the firmware.
//
// Input: byte 0 switches (bit 0 the variable exists, 1 the OEM ID entry
// exists, 2 the ACPI table protocol, 3 the configuration protocol, bits 4-5
// the ready-to-boot signals, 6 CreateEventEx fails, 7 InstallAcpiTable
// fails); bytes 1-4 the firmware revision; byte 5 the allocation that fails
// (mod 4, 0 none), byte 6 the first of all that fail (mod 4, 0 none); bytes
// 7-8 the variable's size (mod 128); bytes 9-24 the OEM table ID, OEM
// revision and creator ID; byte 25 the OEM ID's extra length (mod 4) and
// bytes 26-31 its first six bytes; the rest the variable's contents,
// repeated to its size.
#include <cstdint>
#include <cstring>
#include <vector>

#include "asf/asf_driver.h"
#include "asf/asf_table.h"
#include "fuzz_support.h"
#include "host/firmware/asf_platform.h"
#include "uefi_status.h"

namespace {

constexpr size_t kHeaderBytes = 32;

template <typename T>
T Read(const uint8_t *Data) {
  T Value;
  std::memcpy(&Value, Data, sizeof Value);
  return Value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < kHeaderBytes) return 0;
  const uint8_t Switches = Data[0];
  ASF_PLATFORM Platform;
  Platform.FirmwareRevision = Read<UINT32>(Data + 1);
  Platform.FailAllocationNumber = Data[5] % 4;
  Platform.FailAllocationsFrom = Data[6] % 4;
  Platform.OemTableId = Read<UINT64>(Data + 9);
  Platform.OemRevision = Read<UINT32>(Data + 17);
  Platform.CreatorId = Read<UINT32>(Data + 21);
  Platform.AcpiTableProtocol = (Switches & 4) != 0;
  Platform.PcdProtocol = (Switches & 8) != 0;
  Platform.Signals = (Switches >> 4) & 3;
  Platform.CreateEventStatus = (Switches & 0x40) != 0 ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
  Platform.InstallTableStatus = (Switches & 0x80) != 0 ? EFI_ACCESS_DENIED : EFI_SUCCESS;
  // The driver may rely on six readable bytes behind the OEM ID entry.
  std::vector<UINT8> OemId(Data + 26, Data + 32);
  OemId.resize(6 + Data[25] % 4, 0x20);
  if ((Switches & 2) != 0) Platform.OemId = OemId;
  std::vector<UINT8> Setup((Data[7] | (Data[8] << 8)) % 128);
  for (size_t Index = 0; Index < Setup.size() && Size > kHeaderBytes; ++Index) {
    Setup[Index] = Data[kHeaderBytes + Index % (Size - kHeaderBytes)];
  }
  if ((Switches & 1) != 0) Platform.Setup = Setup;

  const ASF_RUN_RESULT Run = RunNativeAsfDriver(Platform);

  FUZZ_CHECK(Run.Errors.empty(), Run.Errors.front());
  FUZZ_CHECK(Run.Pool.OutstandingBuffers == 0 && Run.Pool.OutstandingBytes == 0,
             "pool left outstanding");
  const bool Refused = Platform.FirmwareRevision < kAsfLowestFirmwareRevision;
  const EFI_STATUS Entry = Refused ? EFI_UNSUPPORTED : Platform.CreateEventStatus;
  FUZZ_CHECK(Run.EntryStatus == Entry, "entry status " + StatusName(Run.EntryStatus));
  const bool Registered = Entry == EFI_SUCCESS;
  const bool Notified = Registered && Platform.Signals != 0;
  FUZZ_CHECK(Run.Notifications.size() == (Notified ? 1u : 0u), "the handler ran more than once");
  if (Notified) FUZZ_CHECK(Run.Notifications[0].Tpl == TPL_CALLBACK, "the handler's level");
  FUZZ_CHECK(Run.LiveEventsAfter == (Registered && !Notified ? 1u : 0u), "events left open");
  FUZZ_CHECK(Run.Pool.Attempts == (Notified ? 1u : 0u), "one table allocation per run");

  const bool Allocated = Notified && Run.Pool.Allocations == 1;
  FUZZ_CHECK(Allocated == (Notified && Platform.FailAllocationNumber != 1 &&
                           Platform.FailAllocationsFrom != 1),
             "the allocation switches");
  const bool Identity = Platform.PcdProtocol && Platform.OemId.has_value();
  const bool Publishes = Allocated && Identity && Platform.AcpiTableProtocol;
  FUZZ_CHECK(Run.InstallAttempts.size() == (Publishes ? 1u : 0u), "install attempts");
  const bool Installed = Publishes && Platform.InstallTableStatus == EFI_SUCCESS;
  FUZZ_CHECK(Run.Tables.size() == (Installed ? 1u : 0u), "tables installed: " + Run.Reason);
  if (!Installed) return 0;

  // The alert record exactly when a readable variable of 35 to 56 bytes says 1.
  const bool WithAlert = Platform.Setup && Setup.size() <= kAsfSetupSize &&
                         Setup.size() > kAsfAlertSwitchOffset &&
                         Setup[kAsfAlertSwitchOffset] == kAsfAlertRequested;
  const std::vector<UINT8> &Table = Run.Tables[0].Bytes;
  FUZZ_CHECK(Table.size() == (WithAlert ? kAsfTableSizeWithAlert : kAsfTableSizeWithoutAlert),
             "table of " + std::to_string(Table.size()) + " bytes");
  FUZZ_CHECK(Read<UINT32>(Table.data() + kAcpiLengthOffset) == Table.size(), "Length field");
  UINT8 Sum = 0;
  for (UINT8 Byte : Table) Sum = static_cast<UINT8>(Sum + Byte);
  FUZZ_CHECK(Sum == 0, "checksum");
  FUZZ_CHECK(std::memcmp(Table.data() + kAcpiOemIdOffset, OemId.data(), 6) == 0, "OEM ID");
  FUZZ_CHECK(Read<UINT64>(Table.data() + kAcpiOemTableIdOffset) == Platform.OemTableId &&
                 Read<UINT32>(Table.data() + kAcpiOemRevisionOffset) == Platform.OemRevision &&
                 Read<UINT32>(Table.data() + kAcpiCreatorIdOffset) == Platform.CreatorId,
             "header identity");
  return 0;
}
