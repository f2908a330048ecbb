// The engine's start-up checks, main loop and field layout.
#include "memory_pool.h"
#include "print/format_internal.h"
#include "unaligned.h"

namespace {

constexpr UINTN kCallerFlags = FMT_OUTPUT_UTF16 | FMT_FORMAT_UTF16 | FMT_MEASURE_ONLY;

// Character cells from From up to To in an output of Width 1 or 2 bytes; a
// shift, as a division would cost more than the rest of a short piece.
UINTN CellsBetween(const UINT8 *From, const UINT8 *To, UINTN Width) {
  return static_cast<UINTN>(To - From) >> (Width == 2 ? 1 : 0);
}

// Copies a text unit by unit in its own width into the output width; only the
// units that fit are stored, all are counted. Equal widths are a plain copy;
// otherwise one loop per direction, a UTF-16 unit's low byte first
// (little-endian, checked at build time).
VOID PutUnits(WRITER &Writer, const UINT8 *From, UINTN Units, UINTN UnitWidth) {
  Writer.Count += Units;
  if (Writer.Cursor >= Writer.LastCell) return;
  const UINTN Room = CellsBetween(Writer.Cursor, Writer.LastCell, Writer.Width);
  const UINTN Stored = Units < Room ? Units : Room;
  UINT8 *To = Writer.Cursor;
  if (Writer.Width == UnitWidth) {
    MemCopy(To, From, Stored * UnitWidth);
  } else if (UnitWidth == 2) {
    for (UINTN Index = 0; Index < Stored; ++Index) To[Index] = From[2 * Index];
  } else {
    for (UINTN Index = 0; Index < Stored; ++Index) {
      To[2 * Index] = From[Index];
      To[2 * Index + 1] = 0;
    }
  }
  Writer.Cursor = To + Stored * Writer.Width;
}

// Digits most significant first, a "," after each digit whose count of
// remaining digits is a positive multiple of three.
VOID PutGrouped(WRITER &Writer, const CHAR8 *Digits, UINTN Count) {
  for (UINTN Index = 0; Index < Count; ++Index) {
    Writer.Put(static_cast<UINT8>(Digits[Index]));
    const UINTN Remaining = Count - 1 - Index;
    if (Remaining != 0 && Remaining % 3 == 0) Writer.Put(u',');
  }
}

template <typename UNIT>
constexpr bool IsPlain(UNIT Character) {
  return Character != 0 && Character != u'%' && Character != u'\n' && Character != u'\r';
}

template <typename UNIT>
VOID Expand(WRITER &Writer, const UNIT *Position, UINTN CallerFlags, ARGUMENT_CURSOR Arguments) {
  CHAR8 Area[kFormatAreaSize];
  while (*Position != 0) {
    if (Writer.Full()) return;
    // A run of characters that are neither directives nor line ends goes out
    // as one piece, each character a one-unit field in the format's width.
    const UNIT *Run = Position;
    while (IsPlain(*Run)) ++Run;
    if (Run != Position) {
      PutUnits(Writer, reinterpret_cast<const UINT8 *>(Position),
               static_cast<UINTN>(Run - Position), sizeof(UNIT));
      Position = Run;
      continue;
    }
    const CHAR16 Character = *Position++;
    if (Character == u'%') {
      // Most directives need neither parser nor layout: their field is their
      // text alone.
      UINTN Flags = CallerFlags & FMT_MEASURE_ONLY;
      UINTN Width = 0;
      const UNIT *Conversion = ReadPlainDirective(Position, Flags, Width);
      FIELD_TEXT Plain;
      if (Conversion != nullptr &&
          ConvertPlainField(*Conversion, Flags, Width, Arguments, Area, Plain)) {
        Position = Conversion + 1;
        PutUnits(Writer, static_cast<const UINT8 *>(Plain.Text), Plain.Units, Plain.UnitWidth);
        continue;
      }
      FIELD Field;
      if (!ParseDirective(Position, CallerFlags, Arguments, Field)) return;
      FIELD_TEXT Text;
      ConvertField(Field, Arguments, Area, Text);
      EmitField(Writer, Field, Text);
    } else if (Character == u'\n') {
      if (*Position == u'\r') ++Position;
      Writer.Put(u'\r');
      Writer.Put(u'\n');
    } else if (Character == u'\r') {
      Writer.Put(u'\r');
      if (*Position == u'\n') {
        ++Position;
        Writer.Put(u'\n');
      }
    }
  }
}

}  // namespace

