// Parameter splitting, number, GUID, byte-string and address readers, and node
// allocation for the node parsers. Every reader stops at the text's NUL, so no
// reader looks past the end of a parameter.
#include "devpath/from_text/text_scan.h"

#include "memory_pool.h"

namespace {

constexpr UINTN kAllOnes = ~static_cast<UINTN>(0);
constexpr UINTN kIpv4AddressBytes = 4;
constexpr UINTN kIpv4PrefixLimit = 32;
constexpr UINTN kIpv6AddressBytes = 16;
constexpr UINTN kIpv6PrefixLimit = 128;
constexpr UINTN kIpv6GroupCharacters = 4;
constexpr UINTN kGuidTextLength = 36;

constexpr bool IsBlankOrTab(CHAR16 C) { return C == u' ' || C == u'\t'; }
constexpr bool IsDecimalDigit(CHAR16 C) { return C >= u'0' && C <= u'9'; }
constexpr bool IsHexDigit(CHAR16 C) {
  return IsDecimalDigit(C) || (C >= u'A' && C <= u'F') || (C >= u'a' && C <= u'f');
}
constexpr CHAR16 ToUpper(CHAR16 C) { return C >= u'a' && C <= u'z' ? C - (u'a' - u'A') : C; }

bool TextTooLong(const CHAR16 *Text) {
  return Utf16LengthBounded(Text, kTextLengthBound) > kMaximumTextLength;
}

// Blanks and tabs, then zeros: the common prefix of both number readers.
const CHAR16 *SkipBlanksAndZeros(const CHAR16 *Text, bool *ZeroSkipped) {
  while (IsBlankOrTab(*Text)) ++Text;
  *ZeroSkipped = *Text == u'0';
  while (*Text == u'0') ++Text;
  return Text;
}

// The base choice of the value readers: blanks only, so a tab ends the look.
// Bounded by the text's NUL; the reader that follows checks the length.
bool HasHexPrefix(const CHAR16 *Text) {
  while (*Text == u' ') ++Text;
  while (*Text == u'0') ++Text;
  return *Text == u'x' || *Text == u'X';
}

VOID ReverseBytes(UINT8 *Bytes, UINTN Count) {
  for (UINTN Low = 0, High = Count - 1; Low < High; ++Low, --High) {
    const UINT8 Saved = Bytes[Low];
    Bytes[Low] = Bytes[High];
    Bytes[High] = Saved;
  }
}

}  // namespace

UINTN HexDigitValue(CHAR16 Character) {
  if (IsDecimalDigit(Character)) return Character - u'0';
  return static_cast<UINTN>(ToUpper(Character)) - 0x37;
}

EFI_STATUS DecimalTextToUintn(const CHAR16 *Text, const CHAR16 **End, UINTN *Value) {
  if (Text == nullptr || Value == nullptr || TextTooLong(Text)) return EFI_INVALID_PARAMETER;
  if (End != nullptr) *End = Text;
  bool ZeroSkipped;
  const CHAR16 *Position = SkipBlanksAndZeros(Text, &ZeroSkipped);
  *Value = 0;
  for (; IsDecimalDigit(*Position); ++Position) {
    const UINTN Digit = HexDigitValue(*Position);
    if (*Value > (kAllOnes - Digit) / 10) {
      *Value = kAllOnes;
      if (End != nullptr) *End = Position;
      return EFI_UNSUPPORTED;
    }
    *Value = *Value * 10 + Digit;
  }
  if (End != nullptr) *End = Position;
  return EFI_SUCCESS;
}

EFI_STATUS HexTextToUintn(const CHAR16 *Text, const CHAR16 **End, UINTN *Value) {
  if (Text == nullptr || Value == nullptr || TextTooLong(Text)) return EFI_INVALID_PARAMETER;
  if (End != nullptr) *End = Text;
  bool ZeroSkipped;
  const CHAR16 *Position = SkipBlanksAndZeros(Text, &ZeroSkipped);
  if (ToUpper(*Position) == u'X') {
    // An "x" is a prefix only after a "0"; otherwise nothing is read.
    if (!ZeroSkipped) {
      *Value = 0;
      return EFI_SUCCESS;
    }
    ++Position;
  }
  *Value = 0;
  for (; IsHexDigit(*Position); ++Position) {
    const UINTN Digit = HexDigitValue(*Position);
    if (*Value > (kAllOnes - Digit) >> 4) {
      *Value = kAllOnes;
      if (End != nullptr) *End = Position;
      return EFI_UNSUPPORTED;
    }
    *Value = (*Value << 4) + Digit;
  }
  if (End != nullptr) *End = Position;
  return EFI_SUCCESS;
}

