#include "host/firmware/asf_platform.h"

#include "asf/asf_driver.h"
#include "memory_pool.h"

namespace {

constexpr UINT8 kDefaultAlertSwitch = 1;

void SetUp(HostFirmware &Firmware, const ASF_PLATFORM &Platform) {
  Firmware.SetRevision(Platform.FirmwareRevision);
  if (Platform.Setup) {
    Firmware.SetVariable(kAsfSetupVariableName, kAsfSetupVariableGuid, *Platform.Setup);
  }
  if (Platform.OemId) Firmware.SetPcdPointer(kAsfTokenOemId, *Platform.OemId);
  Firmware.SetPcdValue(kAsfTokenOemTableId, Platform.OemTableId);
  Firmware.SetPcdValue(kAsfTokenOemRevision, Platform.OemRevision);
  Firmware.SetPcdValue(kAsfTokenCreatorId, Platform.CreatorId);
  if (Platform.AcpiTableProtocol) Firmware.InstallAcpiTableProtocol();
  if (Platform.PcdProtocol) Firmware.InstallPcdProtocol();
  Firmware.FailCreateEvent(Platform.CreateEventStatus);
  Firmware.FailInstallAcpiTable(Platform.InstallTableStatus);
  // Last, so that nothing above can be the failing allocation.
  Firmware.Pool().FailAllocationNumber(Platform.FailAllocationNumber);
  Firmware.Pool().FailAllocationsFrom(Platform.FailAllocationsFrom);
}

bool LocateFailed(const HostFirmware &Firmware, const EFI_GUID &Protocol) {
  for (const LOCATE_ATTEMPT &Attempt : Firmware.Locates()) {
    if (GuidEquals(Attempt.Protocol, Protocol) && EFI_ERROR(Attempt.Status)) return true;
  }
  return false;
}

// Walks the driver's flow in order and names the first step that stopped it.
std::string NothingInstalledReason(const HostFirmware &Firmware, const ASF_PLATFORM &Platform,
                                   const ASF_RUN_RESULT &Result) {
  if (EFI_ERROR(Result.EntryStatus)) {
    return "the entry point returned " + StatusName(Result.EntryStatus);
  }
  if (Platform.Signals == 0) return "ready-to-boot was never signalled";
  if (Result.Notifications.empty()) return "no ready-to-boot notify function was registered";
  if (Result.Pool.Attempts > Result.Pool.Allocations) return "the table allocation failed";
  if (LocateFailed(Firmware, kPcdProtocolGuid)) {
    return "the configuration database protocol was not found";
  }
  for (const PCD_READ &Read : Firmware.PcdPointerReads()) {
    if (Read.Token == kAsfTokenOemId && !Read.Known) {
      return "configuration token 423 (OEM ID) gave no data";
    }
  }
  if (LocateFailed(Firmware, kAcpiTableProtocolGuid)) {
    return "the ACPI table protocol was not found";
  }
  for (const INSTALL_ATTEMPT &Attempt : Result.InstallAttempts) {
    if (EFI_ERROR(Attempt.Status)) return "InstallAcpiTable returned " + StatusName(Attempt.Status);
  }
  return "the driver never called InstallAcpiTable";
}

}  // namespace

ASF_PLATFORM DefaultAsfPlatform() {
  ASF_PLATFORM Platform;
  std::vector<UINT8> Setup(kAsfSetupSize, 0);
  Setup[kAsfAlertSwitchOffset] = kDefaultAlertSwitch;
  Platform.Setup = Setup;
  Platform.OemId = std::vector<UINT8>{'K', 'E', 'S', 'T', 'O', ' '};
  Platform.OemTableId = AsciiIdentifier("KESTOASF");
  Platform.OemRevision = 1;
  Platform.CreatorId = static_cast<UINT32>(AsciiIdentifier("KSTO"));
  return Platform;
}

UINT64 AsciiIdentifier(const std::string &Text) {
  UINT64 Value = 0;
  for (UINTN Index = 8; Index-- > 0;) {
    const UINT8 Byte = Index < Text.size() ? static_cast<UINT8>(Text[Index]) : ' ';
    Value = (Value << 8) | Byte;
  }
  return Value;
}

ASF_RUN_RESULT RunAsfDriver(ASF_DRIVER_ENTRY Entry, const ASF_PLATFORM &Platform) {
  HostFirmware Firmware;
  SetUp(Firmware, Platform);

  ASF_RUN_RESULT Result;
  // The image handle is opaque to the driver; any non-NULL value stands in.
  static UINT8 ImageHandle;
  Result.EntryStatus = Entry(&ImageHandle, Firmware.SystemTable());
  for (UINTN Signal = 0; Signal < Platform.Signals; ++Signal) {
    Firmware.SignalGroup(kReadyToBootGroupGuid);
  }

  Result.Tables = Firmware.InstalledTables();
  Result.InstallAttempts = Firmware.InstallAttempts();
  const HostPool &Pool = Firmware.Pool();
  Result.Pool = {Pool.Attempts(), Pool.Allocations(), Pool.Frees(), Pool.Outstanding(),
                 Pool.OutstandingBytes()};
  Result.Calls = Firmware.Calls();
  Result.Notifications = Firmware.Notifications();
  Result.LiveEventsAfter = Firmware.LiveEventsInGroup(kReadyToBootGroupGuid);
  Result.Errors = Firmware.Errors();
  if (!Result.Installed()) Result.Reason = NothingInstalledReason(Firmware, Platform, Result);
  return Result;
}

ASF_RUN_RESULT RunNativeAsfDriver(const ASF_PLATFORM &Platform) {
  EFI_SYSTEM_TABLE *const System = SavedSystemTable;
  EFI_BOOT_SERVICES *const Boot = SavedBootServices;
  EFI_RUNTIME_SERVICES *const Runtime = SavedRuntimeServices;
  AsfPcdProtocolCache = nullptr;
  ASF_RUN_RESULT Result = RunAsfDriver(&AsfDriverEntry, Platform);
  AsfPcdProtocolCache = nullptr;
  SavedSystemTable = System;
  SavedBootServices = Boot;
  SavedRuntimeServices = Runtime;
  return Result;
}
