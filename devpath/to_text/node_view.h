// The bytes of one node as {Bytes, Length}: the one place that decides whether
// a read stays inside the node. A read that would pass the node's end reads
// nothing and gives zero, so a formatter is safe on any node by its own reads,
// whatever the walker checked before calling it.
#pragma once

#include "device_path.h"
#include "devpath/to_text/text_buffer.h"
#include "unaligned.h"

// What a read of a fixed-size field outside the node gives: zeros.
inline constexpr UINT8 kNodeViewZeros[32] = {};

struct NODE_VIEW {
  const UINT8 *Bytes;
  UINTN Length;

  // The node as its header's Length gives it.
  static NODE_VIEW Of(const EFI_DEVICE_PATH_PROTOCOL *Node) {
    return {NodeBytes(Node), NodeLength(Node)};
  }

  bool Holds(UINTN Offset, UINTN Size) const { return Offset <= Length && Size <= Length - Offset; }

  UINT8 Read8(UINTN Offset) const { return Holds(Offset, 1) ? Bytes[Offset] : 0; }
  UINT16 Read16(UINTN Offset) const {
    return Holds(Offset, 2) ? ReadUnaligned16(Bytes + Offset) : 0;
  }
  UINT32 Read32(UINTN Offset) const {
    return Holds(Offset, 4) ? ReadUnaligned32(Bytes + Offset) : 0;
  }
  UINT64 Read64(UINTN Offset) const {
    return Holds(Offset, 8) ? ReadUnaligned64(Bytes + Offset) : 0;
  }
  // A local copy, so the engine reads the GUID aligned wherever the node lies.
  EFI_GUID ReadGuid(UINTN Offset) const {
    return Holds(Offset, sizeof(EFI_GUID)) ? ReadUnalignedGuid(Bytes + Offset) : EFI_GUID{};
  }

  // The Size bytes of a fixed field, or zeros when the node does not hold
  // them all.
  template <UINTN Size>
  const UINT8 *Field(UINTN Offset) const {
    static_assert(Size <= sizeof(kNodeViewZeros));
    return Holds(Offset, Size) ? Bytes + Offset : kNodeViewZeros;
  }

  // The bytes from Offset to the node's end; 0 when Offset is at or past it.
  UINTN BytesFrom(UINTN Offset) const { return Offset < Length ? Length - Offset : 0; }

  // The offset just past the NUL of the ASCII text at Offset, or 0 when the
  // text does not end inside the node.
  UINTN AsciiTextEnd(UINTN Offset) const {
    for (UINTN Index = Offset; Holds(Index, 1); ++Index) {
      if (Bytes[Index] == 0) return Index + 1;
    }
    return 0;
  }

  // The ASCII text at Offset when it ends inside the node, else an empty text.
  const CHAR8 *Ascii(UINTN Offset) const {
    return AsciiTextEnd(Offset) != 0 ? reinterpret_cast<const CHAR8 *>(Bytes + Offset)
                                     : reinterpret_cast<const CHAR8 *>(kNodeViewZeros);
  }
  // Where the text after the ASCII text at Offset starts: past its NUL, or the
  // node's end when it has none.
  UINTN NextAsciiText(UINTN Offset) const {
    const UINTN End = AsciiTextEnd(Offset);
    return End != 0 ? End : Length;
  }

  bool HasUtf16Nul(UINTN Offset) const {
    for (UINTN Index = Offset; Holds(Index, sizeof(CHAR16)); Index += sizeof(CHAR16)) {
      if (ReadUnaligned16(Bytes + Index) == 0) return true;
    }
    return false;
  }

  bool GuidIs(UINTN Offset, const EFI_GUID &Guid) const {
    return Holds(Offset, sizeof(EFI_GUID)) && GuidEquals(ReadUnalignedGuid(Bytes + Offset), Guid);
  }
};

// Count bytes from Offset as two digits each, as far as the node holds them.
inline VOID AppendHexField(TEXT_BUFFER *Text, const NODE_VIEW &View, UINTN Offset, UINTN Count) {
  const UINTN Held = View.BytesFrom(Offset);
  TextBufferAppendHexBytes(Text, View.Bytes + Offset, Count < Held ? Count : Held);
}
