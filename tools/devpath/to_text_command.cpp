// devpath to-text: binary device paths, written as hexadecimal digits, to text.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "host/devpath/device_path_conversion.h"
#include "host/report/json_output.h"
#include "uefi_types.h"

const char kToTextHelp[] =
    "devpath to-text [--display-only] [--shortcuts] [--node] [--json] [HEX]\n"
    "  Renders a binary device path as text. HEX is the binary as hexadecimal\n"
    "  digits, upper or lower case; blanks are ignored, and several operands are\n"
    "  read as one. Without --node the input is a whole path that ends with the\n"
    "  end-of-path node (7F FF 04 00); the nodes before it are written with \"/\"\n"
    "  between them and \",\" between instances. With --node the input is exactly\n"
    "  one node, whose Length must equal the input's size.\n"
    "  --display-only  the shorter display forms (e.g. Ata(0x0), IPv4(addr))\n"
    "  --shortcuts     names for known vendor GUIDs (e.g. VenVt100(), SAS(...))\n"
    "  --node          the input is one node, not a path\n"
    "  --json          one JSON document a line per input instead of the text\n"
    "  Without HEX, every line of standard input is one input, and one line of\n"
    "  text is written per input. The text is UTF-8; UTF-16 that is not valid\n"
    "  becomes U+FFFD, and so do control and invisible format characters (the\n"
    "  JSON \"text\" keeps them). A line longer than 67108864 bytes is refused\n"
    "  unread. A bad input (odd number of digits, a character that is no\n"
    "  hex digit, a node Length below 4 or past the input, no end-of-path node,\n"
    "  a --node Length that differs from the input size) writes one message with\n"
    "  its byte offset to standard error and nothing to standard output (with\n"
    "  --json, a document with its \"error\"); with standard input the next line\n"
    "  is read all the same.\n"
    "\n";

namespace {

struct TO_TEXT_OPTIONS {
  bool DisplayOnly = false;
  bool Shortcuts = false;
  bool Node = false;
  bool Json = false;
};

// One input's outcome. Text's storage is reused from input to input.
struct CONVERSION {
  bool Converted = false;
  std::string Text;
  std::string Reason;            // a short name of the fault, for JSON
  std::optional<size_t> Offset;  // byte offset of the fault, where there is one
  std::string Message;
};

// Hex digits of a path of up to 32 MiB, with room for blanks.
constexpr size_t kLineLimit = 64u << 20;
static_assert(kLineLimit == 67108864);  // as the help text says

// "line N: " for a line of standard input, "" for an operand.
std::string Where(uint64_t LineNumber) {
  return LineNumber == 0 ? "" : "line " + std::to_string(LineNumber) + ": ";
}

void Refuse(std::string Reason, std::optional<size_t> Offset, std::string Message,
            CONVERSION *Conversion) {
  Conversion->Converted = false;
  Conversion->Reason = std::move(Reason);
  Conversion->Offset = Offset;
  Conversion->Message = std::move(Message);
}

// Bytes: the decoded input, its storage reused as well.
void ConvertOne(const std::string &Input, const TO_TEXT_OPTIONS &Options,
                std::vector<uint8_t> *Bytes, CONVERSION *Conversion) {
  std::string HexError;
  if (!DecodeHexInto(Input, Bytes, &HexError)) {
    Refuse("bad-hex", std::nullopt, HexError, Conversion);
    return;
  }
  Conversion->Text.clear();
  // One line per input; JSON keeps the exact text.
  DEVICE_PATH_RESULT<void> Appended =
      AppendBytesAsText(Bytes->data(), Bytes->size(), Options.Node, Options.DisplayOnly,
                        Options.Shortcuts, !Options.Json, &Conversion->Text);
  Conversion->Converted = Appended.HasValue();
  if (!Conversion->Converted) {
    DEVICE_PATH_ERROR Fault = std::move(Appended).Error();
    Refuse(DevicePathFaultName(Fault.Kind),
           Fault.HasOffset() ? std::optional<size_t>(Fault.Offset) : std::nullopt,
           std::move(Fault.Message), Conversion);
  }
}

// Writes one input's result; false when it was refused.
bool Report(const std::string &Input, CONVERSION *Conversion, const TO_TEXT_OPTIONS &Options,
            uint64_t LineNumber) {
  if (Options.Json) {
    JSON Document = JsonDocument("to-text");
    Document["input"] = Input;
    Document["node"] = Options.Node;
    Document["text"] = Conversion->Converted ? JSON(Conversion->Text) : JSON(nullptr);
    if (Conversion->Converted) {
      Document["error"] = nullptr;
    } else {
      Document["error"] = {
          {"reason", Conversion->Reason},
          {"offset", Conversion->Offset ? JSON(*Conversion->Offset) : JSON(nullptr)},
          {"message", Conversion->Message}};
    }
    PrintJson(Document);
  } else if (Conversion->Converted) {
    Conversion->Text += '\n';
    std::cout.write(Conversion->Text.data(), static_cast<std::streamsize>(Conversion->Text.size()));
  }
  if (Conversion->Converted) return true;
  std::cout.flush();
  std::cerr << "devpath to-text: " << Where(LineNumber) << Conversion->Message << "\n";
  return false;
}

int UsageError(const std::string &Message) {
  std::cerr << "devpath to-text: " << Message << "; try 'devpath --help'\n";
  return kExitUsage;
}

}  // namespace

int RunToText(const std::vector<std::string> &Arguments) {
  PARSED_ARGUMENTS Parsed;
  std::string Error;
  if (!ParseArguments(
          Arguments,
          {{"--display-only", false}, {"--shortcuts", false}, {"--node", false}, {"--json", false}},
          &Parsed, &Error)) {
    return UsageError(Error);
  }
  if (Parsed.Help) {
    std::cout << kToTextHelp;
    return kExitSuccess;
  }
  if (Parsed.Version) return PrintVersion();
  TO_TEXT_OPTIONS Options;
  Options.DisplayOnly = Parsed.Has("--display-only");
  Options.Shortcuts = Parsed.Has("--shortcuts");
  Options.Node = Parsed.Has("--node");
  Options.Json = Parsed.Has("--json");

  if (!Parsed.Operands.empty()) {
    std::string Input;
    for (const std::string &Operand : Parsed.Operands) {
      Input += (Input.empty() ? "" : " ") + Operand;
    }
    std::vector<uint8_t> Bytes;
    CONVERSION Conversion;
    ConvertOne(Input, Options, &Bytes, &Conversion);
    return Report(Input, &Conversion, Options, 0) ? kExitSuccess : kExitBadInput;
  }

  int Status = kExitSuccess;
  LINE_READER Lines(kLineLimit);
  std::string Line;
  std::vector<uint8_t> Bytes;
  CONVERSION Conversion;
  for (;;) {
    const LINE_READER::STATUS Read = Lines.Next(&Line);
    if (Read == LINE_READER::STATUS::End || StandardOutputFailed()) break;
    if (Read == LINE_READER::STATUS::Failed) {
      std::cerr << "devpath to-text: " << Lines.Error() << "\n";
      return kExitBadInput;
    }
    if (Read == LINE_READER::STATUS::TooLong) {
      Refuse("line-too-long", std::nullopt, "longer than " + std::to_string(kLineLimit) + " bytes",
             &Conversion);
    } else {
      ConvertOne(Line, Options, &Bytes, &Conversion);
    }
    if (!Report(Line, &Conversion, Options, Lines.LineNumber())) Status = kExitBadInput;
  }
  std::cout.flush();
  return Status;
}
