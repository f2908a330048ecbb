/*
 * Decodes an EFI load option into a view, builds one from its parts, and edits the attributes or
 * description of an existing one in place. The layout is a 6-byte header, a NUL-ended UTF-16
 * description, a file path list whose length the header gives, and optional data that runs to the
 * end. Since nothing stores where the list begins, the description's NUL must be found before
 * anything behind it can be located. Decoding keeps what it can and records faults, while encoding
 * and editing refuse bad input with an error.
 */
#include "host/boot/efi_load_option.h"

#include <algorithm>
#include <cstdio>

#include "host/text/text_encoding.h"
#include "unaligned.h"

namespace {

// Controls, private use (whose meaning no reader shares) and noncharacters.
bool IsUnreadable(char16_t Unit) {
  // Tab and line breaks fall below 0x20, so data holding them doesn't count as readable text.
  return Unit < 0x20 || (Unit >= 0x7F && Unit <= 0x9F) || (Unit >= 0xE000 && Unit <= 0xF8FF) ||
         Unit == 0xFFFE || Unit == 0xFFFF;
}
// The high surrogates of planes 15 and 16, which are private use.
bool IsPrivateHighSurrogate(char16_t Unit) { return Unit >= 0xDB80 && Unit <= 0xDBFF; }

std::string Hex32(uint32_t Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%08X", Value);
  return Text;
}

}  // namespace

// An option with no paths and no faults is complete; a single incomplete path is enough to make it
// not so.
bool EFI_LOAD_OPTION_VIEW::Complete() const {
  if (!Faults.empty()) return false;
  for (const DEVICE_PATH_LISTING &Path : Paths) {
    if (!Path.Complete) return false;
  }
  return true;
}

// Fails only when the header isn't there. Later damage goes into Faults and the view is still
// returned, so callers must ask Complete() before relying on it.
RESULT<EFI_LOAD_OPTION_VIEW> DecodeLoadOption(const uint8_t *Bytes, size_t Size, bool DisplayOnly,
                                              bool AllowShortcuts) {
  if (Bytes == nullptr || Size < kLoadOptionHeaderSize) {
    return MakeError(ERROR_KIND::Malformed,
                     "a load option needs its 6-byte header (Attributes, FilePathListLength); "
                     "only " +
                         std::to_string(Bytes == nullptr ? 0 : Size) + " bytes given",
                     Bytes == nullptr ? 0 : Size);
  }
  EFI_LOAD_OPTION_VIEW Option;
  Option.Attributes = ReadUnaligned32(Bytes);
  Option.FilePathListLength = ReadUnaligned16(Bytes + 4);

  size_t Offset = kLoadOptionHeaderSize;
  bool Terminated = false;
  // Leaves Offset just behind the NUL: for "Hi" the units at 6, 8 and 10 are read and the list
  // begins at 12. Offset never passes Size, which keeps the subtractions below from wrapping.
  for (; Offset + sizeof(char16_t) <= Size; Offset += sizeof(char16_t)) {
    const char16_t Unit = ReadUnaligned16(Bytes + Offset);
    if (Unit == 0) {
      Terminated = true;
      Offset += sizeof(char16_t);
      break;
    }
    Option.Description += Unit;
  }
  // With no NUL the start of the list is unknown, so no paths or optional data are decoded and the
  // list offset is set to the end.
  if (!Terminated) {
    Option.DescriptionTerminated = false;
    Option.FilePathListWhole = false;
    Option.FilePathListOffset = Size;
    Option.Faults.push_back({Size, "the Description has no NUL before the end of the " +
                                       std::to_string(Size) + "-byte option"});
    return Option;
  }

  Option.FilePathListOffset = Offset;
  size_t ListSize = Option.FilePathListLength;
  // In a 50-byte option with the list at 12, a stated length of 60 is cut to the 38 bytes present.
  // Offset then reaches Size, so no optional data is reported.
  if (ListSize > Size - Offset) {
    Option.FilePathListWhole = false;
    Option.Faults.push_back(
        {Offset, "FilePathListLength " + std::to_string(ListSize) + " at byte offset " +
                     std::to_string(Offset) + " runs past the end of the " + std::to_string(Size) +
                     "-byte option; " + std::to_string(Size - Offset) + " bytes are there"});
    ListSize = Size - Offset;
  }
  Option.Paths = ListDevicePaths(Bytes + Offset, ListSize, Offset, DisplayOnly, AllowShortcuts);
  Offset += ListSize;

  if (Offset < Size) {
    Option.HasOptionalData = true;
    Option.OptionalDataOffset = Offset;
    Option.OptionalData.assign(Bytes + Offset, Bytes + Size);
    Option.OptionalDataText = ReadableUtf16(Bytes + Offset, Size - Offset);
  }
  return Option;
}

