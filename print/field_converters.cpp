// Converters: each turns one parsed field into the text the writer lays out.
// Numbers and the GUID, time and status renderings are built in the caller's
// fixed area; nothing is allocated.
#include "memory_pool.h"
#include "print/format_internal.h"
#include "uefi_status.h"
#include "unaligned.h"

namespace {

constexpr CHAR8 kNullString[] = "<null string>";
constexpr CHAR8 kNullGuid[] = "<null guid>";
constexpr CHAR8 kNullTime[] = "<null time>";
constexpr CHAR8 kNewline[] = "\r\n";
constexpr UINTN kGuidTextLength = 36;

template <UINT32 RADIX>
CHAR8 *DigitsBackward(UINT64 Value, CHAR8 *Position) {
  // Testing after the first digit makes the value 0 yield "0" rather than nothing.
  do {
    *--Position = HexDigits[Value % RADIX];
    Value /= RADIX;
  } while (Value != 0);
  return Position;
}

// Writes Value's digits backwards, ending just before End; returns how many.
// The radix is a constant in each loop, so no division instruction is needed.
UINTN WriteDigitsBackward(UINT64 Value, UINT32 Radix, CHAR8 *End) {
  const CHAR8 *Start =
      Radix == 16 ? DigitsBackward<16>(Value, End) : DigitsBackward<10>(Value, End);
  return static_cast<UINTN>(End - Start);
}

// Value in Radix with at least MinimumDigits digits, most significant first.
CHAR8 *PutDigits(CHAR8 *To, UINT64 Value, UINT32 Radix, UINTN MinimumDigits) {
  // The largest 64-bit value, 18446744073709551615, has 20 digits; hexadecimal needs at most 16.
  CHAR8 Scratch[20];
  const UINTN Count = WriteDigitsBackward(Value, Radix, Scratch + sizeof Scratch);
  // MinimumDigits pads but never cuts: 7 with a minimum of 2 gives "07", while 255 keeps all three
  // digits.
  for (UINTN Index = Count; Index < MinimumDigits; ++Index) *To++ = '0';
  for (UINTN Index = sizeof Scratch - Count; Index < sizeof Scratch; ++Index)
    *To++ = Scratch[Index];
  return To;
}

VOID SetText(FIELD_TEXT &Text, const VOID *Bytes, UINTN Units, UINTN UnitWidth) {
  Text.Text = Bytes;
  Text.Units = Units;
  Text.Length = Units;
  Text.UnitWidth = UnitWidth;
}

template <UINTN N>
VOID SetConstant(FIELD_TEXT &Text, const CHAR8 (&Constant)[N]) {
  // N counts the terminator, which must not be printed.
  SetText(Text, Constant, N - 1, 1);
}

VOID SetArea(FIELD_TEXT &Text, const CHAR8 *Area, const CHAR8 *End) {
  SetText(Text, Area, static_cast<UINTN>(End - Area), 1);
}

// Units before the terminator, reading no more than Limit units; UTF-16 units
// are read bytewise, as a text inside a node need not be aligned.
UINTN BoundedUnits(const UINT8 *Bytes, UINTN UnitWidth, UINTN Limit) {
  UINTN Units = 0;
  if (UnitWidth == 1) {
    while (Units < Limit && Bytes[Units] != 0) ++Units;
  } else {
    while (Units < Limit && ReadUnaligned16(Bytes + 2 * Units) != 0) ++Units;
  }
  return Units;
}

// A text argument of at most Limit units; NULL gives the null text, cut too.
VOID SetTextArgument(FIELD_TEXT &Text, const UINT8 *Bytes, UINTN UnitWidth, UINTN Limit) {
  if (Bytes == nullptr) {
    SetConstant(Text, kNullString);
    if (Text.Units > Limit) Text.Units = Text.Length = Limit;
    return;
  }
  SetText(Text, Bytes, BoundedUnits(Bytes, UnitWidth, Limit), UnitWidth);
}

// "a", "s", "S": the precision counts only when "." was given.
VOID ConvertText(FIELD &Field, const UINT8 *Bytes, UINTN UnitWidth, FIELD_TEXT &Text) {
  const BOOLEAN Cut = (Field.Flags & FMT_HAS_PRECISION) != 0;
  if (!Cut) Field.Precision = 0;
  const UINTN Limit =
      Cut && Field.Precision < kMaximumTextLength ? Field.Precision : kMaximumTextLength;
  SetTextArgument(Text, Bytes, UnitWidth, Limit);
}

// A one-unit UTF-16 text kept in the area; the character 0 gives an empty text.
VOID ConvertCharacter(UINT16 Character, CHAR8 *Area, FIELD_TEXT &Text) {
  WriteUnaligned16(Area, Character);
  SetText(Text, Area, Character != 0 ? 1 : 0, 2);
}

VOID ConvertNumber(FIELD &Field, UINT64 Slot, CHAR8 (&Area)[kFormatAreaSize], FIELD_TEXT &Text) {
  UINTN Flags = Field.Flags;
  const BOOLEAN Long = (Flags & FMT_LONG) != 0;
  // Without "l" only the low 32 bits count, whatever the upper half of the slot holds: 0xFFFFFFFF
  // becomes -1 here, and the hexadecimal and unsigned branches cut it back to 32 bits.
  UINT64 Value = Long ? Slot : static_cast<UINT64>(static_cast<INT64>(static_cast<INT32>(Slot)));
  CHAR16 Prefix = (Flags & FMT_SIGN_PLUS) != 0 ? u'+' : (Flags & FMT_SIGN_SPACE) != 0 ? u' ' : 0;
  UINT32 Radix = 10;
  if ((Flags & FMT_HEX) != 0) {
    Radix = 16;
    Flags &= ~FMT_THOUSANDS;
    if (!Long) Value = static_cast<UINT32>(Value);
  } else {
    if ((Flags & FMT_THOUSANDS) != 0) {
      // Grouping overrides zero fill and any given precision, so no ungrouped zeros are put before
      // the separated digits.
      Flags &= ~FMT_ZERO_FILL;
      Field.Precision = 1;
    }
    if ((Flags & FMT_UNSIGNED) != 0) {
      if (!Long) Value = static_cast<UINT32>(Value);
    } else if (static_cast<INT64>(Value) < 0) {
      Prefix = u'-';
      Value = 0 - Value;  // the magnitude, exact for the most negative value too
    }
  }

  CHAR8 *End = Area + kFormatAreaSize;
  // Digits are built against the end of Area, so the text starts at End - Digits. Zero with
  // precision 0 has no digits, and its text is empty.
  const UINTN Digits =
      Value == 0 && Field.Precision == 0 ? 0 : WriteDigitsBackward(Value, Radix, End);
  SetText(Text, End - Digits, Digits, 1);
  Text.Number = TRUE;
  Text.Prefix = Prefix;
  Text.Grouped = (Flags & FMT_THOUSANDS) != 0 && Digits > 0;
  // Seven digits take (7 - 1) / 3 = 2 separators, making the length 9 as in "1,234,567".
  if (Text.Grouped) Text.Length += (Digits - 1) / 3;
  if (Prefix != 0) {
    ++Text.Length;
    // Length now includes the prefix, so the precision must as well: "+.5" with 42 compares 6 with
    // 3 and adds three zeros, giving "+00042".
    ++Field.Precision;
  }
  if ((Flags & (FMT_ZERO_FILL | FMT_HAS_WIDTH)) == (FMT_ZERO_FILL | FMT_HAS_WIDTH) &&
      (Flags & (FMT_HAS_PRECISION | FMT_LEFT_ALIGN)) == 0) {
    // Zero fill works by raising the precision to the width. This replaces the increment above,
    // since the width already includes the prefix: -42 in width 5 becomes "-0042". An explicit
    // precision or left alignment turns it off.
    Field.Precision = Field.Width;
  }
  Field.Flags = Flags;
}

// 8-4-4-4-12 upper-case digits, the first three groups read little-endian.
CHAR8 *RenderGuid(CHAR8 *To, const VOID *Address) {
  // The address may be unaligned, so the GUID is copied out first. kPcdProtocolGuid renders as
  // 11B34006-D85B-4D0A-A290-D5A571310EF7.
  const EFI_GUID Guid = ReadUnalignedGuid(Address);
  To = PutDigits(To, Guid.Data1, 16, 8);
  *To++ = '-';
  To = PutDigits(To, Guid.Data2, 16, 4);
  *To++ = '-';
  To = PutDigits(To, Guid.Data3, 16, 4);
  *To++ = '-';
  for (UINTN Index = 0; Index < 8; ++Index) {
    if (Index == 2) *To++ = '-';
    To = PutDigits(To, Guid.Data4[Index], 16, 2);
  }
  return To;
}

VOID ConvertGuid(const VOID *Guid, CHAR8 *Area, FIELD_TEXT &Text) {
  if (Guid == nullptr) {
    SetConstant(Text, kNullGuid);
  } else {
    SetArea(Text, Area, RenderGuid(Area, Guid));
  }
}

// Month/day/year, two blanks, hour:minute (UEFI 2.10 §8.3, EFI_TIME).
CHAR8 *RenderTime(CHAR8 *To, const UINT8 *Time) {
  // Fields are not range-checked, but even with all of them at their largest the text is 22
  // characters and fits the area.
  To = PutDigits(To, Time[2], 10, 2);
  *To++ = '/';
  To = PutDigits(To, Time[3], 10, 2);
  *To++ = '/';
  To = PutDigits(To, ReadUnaligned16(Time), 10, 4);
  *To++ = ' ';
  *To++ = ' ';
  To = PutDigits(To, Time[4], 10, 2);
  *To++ = ':';
  return PutDigits(To, Time[5], 10, 2);
}

VOID ConvertStatus(UINT64 Status, CHAR8 *Area, FIELD_TEXT &Text) {
  const UINT64 Code = Status & ~kEfiErrorBit;
  // This value means no name was found and leads to the hexadecimal form below.
  UINTN Row = kStatusNameCount;
  if ((Status & kEfiErrorBit) == 0 && Code <= 5) Row = static_cast<UINTN>(Code);
  // Rows 0 to 5 belong to codes without the error bit, so error 1 starts at row 6 and
  // EFI_NOT_FOUND, code 14, is row 19.
  if ((Status & kEfiErrorBit) != 0 && Code >= 1 && Code <= 33) Row = static_cast<UINTN>(Code) + 5;
  if (Row < kStatusNameCount) {
    const CHAR8 *Name = StatusNameTable[Row];
    SetText(Text, Name, BoundedUnits(reinterpret_cast<const UINT8 *>(Name), 1, kFormatAreaSize), 1);
    return;
  }
  // Only the low 32 bits are shown, so the error bit is lost: EfiError(99) prints as "00000063".
  SetArea(Text, Area, PutDigits(Area, static_cast<UINT32>(Status), 16, 8));
}

}  // namespace

