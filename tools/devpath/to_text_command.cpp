// devpath to-text: binary device paths, written as hexadecimal digits, to text.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "devpath/to_text/device_path_to_text.h"
#include "memory_pool.h"

const char kToTextHelp[] =
    "devpath to-text [--display-only] [--shortcuts] [--node] [HEX]\n"
    "  Renders a binary device path as text. HEX is the binary as hexadecimal\n"
    "  digits, upper or lower case; blanks are ignored, and several operands are\n"
    "  read as one. Without --node the input is a whole path that ends with the\n"
    "  end-of-path node (7F FF 04 00); the nodes before it are written with \"/\"\n"
    "  between them and \",\" between instances. With --node the input is exactly\n"
    "  one node, whose Length must equal the input's size.\n"
    "  --display-only  the shorter display forms (e.g. Ata(0x0), IPv4(addr))\n"
    "  --shortcuts     names for known vendor GUIDs (e.g. VenVt100(), SAS(...))\n"
    "  --node          the input is one node, not a path\n"
    "  Without HEX, every line of standard input is one input, and one line of\n"
    "  text is written per input. The text is UTF-8; UTF-16 that is not valid\n"
    "  becomes U+FFFD. A bad input (odd number of digits, a character that is no\n"
    "  hex digit, a node Length below 4 or past the input, no end-of-path node,\n"
    "  a --node Length that differs from the input size) writes one message with\n"
    "  its byte offset to standard error and nothing to standard output; with\n"
    "  standard input the next line is read all the same.\n"
    "\n";

namespace {

struct TO_TEXT_OPTIONS {
  bool DisplayOnly = false;
  bool Shortcuts = false;
  bool Node = false;
};

int HexValue(char Character) {
  if (Character >= '0' && Character <= '9') return Character - '0';
  if (Character >= 'a' && Character <= 'f') return Character - 'a' + 10;
  if (Character >= 'A' && Character <= 'F') return Character - 'A' + 10;
  return -1;
}

bool IsBlank(char Character) {
  return Character == ' ' || Character == '\t' || Character == '\r' || Character == '\n';
}

std::string Printable(char Character) {
  const auto Code = static_cast<unsigned char>(Character);
  if (Code >= 0x20 && Code < 0x7F) return std::string("'") + Character + "'";
  char Escaped[8];
  std::snprintf(Escaped, sizeof Escaped, "0x%02X", Code);
  return Escaped;
}

// The bytes, or the reason they could not be read.
std::optional<std::vector<UINT8>> DecodeHex(const std::string &Input, std::string *Error) {
  std::vector<UINT8> Bytes;
  int High = -1;
  size_t HighOffset = 0;
  for (size_t Offset = 0; Offset < Input.size(); ++Offset) {
    const char Character = Input[Offset];
    if (IsBlank(Character)) continue;
    const int Value = HexValue(Character);
    if (Value < 0) {
      *Error = "character " + Printable(Character) + " at text offset " + std::to_string(Offset) +
               " (byte offset " + std::to_string(Bytes.size()) + ") is not a hexadecimal digit";
      return std::nullopt;
    }
    if (High < 0) {
      High = Value;
      HighOffset = Offset;
    } else {
      Bytes.push_back(static_cast<UINT8>(High << 4 | Value));
      High = -1;
    }
  }
  if (High >= 0) {
    *Error = "odd number of hexadecimal digits: byte offset " + std::to_string(Bytes.size()) +
             " (text offset " + std::to_string(HighOffset) + ") has only one digit";
    return std::nullopt;
  }
  // Exactly the input's size, so that a read past it is a read past the heap block.
  return std::vector<UINT8>(Bytes.begin(), Bytes.end());
}

std::string NodeLengthAt(const std::vector<UINT8> &Bytes, UINTN Offset) {
  if (Offset + 4 > Bytes.size()) return "?";
  return std::to_string(static_cast<unsigned>(Bytes[Offset + 2] | Bytes[Offset + 3] << 8));
}

std::string DescribeRefusal(const DEVICE_PATH_TEXT_RESULT &Result,
                            const std::vector<UINT8> &Bytes) {
  const std::string Offset = std::to_string(Result.Offset);
  const std::string Size = std::to_string(Bytes.size());
  switch (Result.Reason) {
    case kDevicePathTextConverted:
      return "converted";
    case kDevicePathTextNoInput:
      return "no input";
    case kDevicePathTextHeaderTruncated:
      return "node at byte offset " + Offset + ": only " +
             std::to_string(Bytes.size() - Result.Offset) +
             " bytes left, a node header needs 4";
    case kDevicePathTextLengthTooSmall:
      return "node at byte offset " + Offset + ": Length " + NodeLengthAt(Bytes, Result.Offset) +
             " is below 4";
    case kDevicePathTextLengthPastEnd:
      return "node at byte offset " + Offset + ": Length " + NodeLengthAt(Bytes, Result.Offset) +
             " runs past the end of the " + Size + "-byte input";
    case kDevicePathTextNoEndNode:
      return "no end-of-path node (7F FF 04 00) before the end of the input at byte offset " +
             Offset;
    case kDevicePathTextOutOfResources:
      return "out of memory";
  }
  return "unknown failure";
}

// Converts one input; the text or the message for stderr.
bool ConvertOne(const std::string &Input, const TO_TEXT_OPTIONS &Options, std::string *Output,
                std::string *Error) {
  const std::optional<std::vector<UINT8>> Decoded = DecodeHex(Input, Error);
  if (!Decoded) return false;
  const std::vector<UINT8> &Bytes = *Decoded;
  static const UINT8 kNoBytes = 0;
  const auto *Start =
      reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes.empty() ? &kNoBytes : Bytes.data());