std::vector<std::string> LoadOptionAttributeNames(uint32_t Attributes) {
  std::vector<std::string> Names;
  if (Attributes & LOAD_OPTION_ACTIVE) Names.push_back("ACTIVE");
  if (Attributes & LOAD_OPTION_FORCE_RECONNECT) Names.push_back("FORCE_RECONNECT");
  if (Attributes & LOAD_OPTION_HIDDEN) Names.push_back("HIDDEN");
  // The category is a number within a field, not a set of flags, so it is compared whole.
  // CATEGORY_BOOT is zero, which means attributes of 0x00000001 give ACTIVE and CATEGORY_BOOT.
  const uint32_t Category = Attributes & LOAD_OPTION_CATEGORY;
  if (Category == LOAD_OPTION_CATEGORY_BOOT) {
    Names.push_back("CATEGORY_BOOT");
  } else if (Category == LOAD_OPTION_CATEGORY_APP) {
    Names.push_back("CATEGORY_APP");
  } else {
    char Text[24];
    std::snprintf(Text, sizeof Text, "CATEGORY_0x%04X", Category);
    Names.push_back(Text);
  }
  const uint32_t Unnamed = Attributes & ~(LOAD_OPTION_ACTIVE | LOAD_OPTION_FORCE_RECONNECT |
                                          LOAD_OPTION_HIDDEN | LOAD_OPTION_CATEGORY);
  // Ends when the top bit is shifted out and Bit becomes 0. Each unnamed bit gets its own entry,
  // such as 0x80000000.
  for (uint32_t Bit = 1; Bit != 0; Bit <<= 1) {
    if (Unnamed & Bit) Names.push_back(Hex32(Bit));
  }
  return Names;
}

// All or nothing: one unit that isn't readable gives nullopt for the whole data, so binary data
// isn't shown as partly text.
std::optional<std::u16string> ReadableUtf16(const uint8_t *Bytes, size_t Size) {
  if (Size == 0 || Size % 2 != 0) return std::nullopt;
  size_t Units = Size / 2;
  // Drops a single closing NUL. Any other NUL is a control and makes the data unreadable, so "a"
  // with two NULs is refused.
  if (ReadUnaligned16(Bytes + Size - 2) == 0) --Units;
  if (Units == 0) return std::nullopt;
  std::u16string Text;
  for (size_t Index = 0; Index < Units; ++Index) {
    const char16_t Unit = ReadUnaligned16(Bytes + 2 * Index);
    if (IsHighSurrogate(Unit)) {
      // The bound is tested before the next unit is read, so a high surrogate at the end doesn't
      // read past the counted units.
      if (IsPrivateHighSurrogate(Unit) || Index + 1 >= Units ||
          !IsLowSurrogate(ReadUnaligned16(Bytes + 2 * Index + 2))) {
        return std::nullopt;
      }
      Text += Unit;
      Text += static_cast<char16_t>(ReadUnaligned16(Bytes + 2 * Index + 2));
      // Steps over the low half, which would be refused as a lone surrogate if the loop met it.
      ++Index;
      continue;
    }
    if (IsLowSurrogate(Unit) || IsUnreadable(Unit)) return std::nullopt;
    Text += Unit;
  }
  return Text;
}

