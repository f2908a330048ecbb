// The driver's whole live behaviour: save the firmware tables, register for
// ready-to-boot, and there build, install and release the ASF! table.
#include "asf/asf_driver.h"

#include "acpi_table_protocol.h"
#include "asf/asf_table.h"
#include "memory_pool.h"
#include "uefi_status.h"
#include "unaligned.h"

PCD_PROTOCOL *AsfPcdProtocolCache = nullptr;

PCD_PROTOCOL *CachedPcdProtocol() {
  if (AsfPcdProtocolCache != nullptr) return AsfPcdProtocolCache;
  // A failed locate leaves the pointer NULL (UEFI 2.10 §7.3, LocateProtocol).
  SavedBootServices->LocateProtocol(&kPcdProtocolGuid, nullptr,
                                    reinterpret_cast<VOID **>(&AsfPcdProtocolCache));
  return AsfPcdProtocolCache;
}

extern "C" EFI_STATUS EFIAPI AsfDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (void)ImageHandle;
  SavedSystemTable = SystemTable;
  SavedBootServices = SystemTable->BootServices;
  SavedRuntimeServices = SystemTable->RuntimeServices;
  if (SystemTable->Hdr.Revision < kAsfLowestFirmwareRevision) return EFI_UNSUPPORTED;
  EFI_EVENT Event = nullptr;
  return SavedBootServices->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, AsfReadyToBootNotify,
                                          nullptr, &kReadyToBootGroupGuid, &Event);
}

namespace {

// Fills the header's identity and the records; false when the configuration
// database cannot supply the OEM ID, so nothing may be published.
BOOLEAN FillTable(UINT8 *Table, UINT32 TableSize, BOOLEAN WithAlert) {
  MemZero(Table, TableSize);
  MemCopy(Table, AsfHeaderTemplate, sizeof AsfHeaderTemplate);

  PCD_PROTOCOL *Pcd = CachedPcdProtocol();
  if (Pcd == nullptr) return FALSE;
  const VOID *OemId = Pcd->GetPtr(kAsfTokenOemId);
  if (OemId == nullptr) return FALSE;
  MemCopy(Table + kAcpiOemIdOffset, OemId, kAcpiOemIdSize);
  WriteUnaligned32(Table + kAcpiLengthOffset, TableSize);
  WriteUnaligned64(Table + kAcpiOemTableIdOffset, CachedPcdProtocol()->Get64(kAsfTokenOemTableId));
  WriteUnaligned32(Table + kAcpiOemRevisionOffset,
                   CachedPcdProtocol()->Get32(kAsfTokenOemRevision));
  WriteUnaligned32(Table + kAcpiCreatorIdOffset, CachedPcdProtocol()->Get32(kAsfTokenCreatorId));
  WriteUnaligned32(Table + kAcpiCreatorRevisionOffset, kAsfCreatorRevision);

  AsfWriteRecords(Table, WithAlert);
  return TRUE;
}

}  // namespace

VOID EFIAPI AsfReadyToBootNotify(EFI_EVENT Event, VOID *Context) {
  (void)Context;
  SavedBootServices->CloseEvent(Event);

  // Cleared first: a variable shorter than the switch offset then reads as
  // "no alert record" instead of stack contents.
  UINT8 Setup[kAsfSetupSize];
  MemZero(Setup, sizeof Setup);
  UINTN DataSize = sizeof Setup;
  const EFI_STATUS VariableStatus = SavedRuntimeServices->GetVariable(
      kAsfSetupVariableName, &kAsfSetupVariableGuid, nullptr, &DataSize, Setup);
  const BOOLEAN WithAlert =
      !EFI_ERROR(VariableStatus) && Setup[kAsfAlertSwitchOffset] == kAsfAlertRequested;
  const UINT32 TableSize = WithAlert ? kAsfTableSizeWithAlert : kAsfTableSizeWithoutAlert;

  UINT8 *Table = static_cast<UINT8 *>(PoolAllocate(TableSize));
  if (Table == nullptr) return;

  if (FillTable(Table, TableSize, WithAlert)) {
    EFI_ACPI_TABLE_PROTOCOL *AcpiTable = nullptr;
    const EFI_STATUS LocateStatus = SavedBootServices->LocateProtocol(
        &kAcpiTableProtocolGuid, nullptr, reinterpret_cast<VOID **>(&AcpiTable));
    if (!EFI_ERROR(LocateStatus)) {
      UINTN TableKey = 0;
      AcpiTable->InstallAcpiTable(AcpiTable, Table, ReadUnaligned32(Table + kAcpiLengthOffset),
                                  &TableKey);
    }
  }
  PoolFree(Table);
}
