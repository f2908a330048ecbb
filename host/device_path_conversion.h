// One conversion between a device path's binary form and its text, exactly as
// devpath to-text and from-text make it and as the C library hands it out:
// UTF-8 text, and for a refused input a short reason, the offset the message
// names and the message. Needs the core's pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli/text_encoding.h"

struct DEVICE_PATH_CONVERSION_FAULT {
  std::string Reason;            // a stable short name ("length-below-4", "bad-utf8", ...)
  std::optional<size_t> Offset;  // the input's byte offset that the message names
  std::string Message;
};

struct DEVICE_PATH_TEXT_CONVERSION {
  std::optional<std::string> Text;  // UTF-8; empty when refused
  DEVICE_PATH_CONVERSION_FAULT Fault;
};

struct DEVICE_PATH_BINARY_CONVERSION {
  std::optional<std::vector<uint8_t>> Bytes;  // through the end-of-path node, or the node
  DEVICE_PATH_CONVERSION_FAULT Fault;
};

// Bytes[0, Size) as a whole path, or with Node as exactly one node, whose
// Length must then equal Size. Nothing outside it is read; Bytes may be NULL
// when Size is 0.
[[nodiscard]] DEVICE_PATH_TEXT_CONVERSION ConvertBytesToText(const uint8_t *Bytes, size_t Size,
                                                             bool Node, bool DisplayOnly,
                                                             bool Shortcuts);

// A UTF-8 text as a whole path, or with Node as one node text.
[[nodiscard]] DEVICE_PATH_BINARY_CONVERSION ConvertTextToBytes(std::string_view Text, bool Node);

// The two steps of ConvertTextToBytes, for a caller that looks at the text in
// between: the UTF-8 text as UTF-16 (or why not), then its conversion.
[[nodiscard]] std::optional<UTF16_TEXT> DecodeDevicePathText(std::string_view Text,
                                                             DEVICE_PATH_CONVERSION_FAULT *Fault);
[[nodiscard]] DEVICE_PATH_BINARY_CONVERSION ConvertDecodedTextToBytes(const UTF16_TEXT &Text,
                                                                      bool Node);
