// The pool operations built on PoolAllocate and PoolFree (base/boot_services_pool.cpp).
#include "memory_pool.h"

VOID *PoolAllocateCopy(UINTN Size, const VOID *Source) {
  VOID *Buffer = PoolAllocate(Size);
  if (Buffer != nullptr && Size != 0) MemCopy(Buffer, Source, Size);
  return Buffer;
}

// On failure the old buffer stays allocated and still belongs to the caller; on success it is
// freed. Growing from 8 to 12 bytes keeps the 8 and leaves the last 4 zero.
VOID *PoolReallocate(UINTN OldSize, UINTN NewSize, VOID *OldBuffer) {
  VOID *NewBuffer = PoolAllocate(NewSize);
  if (NewBuffer == nullptr) return nullptr;
  if (NewSize != 0) MemZero(NewBuffer, NewSize);
  if (OldBuffer == nullptr) return NewBuffer;
  const UINTN Kept = OldSize < NewSize ? OldSize : NewSize;
  if (Kept != 0) MemCopy(NewBuffer, OldBuffer, Kept);
  PoolFree(OldBuffer);
  return NewBuffer;
}
