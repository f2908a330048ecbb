// The engine's three parts and what passes between them: the directive parser
// fills a FIELD, a converter turns it into a FIELD_TEXT, and one WRITER lays the
// field out and either stores it or only counts it.
#pragma once

#include "format.h"

// Room for the 20 digits of a 64-bit decimal and for the 36-character GUID.
inline constexpr UINTN kFormatAreaSize = 38;

// The argument cursor, advanced by the engine on its own copy of the list.
struct ARGUMENT_CURSOR {
  const UINT64 *Slots;
  UINTN Count;
  UINTN Index;

  UINT64 Next() {
    const UINT64 Value = Index < Count ? Slots[Index] : 0;
    ++Index;
    return Value;
  }
};

// One directive after parsing.
struct FIELD {
  UINTN Flags;
  UINTN Width;
  UINTN Precision;
  CHAR16 Conversion;
};

// What a converter hands to the writer. Digits are stored most significant
// first; Length is the field length the layout counts (prefix and group
// separators included for a number).
struct FIELD_TEXT {
  const VOID *Text;
  UINTN Units;  // units at Text
  UINTN Length;
  UINTN UnitWidth;  // 1 or 2 bytes per unit at Text
  CHAR16 Prefix;    // 0 for none; numbers only
  BOOLEAN Number;
  BOOLEAN Grouped;  // decimal with thousands separators
};

// Stores one character in the output width: the low byte, then the high byte.
inline VOID StoreCharacter(UINT8 *Position, UINT16 Character, UINTN Width) {
  Position[0] = static_cast<UINT8>(Character);
  if (Width == 2) Position[1] = static_cast<UINT8>(Character >> 8);
}

// Counts every character; stores it only while the cursor is below the last
// cell. In measure mode Cursor and LastCell are both NULL, so nothing is stored.
struct WRITER {
  UINT8 *Cursor;
  UINT8 *LastCell;
  UINTN Width;
  UINTN Count;

  VOID Put(UINT16 Character) {
    if (Cursor < LastCell) {
      StoreCharacter(Cursor, Character, Width);
      Cursor += Width;
    }
    ++Count;
  }

  VOID Fill(UINT16 Character, UINTN Repeat) {
    Cursor = RepeatCharacter(Cursor, LastCell, static_cast<INTN>(Repeat), Character, Width);
    Count += Repeat;
  }

  BOOLEAN Full() const { return Cursor != nullptr && Cursor >= LastCell; }
};

// Reads the modifiers and the conversion after a "%"; Position is at the first
// character after it and is left after the conversion. Returns FALSE when the
// format ended inside the directive. A line-feed conversion stands for the pair
// "\r\n" (its partner consumed with it), a carriage-return one for a lone "\r".
// Width and precision saturate at kFormatMaximumSize, as no output is longer.
template <typename UNIT>
BOOLEAN ParseDirective(const UNIT *&Position, UINTN CallerFlags, ARGUMENT_CURSOR &Arguments,
                       FIELD &Field);

// Turns a parsed field into its text, using Area for numbers and renderings;
// it may change the field's flags and precision as the conversion demands.
VOID ConvertField(FIELD &Field, ARGUMENT_CURSOR &Arguments, CHAR8 (&Area)[kFormatAreaSize],
                  FIELD_TEXT &Text);

// Widest zero fill taken without the parser; the area holds it.
inline constexpr UINTN kPlainWidthLimit = 20;

// Reads the shape of a plain directive after its "%": zeros and a width (zero
// fill), then an "l". Flags gains FMT_ZERO_FILL and FMT_LONG as the parser
// would set them. Returns the conversion's position (the format's 0 when the
// format ends inside the directive), or NULL when the width is over
// kPlainWidthLimit.
template <typename UNIT>
const UNIT *ReadPlainDirective(const UNIT *Position, UINTN &Flags, UINTN &Width) {
  if (*Position == u'0') Flags |= FMT_ZERO_FILL;
  Width = 0;
  for (; *Position >= u'0' && *Position <= u'9'; ++Position) {
    Width = Width * 10 + (*Position - u'0');
    if (Width > kPlainWidthLimit) return nullptr;
  }
  if (*Position == u'l') {
    Flags |= FMT_LONG;
    ++Position;
  }
  return Position;
}

// The field of a plain directive whose text is the whole field: "x" and "X"
// with an "l" or a zero fill, "d", "u", "s" and "g" alone. Fills Text and
// returns TRUE, or returns FALSE without taking an argument, and the parser
// has it. With FMT_MEASURE_ONLY in Flags only Text's length is needed.
BOOLEAN ConvertPlainField(CHAR16 Conversion, UINTN Flags, UINTN Width, ARGUMENT_CURSOR &Arguments,
                          CHAR8 (&Area)[kFormatAreaSize], FIELD_TEXT &Text);

// Lays out one field: width padding, prefix and zeros or blanks up to the
// precision, the text, trailing width padding.
VOID EmitField(WRITER &Writer, const FIELD &Field, const FIELD_TEXT &Text);
