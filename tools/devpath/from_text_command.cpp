// devpath from-text: the device path text notation to binary, written as
// upper-case hexadecimal digits.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "from_text_command.h"
#include "host/devpath/device_path_conversion.h"
#include "host/devpath/device_path_text_check.h"
#include "host/report/json_output.h"
#include "memory_pool.h"
#include "uefi_types.h"

const char kFromTextHelp[] =
    "devpath from-text [--node] [--json] [TEXT]\n"
    "devpath from-text --strict [--node] [--json] [TEXT]\n"
    "  Builds the binary device path of a text in the device path notation and\n"
    "  writes it as upper-case hexadecimal digits without separators. Without\n"
    "  --node TEXT is a whole path: nodes are separated by \"/\" and instances\n"
    "  by \",\" (outside parentheses), instances end with 7F01 0400 and the path\n"
    "  with 7FFF0400, and an empty TEXT gives just 7FFF0400. A node text that is\n"
    "  not NAME(PARAMETERS) of a known node name (names are case-sensitive)\n"
    "  becomes a file path node, so HD(...)/\\EFI\\BOOT\\BOOTX64.EFI gives two\n"
    "  nodes. With --node TEXT is one node text and its bytes are written.\n"
    "\n"
    "  --node          the input is one node, not a path\n"
    "  --json          one JSON document a line per input instead of the hex\n"
    "  --strict        refuse a text that would quietly build something else: a\n"
    "                  NAME( whose NAME is no node name (a file path with \"(\"\n"
    "                  too), a \"(\" never closed, a number too large for its\n"
    "                  field or not read whole, a GUID, address, MAC or other\n"
    "                  fixed form not read whole, a keyword the node does not\n"
    "                  know, a parameter the node ignores; each finding is one\n"
    "                  message with its text offset (with --json, with or\n"
    "                  without --strict, the findings are the \"warnings\")\n"
    "\n"
    "  Without TEXT, every line of standard input (a final carriage return\n"
    "  dropped) is one input, and one line is written per input. The text is\n"
    "  UTF-8. A bad input (invalid UTF-8, a NUL character, a text longer than\n"
    "  1000000 characters, a node longer than 65535 bytes, an empty --node text)\n"
    "  writes one message with its text offset to standard error and nothing to\n"
    "  standard output (with --json, a document with its \"error\"); with\n"
    "  standard input the next line is read all the same.\n"
    "\n";

