// Pool operations over the firmware's boot services, and the saved pointers.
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

VOID *PoolAllocateCopy(UINTN Size, const VOID *Source) {
  VOID *Buffer = PoolAllocate(Size);
  if (Buffer != nullptr && Size != 0) MemCopy(Buffer, Source, Size);
  return Buffer;
}

VOID *PoolReallocate(UINTN OldSize, UINTN NewSize, VOID *OldBuffer) {
  VOID *NewBuffer = PoolAllocate(NewSize);
  if (NewBuffer == nullptr) return nullptr;
  if (NewSize != 0) MemZero(NewBuffer, NewSize);
  if (OldBuffer == nullptr) return NewBuffer;
  const UINTN Kept = OldSize < NewSize ? OldSize : NewSize;
  if (Kept != 0) MemCopy(NewBuffer, OldBuffer, Kept);
  SavedBootServices->FreePool(OldBuffer);
  return NewBuffer;
}

VOID PoolFree(VOID *Buffer) { SavedBootServices->FreePool(Buffer); }
