/*
 * Both openers look for the NUL within the node's own length, then lend a pointer into the node or
 * have CopyField make a terminated pool copy. Copy is set only in the second case, which is how
 * CloseTextField knows what to free. A lent field lasts no longer than the node's memory.
 */
#include "devpath/to_text/node_text_field.h"

#include "memory_pool.h"

namespace {

// Bytes of the node from Offset on; 0 when Offset is at or past its end.
UINTN BytesFrom(const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Offset) {
  const UINTN Length = NodeLength(Node);
  return Offset < Length ? Length - Offset : 0;
}

NODE_TEXT_FIELD CopyField(TEXT_BUFFER *Text, const UINT8 *Source, UINTN Bytes,
                          UINTN TerminatorBytes) {
  UINT8 *Copy = static_cast<UINT8 *>(PoolAllocate(Bytes + TerminatorBytes));
  if (Copy == nullptr) {
    // The text would lack a field, not merely end early: report it whole.
    TextBufferFail(Text);
    return {nullptr, nullptr};
  }
  MemCopy(Copy, Source, Bytes);
  MemZero(Copy + Bytes, TerminatorBytes);
  return {Copy, Copy};
}

}  // namespace

NODE_TEXT_FIELD OpenAsciiField(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node,
                               UINTN Offset, BOOLEAN Unterminated) {
  const UINTN Available = BytesFrom(Node, Offset);
  const UINT8 *Field = NodeBytes(Node) + Offset;
  if (!Unterminated) {
    for (UINTN Index = 0; Index < Available; ++Index) {
      if (Field[Index] == 0) return {Field, nullptr};
    }
  }
  // An Offset at or past the node's end leaves Available 0, so the copy is a lone NUL: empty text.
  return CopyField(Text, Field, Available, 1);
}

NODE_TEXT_FIELD OpenUtf16Field(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node,
                               UINTN Offset) {
  // Rounded down to whole characters: 7 bytes left count as 6, so the scan never reads half a
  // CHAR16.
  const UINTN Available = BytesFrom(Node, Offset) / sizeof(CHAR16) * sizeof(CHAR16);
  const UINT8 *Field = NodeBytes(Node) + Offset;
  UINTN End = 0;
  while (End < Available && ReadUnaligned16(Field + End) != 0) End += sizeof(CHAR16);
  const bool Aligned = reinterpret_cast<UINTN>(Field) % alignof(CHAR16) == 0;
  // End equal to Available means no NUL was found.
  if (End < Available && Aligned) return {Field, nullptr};
  return CopyField(Text, Field, End, sizeof(CHAR16));
}

VOID CloseTextField(NODE_TEXT_FIELD *Field) {
  if (Field->Copy != nullptr) PoolFree(Field->Copy);
  *Field = {nullptr, nullptr};
}
