// Bytes as hexadecimal digits and back, the one hex reader of the host tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/support/digit_value.h"
#include "host/support/result.h"

// Hexadecimal digits (either case; blanks, tabs, carriage returns and line
// feeds ignored) to bytes, or a Malformed error at the text offset of the
// bad character, whose message names it and its text and byte offsets.
[[nodiscard]] RESULT<std::vector<uint8_t>> DecodeHex(std::string_view Input);
// The same into *Bytes, its storage reused.
[[nodiscard]] STATUS DecodeHexInto(std::string_view Input, std::vector<uint8_t> *Bytes);
// A number as the formatters write one: hexadecimal after "0x" (or "0X"),
// otherwise digits in Base; at most 20 digits and 64 bits. Nothing for any
// other text.
[[nodiscard]] std::optional<uint64_t> ReadWrittenNumber(std::string_view Text, int Base = 10);
// Bytes as upper-case digits without separators.
[[nodiscard]] std::string HexText(const uint8_t *Bytes, size_t Size);
// The same, appended to *Out.
void AppendHexText(const uint8_t *Bytes, size_t Size, std::string *Out);
[[nodiscard]] inline std::string HexText(const std::vector<uint8_t> &Bytes) {
  return HexText(Bytes.data(), Bytes.size());
}
