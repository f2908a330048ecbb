// TEMPORARY until the shared command-line layer lands.
#pragma once
#if !__has_include("host/cli/text_encoding.h")
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
inline constexpr int kExitFailure = 1;
struct UTF16_TEXT {
  std::u16string Units;
  std::vector<size_t> ByteOffsets;
};
enum class UTF8_FAULT { None, BadUtf8, NulCharacter, TooLong };
// Decodes one character per round and stops at the first bad one, with FaultOffset at its first
// byte. Fault and FaultOffset are not written on success, so the caller goes by the returned
// optional.
inline std::optional<UTF16_TEXT> Utf8ToUtf16(std::string_view Input, size_t, UTF8_FAULT *Fault,
                                             size_t *FaultOffset) {
  UTF16_TEXT Text;
  size_t Offset = 0;
  while (Offset < Input.size()) {
    const auto Lead = static_cast<unsigned char>(Input[Offset]);
    size_t Extra = 0;
    // Minimum is the smallest code that needs this many bytes. It rejects overlong forms: C0 80
    // decodes to 0, which is below 0x80, so it is bad UTF-8 and not a NUL character.
    char32_t Code = 0, Minimum = 0;
    if (Lead < 0x80) {
      Code = Lead;
    } else if ((Lead & 0xE0) == 0xC0) {
      Extra = 1, Code = Lead & 0x1F, Minimum = 0x80;
    } else if ((Lead & 0xF0) == 0xE0) {
      Extra = 2, Code = Lead & 0x0F, Minimum = 0x800;
    } else if ((Lead & 0xF8) == 0xF0) {
      Extra = 3, Code = Lead & 0x07, Minimum = 0x10000;
    } else {
      *Fault = UTF8_FAULT::BadUtf8, *FaultOffset = Offset;
      return std::nullopt;
    }
    for (size_t Index = 1; Index <= Extra; ++Index) {
      // The length is tested first, so a sequence cut off at the end of the input is not read past
      // it.
      if (Offset + Index >= Input.size() ||
          (static_cast<unsigned char>(Input[Offset + Index]) & 0xC0) != 0x80) {
        *Fault = UTF8_FAULT::BadUtf8, *FaultOffset = Offset;
        return std::nullopt;
      }
      Code = Code << 6 | (static_cast<unsigned char>(Input[Offset + Index]) & 0x3F);
    }
    if (Code < Minimum || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) {
      *Fault = UTF8_FAULT::BadUtf8, *FaultOffset = Offset;
      return std::nullopt;
    }
    if (Code == 0) {
      *Fault = UTF8_FAULT::NulCharacter, *FaultOffset = Offset;
      return std::nullopt;
    }
    if (Code < 0x10000) {
      Text.Units += static_cast<char16_t>(Code);
    } else {
      // Codes above 0xFFFF become a surrogate pair. U+1F600 less 0x10000 is 0xF600: the upper ten
      // bits, 0x3D, give D83D and the lower ten, 0x200, give DE00.
      Text.Units += static_cast<char16_t>(0xD800 + ((Code - 0x10000) >> 10));
      Text.Units += static_cast<char16_t>(0xDC00 + ((Code - 0x10000) & 0x3FF));
    }
    Offset += Extra + 1;
  }
  return Text;
}
inline std::optional<uint64_t> ParseNumber(std::string_view Option, const std::string &Text,
                                           uint64_t Maximum, std::string *Error) {
  char *End = nullptr;
  // Cleared because strtoull sets errno on overflow but does not reset it on success.
  errno = 0;
  // Base 0 takes the base from the prefix: "0x10" is 16 and "010" is 8.
  const unsigned long long Value = std::strtoull(Text.c_str(), &End, 0);
  if (Text.empty() || *End != 0 || errno != 0 || Value > Maximum || Text[0] == '-') {
    *Error =
        std::string(Option) + ": '" + Text + "' is not a number up to " + std::to_string(Maximum);
    return std::nullopt;
  }
  return Value;
}
inline int PrintVersion() { return 0; }
#define KESTO_NO_VERSION 1
#endif
