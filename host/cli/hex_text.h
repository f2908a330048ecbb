// Bytes as hexadecimal digits and back, the one hex reader of the host tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Hexadecimal digits (either case; blanks, tabs, carriage returns and line
// feeds ignored) to bytes, or empty with the reason in *Error, which names the
// character and its text and byte offsets.
[[nodiscard]] std::optional<std::vector<uint8_t>> DecodeHex(std::string_view Input,
                                                            std::string *Error);
// The same into *Bytes, its storage reused; false with *Error set.
[[nodiscard]] bool DecodeHexInto(std::string_view Input, std::vector<uint8_t> *Bytes,
                                 std::string *Error);
// The value of digit C in Base (at most 16; letters either case), or -1: the
// one digit reader of the host tools' numbers.
[[nodiscard]] int DigitValue(char C, int Base);
// Bytes as upper-case digits without separators.
[[nodiscard]] std::string HexText(const uint8_t *Bytes, size_t Size);
// The same, appended to *Out.
void AppendHexText(const uint8_t *Bytes, size_t Size, std::string *Out);
[[nodiscard]] inline std::string HexText(const std::vector<uint8_t> &Bytes) {
  return HexText(Bytes.data(), Bytes.size());
}
