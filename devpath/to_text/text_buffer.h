// The growing UTF-16 text buffer that every node formatter appends to.
#pragma once

#include "format.h"
#include "uefi_types.h"

struct TEXT_BUFFER {
  CHAR16 *Buffer;        // pool; NULL until the first append
  UINTN UsedCharacters;  // without the terminating NUL
  UINTN CapacityBytes;   // size of Buffer in bytes
  BOOLEAN Incomplete;    // latched when a growth failed; later appends do nothing
};

CHAR16 *TextBufferAppendArguments(TEXT_BUFFER *Text, const CHAR16 *Format,
                                  FORMAT_ARGUMENTS Arguments);

template <typename... T>
CHAR16 *TextBufferAppend(TEXT_BUFFER *Text, const CHAR16 *Format, T... Arguments) {
  const UINT64 Slots[sizeof...(T) + 1] = {FormatSlot(Arguments)..., 0};
  return TextBufferAppendArguments(Text, Format, FORMAT_ARGUMENTS{Slots, sizeof...(T)});
}

// Bytes in stored order, two hexadecimal digits each, nothing between them.
VOID TextBufferAppendHexBytes(TEXT_BUFFER *Text, const UINT8 *Bytes, UINTN Count);
