// The growing UTF-16 text buffer that every node formatter appends to.
#pragma once

#include "format.h"
#include "uefi_types.h"

// The record that callers of the exported formatter table own: three fields,
// zeroed before the first append, and nothing more.
//
// A growth that cannot be allocated (or a piece the print could not take
// whole) releases the text and leaves the record failed: Buffer NULL,
// UsedCharacters 0, CapacityBytes all ones. No successful append leaves that
// state, since a capacity always sizes a live block. Later appends see it and
// do nothing, so a holder learns of the failure once, at the end, from the NULL
// Buffer, and never sees a text with a piece missing.
struct TEXT_BUFFER {
  CHAR16 *Buffer;        // pool; NULL until the first append, and once failed
  UINTN UsedCharacters;  // without the terminating NUL
  UINTN CapacityBytes;   // size of Buffer in bytes; all ones once failed
};
static_assert(sizeof(TEXT_BUFFER) == 24);

inline constexpr UINTN kTextBufferFailedCapacity = ~UINTN{0};

inline bool TextBufferFailed(const TEXT_BUFFER *Text) {
  return Text->Buffer == nullptr && Text->CapacityBytes == kTextBufferFailedCapacity;
}

// Releases the text and leaves the record failed. For a formatter that cannot
// produce its node's whole text, such as one whose pool copy failed.
VOID TextBufferFail(TEXT_BUFFER *Text);

CHAR16 *TextBufferAppendArguments(TEXT_BUFFER *Text, const CHAR16 *Format,
                                  FORMAT_ARGUMENTS Arguments);

template <typename... T>
CHAR16 *TextBufferAppend(TEXT_BUFFER *Text, const CHAR16 *Format, T... Arguments) {
  if constexpr (sizeof...(T) == 0) {
    return TextBufferAppendArguments(Text, Format, FORMAT_ARGUMENTS{nullptr, 0});
  } else {
    const UINT64 Slots[sizeof...(T)] = {FormatSlot(Arguments)...};
    return TextBufferAppendArguments(Text, Format, FORMAT_ARGUMENTS{Slots, sizeof...(T)});
  }
}

// Bytes in stored order, two hexadecimal digits each, nothing between them.
VOID TextBufferAppendHexBytes(TEXT_BUFFER *Text, const UINT8 *Bytes, UINTN Count);