RESULT<std::vector<uint8_t>> EncodeLoadOption(uint32_t Attributes, std::u16string_view Description,
                                              const std::vector<uint8_t> &FilePathList,
                                              const std::vector<uint8_t> &OptionalData) {
  if (FilePathList.size() > UINT16_MAX) {
    return MakeError(ERROR_KIND::TooLarge, "the file path list takes " +
                                               std::to_string(FilePathList.size()) +
                                               " bytes; FilePathListLength holds at most 65535");
  }
  // A reader would stop at this NUL and take the rest of the description for the file path list.
  if (const size_t Nul = Description.find(u'\0'); Nul != std::u16string_view::npos) {
    return MakeError(ERROR_KIND::Malformed, "the Description holds a NUL character", Nul);
  }
  // The writes below have no bounds checks and rely on this sum. "Hi" with a 4-byte list and no
  // optional data takes 6 + 6 + 4 = 16 bytes.
  std::vector<uint8_t> Option(kLoadOptionHeaderSize + 2 * (Description.size() + 1) +
                              FilePathList.size() + OptionalData.size());
  uint8_t *Cursor = Option.data();
  WriteUnaligned32(Cursor, Attributes);
  WriteUnaligned16(Cursor + 4, static_cast<uint16_t>(FilePathList.size()));
  Cursor += kLoadOptionHeaderSize;
  for (const char16_t Unit : Description) {
    WriteUnaligned16(Cursor, Unit);
    Cursor += sizeof(char16_t);
  }
  WriteUnaligned16(Cursor, 0);
  Cursor += sizeof(char16_t);
  std::copy(FilePathList.begin(), FilePathList.end(), Cursor);
  Cursor += FilePathList.size();
  std::copy(OptionalData.begin(), OptionalData.end(), Cursor);
  return Option;
}

namespace {

// What a replacement says of an option too short for its header.
HOST_ERROR HeaderMissing(const std::vector<uint8_t> &Option) {
  return MakeError(ERROR_KIND::Malformed,
                   "a load option needs its 6-byte header (Attributes, FilePathListLength); "
                   "only " +
                       std::to_string(Option.size()) + " bytes there",
                   Option.size());
}

}  // namespace

// Overwrites the first four bytes only; size and everything behind them stay as they were.
STATUS ReplaceLoadOptionAttributes(std::vector<uint8_t> *Option, uint32_t Attributes) {
  if (Option->size() < kLoadOptionHeaderSize) return HeaderMissing(*Option);
  WriteUnaligned32(Option->data(), Attributes);
  return {};
}

// Every check comes before the first change, so a refusal leaves Option untouched.
STATUS ReplaceLoadOptionDescription(std::vector<uint8_t> *Option, std::u16string_view Description) {
  if (Option->size() < kLoadOptionHeaderSize) return HeaderMissing(*Option);
  if (const size_t Nul = Description.find(u'\0'); Nul != std::u16string_view::npos) {
    return MakeError(ERROR_KIND::Malformed, "the Description holds a NUL character", Nul);
  }
  size_t End = kLoadOptionHeaderSize;
  while (End + 2 <= Option->size() && ReadUnaligned16(Option->data() + End) != 0) End += 2;
  // True when the search ran out of bytes; otherwise End is the offset of the NUL itself.
  if (End + 2 > Option->size()) {
    return MakeError(ERROR_KIND::Malformed,
                     "the Description has no NUL ending it, so where the file path list begins "
                     "is unknown",
                     Option->size());
  }
  std::vector<uint8_t> Units(2 * Description.size());
  for (size_t Index = 0; Index < Description.size(); ++Index) {
    WriteUnaligned16(Units.data() + 2 * Index, Description[Index]);
  }
  // The old NUL is kept and ends the new text. Replacing "Hi" by "Linux" erases bytes 6 to 9 and
  // inserts 10, so what follows moves by 6. FilePathListLength counts only the list and needs no
  // update.
  Option->erase(Option->begin() + kLoadOptionHeaderSize,
                Option->begin() + static_cast<std::ptrdiff_t>(End));
  Option->insert(Option->begin() + kLoadOptionHeaderSize, Units.begin(), Units.end());
  return {};
}
