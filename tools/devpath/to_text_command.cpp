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
    "\n"
    "  --display-only  the shorter display forms (e.g. Ata(0x0), IPv4(addr))\n"
    "  --shortcuts     names for known vendor GUIDs (e.g. VenVt100(), SAS(...))\n"
    "  --node          the input is one node, not a path\n"
    "  --json          one JSON document a line per input instead of the text\n"
    "\n"
    "  Without HEX, every line of standard input is one input, and one line of\n"
    "  text is written per input. The text is UTF-8; UTF-16 that is not valid\n"
    "  becomes U+FFFD, and so do control and invisible format characters (the\n"
    "  JSON \"text\" keeps them). A line longer than 16777216 bytes is refused\n"
    "  unread, and a path longer than 4194304 bytes unconverted. A bad input (odd number of "
    "digits, a character that is no\n"
    "  hex digit, a node Length below 4 or past the input, no end-of-path node,\n"
    "  a --node Length that differs from the input size) writes one message with\n"
    "  its byte offset to standard error and nothing to standard output (with\n"
    "  --json, a document with its \"error\"); with standard input the next line\n"
    "  is read all the same.\n"
    "\n";

namespace {

// Set once from the arguments and then the same for every input line.
struct TO_TEXT_OPTIONS {
  bool DisplayOnly = false;
  bool Shortcuts = false;
  bool Node = false;
  bool Json = false;
};

// One input's outcome. Text's storage is reused from input to input.
struct CONVERSION {
  bool Converted = false;
  bool Streamed = false;  // part of the text is out already
  std::string Text;
  std::string Reason;            // a short name of the fault, for JSON
  std::optional<size_t> Offset;  // byte offset of the fault, where there is one
  std::string Message;
};

// The largest path converted, so that memory stays a small multiple of the
// line: the text is written as it is made, never held whole.
constexpr size_t kPathLimit = 4u << 20;
static_assert(kPathLimit == 4194304);  // as the help text says
// Its hex digits, with room for blanks.
constexpr size_t kLineLimit = 4 * kPathLimit;
static_assert(kLineLimit == 16777216);  // as the help text says

// A JSON text's characters between its quotes.
std::string JsonCharacters(std::string_view Text) {
  std::string Quoted = JSON(Text).dump(-1, ' ', false, JSON::error_handler_t::replace);
  return Quoted.substr(1, Quoted.size() - 2);
}

// A long path's text goes out while it is made: what came of it so far, then
// (in Report) the rest. For JSON the document's start goes first, exactly as
// PrintJson would write it.
struct TEXT_STREAM {
  const std::string *Input;
  const TO_TEXT_OPTIONS *Options;
  bool Started = false;

  bool Write(std::string *Text) {
    if (Options->Json) {
      if (!Started) {
        std::string Head = JsonDocument("to-text").dump();
        Head.pop_back();
        Head += ",\"input\":\"";
        std::cout << Head;
        // Piece by piece: an accepted input is ASCII.
        for (size_t At = 0; At < Input->size(); At += kTextFlushSize) {
          std::cout << JsonCharacters(std::string_view(*Input).substr(At, kTextFlushSize));
        }
        std::cout << "\",\"node\":" << JSON(Options->Node).dump() << ",\"text\":\"";
      }
      std::cout << JsonCharacters(*Text);
    } else {
      std::cout.write(Text->data(), static_cast<std::streamsize>(Text->size()));
    }
    Started = true;
    Text->clear();
    return !StandardOutputFailed();
  }
};

// Sets all the fault members together, so that no part of an earlier input's fault survives. Text
// is left alone, since Report does not read it for a refused input.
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
  if (STATUS Decoded = DecodeHexInto(Input, Bytes); !Decoded) {
    Refuse("bad-hex", std::nullopt, std::move(Decoded).Error().Message, Conversion);
    return;
  }
  Conversion->Text.clear();
  Conversion->Streamed = false;
  if (Bytes->size() > kPathLimit) {
    Refuse("path-too-long", std::nullopt,
           "path longer than " + std::to_string(kPathLimit) + " bytes", Conversion);
    return;
  }
  TEXT_STREAM Stream{&Input, &Options};
  // One line per input; JSON keeps the exact text.
  DEVICE_PATH_RESULT<void> Appended =
      AppendBytesAsText(Bytes->data(), Bytes->size(), Options.Node, Options.DisplayOnly,
                        Options.Shortcuts, !Options.Json, &Conversion->Text,
                        [&Stream](std::string *Text) { return Stream.Write(Text); });
  Conversion->Converted = Appended.HasValue();
  Conversion->Streamed = Stream.Started;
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
  if (Conversion->Streamed && Conversion->Converted) {
    if (Options.Json) {
      std::cout << JsonCharacters(Conversion->Text) << "\",\"error\":null}\n";
    } else {
      std::cout << Conversion->Text << '\n';
    }
    return true;
  }
  if (Conversion->Streamed) {
    std::cout << '\n';
  } else if (Options.Json) {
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

}  // namespace

int RunToText(const std::vector<std::string> &Arguments) {
  const RESULT<PARSED_ARGUMENTS> Given = ParseArguments(
      Arguments,
      {{"--display-only", false}, {"--shortcuts", false}, {"--node", false}, {"--json", false}});
  if (!Given) return UsageError("to-text", Given.Error().Message);
  const PARSED_ARGUMENTS &Parsed = *Given;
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
    const RESULT<bool> Read = Lines.Next(&Line);
    if ((Read && !*Read) || StandardOutputFailed()) break;
    if (Read) {
      ConvertOne(Line, Options, &Bytes, &Conversion);
    } else if (Read.Error().Kind == ERROR_KIND::TooLarge) {
      Refuse("line-too-long", std::nullopt, Read.Error().Message, &Conversion);
    } else {
      std::cerr << "devpath to-text: " << Read.Error().Message << "\n";
      return kExitBadInput;
    }
    if (!Report(Line, &Conversion, Options, Lines.LineNumber())) Status = kExitBadInput;
    // A text cut short on its way out ends the output: nothing after it would
    // be read as the next line's.
    if (Conversion.Streamed && !Conversion.Converted) return kExitBadInput;
  }
  std::cout.flush();
  return Status;
}
