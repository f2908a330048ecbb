// Raw memory operations. This file is built with loop-pattern recognition off
// (see CMakeLists.txt) so the compiler cannot turn these loops into calls of
// memcpy/memset, which would be calls of themselves in the image.
#include "memory_pool.h"

VOID *MemCopy(VOID *Destination, const VOID *Source, UINTN Length) {
  UINT8 *To = static_cast<UINT8 *>(Destination);
  const UINT8 *From = static_cast<const UINT8 *>(Source);
  if (Length == 0) return Destination;
  const bool Forward = From >= To || From + (Length - 1) < To;
  if (Forward) {
    UINTN Offset = 0;
    // Each unit is read before any later unit is written, so forward 8-byte
    // steps stay correct when the destination lies below an overlapping source.
    for (; Offset + 8 <= Length; Offset += 8) {
      UINT64 Unit;
      __builtin_memcpy(&Unit, From + Offset, 8);
      __builtin_memcpy(To + Offset, &Unit, 8);
    }
    for (; Offset < Length; ++Offset) To[Offset] = From[Offset];
  } else {
    for (UINTN Offset = Length; Offset-- > 0;) To[Offset] = From[Offset];
  }
  return Destination;
}

VOID *MemZero(VOID *Buffer, UINTN Length) {
  UINT8 *To = static_cast<UINT8 *>(Buffer);
  UINTN Offset = 0;
  const UINT64 Zero = 0;
  for (; Offset + 8 <= Length; Offset += 8) __builtin_memcpy(To + Offset, &Zero, 8);
  for (; Offset < Length; ++Offset) To[Offset] = 0;
  return Buffer;
}
