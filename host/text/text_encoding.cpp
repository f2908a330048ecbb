#include "host/text/text_encoding.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Writes Code's UTF-8 at Next (one to four bytes); returns the byte after it.
char *PutCodePoint(char *Next, char32_t Code) {
  if (Code < 0x80) {
    *Next++ = static_cast<char>(Code);
  } else if (Code < 0x800) {
    *Next++ = static_cast<char>(0xC0 | (Code >> 6));
    *Next++ = static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    *Next++ = static_cast<char>(0xE0 | (Code >> 12));
    *Next++ = static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    *Next++ = static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    *Next++ = static_cast<char>(0xF0 | (Code >> 18));
    *Next++ = static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    *Next++ = static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    *Next++ = static_cast<char>(0x80 | (Code & 0x3F));
  }
  return Next;
}

std::string AtOffset(size_t Offset) { return " at text offset " + std::to_string(Offset); }

UTF8_ERROR TooLong(size_t MaximumUnits, size_t Offset) {
  return MakeError(UTF8_FAULT::TooLong,
                   "longer than " + std::to_string(MaximumUnits) + " characters", Offset);
}

struct CODE_RANGE {
  char32_t First, Last;
};

// Cc and Cf as of Unicode 15.1, then Zl and Zp. A fixed table rather than the
// C library's locale-dependent classes, so the output is the same everywhere.
constexpr CODE_RANGE kHiddenCharacters[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
    {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

void AppendUtf16As(std::u16string_view Text, bool OneLine, std::string &Out) {
  // Three bytes at most a unit (a pair of two makes four), written in place.
  const size_t Start = Out.size();
  Out.resize(Start + 3 * Text.size());
  char *const First = Out.data();
  char *Next = First + Start;
  for (size_t Index = 0; Index < Text.size(); ++Index) {
    // Four units at a time while all are printable ASCII (0x20 to 0x7E):
    // below 0x80, at least 0x20 (adding 0x60 reaches 0x80) and not 0x7F
    // (adding 1 does not).
    if constexpr (std::endian::native == std::endian::little) {
      constexpr uint64_t kHigh = 0xFF80FF80FF80FF80u, kSeventh = 0x0080008000800080u;
      while (Text.size() - Index >= 4) {
        uint64_t Block;
        std::memcpy(&Block, Text.data() + Index, sizeof Block);
        if ((Block & kHigh) != 0 || ((Block + 0x0060006000600060u) & kSeventh) != kSeventh ||
            ((Block + 0x0001000100010001u) & kSeventh) != 0) {
          break;
        }
        // The four low bytes side by side.
        Block = (Block | Block >> 8) & 0x0000FFFF0000FFFFu;
        Block = (Block | Block >> 16) & 0xFFFFFFFFu;
        const auto Four = static_cast<uint32_t>(Block);
        std::memcpy(Next, &Four, sizeof Four);
        Next += 4;
        Index += 4;
      }
      if (Index == Text.size()) break;
    }
    const char32_t Unit = Text[Index];
    // Printable ASCII, nearly every character of a path, needs no test more.
    if (Unit >= 0x20 && Unit < 0x7F) {
      *Next++ = static_cast<char>(Unit);
      continue;
    }
    char32_t Code = Unit;
    if (IsHighSurrogate(Unit) && Index + 1 < Text.size() && IsLowSurrogate(Text[Index + 1])) {
      Code = CombineSurrogates(Unit, Text[Index + 1]);
      ++Index;
    } else if (IsHighSurrogate(Unit) || IsLowSurrogate(Unit)) {
      Code = kReplacement;
    }
    if (OneLine && IsHiddenCharacter(Code)) Code = kReplacement;
    Next = PutCodePoint(Next, Code);
  }
  Out.resize(static_cast<size_t>(Next - First));
}

// The code point at Input[Offset] and its size in bytes, or no value when
// the bytes there are not strict UTF-8.
std::optional<char32_t> DecodeUtf8(std::string_view Input, size_t Offset, size_t *Size) {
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
    return std::nullopt;
  }
  for (size_t Index = 1; Index <= Extra; ++Index) {
    if (Offset + Index >= Input.size() ||
        (static_cast<unsigned char>(Input[Offset + Index]) & 0xC0) != 0x80) {
      return std::nullopt;
    }
    Code = Code << 6 | (static_cast<unsigned char>(Input[Offset + Index]) & 0x3F);
  }
  if (Code < Minimum || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return std::nullopt;
  *Size = Extra + 1;
  return Code;
}

}  // namespace

bool IsHiddenCharacter(char32_t Code) {
  for (const CODE_RANGE &Range : kHiddenCharacters) {
    if (Code < Range.First) return false;
    if (Code <= Range.Last) return true;
  }
  return false;
}

std::string Utf16ToUtf8(std::u16string_view Text) {
  std::string Out;
  AppendUtf16As(Text, false, Out);
  return Out;
}

std::string Utf16ToOneLine(std::u16string_view Text) {
  std::string Out;
  AppendUtf16As(Text, true, Out);
  return Out;
}

void AppendUtf16AsUtf8(std::u16string_view Text, bool OneLine, std::string *Out) {
  AppendUtf16As(Text, OneLine, *Out);
}

std::string OneLineText(std::string_view Text) {
  // A replaced byte grows to three, a kept character stays its size.
  std::string Out(3 * Text.size(), '\0');
  char *Next = Out.data();
  size_t Offset = 0;
  while (Offset < Text.size()) {
    size_t Size = 1;
    const std::optional<char32_t> Code = DecodeUtf8(Text, Offset, &Size);
    Next = PutCodePoint(Next, !Code || IsHiddenCharacter(*Code) ? kReplacement : *Code);
    Offset += Size;
  }
  Out.resize(static_cast<size_t>(Next - Out.data()));
  return Out;
}

UTF8_RESULT<void> Utf8ToUtf16Units(std::string_view Input, size_t MaximumUnits,
                                   std::u16string *Units) {
  Units->clear();
  // At most one unit a byte, so the units never move once sized; the
  // limit is tested against what is written.
  Units->resize(std::min(Input.size(), MaximumUnits) + 2);
  char16_t *const First = Units->data();
  char16_t *Out = First;
  size_t Offset = 0;
  while (Offset < Input.size()) {
    // A run of ASCII without NUL, nearly every text, takes one test a
    // character, up to the unit that would pass the limit.
    const size_t Room = MaximumUnits + 1 - static_cast<size_t>(Out - First);
    const size_t RunEnd = Offset + std::min(Input.size() - Offset, Room);
    // Eight bytes at a time while none has its high bit set or is zero.
    constexpr uint64_t kHighBits = 0x8080808080808080u, kLowBits = 0x0101010101010101u;
    while (RunEnd - Offset >= 8) {
      uint64_t Block;
      std::memcpy(&Block, Input.data() + Offset, sizeof Block);
      if (((Block | ((Block - kLowBits) & ~Block)) & kHighBits) != 0) break;
      // Each half's four bytes spread to four 16-bit units.
      for (const uint64_t Half : {Block & 0xFFFFFFFF, Block >> 32}) {
        uint64_t Wide = (Half | Half << 16) & 0x0000FFFF0000FFFFu;
        Wide = (Wide | Wide << 8) & 0x00FF00FF00FF00FFu;
        std::memcpy(Out, &Wide, sizeof Wide);
        Out += 4;
      }
      Offset += 8;
    }
    while (Offset < RunEnd && static_cast<unsigned char>(Input[Offset]) - 1u < 0x7Fu) {
      *Out++ = static_cast<char16_t>(Input[Offset++]);
    }
    if (static_cast<size_t>(Out - First) > MaximumUnits) return TooLong(MaximumUnits, Offset - 1);
    if (Offset == Input.size()) break;
    const auto Lead = static_cast<unsigned char>(Input[Offset]);
    size_t Size = 1;
    char32_t Code = Lead;
    if (Lead >= 0x80) {
      const std::optional<char32_t> Decoded = DecodeUtf8(Input, Offset, &Size);
      if (!Decoded) {
        return MakeError(UTF8_FAULT::BadUtf8, "invalid UTF-8" + AtOffset(Offset), Offset);
      }
      Code = *Decoded;
    } else if (Lead == 0) {
      return MakeError(UTF8_FAULT::NulCharacter, "NUL character" + AtOffset(Offset), Offset);
    }
    if (Code < 0x10000) {
      *Out++ = static_cast<char16_t>(Code);
    } else {
      *Out++ = static_cast<char16_t>(0xD800 + ((Code - 0x10000) >> 10));
      *Out++ = static_cast<char16_t>(0xDC00 + ((Code - 0x10000) & 0x3FF));
    }
    if (static_cast<size_t>(Out - First) > MaximumUnits) return TooLong(MaximumUnits, Offset);
    Offset += Size;
  }
  Units->resize(static_cast<size_t>(Out - First));
  return {};
}

namespace {

// The size of the valid UTF-8 character that starts with Lead.
size_t Utf8Size(unsigned char Lead) {
  return Lead < 0x80 ? 1 : Lead < 0xE0 ? 2 : Lead < 0xF0 ? 3 : 4;
}

}  // namespace

size_t Utf8ByteOffset(std::string_view Input, size_t Unit) {
  size_t Offset = 0;
  for (size_t Count = 0; Offset < Input.size(); ++Count) {
    const size_t Size = Utf8Size(static_cast<unsigned char>(Input[Offset]));
    // A four-byte character is two units, both from its first byte.
    if (Size == 4 && Unit == Count + 1) return Offset;
    if (Unit == Count) return Offset;
    if (Size == 4) ++Count;
    Offset += Size;
  }
  return Input.size();
}

UTF8_RESULT<UTF16_TEXT> Utf8ToUtf16(std::string_view Input, size_t MaximumUnits) {
  UTF16_TEXT Text;
  if (UTF8_RESULT<void> Units = Utf8ToUtf16Units(Input, MaximumUnits, &Text.Units); !Units) {
    return std::move(Units).Error();
  }
  Text.ByteOffsets.reserve(Text.Units.size() + 1);
  for (size_t Offset = 0; Offset < Input.size();) {
    const size_t Size = Utf8Size(static_cast<unsigned char>(Input[Offset]));
    Text.ByteOffsets.push_back(Offset);
    if (Size == 4) Text.ByteOffsets.push_back(Offset);
    Offset += Size;
  }
  Text.ByteOffsets.push_back(Input.size());
  return Text;
}
