// An EFI load option (UEFI 2.10 §3.1.3, EFI_LOAD_OPTION) decoded from bytes
// without trusting them: every field that runs past the bytes is reported and
// shown as far as it goes, and nothing outside the bytes is read. Options are
// encoded here too, so that one module owns the layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/devpath/device_path_listing.h"
#include "host/support/result.h"

inline constexpr uint32_t LOAD_OPTION_ACTIVE = 0x00000001;
inline constexpr uint32_t LOAD_OPTION_FORCE_RECONNECT = 0x00000002;
inline constexpr uint32_t LOAD_OPTION_HIDDEN = 0x00000008;
inline constexpr uint32_t LOAD_OPTION_CATEGORY = 0x00001F00;
inline constexpr uint32_t LOAD_OPTION_CATEGORY_BOOT = 0x00000000;
inline constexpr uint32_t LOAD_OPTION_CATEGORY_APP = 0x00000100;

// Attributes UINT32, FilePathListLength UINT16.
inline constexpr size_t kLoadOptionHeaderSize = 6;

struct LOAD_OPTION_FAULT {
  size_t Offset;  // byte offset in the option
  std::string Message;
};

struct EFI_LOAD_OPTION_VIEW {
  uint32_t Attributes = 0;
  uint16_t FilePathListLength = 0;
  std::u16string Description;
  bool DescriptionTerminated = true;
  size_t FilePathListOffset = 0;
  bool FilePathListWhole = true;  // all FilePathListLength bytes are there
  std::vector<DEVICE_PATH_LISTING> Paths;
  bool HasOptionalData = false;
  size_t OptionalDataOffset = 0;
  std::vector<uint8_t> OptionalData;
  std::optional<std::u16string> OptionalDataText;  // when the data reads as UTF-16 text
  // Faults of the option's own layout; a path's fault stays with the path.
  std::vector<LOAD_OPTION_FAULT> Faults;

  // Nothing was malformed.
  [[nodiscard]] bool Complete() const;
};

// Needs at least the 6-byte header; without it there is nothing to decode and
// the result is a Malformed error. Needs the core's pool.
[[nodiscard]] RESULT<EFI_LOAD_OPTION_VIEW> DecodeLoadOption(const uint8_t *Bytes, size_t Size,
                                                            bool DisplayOnly, bool AllowShortcuts);

// The names of the attribute bits that are set, then the category
// ("CATEGORY_BOOT", "CATEGORY_APP" or "CATEGORY_0x0300"), then any bit with no
// name as "0x00010000".
[[nodiscard]] std::vector<std::string> LoadOptionAttributeNames(uint32_t Attributes);

// The optional data as text when it is UTF-16 a person can read: an even
// number of bytes, well-formed surrogate pairs, no control, private-use or
// noncharacters, at most a NUL at the very end (which is not part of the text).
[[nodiscard]] std::optional<std::u16string> ReadableUtf16(const uint8_t *Bytes, size_t Size);

// Attributes, FilePathListLength, the Description with its NUL, the file path
// list as given, then the optional data. An error when the list is longer
// than FilePathListLength can say or the Description holds a NUL (it would
// end it early).
[[nodiscard]] RESULT<std::vector<uint8_t>> EncodeLoadOption(
    uint32_t Attributes, std::u16string_view Description, const std::vector<uint8_t> &FilePathList,
    const std::vector<uint8_t> &OptionalData);

// The option with its Attributes field replaced and every other byte kept.
// Malformed for bytes too short to hold the header.
[[nodiscard]] STATUS ReplaceLoadOptionAttributes(std::vector<uint8_t> *Option, uint32_t Attributes);

// The option with its Description replaced and the attributes, the file path
// list and the optional data kept byte for byte. Malformed when the bytes
// hold no header and NUL-ended Description to replace, or the new
// Description holds a NUL.
[[nodiscard]] STATUS ReplaceLoadOptionDescription(std::vector<uint8_t> *Option,
                                                  std::u16string_view Description);