// A NULL or over-long text reads as 0.
UINT64 HexTextToUint64(const CHAR16 *Text) {
  UINTN Value = 0;
  (VOID)HexTextToUintn(Text, nullptr, &Value);
  return Value;
}

// A NULL or over-long text reads as 0.
UINTN TextToUintn(const CHAR16 *Text) {
  UINTN Value = 0;
  if (Text == nullptr) return 0;
  if (HasHexPrefix(Text)) {
    (VOID)HexTextToUintn(Text, nullptr, &Value);
  } else {
    (VOID)DecimalTextToUintn(Text, nullptr, &Value);
  }
  return Value;
}

VOID TextToUint64(const CHAR16 *Text, UINT64 *Value) {
  if (Value == nullptr) return;
  if (Text == nullptr) {
    *Value = 0;
    return;
  }
  if (HasHexPrefix(Text)) {
    *Value = HexTextToUint64(Text);
    return;
  }
  UINTN Decimal = 0;
  (VOID)DecimalTextToUintn(Text, nullptr, &Decimal);
  *Value = Decimal;
}

EFI_STATUS HexTextToBytes(const CHAR16 *Text, UINTN Length, UINT8 *Buffer, UINTN BufferSize) {
  if (Text == nullptr || Buffer == nullptr || Length > kMaximumTextLength || Length % 2 != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (BufferSize < Length / 2) return EFI_BUFFER_TOO_SMALL;
  // Checked whole before any byte is stored, so a refusal writes nothing.
  for (UINTN Index = 0; Index < Length; ++Index) {
    if (!IsHexDigit(Text[Index])) return EFI_UNSUPPORTED;
  }
  for (UINTN Index = 0; Index < Length; ++Index) {
    const UINT8 Digit = static_cast<UINT8>(HexDigitValue(Text[Index]));
    if (Index % 2 == 0) {
      Buffer[Index / 2] = static_cast<UINT8>(Digit << 4);
    } else {
      Buffer[Index / 2] |= Digit;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS TextToGuid(const CHAR16 *Text, EFI_GUID *Guid) {
  if (Text == nullptr || Guid == nullptr) return EFI_INVALID_PARAMETER;
  struct GROUP {
    UINT8 Start, Characters;
    bool Reversed;
  };
  // 8-4-4-4-12 (UEFI 2.10 Appendix A); the first three groups are stored
  // little-endian, the last two in text order.
  static constexpr GROUP Groups[] = {
      {0, 8, true}, {9, 4, true}, {14, 4, true}, {19, 4, false}, {24, 12, false},
  };
  static_assert(Groups[4].Start + Groups[4].Characters == kGuidTextLength);
  UINT8 Image[sizeof(EFI_GUID)];
  UINTN Offset = 0;
  for (const GROUP &Group : Groups) {
    // Group by group, so a short text ends at its NUL before the next "-".
    if (Group.Start != 0 && Text[Group.Start - 1] != u'-') return EFI_UNSUPPORTED;
    const UINTN Bytes = Group.Characters / 2U;
    if (EFI_ERROR(HexTextToBytes(Text + Group.Start, Group.Characters, Image + Offset, Bytes))) {
      return EFI_UNSUPPORTED;
    }
    if (Group.Reversed) ReverseBytes(Image + Offset, Bytes);
    Offset += Bytes;
  }
  MemCopy(Guid, Image, sizeof Image);
  return EFI_SUCCESS;
}

EFI_STATUS TextToIpv4Address(const CHAR16 *Text, UINT8 *Address) {
  if (Text == nullptr || Address == nullptr) return EFI_INVALID_PARAMETER;
  UINT8 Image[kIpv4AddressBytes];
  UINTN Count = 0;
  const CHAR16 *Position = Text;
  for (;;) {
    if (!IsDecimalDigit(*Position)) {
      if (Count < kIpv4AddressBytes) return EFI_UNSUPPORTED;
      break;
    }
    UINTN Number;
    if (EFI_ERROR(DecimalTextToUintn(Position, &Position, &Number))) return EFI_UNSUPPORTED;
    if (Count < kIpv4AddressBytes) {
      if (Number > 0xFF) return EFI_UNSUPPORTED;
      Image[Count++] = static_cast<UINT8>(Number);
      if (Count < kIpv4AddressBytes) {
        if (*Position != u'.') return EFI_UNSUPPORTED;
        ++Position;
        continue;
      }
    } else if (Number > kIpv4PrefixLimit) {
      return EFI_UNSUPPORTED;
    }
    // A prefix length may follow the address, and another after that one.
    if (*Position != u'/') break;
    ++Position;
  }
  MemCopy(Address, Image, sizeof Image);
  return EFI_SUCCESS;
}

EFI_STATUS TextToIpv6Address(const CHAR16 *Text, UINT8 *Address) {
  if (Text == nullptr || Address == nullptr) return EFI_INVALID_PARAMETER;
  UINT8 Image[kIpv6AddressBytes];
  UINTN Count = 0;
  UINTN Gap = kIpv6AddressBytes;  // none yet
  bool Prefix = false;
  const CHAR16 *Position = Text;
  while (Count <= kIpv6AddressBytes) {
    if (!IsHexDigit(*Position)) {
      // Only the "::" gap may stand where a group is due.
      if (*Position != u':' || Prefix || Gap != kIpv6AddressBytes || Count >= kIpv6AddressBytes) {
        return EFI_UNSUPPORTED;
      }
      ++Position;
      Gap = Count;
      if (Count == 0) {
        if (*Position != u':') return EFI_UNSUPPORTED;
        ++Position;
      }
    }
    if (IsHexDigit(*Position)) {
      if (Prefix) {
        UINTN Length;
        const CHAR16 *End;
        if (EFI_ERROR(DecimalTextToUintn(Position, &End, &Length)) || End == Position ||
            Length > kIpv6PrefixLimit) {
          return EFI_UNSUPPORTED;
        }
        break;
      }
      UINTN Group;
      const CHAR16 *End;
      if (EFI_ERROR(HexTextToUintn(Position, &End, &Group)) ||
          static_cast<UINTN>(End - Position) > kIpv6GroupCharacters ||
          Count >= kIpv6AddressBytes) {
        return EFI_UNSUPPORTED;
      }
      Image[Count] = static_cast<UINT8>(Group >> 8);
      Image[Count + 1] = static_cast<UINT8>(Group);
      Count += 2;
      Position = End;
      if (*Position == u'/') {
        Prefix = true;
        ++Position;
      } else if (*Position == u':' && Count < kIpv6AddressBytes) {
        ++Position;
      } else {
        break;
      }
    } else if (*Position == u'/') {
      if (Gap != Count) return EFI_UNSUPPORTED;
      Prefix = true;
      ++Position;
    } else {
      break;
    }
  }
  const bool HasGap = Gap != kIpv6AddressBytes;
  if (Count == kIpv6AddressBytes ? HasGap : !HasGap) return EFI_UNSUPPORTED;
  UINT8 Result[kIpv6AddressBytes] = {};
  const UINTN Before = HasGap ? Gap : Count;
  const UINTN After = Count - Before;
  MemCopy(Result, Image, Before);
  MemCopy(Result + kIpv6AddressBytes - After, Image + Before, After);
  MemCopy(Address, Result, sizeof Result);
  return EFI_SUCCESS;
}

EFI_DEVICE_PATH_PROTOCOL *NewDeviceNode(UINT8 Type, UINT8 SubType, UINT16 Length) {
  if (Length < kDevicePathHeaderSize) return nullptr;
  auto *Node = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(PoolAllocate(Length));
  if (Node == nullptr) return nullptr;
  MemZero(Node, Length);
  Node->Type = Type;
  Node->SubType = SubType;
  SetNodeLength(Node, Length);
  return Node;
}

CHAR16 *NextParameter(CHAR16 **Position) {
  CHAR16 *Start = *Position;
  if (*Start == 0) return Start;
  CHAR16 *Cursor = Start;
  while (*Cursor != 0 && *Cursor != u',') ++Cursor;
  if (*Cursor == u',') {
    *Cursor = 0;
    ++Cursor;
  }
  *Position = Cursor;
  return Start;
}

// Data that would push the node past 65,535 bytes is refused with NULL.
EFI_DEVICE_PATH_PROTOCOL *TextToGenericNode(UINT8 Type, CHAR16 *Parameters) {
  CHAR16 *SubTypeText = NextParameter(&Parameters);
  CHAR16 *DataText = NextParameter(&Parameters);
  const UINTN DataBytes = Utf16LengthBounded(DataText, kTextLengthBound) / 2;
  if (DataBytes > kMaximumNodeLength - kDevicePathHeaderSize) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL *Node =
      NewDeviceNode(Type, static_cast<UINT8>(TextToUintn(SubTypeText)),
                    static_cast<UINT16>(kDevicePathHeaderSize + DataBytes));
  if (Node == nullptr) return nullptr;
  (VOID)HexTextToBytes(DataText, 2 * DataBytes, NodeBytes(Node) + kDevicePathHeaderSize,
                       DataBytes);
  return Node;
}
