// UTF-8 and UTF-16, as the host tools and the C library convert them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// UTF-16 to UTF-8; a unit that is not part of valid UTF-16 becomes U+FFFD.
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view Text);
// The same for a text shown as part of one line: control characters become
// U+FFFD too, so a text read from a variable cannot start a line of its own.
[[nodiscard]] std::string Utf16ToOneLine(std::u16string_view Text);

// A UTF-8 text as UTF-16, and for each unit the byte offset it came from, with
// one entry more: the input's size.
struct UTF16_TEXT {
  std::u16string Units;
  std::vector<size_t> ByteOffsets;
};
// Why a UTF-8 text was refused, at which byte offset.
struct UTF8_FAULT {
  bool Nul = false;  // a NUL character; otherwise invalid UTF-8
  size_t Offset = 0;
};
// Strict UTF-8 (RFC 3629): no overlong forms, surrogates or values past
// U+10FFFF, and no NUL, which would end the text early.
[[nodiscard]] std::optional<UTF16_TEXT> Utf8ToUtf16(std::string_view Input, UTF8_FAULT *Fault);
