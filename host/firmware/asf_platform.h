// Runs the ASF driver on a described platform and collects what the firmware
// saw: the entry status, the tables the ACPI table service kept, the pool
// accounting and, when nothing was installed, why. Shared by asf-sim, the
// tests and the fuzzer; the driver is reached only through its entry point,
// so the native driver and a loaded image run the same way.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/firmware/host_firmware.h"
#include "uefi_types.h"

typedef EFI_STATUS(EFIAPI *ASF_DRIVER_ENTRY)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

struct ASF_PLATFORM {
  UINT32 FirmwareRevision = 0x00020046;
  // The bytes of "KestoSetup"; no value means the variable does not exist.
  std::optional<std::vector<UINT8>> Setup;
  // The bytes behind configuration token 423; no value means GetPtr gives NULL.
  std::optional<std::vector<UINT8>> OemId;
  UINT64 OemTableId = 0;
  UINT32 OemRevision = 0;
  UINT32 CreatorId = 0;
  bool AcpiTableProtocol = true;
  bool PcdProtocol = true;
  UINTN FailAllocationNumber = 0;               // 0: none fails
  UINTN FailAllocationsFrom = 0;                // 0: none fails
  EFI_STATUS CreateEventStatus = EFI_SUCCESS;   // a failure makes CreateEventEx return it
  EFI_STATUS InstallTableStatus = EFI_SUCCESS;  // a failure makes InstallAcpiTable refuse
  UINTN Signals = 1;                            // ready-to-boot signals after the entry
};

// The embedded default: "KestoSetup" of 56 bytes asking for the alert record,
// OEM ID "KESTO ", OEM table ID "KESTOASF", OEM revision 1, creator "KSTO",
// UEFI 2.70.
ASF_PLATFORM DefaultAsfPlatform();

// Eight or fewer ASCII characters as the little-endian number ACPI header
// identifiers are read as; shorter texts are padded with spaces.
UINT64 AsciiIdentifier(const std::string &Text);

struct ASF_POOL_ACCOUNT {
  UINTN Attempts = 0;
  UINTN Allocations = 0;
  UINTN Frees = 0;
  UINTN OutstandingBuffers = 0;
  UINTN OutstandingBytes = 0;
};

struct ASF_RUN_RESULT {
  EFI_STATUS EntryStatus = EFI_SUCCESS;
  std::vector<INSTALLED_TABLE> Tables;  // as the table service kept them
  std::vector<INSTALL_ATTEMPT> InstallAttempts;
  ASF_POOL_ACCOUNT Pool;
  FIRMWARE_CALLS Calls;
  std::vector<NOTIFICATION> Notifications;
  UINTN LiveEventsAfter = 0;        // ready-to-boot events still open at the end
  std::vector<std::string> Errors;  // misuse the firmware caught
  std::string Reason;               // why nothing was installed; empty otherwise

  bool Installed() const { return !Tables.empty(); }
};

[[nodiscard]] ASF_RUN_RESULT RunAsfDriver(ASF_DRIVER_ENTRY Entry, const ASF_PLATFORM &Platform);

// The natively linked driver, with its image-wide state cleared first as a
// fresh load would leave it, and the core's saved pointers restored after.
[[nodiscard]] ASF_RUN_RESULT RunNativeAsfDriver(const ASF_PLATFORM &Platform);
