// The library's pool: the C library's heap in place of the firmware's boot
// services, so the library needs no set-up, keeps no state and may be called
// from several threads at once.
#include <cstdlib>

#include "memory_pool.h"

VOID *PoolAllocate(UINTN Size) { return std::malloc(Size == 0 ? 1 : Size); }

VOID PoolFree(VOID *Buffer) { std::free(Buffer); }
