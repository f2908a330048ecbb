// Parameter splitting, number, GUID, byte-string and address readers, and node
// allocation for the node parsers. Every reader stops at the text's NUL, so no
// reader looks past the end of a parameter.
#include "devpath/from_text/text_scan.h"

#include "memory_pool.h"
#include "unaligned.h"

namespace {

constexpr UINTN kAllOnes = ~static_cast<UINTN>(0);
constexpr UINTN kIpv4AddressBytes = 4;
constexpr UINTN kIpv4PrefixLimit = 32;
constexpr UINTN kIpv6AddressBytes = 16;
constexpr UINTN kIpv6PrefixLimit = 128;
constexpr UINTN kIpv6GroupCharacters = 4;
constexpr UINTN kGuidTextLength = 36;
// Byte strings up to this size are converted through a local image.
constexpr UINTN kLocalHexBytes = 64;

constexpr bool IsBlankOrTab(CHAR16 C) { return C == u' ' || C == u'\t'; }
constexpr bool IsDecimalDigit(CHAR16 C) { return C >= u'0' && C <= u'9'; }
// Digit values of the ASCII characters, 16 for a character that is no
// hexadecimal digit: one load per character in the digit loops.
struct HEX_VALUES {
  UINT8 Value[128];
};
constexpr HEX_VALUES MakeHexValues() {
  HEX_VALUES Table{};
  for (UINTN C = 0; C < 128; ++C) {
    Table.Value[C] = C >= '0' && C <= '9'   ? static_cast<UINT8>(C - '0')
                     : C >= 'A' && C <= 'F' ? static_cast<UINT8>(C - 'A' + 10)
                     : C >= 'a' && C <= 'f' ? static_cast<UINT8>(C - 'a' + 10)
                                            : 16;
  }
  return Table;
}
constexpr HEX_VALUES kHexValues = MakeHexValues();

// The value of a hexadecimal digit, or 16 for any other character.
constexpr UINTN HexValueOrNone(CHAR16 C) { return C < 128 ? kHexValues.Value[C] : 16; }
constexpr bool IsHexDigit(CHAR16 C) { return HexValueOrNone(C) < 16; }
constexpr CHAR16 ToUpper(CHAR16 C) { return C >= u'a' && C <= u'z' ? C - (u'a' - u'A') : C; }

// The rest of a text after Read characters: out of line, so a reader whose
// number ends its parameter does not pay for the call.
[[gnu::noinline]] bool RestLongerThanLimit(const CHAR16 *Stop, UINTN Read) {
  return Read + Utf16LengthBounded(Stop, kTextLengthBound - Read) > kMaximumTextLength;
}

// Whether the text from Start is longer than the limit, given that none of
// the characters before Stop is its NUL. The readers test the length after
// reading, from where they stopped, so a text is scanned once; for a
// parameter that ends where its number ends there is nothing left to scan.
[[gnu::always_inline]] inline bool LongerThanLimit(const CHAR16 *Start, const CHAR16 *Stop) {
  const UINTN Read = static_cast<UINTN>(Stop - Start);
  if (Read > kMaximumTextLength) return true;
  if (*Stop == 0) return false;
  return RestLongerThanLimit(Stop, Read);
}

// The readers below are forced inline: the address readers call them once a
// group, and a call costs as much as reading a short group.
//
// A run of digits from Position. The overflow rules are value > (2^64 - 1 -
// d) / 10 and value > (2^64 - 1 - d) >> 4, written without a division: the
// first is value > q, or value = q and d > r, for 2^64 - 1 = 10q + r; the
// second does not depend on d.
[[gnu::always_inline]] inline EFI_STATUS DecimalDigitRun(const CHAR16 *Position, const CHAR16 **End,
                                                         UINTN *Value) {
  constexpr UINTN kTenth = kAllOnes / 10, kRest = kAllOnes % 10;
  UINTN Result = 0;
  for (UINTN Digit; (Digit = static_cast<UINTN>(*Position) - u'0') < 10; ++Position) {
    if (Result >= kTenth && (Result > kTenth || Digit > kRest)) {
      *Value = kAllOnes;
      *End = Position;
      return EFI_UNSUPPORTED;
    }
    Result = Result * 10 + Digit;
  }
  *Value = Result;
  *End = Position;
  return EFI_SUCCESS;
}

[[gnu::always_inline]] inline EFI_STATUS HexDigitRun(const CHAR16 *Position, const CHAR16 **End,
                                                     UINTN *Value) {
  UINTN Result = 0;
  for (UINTN Digit; (Digit = HexValueOrNone(*Position)) < 16; ++Position) {
    if (Result > (kAllOnes >> 4)) {
      *Value = kAllOnes;
      *End = Position;
      return EFI_UNSUPPORTED;
    }
    Result = (Result << 4) + Digit;
  }
  *Value = Result;
  *End = Position;
  return EFI_SUCCESS;
}

// Blanks and tabs, then zeros: the common prefix of both number readers.
[[gnu::always_inline]] inline const CHAR16 *SkipBlanksAndZeros(const CHAR16 *Text,
                                                               bool *ZeroSkipped) {
  while (IsBlankOrTab(*Text)) ++Text;
  *ZeroSkipped = *Text == u'0';
  while (*Text == u'0') ++Text;
  return Text;
}

// The two readers without their argument and length tests: End and Value are
// always written.
[[gnu::always_inline]] inline EFI_STATUS ReadDecimal(const CHAR16 *Text, const CHAR16 **End,
                                                     UINTN *Value) {
  bool ZeroSkipped;
  return DecimalDigitRun(SkipBlanksAndZeros(Text, &ZeroSkipped), End, Value);
}

[[gnu::always_inline]] inline EFI_STATUS ReadHex(const CHAR16 *Text, const CHAR16 **End,
                                                 UINTN *Value) {
  bool ZeroSkipped;
  const CHAR16 *Position = SkipBlanksAndZeros(Text, &ZeroSkipped);
  if ((*Position | 0x20) == u'x') {
    // An "x" or "X" is a prefix only after a "0"; otherwise nothing is read.
    if (!ZeroSkipped) {
      *Value = 0;
      *End = Text;
      return EFI_SUCCESS;
    }
    ++Position;
  }
  return HexDigitRun(Position, End, Value);
}

// A public reader: its argument tests, the reading, then the length test; a
// refusal writes nothing.
EFI_STATUS ReadWithTests(const CHAR16 *Text, const CHAR16 **End, UINTN *Value,
                         EFI_STATUS (*Reader)(const CHAR16 *, const CHAR16 **, UINTN *)) {
  if (Text == nullptr || Value == nullptr) return EFI_INVALID_PARAMETER;
  const CHAR16 *Stop;
  UINTN Read;
  const EFI_STATUS Status = Reader(Text, &Stop, &Read);
  if (LongerThanLimit(Text, Stop)) return EFI_INVALID_PARAMETER;
  if (End != nullptr) *End = Stop;
  *Value = Read;
  return Status;
}

// The value readers' base choice and reading in one scan, for a text that is
// not NULL. The choice looks past blanks (not tabs) and zeros for an "x"; the
// chosen reader would then skip the same blanks and zeros from the start, so
// it goes on from there. A tab ends the look and the decimal reader goes on
// from it, as it would have skipped the blanks before it too. Returns where
// the reading stopped.
const CHAR16 *ReadByPrefix(const CHAR16 *Text, UINTN *Value) {
  const CHAR16 *Stop;
  const CHAR16 *Position = Text;
  while (*Position == u' ') ++Position;
  if (*Position == u'\t') {
    (void)ReadDecimal(Position, &Stop, Value);
    return Stop;
  }
  const CHAR16 *const Zeros = Position;
  while (*Position == u'0') ++Position;
  if (*Position == u'x' || *Position == u'X') {
    if (Position == Zeros) {
      *Value = 0;
      return Position;
    }
    (void)HexDigitRun(Position + 1, &Stop, Value);
  } else {
    (void)DecimalDigitRun(Position, &Stop, Value);
  }
  return Stop;
}

// An IPv6 group as HexTextToUintn reads it, for a text that starts with a
// hexadecimal digit (so no blank is skipped and an "x" always follows a zero),
// refused as soon as it has taken more than four characters: the address
// reader refuses those, so the rest of the run need not be read, and four
// digits cannot overflow.
bool ReadGroup(const CHAR16 *Text, const CHAR16 **End, UINTN *Value) {
  const CHAR16 *Position = Text;
  while (*Position == u'0') ++Position;
  if ((*Position | 0x20) == u'x' && Position != Text) ++Position;
  UINTN Taken = static_cast<UINTN>(Position - Text);
  UINTN Result = 0;
  for (UINTN Digit; (Digit = HexValueOrNone(*Position)) < 16; ++Position, ++Taken) {
    if (Taken >= kIpv6GroupCharacters) return false;
    Result = (Result << 4) + Digit;
  }
  if (Taken > kIpv6GroupCharacters) return false;
  *Value = Result;
  *End = Position;
  return true;
}

// One byte from two digits; FALSE at a character that is no digit, and the
// second is not read when the first is none (it may be the NUL).
[[gnu::always_inline]] inline bool ReadHexPair(const CHAR16 *Digits, UINT8 *Byte) {
  const UINTN High = HexValueOrNone(Digits[0]);
  if (High >= 16) return false;
  const UINTN Low = HexValueOrNone(Digits[1]);
  if (Low >= 16) return false;
  *Byte = static_cast<UINT8>(High << 4 | Low);
  return true;
}

// Count bytes from twice as many digits, stored as they are read; stops at
// the first character that is no digit (its NUL included), which it reports.
bool ConvertHexPairs(const CHAR16 *Text, UINTN Count, UINT8 *Bytes) {
  for (UINTN Index = 0; Index < Count; ++Index) {
    if (!ReadHexPair(Text + 2 * Index, Bytes + Index)) return false;
  }
  return true;
}

// A GUID's bytes in text order: where each one's two digits start, and its
// place in the 16-byte image. The first three groups are stored little-endian,
// the last two in text order (UEFI 2.10 Appendix A), so the table reverses
// them as it places their bytes. A "-" stands before each group but the first.
constexpr UINT8 kGuidDashBefore = 0x80;
struct GUID_TEXT_BYTE {
  UINT8 Offset;
  UINT8 Place;  // with kGuidDashBefore on a group's first byte
};
struct GUID_TEXT_BYTES {
  GUID_TEXT_BYTE Byte[sizeof(EFI_GUID)];
};
constexpr GUID_TEXT_BYTES MakeGuidTextBytes() {
  struct GROUP {
    UINTN Bytes;
    bool Reversed;
  };
  constexpr GROUP Groups[] = {{4, true}, {2, true}, {2, true}, {2, false}, {6, false}};
  GUID_TEXT_BYTES Table{};
  UINTN Offset = 0, Place = 0;
  for (const GROUP &Group : Groups) {
    if (Offset != 0) ++Offset;
    for (UINTN Byte = 0; Byte < Group.Bytes; ++Byte, Offset += 2) {
      const UINTN InGroup = Group.Reversed ? Group.Bytes - 1 - Byte : Byte;
      GUID_TEXT_BYTE &Entry = Table.Byte[Place + Byte];
      Entry.Offset = static_cast<UINT8>(Offset);
      Entry.Place =
          static_cast<UINT8>((Place + InGroup) | (Byte == 0 && Place != 0 ? kGuidDashBefore : 0));
    }
    Place += Group.Bytes;
  }
  return Table;
}
constexpr GUID_TEXT_BYTES kGuidTextBytes = MakeGuidTextBytes();
static_assert(kGuidTextBytes.Byte[0].Place == 3 && kGuidTextBytes.Byte[4].Offset == 9 &&
              kGuidTextBytes.Byte[4].Place == (5 | kGuidDashBefore) &&
              kGuidTextBytes.Byte[15].Offset + 2 == kGuidTextLength);

}  // namespace

