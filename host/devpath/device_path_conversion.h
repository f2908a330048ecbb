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

#include "host/text/text_encoding.h"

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

// As ConvertBytesToText, the text appended to *Text (its storage reused), as
// Utf16ToOneLine makes it with OneLine; false with *Fault set when refused.
[[nodiscard]] bool AppendBytesAsText(const uint8_t *Bytes, size_t Size, bool Node, bool DisplayOnly,
                                     bool Shortcuts, bool OneLine, std::string *Text,
                                     DEVICE_PATH_CONVERSION_FAULT *Fault);

// A UTF-8 text as a whole path, or with Node as one node text.
[[nodiscard]] DEVICE_PATH_BINARY_CONVERSION ConvertTextToBytes(std::string_view Text, bool Node);

// The two steps of ConvertTextToBytes, for a caller that looks at the text in
// between and reuses its buffers: the UTF-8 Input as UTF-16 in *Units (or why
// not), then those units' conversion into *Bytes (or why not, at offsets of
// Input).
[[nodiscard]] bool DecodeDevicePathText(std::string_view Input, std::u16string *Units,
                                        DEVICE_PATH_CONVERSION_FAULT *Fault);
[[nodiscard]] bool ConvertDecodedTextToBytes(std::string_view Input, const std::u16string &Units,
                                             bool Node, std::vector<uint8_t> *Bytes,
                                             DEVICE_PATH_CONVERSION_FAULT *Fault);
