// Fails the core's build when it is compiled in a way the image cannot run.
#include "uefi_types.h"

#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)
#error "the firmware core is built without exceptions"
#endif
#if defined(__cpp_rtti) || defined(__GXX_RTTI)
#error "the firmware core is built without RTTI"
#endif

static_assert(sizeof(VOID *) == 8, "64-bit pointers");
static_assert(sizeof(char16_t) == 2, "16-bit CHAR16");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian");