UINTN HexDigitValue(CHAR16 Character) {
  if (IsDecimalDigit(Character)) return Character - u'0';
  return static_cast<UINTN>(ToUpper(Character)) - 0x37;
}

EFI_STATUS DecimalTextToUintn(const CHAR16 *Text, const CHAR16 **End, UINTN *Value) {
  return ReadWithTests(Text, End, Value, ReadDecimal);
}

EFI_STATUS HexTextToUintn(const CHAR16 *Text, const CHAR16 **End, UINTN *Value) {
  return ReadWithTests(Text, End, Value, ReadHex);
}

// A NULL or over-long text reads as 0.
UINT64 HexTextToUint64(const CHAR16 *Text) {
  UINTN Value = 0;
  (void)HexTextToUintn(Text, nullptr, &Value);
  return Value;
}

// A NULL or over-long text reads as 0.
UINTN TextToUintn(const CHAR16 *Text) {
  if (Text == nullptr) return 0;
  UINTN Value;
  const CHAR16 *Stop = ReadByPrefix(Text, &Value);
  return LongerThanLimit(Text, Stop) ? 0 : Value;
}

// The same choice and reading as TextToUintn, which covers 64 bits.
VOID TextToUint64(const CHAR16 *Text, UINT64 *Value) {
  if (Value == nullptr) return;
  *Value = TextToUintn(Text);
}

