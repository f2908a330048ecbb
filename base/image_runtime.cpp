// Only in the PE image: the compiler may emit calls of these for struct copies
// and clears, and the image links against no C library. The native build takes
// them from the host's C library instead.
#include "memory_pool.h"

extern "C" {
void *memcpy(void *Destination, const void *Source, size_t Length) {
  return MemCopy(Destination, Source, Length);
}
void *memmove(void *Destination, const void *Source, size_t Length) {
  return MemCopy(Destination, Source, Length);
}
void *memset(void *Buffer, int Value, size_t Length) {
  UINT8 *To = static_cast<UINT8 *>(Buffer);
  for (size_t Offset = 0; Offset < Length; ++Offset) To[Offset] = static_cast<UINT8>(Value);
  return Buffer;
}
int memcmp(const void *Left, const void *Right, size_t Length) {
  const UINT8 *A = static_cast<const UINT8 *>(Left);
  const UINT8 *B = static_cast<const UINT8 *>(Right);
  for (size_t Offset = 0; Offset < Length; ++Offset) {
    if (A[Offset] != B[Offset]) return A[Offset] < B[Offset] ? -1 : 1;
  }
  return 0;
}
}
