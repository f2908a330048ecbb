// The host layer on any bytes: a load option decoded and listed never crashes
// or reads outside the bytes; its text is exactly one line per field, with no
// control or invisible format character in it; its JSON always parses and
// keeps the exact description. The bytes as a device path and as UTF-8 text
// obey the same one-line rule. The first byte chooses the forms
// (display-only, shortcuts); the rest is the option.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/text/text_encoding.h"
#include "host/devpath/device_path_conversion.h"
#include "host/boot/efi_load_option.h"
#include "host/report/load_option_output.h"

namespace {

// Valid UTF-8 without hidden characters, one line.
void CheckOneLine(const std::string &Text, const std::string &What) {
  const UTF8_RESULT<UTF16_TEXT> Decoded = Utf8ToUtf16(Text, Text.size());
  // A NUL is hidden too, so any fault here breaks the rule.
  FUZZ_CHECK(Decoded.HasValue(), What + ": not valid UTF-8 without NUL at " +
                                     std::to_string(Decoded ? 0 : Decoded.Error().Offset));
  const std::u16string &Units = Decoded->Units;
  for (size_t Index = 0; Index < Units.size(); ++Index) {
    char32_t Code = Units[Index];
    if (Code >= 0xD800 && Code <= 0xDBFF && Index + 1 < Units.size()) {
      Code = 0x10000 + ((Code - 0xD800) << 10) + (Units[Index + 1] - 0xDC00);
      ++Index;
    }
    FUZZ_CHECK(!IsHiddenCharacter(Code),
               What + ": hidden character at byte " + std::to_string(Decoded->ByteOffsets[Index]));
  }
}

size_t ExpectedLines(const EFI_LOAD_OPTION_VIEW &Option) {
  size_t Lines = 2 + (Option.Paths.empty() ? 1 : Option.Paths.size()) + Option.Faults.size();
  if (Option.HasOptionalData) Lines += Option.OptionalDataText ? 2 : 1;
  return Lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0) return 0;
  FuzzPool Scope;
  const bool DisplayOnly = (Data[0] & 1) != 0, Shortcuts = (Data[0] & 2) != 0;
  const std::vector<uint8_t> Option(Data + 1, Data + Size);
  const std::unique_ptr<UINT8[]> Exact = ExactCopy(Option.data(), Option.size());

  const RESULT<EFI_LOAD_OPTION_VIEW> View =
      DecodeLoadOption(Exact.get(), Option.size(), DisplayOnly, Shortcuts);
  if (!View) {
    FUZZ_CHECK(Option.size() < kLoadOptionHeaderSize, "refused an option with its header");
    FUZZ_CHECK(!View.Error().Message.empty(), "refused without a reason");
  } else {
    std::ostringstream Text;
    WriteLoadOptionText(Text, *View, "");
    const std::string Written = Text.str();
    FUZZ_CHECK(!Written.empty() && Written.back() == '\n', "text does not end a line");
    size_t Lines = 0;
    std::istringstream Reader(Written);
    for (std::string Line; std::getline(Reader, Line); ++Lines) CheckOneLine(Line, "text");
    FUZZ_CHECK(Lines == ExpectedLines(*View),
               std::to_string(Lines) + " lines for " + std::to_string(ExpectedLines(*View)));

    LOAD_OPTION_JSON_CONTEXT Context;
    Context.Data = &Option;
    Context.DisplayOnly = DisplayOnly;
    Context.Shortcuts = Shortcuts;
    const std::string Dumped =
        LoadOptionJson(*View, Context).dump(-1, ' ', false, JSON::error_handler_t::replace);
    const nlohmann::json Parsed = nlohmann::json::parse(Dumped, nullptr, false);
    FUZZ_CHECK(!Parsed.is_discarded(), "JSON does not parse: " + Dumped.substr(0, 200));
    FUZZ_CHECK(Parsed.at("description") == Utf16ToUtf8(View->Description),
               "JSON does not keep the exact description");
  }

  const DEVICE_PATH_RESULT<std::string> Path =
      ConvertBytesToText(Exact.get(), Option.size(), false, DisplayOnly, Shortcuts);
  if (Path) CheckOneLine(OneLineText(*Path), "to-text");
  CheckOneLine(OneLineText(std::string(Option.begin(), Option.end())), "UTF-8 text");
  return 0;
}
