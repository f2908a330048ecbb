// One conversion between a device path's binary form and its text, exactly as
// devpath to-text and from-text make it and as the C library hands it out:
// UTF-8 text, and for a refused input the fault, the offset the message names
// and the message. Needs the core's pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/devpath/device_path_fault.h"
#include "host/text/text_encoding.h"

// Bytes[0, Size) as a whole path, or with Node as exactly one node, whose
// Length must then equal Size. Nothing outside it is read; Bytes may be NULL
// when Size is 0. The error's offset is a byte offset of Bytes.
[[nodiscard]] DEVICE_PATH_RESULT<std::string> ConvertBytesToText(const uint8_t *Bytes, size_t Size,
                                                                 bool Node, bool DisplayOnly,
                                                                 bool Shortcuts);

// Takes the part of a path's text made so far and empties *Text; false stops
// the conversion.
using TEXT_FLUSH = std::function<bool(std::string *Text)>;

// As ConvertBytesToText, the text appended to *Text (its storage reused), as
// Utf16ToOneLine makes it with OneLine. With Flush, a path's text is handed to
// it whenever more than kTextFlushSize bytes are waiting, so a long path's
// text is never held whole; a refusal comes before the first call, a failure
// after it only when memory runs out or Flush fails.
inline constexpr size_t kTextFlushSize = 64u << 10;
[[nodiscard]] DEVICE_PATH_RESULT<void> AppendBytesAsText(const uint8_t *Bytes, size_t Size,
                                                         bool Node, bool DisplayOnly,
                                                         bool Shortcuts, bool OneLine,
                                                         std::string *Text,
                                                         const TEXT_FLUSH &Flush = nullptr);

// A UTF-8 text as a whole path, or with Node as one node text: the bytes
// through the end-of-path node, or the node. The error's offset is a byte
// offset of Text.
[[nodiscard]] DEVICE_PATH_RESULT<std::vector<uint8_t>> ConvertTextToBytes(std::string_view Text,
                                                                          bool Node);

// The two steps of ConvertTextToBytes, for a caller that looks at the text in
// between and reuses its buffers: the UTF-8 Input as UTF-16 in *Units, then
// those units' conversion into *Bytes (errors at offsets of Input).
[[nodiscard]] DEVICE_PATH_RESULT<void> DecodeDevicePathText(std::string_view Input,
                                                            std::u16string *Units);
[[nodiscard]] DEVICE_PATH_RESULT<void> ConvertDecodedTextToBytes(std::string_view Input,
                                                                 const std::u16string &Units,
                                                                 bool Node,
                                                                 std::vector<uint8_t> *Bytes);
