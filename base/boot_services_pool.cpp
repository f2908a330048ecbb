// The saved firmware table pointers, and the pool's two calls of the boot
// services. A host library without firmware builds its own pair in place of
// this file; base/pool.cpp is built on these two.
#include "memory_pool.h"
#include "uefi_status.h"

EFI_SYSTEM_TABLE *SavedSystemTable = nullptr;
EFI_BOOT_SERVICES *SavedBootServices = nullptr;
EFI_RUNTIME_SERVICES *SavedRuntimeServices = nullptr;

VOID *PoolAllocate(UINTN Size) {
  VOID *Buffer = nullptr;
  const EFI_STATUS Status = SavedBootServices->AllocatePool(EfiBootServicesData, Size, &Buffer);
  if (EFI_ERROR(Status)) return nullptr;
  return Buffer;
}

VOID PoolFree(VOID *Buffer) { SavedBootServices->FreePool(Buffer); }