VOID EmitField(WRITER &Writer, const FIELD &Field, const FIELD_TEXT &Text) {
  const UINTN Widest = Field.Precision > Text.Length ? Field.Precision : Text.Length;
  const UINTN Padding =
      (Field.Flags & FMT_HAS_WIDTH) != 0 && Field.Width > Widest ? Field.Width - Widest : 0;
  const BOOLEAN Left = (Field.Flags & FMT_LEFT_ALIGN) != 0;
  if (Padding != 0 && !Left) Writer.Fill(u' ', Padding);
  if (Text.Number && Text.Prefix != 0) Writer.Put(Text.Prefix);
  if (Widest > Text.Length) Writer.Fill(Text.Number ? u'0' : u' ', Widest - Text.Length);
  if (Text.Grouped) {
    PutGrouped(Writer, static_cast<const CHAR8 *>(Text.Text), Text.Units);
  } else {
    PutUnits(Writer, static_cast<const UINT8 *>(Text.Text), Text.Units, Text.UnitWidth);
  }
  if (Padding != 0 && Left) Writer.Fill(u' ', Padding);
}

UINT8 *RepeatCharacter(UINT8 *Position, const UINT8 *End, INTN Count, UINT16 Character,
                       UINTN Width) {
  const UINTN Step = Width == 2 ? 2 : 1;
  for (; Count > 0 && Position < End && static_cast<UINTN>(End - Position) >= Step; --Count) {
    StoreCharacter(Position, Character, Step);
    Position += Step;
  }
  return Position;
}

namespace {

template <typename UNIT>
UINTN ExpandToBuffer(VOID *Buffer, UINTN Size, UINTN Flags, const UNIT *Format,
                     FORMAT_ARGUMENTS Arguments) {
  const UINTN CallerFlags = Flags & kCallerFlags;
  const BOOLEAN Measure = (CallerFlags & FMT_MEASURE_ONLY) != 0;
  if (Size != 0 && !Measure && Buffer == nullptr) return 0;
  const UINTN Width = (CallerFlags & FMT_OUTPUT_UTF16) != 0 ? 2 : 1;
  if (Size > kFormatMaximumSize) return 0;
  if (!Measure && Size == 0) return 0;

  UINT8 *Start = Measure ? nullptr : static_cast<UINT8 *>(Buffer);
  WRITER Writer{Start, Measure ? nullptr : Start + (Size - 1) * Width, Width, 0};
  Expand(Writer, Format, CallerFlags, ARGUMENT_CURSOR{Arguments.Slots, Arguments.Count, 0});
  if (Measure) return Writer.Count;
  StoreCharacter(Writer.Cursor, 0, Width);
  return CellsBetween(Start, Writer.Cursor, Width);
}

}  // namespace

UINTN FormatToBuffer(VOID *Buffer, UINTN Size, UINTN Flags, const VOID *Format,
                     FORMAT_ARGUMENTS Arguments) {
  // Every call with no format returns 0: it is refused, or it has no buffer
  // and Size 0 outside measure mode.
  if ((Flags & FMT_FORMAT_UTF16) != 0) {
    const auto *Utf16 = static_cast<const CHAR16 *>(Format);
    return Utf16FormatUsable(Utf16) ? FormatCheckedToBuffer(Buffer, Size, Flags, Utf16, Arguments)
                                    : 0;
  }
  if (Format == nullptr) return 0;
  const auto *Ascii = static_cast<const UINT8 *>(Format);
  if (AsciiLengthLimited(reinterpret_cast<const CHAR8 *>(Ascii)) > kMaximumTextLength) return 0;
  return ExpandToBuffer(Buffer, Size, Flags, Ascii, Arguments);
}

UINTN FormatCheckedToBuffer(VOID *Buffer, UINTN Size, UINTN Flags, const CHAR16 *Format,
                            FORMAT_ARGUMENTS Arguments) {
  return ExpandToBuffer(Buffer, Size, Flags | FMT_FORMAT_UTF16, Format, Arguments);
}

UINTN FormatUnicodeBytesArguments(CHAR16 *Buffer, UINTN Size, const CHAR16 *Format,
                                  FORMAT_ARGUMENTS Arguments) {
  // Not through FormatToBuffer, so that a build whose every format is UTF-16
  // leaves the ASCII-format expansion out.
  return Utf16FormatUsable(Format)
             ? FormatCheckedToBuffer(Buffer, Size / 2, FMT_OUTPUT_UTF16 | FMT_FORMAT_UTF16, Format,
                                     Arguments)
             : 0;
}
