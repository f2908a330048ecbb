/*
 * Converts between UTF-16 and UTF-8, forgiving in one direction and strict in the other. Toward
 * UTF-8, an unpaired surrogate is replaced and the conversion carries on. Toward UTF-16, the first
 * bad sequence ends it with a fault and no text. The one-line form masks control characters first,
 * then hands the copy to the plain conversion.
 */
#include "host/text_encoding.h"

namespace {

// Does no range check: callers pass neither surrogates nor values past 0x10FFFF. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void AppendCodePoint(std::string &Out, char32_t Code) {
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0 | (Code >> 6));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += static_cast<char>(0xE0 | (Code >> 12));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Code >> 18));
    Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

bool IsHighSurrogate(char16_t Unit) { return Unit >= 0xD800 && Unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t Unit) { return Unit >= 0xDC00 && Unit <= 0xDFFF; }

}  // namespace

std::string Utf16ToOneLine(std::u16string_view Text) {
  std::u16string Shown(Text);
  for (char16_t &Unit : Shown) {
    // Surrogates pass through here unchanged, since Utf16ToUtf8 still has to pair them.
    if (Unit < 0x20 || Unit == 0x7F || (Unit >= 0x80 && Unit <= 0x9F) || Unit == 0x2028 ||
        Unit == 0x2029) {
      Unit = 0xFFFD;
    }
  }
  return Utf16ToUtf8(Shown);
}

std::string Utf16ToUtf8(std::u16string_view Text) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::string Out;
  Out.reserve(Text.size());
  for (size_t Index = 0; Index < Text.size(); ++Index) {
    const char16_t Unit = Text[Index];
    if (IsHighSurrogate(Unit) && Index + 1 < Text.size() && IsLowSurrogate(Text[Index + 1])) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      const char32_t Code = 0x10000 + ((static_cast<char32_t>(Unit) - 0xD800) << 10) +
                            (static_cast<char32_t>(Text[Index + 1]) - 0xDC00);
      AppendCodePoint(Out, Code);
      ++Index;
    } else if (IsHighSurrogate(Unit) || IsLowSurrogate(Unit)) {
      AppendCodePoint(Out, kReplacement);
    } else {
      AppendCodePoint(Out, Unit);
    }
  }
  return Out;
}

std::optional<UTF16_TEXT> Utf8ToUtf16(std::string_view Input, UTF8_FAULT *Fault) {
  UTF16_TEXT Text;
  size_t Offset = 0;
  while (Offset < Input.size()) {
    const auto Lead = static_cast<unsigned char>(Input[Offset]);
    size_t Extra = 0;
    char32_t Code = 0;
    char32_t Minimum = 0;
    if (Lead < 0x80) {
      Code = Lead;
    } else if ((Lead & 0xE0) == 0xC0) {
      Extra = 1, Code = Lead & 0x1F, Minimum = 0x80;
    } else if ((Lead & 0xF0) == 0xE0) {
      Extra = 2, Code = Lead & 0x0F, Minimum = 0x800;
    } else if ((Lead & 0xF8) == 0xF0) {
      Extra = 3, Code = Lead & 0x07, Minimum = 0x10000;
    } else {
      *Fault = {false, Offset};
      return std::nullopt;
    }
    for (size_t Index = 1; Index <= Extra; ++Index) {
      // The bounds test must come first, so a sequence cut off by the end of the input is not read
      // past it. The fault names the lead byte, not the byte that failed.
      if (Offset + Index >= Input.size() ||
          (static_cast<unsigned char>(Input[Offset + Index]) & 0xC0) != 0x80) {
        *Fault = {false, Offset};
        return std::nullopt;
      }
      Code = Code << 6 | (static_cast<unsigned char>(Input[Offset + Index]) & 0x3F);
    }
    // Minimum catches overlong forms: C0 80 decodes to 0, below 0x80, so it is reported as invalid
    // rather than as a NUL.
    if (Code < Minimum || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) {
      *Fault = {false, Offset};
      return std::nullopt;
    }
    if (Code == 0) {
      *Fault = {true, Offset};
      return std::nullopt;
    }
    if (Code < 0x10000) {
      Text.Units += static_cast<char16_t>(Code);
      Text.ByteOffsets.push_back(Offset);
    } else {
      Text.Units += static_cast<char16_t>(0xD800 + ((Code - 0x10000) >> 10));
      Text.Units += static_cast<char16_t>(0xDC00 + ((Code - 0x10000) & 0x3FF));
      // Pushed twice, once per surrogate, so that ByteOffsets stays index for index with Units.
      Text.ByteOffsets.push_back(Offset);
      Text.ByteOffsets.push_back(Offset);
    }
    Offset += Extra + 1;
  }
  Text.ByteOffsets.push_back(Input.size());
  return Text;
}