EFI_STATUS HexTextToBytes(const CHAR16 *Text, UINTN Length, UINT8 *Buffer, UINTN BufferSize) {
  if (Text == nullptr || Buffer == nullptr || Length > kMaximumTextLength || Length % 2 != 0) {
    return EFI_INVALID_PARAMETER;
  }
  const UINTN Bytes = Length / 2;
  if (BufferSize < Bytes) return EFI_BUFFER_TOO_SMALL;
  // A refusal writes nothing: a short run goes through a local image, so it
  // is read once; a longer one is checked whole before it is converted.
  UINT8 Image[kLocalHexBytes];
  if (Bytes <= kLocalHexBytes) {
    if (!ConvertHexPairs(Text, Bytes, Image)) return EFI_UNSUPPORTED;
    MemCopy(Buffer, Image, Bytes);
    return EFI_SUCCESS;
  }
  for (UINTN Index = 0; Index < Length; ++Index) {
    if (!IsHexDigit(Text[Index])) return EFI_UNSUPPORTED;
  }
  (void)ConvertHexPairs(Text, Bytes, Buffer);
  return EFI_SUCCESS;
}

EFI_STATUS TextToGuid(const CHAR16 *Text, EFI_GUID *Guid) {
  if (Text == nullptr || Guid == nullptr) return EFI_INVALID_PARAMETER;
  UINT8 Image[sizeof(EFI_GUID)];
  // In text order, so the NUL of a short text ends the read.
  for (const GUID_TEXT_BYTE &Byte : kGuidTextBytes.Byte) {
    const CHAR16 *Digits = Text + Byte.Offset;
    if ((Byte.Place & kGuidDashBefore) != 0 && Digits[-1] != u'-') return EFI_UNSUPPORTED;
    if (!ReadHexPair(Digits, Image + (Byte.Place & ~kGuidDashBefore))) return EFI_UNSUPPORTED;
  }
  __builtin_memcpy(Guid, Image, sizeof Image);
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
    if (EFI_ERROR(ReadDecimal(Position, &Position, &Number))) return EFI_UNSUPPORTED;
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
  // The number reader's length test: the first number starts the text, and
  // a text within the limit holds every later number within it too.
  if (LongerThanLimit(Text, Position)) return EFI_UNSUPPORTED;
  WriteUnaligned32(Address, ReadUnaligned32(Image));
  return EFI_SUCCESS;
}

