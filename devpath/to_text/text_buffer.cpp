// The growing text buffer: measure the piece, grow when it does not fit,
// print it, advance.
#include "devpath/to_text/text_buffer.h"

#include "memory_pool.h"

namespace {
constexpr UINTN kUtf16 = FMT_OUTPUT_UTF16 | FMT_FORMAT_UTF16;
}  // namespace

VOID TextBufferFail(TEXT_BUFFER *Text) {
  if (Text->Buffer != nullptr) PoolFree(Text->Buffer);
  *Text = {nullptr, 0, kTextBufferFailedCapacity};
}

CHAR16 *TextBufferAppendArguments(TEXT_BUFFER *Text, const CHAR16 *Format,
                                  FORMAT_ARGUMENTS Arguments) {
  if (Text == nullptr) return nullptr;
  if (TextBufferFailed(Text)) return nullptr;
  // One measurement of the format serves both passes; a format the engine
  // refuses gives an empty piece and prints nothing, as the engine's 0 did.
  const BOOLEAN Usable = Utf16FormatUsable(Format);
  const UINTN Piece =
      Usable ? FormatCheckedToBuffer(nullptr, 0, FMT_MEASURE_ONLY | kUtf16, Format, Arguments) : 0;
  // The print refuses more than kFormatMaximumSize cells; a piece it cannot
  // print whole must not be counted into the text.
  if (Piece >= kFormatMaximumSize) {
    TextBufferFail(Text);
    return nullptr;
  }
  const UINTN Needed = (Text->UsedCharacters + Piece) * 2 + 2;
  if (Needed > Text->CapacityBytes) {
    const UINTN Capacity = 2 * Text->UsedCharacters + 4 * Piece + 4;
    VOID *Grown = PoolReallocate(2 * Text->UsedCharacters, Capacity, Text->Buffer);
    if (Grown == nullptr) {
      TextBufferFail(Text);
      return nullptr;
    }
    Text->Buffer = static_cast<CHAR16 *>(Grown);
    Text->CapacityBytes = Capacity;
  }
  UINTN Room = (Text->CapacityBytes - 2 * Text->UsedCharacters) / 2;
  if (Room > kFormatMaximumSize) Room = kFormatMaximumSize;
  if (Usable)
    FormatCheckedToBuffer(Text->Buffer + Text->UsedCharacters, Room, kUtf16, Format, Arguments);
  Text->UsedCharacters += Piece;
  return Text->Buffer;
}

VOID TextBufferAppendHexBytes(TEXT_BUFFER *Text, const UINT8 *Bytes, UINTN Count) {
  for (UINTN Index = 0; Index < Count; ++Index) TextBufferAppend(Text, u"%02x", Bytes[Index]);
}
