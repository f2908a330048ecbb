// devpath from-text: the device path text notation to binary, written as
// upper-case hexadecimal digits.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "from_text_command.h"
#include "host/device_path_conversion.h"
#include "json_output.h"
#include "uefi_types.h"

const char kFromTextHelp[] =
    "devpath from-text [--node] [--json] [TEXT]\n"
    "  Builds the binary device path of a text in the device path notation and\n"
    "  writes it as upper-case hexadecimal digits without separators. Without\n"
    "  --node TEXT is a whole path: nodes are separated by \"/\" and instances\n"
    "  by \",\" (outside parentheses), instances end with 7F01 0400 and the path\n"
    "  with 7FFF0400, and an empty TEXT gives just 7FFF0400. A node text that is\n"
    "  not NAME(PARAMETERS) of a known node name (names are case-sensitive)\n"
    "  becomes a file path node, so HD(...)/\\EFI\\BOOT\\BOOTX64.EFI gives two\n"
    "  nodes. With --node TEXT is one node text and its bytes are written.\n"
    "  --node          the input is one node, not a path\n"
    "  --json          one JSON document a line per input instead of the hex\n"
    "  Without TEXT, every line of standard input (a final carriage return\n"
    "  dropped) is one input, and one line is written per input. The text is\n"
    "  UTF-8. A bad input (invalid UTF-8, a NUL character, a text longer than\n"
    "  1000000 characters, a node longer than 65535 bytes, an empty --node text)\n"
    "  writes one message with its text offset to standard error and nothing to\n"
    "  standard output (with --json, a document with its \"error\"); with\n"
    "  standard input the next line is read all the same.\n"
    "\n";

namespace {

bool ConvertOne(const std::string &Input, bool Node, std::string *Output,
                DEVICE_PATH_CONVERSION_FAULT *Fault) {
  DEVICE_PATH_BINARY_CONVERSION Converted = ConvertTextToBytes(Input, Node);
  if (!Converted.Bytes) {
    *Fault = std::move(Converted.Fault);
    return false;
  }
  *Output = HexText(*Converted.Bytes);
  return true;
}

// Writes one input's result; false when it was refused.
bool Report(const std::string &Input, bool Node, bool Json, const std::string &Where) {
  std::string Output;
  DEVICE_PATH_CONVERSION_FAULT Fault;
  const bool Converted = ConvertOne(Input, Node, &Output, &Fault);
  if (Json) {
    JSON Document = JsonDocument("from-text");
    Document["input"] = Input;
    Document["node"] = Node;
    Document["hex"] = Converted ? JSON(Output) : JSON(nullptr);
    if (Converted) {
      Document["error"] = nullptr;
    } else {
      Document["error"] = {{"reason", Fault.Reason},
                           {"offset", Fault.Offset ? JSON(*Fault.Offset) : JSON(nullptr)},
                           {"message", Fault.Message}};
    }
    PrintJson(Document);
  } else if (Converted) {
    std::cout << Output << "\n";
  }
  if (Converted) return true;
  std::cout.flush();
  std::cerr << "devpath from-text: " << Where << Fault.Message << "\n";
  return false;
}

int UsageError(const std::string &Message) {
  std::cerr << "devpath from-text: " << Message << "; try 'devpath --help'\n";
  return kExitUsage;
}

}  // namespace

int RunFromText(const std::vector<std::string> &Arguments) {
  PARSED_ARGUMENTS Parsed;
  std::string Error;
  if (!ParseArguments(Arguments, {{"--node", false}, {"--json", false}}, &Parsed, &Error)) {
    return UsageError(Error);
  }
  if (Parsed.Help) {
    std::cout << kFromTextHelp;
    return kExitSuccess;
  }
  if (Parsed.Version) return PrintVersion();
  const bool Node = Parsed.Has("--node");
  const bool Json = Parsed.Has("--json");
  // Blanks belong to the text, so several operands are not joined.
  if (Parsed.Operands.size() > 1) {
    return UsageError("one TEXT operand at most; quote a text with blanks");
  }

  if (!Parsed.Operands.empty()) {
    return Report(Parsed.Operands[0], Node, Json, "") ? kExitSuccess : kExitBadInput;
  }

  int Status = kExitSuccess;
  std::string Line;
  for (UINTN LineNumber = 1; std::getline(std::cin, Line); ++LineNumber) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (!Report(Line, Node, Json, "line " + std::to_string(LineNumber) + ": ")) {
      Status = kExitBadInput;
    }
  }
  std::cout.flush();
  return Status;
}
