// Driver entry and the ready-to-boot handler that publishes the ASF! table.
#pragma once

#include "pcd_protocol.h"
#include "uefi_tables.h"
#include "uefi_types.h"

inline constexpr UINT32 kAsfLowestFirmwareRevision = 0x00020000;  // UEFI 2.0

// EFI_EVENT_GROUP_READY_TO_BOOT (UEFI 2.10 §7.1, CreateEventEx).
inline constexpr EFI_GUID kReadyToBootGroupGuid = {
    0x7CE88FB3, 0x4BD7, 0x4679, {0x87, 0xA8, 0xA8, 0xD8, 0xDE, 0xE5, 0x0D, 0x2B}};

inline constexpr CHAR16 kAsfSetupVariableName[] = u"KestoSetup";
inline constexpr EFI_GUID kAsfSetupVariableGuid = {
    0x5432122D, 0xD034, 0x49D2, {0xA6, 0xDE, 0x65, 0xA8, 0x29, 0xEB, 0x4C, 0x74}};
inline constexpr UINTN kAsfSetupSize = 56;
inline constexpr UINTN kAsfAlertSwitchOffset = 34;
inline constexpr UINT8 kAsfAlertRequested = 1;

// The platform build's numbering of its configuration entries.
inline constexpr UINTN kAsfTokenOemId = 423;
inline constexpr UINTN kAsfTokenOemTableId = 230;
inline constexpr UINTN kAsfTokenOemRevision = 424;
inline constexpr UINTN kAsfTokenCreatorId = 422;

extern "C" EFI_STATUS EFIAPI AsfDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
VOID EFIAPI AsfReadyToBootNotify(EFI_EVENT Event, VOID *Context);

// NULL until first located, then never changed. Image-wide; a host that runs
// the native driver more than once clears it between runs, as a fresh load
// of the image would.
extern PCD_PROTOCOL *AsfPcdProtocolCache;
PCD_PROTOCOL *CachedPcdProtocol();
