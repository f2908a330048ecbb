// Text between the library's UTF-16 and the UTF-8 the host tools read and
// write, and the one rule for text shown on one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/support/result.h"

// The two halves of a UTF-16 surrogate pair, and the character they make.
[[nodiscard]] constexpr bool IsHighSurrogate(char32_t Unit) {
  return Unit >= 0xD800 && Unit <= 0xDBFF;
}
[[nodiscard]] constexpr bool IsLowSurrogate(char32_t Unit) {
  return Unit >= 0xDC00 && Unit <= 0xDFFF;
}
[[nodiscard]] constexpr char32_t CombineSurrogates(char32_t High, char32_t Low) {
  return 0x10000 + ((High - 0xD800) << 10) + (Low - 0xDC00);
}

// UTF-16 to UTF-8; a unit that is not part of valid UTF-16 becomes U+FFFD.
// The exact text, for JSON.
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view Text);

// Whether a character must not reach a terminal as it stands: the control
// characters (Unicode category Cc), the invisible format characters (Cf: the
// bidi controls U+202A-U+202E and U+2066-U+2069, U+200B-U+200F, U+FEFF, ...)
// and the line and paragraph separators U+2028 and U+2029.
[[nodiscard]] bool IsHiddenCharacter(char32_t Code);

// A text shown as part of one line: as Utf16ToUtf8, and every hidden
// character becomes U+FFFD too, so a text read from input can neither start a
// line of its own nor move the terminal or reorder what follows.
[[nodiscard]] std::string Utf16ToOneLine(std::u16string_view Text);
// Utf16ToUtf8 (OneLine false) or Utf16ToOneLine (true), appended to *Out.
void AppendUtf16AsUtf8(std::u16string_view Text, bool OneLine, std::string *Out);
// The same for UTF-8 (or any bytes): invalid UTF-8 becomes U+FFFD, a byte at
// a time, and so does every hidden character.
[[nodiscard]] std::string OneLineText(std::string_view Text);

// UTF-8 to UTF-16, strictly (RFC 3629: no overlong forms, surrogates or
// values past U+10FFFF), for each unit the byte offset it came from.
struct UTF16_TEXT {
  std::u16string Units;
  std::vector<size_t> ByteOffsets;  // one per unit, then the input's size
};
// Why a text was refused, at the byte offset where that was found; the
// messages are "invalid UTF-8 at text offset N", "NUL character at text
// offset N" and "longer than MAXIMUM characters", for a caller to prefix.
enum class UTF8_FAULT : uint8_t {
  BadUtf8,
  NulCharacter,
  TooLong,  // more than MaximumUnits units; the rest is not converted
};
using UTF8_ERROR = ERROR_OF<UTF8_FAULT>;
template <typename T>
using UTF8_RESULT = RESULT<T, UTF8_FAULT>;
[[nodiscard]] UTF8_RESULT<UTF16_TEXT> Utf8ToUtf16(std::string_view Input, size_t MaximumUnits);
// The units alone, into *Units (its storage reused).
[[nodiscard]] UTF8_RESULT<void> Utf8ToUtf16Units(std::string_view Input, size_t MaximumUnits,
                                                 std::u16string *Units);
// For an Input that Utf8ToUtf16 takes, the byte offset unit Unit came from
// (ByteOffsets[Unit]), and Input's size for a Unit past the last.
[[nodiscard]] size_t Utf8ByteOffset(std::string_view Input, size_t Unit);