  DEVICE_PATH_TEXT_RESULT Result{};
  CHAR16 *Text = nullptr;
  if (Options.Node) {
    if (Bytes.size() >= 4) {
      const UINTN Length = Bytes[2] | Bytes[3] << 8;
      if (Length >= 4 && Length < Bytes.size()) {
        *Error = "node at byte offset 0: Length " + std::to_string(Length) +
                 " differs from the input size " + std::to_string(Bytes.size());
        return false;
      }
    }
    Text = ConvertDeviceNodeToText(Start, Bytes.size(), Options.DisplayOnly, Options.Shortcuts,
                                   &Result);
  } else {
    Text = ConvertDevicePathToText(Start, Bytes.size(), Options.DisplayOnly, Options.Shortcuts,
                                   &Result);
  }
  if (Text == nullptr) {
    *Error = DescribeRefusal(Result, Bytes);
    return false;
  }
  *Output = Utf16ToUtf8(std::u16string_view(Text));
  PoolFree(Text);
  return true;
}

int UsageError(const std::string &Message) {
  std::cerr << "devpath to-text: " << Message << "; try 'devpath --help'\n";
  return kExitUsage;
}

}  // namespace

int RunToText(const std::vector<std::string> &Arguments) {
  TO_TEXT_OPTIONS Options;
  std::vector<std::string> Operands;
  bool OptionsEnded = false;
  for (const std::string &Argument : Arguments) {
    if (OptionsEnded || Argument.size() < 2 || Argument[0] != '-') {
      Operands.push_back(Argument);
    } else if (Argument == "--") {
      OptionsEnded = true;
    } else if (Argument == "--display-only") {
      Options.DisplayOnly = true;
    } else if (Argument == "--shortcuts") {
      Options.Shortcuts = true;
    } else if (Argument == "--node") {
      Options.Node = true;
    } else if (Argument == "--help" || Argument == "-h") {
      std::cout << kToTextHelp;
      return kExitSuccess;
    } else {
      return UsageError("unknown option '" + Argument + "'");
    }
  }

  if (!Operands.empty()) {
    std::string Input;
    for (const std::string &Operand : Operands) Input += Operand + " ";
    std::string Output, Error;
    if (!ConvertOne(Input, Options, &Output, &Error)) {
      std::cerr << "devpath to-text: " << Error << "\n";
      return kExitBadInput;
    }
    std::cout << Output << "\n";
    return kExitSuccess;
  }

  int Status = kExitSuccess;
  std::string Line;
  for (UINTN LineNumber = 1; std::getline(std::cin, Line); ++LineNumber) {
    std::string Output, Error;
    if (ConvertOne(Line, Options, &Output, &Error)) {
      std::cout << Output << "\n";
    } else {
      std::cout.flush();
      std::cerr << "devpath to-text: line " << LineNumber << ": " << Error << "\n";
      Status = kExitBadInput;
    }
  }
  std::cout.flush();
  return Status;
}