namespace {

// Why an input gave no path, or what the strict check found: a short name
// for JSON, the byte offset in the text where there is one, and the words.
struct FROM_TEXT_FAULT {
  std::string Reason;
  std::optional<size_t> Offset;
  std::string Message;
};

FROM_TEXT_FAULT Worded(DEVICE_PATH_ERROR Error) {
  return {DevicePathFaultName(Error.Kind),
          Error.HasOffset() ? std::optional<size_t>(Error.Offset) : std::nullopt,
          std::move(Error.Message)};
}

// What the strict check found, at byte offsets of the input.
std::vector<FROM_TEXT_FAULT> CheckStrictly(const std::string &Input, const std::u16string &Units,
                                           bool Node) {
  std::vector<FROM_TEXT_FAULT> Warnings;
  for (const DEVICE_PATH_TEXT_FINDING &Finding : CheckDevicePathText(Units, Node)) {
    Warnings.push_back({TextFindingReasonWord(Finding.Reason),
                        Utf8ByteOffset(Input, Finding.Offset), Finding.Message});
  }
  return Warnings;
}

std::string StrictMessage(const FROM_TEXT_FAULT &Warning) {
  return "strict: text offset " + std::to_string(*Warning.Offset) + ": " + Warning.Message;
}

// The buffers one input after another reuses, so a line allocates nothing
// beyond the library's own pool buffers.
struct FROM_TEXT_BUFFERS {
  std::u16string Units;
  std::vector<uint8_t> Bytes;
  std::string Output;
};

// Check: run the strict check (for --strict, or for JSON's warnings). The
// hexadecimal digits are left in Buffers->Output.
bool ConvertOne(const std::string &Input, bool Node, bool Strict, bool Check,
                FROM_TEXT_BUFFERS *Buffers, FROM_TEXT_FAULT *Fault,
                std::vector<FROM_TEXT_FAULT> *Warnings) {
  if (DEVICE_PATH_RESULT<void> Decoded = DecodeDevicePathText(Input, &Buffers->Units); !Decoded) {
    *Fault = Worded(std::move(Decoded).Error());
    return false;
  }
  if (Check) *Warnings = CheckStrictly(Input, Buffers->Units, Node);
  if (Strict && !Warnings->empty()) {
    *Fault = Warnings->front();
    Fault->Message = StrictMessage(Warnings->front());
    return false;
  }
  if (DEVICE_PATH_RESULT<void> Built =
          ConvertDecodedTextToBytes(Input, Buffers->Units, Node, &Buffers->Bytes);
      !Built) {
    *Fault = Worded(std::move(Built).Error());
    return false;
  }
  Buffers->Output.clear();
  AppendHexText(Buffers->Bytes.data(), Buffers->Bytes.size(), &Buffers->Output);
  return true;
}

// Writes one input's result; false when it was refused.
bool Report(const std::string &Input, bool Node, bool Strict, bool Json, uint64_t LineNumber,
            FROM_TEXT_BUFFERS *Buffers) {
  FROM_TEXT_FAULT Fault;
  std::vector<FROM_TEXT_FAULT> Warnings;
  const bool Converted =
      ConvertOne(Input, Node, Strict, Strict || Json, Buffers, &Fault, &Warnings);
  if (Json) {
    JSON Document = JsonDocument("from-text");
    Document["input"] = Input;
    Document["node"] = Node;
    Document["hex"] = Converted ? JSON(Buffers->Output) : JSON(nullptr);
    if (Converted) {
      Document["error"] = nullptr;
    } else {
      Document["error"] = {{"reason", Fault.Reason},
                           {"offset", Fault.Offset ? JSON(*Fault.Offset) : JSON(nullptr)},
                           {"message", Fault.Message}};
    }
    Document["warnings"] = JSON::array();
    for (const FROM_TEXT_FAULT &Warning : Warnings) {
      Document["warnings"].push_back(
          {{"reason", Warning.Reason}, {"offset", *Warning.Offset}, {"message", Warning.Message}});
    }
    PrintJson(Document);
  } else if (Converted) {
    Buffers->Output += '\n';
    std::cout.write(Buffers->Output.data(), static_cast<std::streamsize>(Buffers->Output.size()));
  }
  if (Converted) return true;
  std::cout.flush();
  const std::string At = Where(LineNumber);
  std::cerr << "devpath from-text: " << At << Fault.Message << "\n";
  // A strict refusal names every finding, the first one above.
  for (size_t Index = 1; Strict && Index < Warnings.size(); ++Index) {
    std::cerr << "devpath from-text: " << At << StrictMessage(Warnings[Index]) << "\n";
  }
  return false;
}

}  // namespace

int RunFromText(const std::vector<std::string> &Arguments) {
  const RESULT<PARSED_ARGUMENTS> Given =
      ParseArguments(Arguments, {{"--node", false}, {"--json", false}, {"--strict", false}});
  if (!Given) return UsageError("from-text", Given.Error().Message);
  const PARSED_ARGUMENTS &Parsed = *Given;
  if (Parsed.Help) {
    std::cout << kFromTextHelp;
    return kExitSuccess;
  }
  if (Parsed.Version) return PrintVersion();
  const bool Node = Parsed.Has("--node");
  const bool Json = Parsed.Has("--json");
  const bool Strict = Parsed.Has("--strict");
  // Blanks belong to the text, so several operands are not joined.
  if (Parsed.Operands.size() > 1) {
    return UsageError("from-text", "one TEXT operand at most; quote a text with blanks");
  }

  FROM_TEXT_BUFFERS Buffers;
  if (!Parsed.Operands.empty()) {
    return Report(Parsed.Operands[0], Node, Strict, Json, 0, &Buffers) ? kExitSuccess
                                                                       : kExitBadInput;
  }

  int Status = kExitSuccess;
  // A longer line is too long whatever it holds: three bytes at most make a
  // UTF-16 unit, and the kept start (less a cut character and a carriage
  // return) still holds more units than the library takes, so it is refused
  // as too long while the rest of the line is never kept.
  LINE_READER Lines(3 * kMaximumTextLength + 8);
  std::string Line;
  for (;;) {
    const RESULT<bool> Read = Lines.Next(&Line);
    if ((Read && !*Read) || StandardOutputFailed()) break;
    // An over-long line's kept start is refused as too long by the library.
    if (!Read && Read.Error().Kind != ERROR_KIND::TooLarge) {
      std::cerr << "devpath from-text: " << Read.Error().Message << "\n";
      return kExitBadInput;
    }
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (!Report(Line, Node, Strict, Json, Lines.LineNumber(), &Buffers)) {
      Status = kExitBadInput;
    }
  }
  std::cout.flush();
  return Status;
}
