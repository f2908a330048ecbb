// The directive parser: modifiers in any order and repetition, then one
// conversion character.
#include "print/format_internal.h"

namespace {

// Loops over the characters after a percent sign, gathering flags and sizes in Field until one
// that is no modifier becomes the conversion. Once a point has been seen, later numbers go to
// Precision instead of Width, whether written as digits or taken from the argument list. Both
// sources are capped before they are stored.
UINTN Saturate(UINT64 Value) {
  return Value > kFormatMaximumSize ? kFormatMaximumSize : static_cast<UINTN>(Value);
}

VOID SetWidthOrPrecision(FIELD &Field, UINTN Value) {
  if ((Field.Flags & FMT_HAS_PRECISION) != 0) {
    Field.Precision = Value;
  } else {
    Field.Width = Value;
    Field.Flags |= FMT_HAS_WIDTH;
  }
}

}  // namespace

template <typename UNIT>
BOOLEAN ParseDirective(const UNIT *&Position, UINTN CallerFlags, ARGUMENT_CURSOR &Arguments,
                       FIELD &Field) {
  Field.Flags = CallerFlags;
  Field.Width = 0;
  // With no precision given, a numeric zero still prints one digit; an explicit 0 prints none.
  Field.Precision = 1;
  for (;;) {
    const CHAR16 Character = *Position;
    switch (Character) {
      case 0:
        return FALSE;
      case u'-':
        Field.Flags |= FMT_LEFT_ALIGN;
        break;
      case u'+':
        Field.Flags |= FMT_SIGN_PLUS;
        break;
      case u' ':
        Field.Flags |= FMT_SIGN_SPACE;
        break;
      case u',':
        Field.Flags |= FMT_THOUSANDS;
        break;
      case u'.':
        Field.Flags |= FMT_HAS_PRECISION;
        break;
      case u'l':
      case u'L':
        Field.Flags |= FMT_LONG;
        break;
      case u'*':
        // Takes its argument before the conversion takes its own, so the size precedes the value
        // in the list.
        SetWidthOrPrecision(Field, Saturate(Arguments.Next()));
        break;
      case u'0':
        // Before "." a zero is the fill flag; after it, it starts the precision.
        if ((Field.Flags & FMT_HAS_PRECISION) == 0) {
          Field.Flags |= FMT_ZERO_FILL;
          break;
        }
        [[fallthrough]];
      case u'1':
      case u'2':
      case u'3':
      case u'4':
      case u'5':
      case u'6':
      case u'7':
      case u'8':
      case u'9': {
        UINTN Value = 0;
        for (CHAR16 Digit = *Position; Digit >= u'0' && Digit <= u'9'; Digit = *++Position) {
          // Capping at each digit, not after the last, keeps a long run of digits from wrapping
          // round to a small number.
          Value = Saturate(Value * 10 + (Digit - u'0'));
        }
        SetWidthOrPrecision(Field, Value);
        // Position already stands on the first character after the digits; the shared increment
        // below would skip it.
        continue;
      }
      default:
        ++Position;
        if (Character == u'\n') {
          if (*Position == u'\r') ++Position;
        } else if (Character == u'\r' && *Position == u'\n') {
          ++Position;
          Field.Conversion = u'\n';
          return TRUE;
        }
        Field.Conversion = Character;
        return TRUE;
    }
    ++Position;
  }
}

// The template's body is visible only here, so the two format widths are instantiated for the
// engine. Byte formats use the unsigned UINT8, so bytes above 0x7F are not sign-extended into
// CHAR16.
template BOOLEAN ParseDirective<UINT8>(const UINT8 *&, UINTN, ARGUMENT_CURSOR &, FIELD &);
template BOOLEAN ParseDirective<CHAR16>(const CHAR16 *&, UINTN, ARGUMENT_CURSOR &, FIELD &);
