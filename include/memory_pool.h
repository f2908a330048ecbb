// Saved firmware table pointers, memory, pool and bounded length helpers.
#pragma once

#include "uefi_tables.h"
#include "uefi_types.h"

// Written once by the entry point, before any other code of the image runs.
extern EFI_SYSTEM_TABLE *SavedSystemTable;
extern EFI_BOOT_SERVICES *SavedBootServices;
extern EFI_RUNTIME_SERVICES *SavedRuntimeServices;

// The image's text limit: texts are measured with a bound one above it.
inline constexpr UINTN kMaximumTextLength = 1000000;
inline constexpr UINTN kTextLengthBound = kMaximumTextLength + 1;

VOID *MemCopy(VOID *Destination, const VOID *Source, UINTN Length);
VOID *MemZero(VOID *Buffer, UINTN Length);

VOID *PoolAllocate(UINTN Size);
VOID *PoolAllocateCopy(UINTN Size, const VOID *Source);
VOID *PoolReallocate(UINTN OldSize, UINTN NewSize, VOID *OldBuffer);
VOID PoolFree(VOID *Buffer);

UINTN Utf16LengthBounded(const CHAR16 *String, UINTN MaxLength);
UINTN AsciiLengthLimited(const CHAR8 *String);