EFI_STATUS TextToIpv6Address(const CHAR16 *Text, UINT8 *Address) {
  if (Text == nullptr || Address == nullptr) return EFI_INVALID_PARAMETER;
  UINT8 Image[kIpv6AddressBytes] = {};
  UINTN Count = 0;
  UINTN Gap = kIpv6AddressBytes;  // none yet
  bool Prefix = false;
  const CHAR16 *Position = Text;
  // Where the first number starts: its rest of the text is the longest that
  // the number readers' length test sees, so testing it once, at the end,
  // answers for every number.
  const CHAR16 *FirstNumber = nullptr;
  while (Count <= kIpv6AddressBytes) {
    bool Digit = IsHexDigit(*Position);
    if (!Digit) {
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
      Digit = IsHexDigit(*Position);
    }
    if (Digit) {
      if (FirstNumber == nullptr) FirstNumber = Position;
      const CHAR16 *End;
      if (Prefix) {
        UINTN Length;
        if (EFI_ERROR(ReadDecimal(Position, &End, &Length)) || End == Position ||
            Length > kIpv6PrefixLimit) {
          return EFI_UNSUPPORTED;
        }
        Position = End;
        break;
      }
      UINTN Group;
      if (!ReadGroup(Position, &End, &Group) || Count >= kIpv6AddressBytes) return EFI_UNSUPPORTED;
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
  if (FirstNumber != nullptr && LongerThanLimit(FirstNumber, Position)) return EFI_UNSUPPORTED;
  // The groups after the gap move to the end (backwards, as the two ranges
  // may overlap) and the places they leave become part of the zero gap; the
  // rest of the image is still zero from the start.
  if (HasGap) {
    const UINTN After = Count - Gap;
    const UINTN Target = kIpv6AddressBytes - After;
    for (UINTN Index = After; Index-- > 0;) Image[Target + Index] = Image[Gap + Index];
    for (UINTN Index = Gap; Index < Count && Index < Target; ++Index) Image[Index] = 0;
  }
  WriteUnaligned64(Address, ReadUnaligned64(Image));
  WriteUnaligned64(Address + 8, ReadUnaligned64(Image + 8));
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
  // The NUL and "," lie below every character above ",", which most are.
  while (*Cursor > u',' || (*Cursor != 0 && *Cursor != u',')) ++Cursor;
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
  (VOID)
      HexTextToBytes(DataText, 2 * DataBytes, NodeBytes(Node) + kDevicePathHeaderSize, DataBytes);
  return Node;
}