BOOLEAN ConvertPlainField(CHAR16 Conversion, UINTN Flags, UINTN Width, ARGUMENT_CURSOR &Arguments,
                          CHAR8 (&Area)[kFormatAreaSize], FIELD_TEXT &Text) {
  CHAR8 *const End = Area + kFormatAreaSize;
  const BOOLEAN ZeroFill = (Flags & FMT_ZERO_FILL) != 0;
  const BOOLEAN Long = (Flags & FMT_LONG) != 0;
  const BOOLEAN Padded = ZeroFill || Width != 0;
  switch (Conversion) {
    case u'x':
    case u'X': {
      // A width without the zero pads with blanks: the parser's case.
      if (Width != 0 && !ZeroFill) return FALSE;
      const UINT64 Slot = Arguments.Next();
      CHAR8 *Start = DigitsBackward<16>(Long ? Slot : static_cast<UINT32>(Slot), End);
      while (static_cast<UINTN>(End - Start) < Width) *--Start = '0';
      SetArea(Text, Start, End);
      return TRUE;
    }
    case u'd':
    case u'u': {
      if (Padded || Long) return FALSE;
      // Sign and magnitude as ConvertNumber makes them for a 32-bit argument.
      const UINT32 Low = static_cast<UINT32>(Arguments.Next());
      const BOOLEAN Negative = Conversion == u'd' && static_cast<INT32>(Low) < 0;
      CHAR8 *Start = DigitsBackward<10>(Negative ? 0U - Low : Low, End);
      if (Negative) *--Start = '-';
      SetArea(Text, Start, End);
      return TRUE;
    }
    case u's':
      if (Padded || Long) return FALSE;
      SetTextArgument(Text, reinterpret_cast<const UINT8 *>(Arguments.Next()), 2,
                      kMaximumTextLength);
      return TRUE;
    case u'g': {
      if (Padded || Long) return FALSE;
      const VOID *Guid = reinterpret_cast<const VOID *>(Arguments.Next());
      // Counting needs only the rendering's length.
      if ((Flags & FMT_MEASURE_ONLY) != 0 && Guid != nullptr) {
        SetText(Text, Area, kGuidTextLength, 1);
      } else {
        ConvertGuid(Guid, Area, Text);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

VOID ConvertField(FIELD &Field, ARGUMENT_CURSOR &Arguments, CHAR8 (&Area)[kFormatAreaSize],
                  FIELD_TEXT &Text) {
  Text = FIELD_TEXT{};
  switch (Field.Conversion) {
    case u'a':
      ConvertText(Field, reinterpret_cast<const UINT8 *>(Arguments.Next()), 1, Text);
      return;
    case u's':
    case u'S':
      Field.Flags |= FMT_TEXT_UTF16;
      ConvertText(Field, reinterpret_cast<const UINT8 *>(Arguments.Next()), 2, Text);
      return;
    case u'c':
      Field.Flags |= FMT_TEXT_UTF16;
      ConvertCharacter(static_cast<UINT16>(Arguments.Next()), Area, Text);
      return;
    case u'd':
      ConvertNumber(Field, Arguments.Next(), Area, Text);
      return;
    case u'u':
      Field.Flags = (Field.Flags & ~FMT_SIGN_PLUS) | FMT_UNSIGNED;
      ConvertNumber(Field, Arguments.Next(), Area, Text);
      return;
    case u'x':
      Field.Flags |= FMT_HEX;
      ConvertNumber(Field, Arguments.Next(), Area, Text);
      return;
    case u'X':
      Field.Flags |= FMT_HEX | FMT_ZERO_FILL;
      ConvertNumber(Field, Arguments.Next(), Area, Text);
      return;
    case u'p':
      Field.Flags &= ~(FMT_SIGN_PLUS | FMT_SIGN_SPACE | FMT_ZERO_FILL);
      Field.Flags |= FMT_LONG | FMT_ZERO_FILL | FMT_HEX;
      ConvertNumber(Field, Arguments.Next(), Area, Text);
      return;
    case u'g':
      ConvertGuid(reinterpret_cast<const VOID *>(Arguments.Next()), Area, Text);
      return;
    case u't': {
      const UINT8 *Time = reinterpret_cast<const UINT8 *>(Arguments.Next());
      if (Time == nullptr) {
        SetConstant(Text, kNullTime);
      } else {
        SetArea(Text, Area, RenderTime(Area, Time));
      }
      return;
    }
    case u'r':
      ConvertStatus(Arguments.Next(), Area, Text);
      return;
    case u'\n':
      SetConstant(Text, kNewline);
      return;
    case u'\r':
      SetText(Text, kNewline, 1, 1);
      return;
    default:
      Field.Flags |= FMT_TEXT_UTF16;
      ConvertCharacter(Field.Conversion, Area, Text);
      return;
  }
}
