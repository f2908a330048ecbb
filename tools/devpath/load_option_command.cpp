// devpath load-option: one EFI load option, from a file or hexadecimal digits.
#include <sys/stat.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "host/boot/efi_variables.h"
#include "host/boot/efi_load_option.h"
#include "host/report/json_output.h"
#include "host/boot/system_root.h"
#include "host/report/load_option_output.h"

// Turns the bytes of load options into text or JSON and can relate their paths to a system.
// RunLoadOption settles the options and opens the root if needed; then DecodeOperands takes a file
// or digits from the command line, or DecodeLines takes digits line by line from standard input.
// Both reduce their input to a LOAD_OPTION_INPUT and pass it to DecodeAndWrite, which decodes and
// prints it. Error messages go to standard error, and one failed input is enough for a failing
// exit status.
const char kLoadOptionHelp[] =
    "devpath load-option [--display-only] [--shortcuts] [--efivarfs] [--root DIR]\n"
    "                    [--no-resolve] [--json] [FILE | - | --hex DIGITS...]\n"
    "  Decodes one EFI load option (a Boot#### variable's data): its attributes\n"
    "  by name, its description, each device path of its file path list as text\n"
    "  and its optional data as hex and, where it reads as UTF-16, as text.\n"
    "  FILE, a regular file, or - for standard input, holds the option's bytes;\n"
    "  with --hex the operands are the bytes as hexadecimal digits, blanks\n"
    "  ignored. An operand is never guessed to be one or the other.\n"
    "  A file named like an efivarfs variable (Boot####-GUID, Driver####-GUID,\n"
    "  SysPrep####-GUID, PlatformRecovery####-GUID, spelt as efivarfs writes\n"
    "  them: #### in upper case, the GUID in lower case) or any input with\n"
    "  --efivarfs starts with the 4 bytes of the variable's attributes, which are\n"
    "  skipped.\n"
    "  A malformed node (Length below 4 or past the list, no end-of-path node)\n"
    "  ends its path: the nodes before it are written as text, then\n"
    "  \"[malformed: WHY]\" and \"rest HEX\", the bytes from the bad node on. Byte\n"
    "  offsets count from the option's first byte. Control and invisible format\n"
    "  characters in the text become U+FFFD, so that each field is one line.\n"
    "\n"
    "  --display-only, --shortcuts  as for to-text\n"
    "  --efivarfs      the input starts with the variable's attributes\n"
    "  --hex           the operands are hexadecimal digits\n"
    "  --root DIR      resolve each path as devpath boot does, on the system\n"
    "                  below DIR; a FILE in /sys/firmware/efi/efivars is\n"
    "                  resolved on this system without it\n"
    "  --no-resolve    do not relate the paths to the system\n"
    "  --json          one JSON document per input instead of the text\n"
    "\n"
    "  Without an operand, every line of standard input is one option in hex,\n"
    "  and the blocks of text are separated by a blank line; a line longer than\n"
    "  67108864 bytes is refused unread. Exit status 1 only when an input\n"
    "  could not be decoded at all (unreadable, bad hex, shorter than the 6-byte\n"
    "  header).\n"
    "\n";

namespace {

// Twice the largest variable file as digits, with room for blanks; the help
// text gives the number.
constexpr size_t kLineLimit = 64u << 20;
// 64 * 1048576 is 67108864, the number written out in the help text; a changed limit stops the
// build here as a reminder to update both.
static_assert(kLineLimit == 67108864);

struct LOAD_OPTION_OPTIONS {
  bool DisplayOnly = false;
  bool Shortcuts = false;
  bool Efivarfs = false;
  bool Json = false;
  // Null means no resolving. Otherwise it points to the SYSTEM_ROOT local to RunLoadOption, which
  // outlives both decoding functions.
  const SYSTEM_ROOT *Root = nullptr;  // resolving on it
};

struct LOAD_OPTION_INPUT {
  std::string Source;  // the file, or "hex"
  // Whether Bytes begin with the variable's attributes. Unlike the option of the same name, this
  // can also be set by a file's name.
  bool Efivarfs = false;
  std::vector<uint8_t> Bytes;
};

std::string BaseName(const std::string &Path) {
  const size_t Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// Decodes and writes one input; false when nothing could be decoded.
bool DecodeAndWrite(const LOAD_OPTION_INPUT &Input, const LOAD_OPTION_OPTIONS &Options,
                    uint64_t LineNumber, bool *WroteBlock) {
  // Stays empty while nothing has failed: a failed split leaves its message here, and decoding is
  // then skipped.
  std::string Error;
  std::optional<uint32_t> VariableAttributes;
  std::optional<EFI_LOAD_OPTION_VIEW> Option;
  std::vector<uint8_t> Data;
  if (Input.Efivarfs) {
    // A file beginning 07 00 00 00 01 00 00 00 has variable attributes 7, and Data starts at the
    // 01. Decoding, resolving and the JSON all take Data, so offsets count from the option, not
    // from the file.
    if (RESULT<EFIVARFS_VARIABLE> Variable = SplitEfivarfsFile(Input.Bytes)) {
      VariableAttributes = Variable->Attributes;
      Data = std::move(Variable->Data);
    } else {
      Error = Variable.Error().Message;
    }
  } else {
    Data = Input.Bytes;
  }
  if (Error.empty()) {
    if (RESULT<EFI_LOAD_OPTION_VIEW> Decoded =
            DecodeLoadOption(Data.data(), Data.size(), Options.DisplayOnly, Options.Shortcuts)) {
      Option = std::move(*Decoded);
    } else {
      Error = Decoded.Error().Message;
    }
  }

  std::vector<PATH_RESOLUTION> Resolved;
  // Called with a null Root too. The JSON is handed the vector either way, the text writer only
  // when there is a root.
  if (Option) Resolved = ResolveOptionPaths(Options.Root, *Option, Data);
  if (Options.Json) {
    JSON Document = JsonDocument("load-option");
    Document["source"] = Input.Source;
    Document["efivarfs"] = Input.Efivarfs;
    Document["variable_attributes"] =
        VariableAttributes ? JSON(*VariableAttributes) : JSON(nullptr);
    Document["option"] =
        Option ? LoadOptionJson(*Option, {&Data, Options.DisplayOnly, Options.Shortcuts, &Resolved})
               : JSON(nullptr);
    Document["error"] = Option ? JSON(nullptr) : JSON(Error);
    PrintJson(Document);
  } else if (Option) {
    // The flag belongs to the caller and carries over from line to line. Only a printed block sets
    // it, so a refused input adds no blank line and the first block has none before it.
    if (*WroteBlock) std::cout << "\n";
    WriteLoadOptionText(std::cout, *Option, "", Options.Root != nullptr ? &Resolved : nullptr);
    *WroteBlock = true;
  }
  // With --json a failure has already been printed as a document with a null option; the message
  // goes to standard error as well, after a flush that keeps the two in order.
  if (Option) return true;
  std::cout.flush();
  std::cerr << "devpath load-option: " << Where(LineNumber) << Error << "\n";
  return false;
}

// A variable file of this system's own efivarfs.
bool InLiveEfivars(const std::string &Path) {
  // Boot0001-X has the parent ".", /Boot0001-X has "/" (length 1 keeps the slash), and
  // dir/Boot0001-X has dir.
  const size_t Slash = Path.find_last_of('/');
  const std::string Parent =
      Slash == std::string::npos ? "." : Path.substr(0, Slash == 0 ? 1 : Slash);
  struct stat File {
  }, Folder{}, Live{};
  // The parent is compared by device and inode, so a relative path from inside the folder counts.
  // A link elsewhere that leads to a variable does not, since the parent comes from the path as
  // written. If one of the three cannot be examined, the answer is false.
  return stat(Path.c_str(), &File) == 0 && stat(Parent.c_str(), &Folder) == 0 &&
         stat("/sys/firmware/efi/efivars", &Live) == 0 && Folder.st_dev == Live.st_dev &&
         Folder.st_ino == Live.st_ino;
}

// The option in the FILE operand, or in the hexadecimal digits of all operands.
int DecodeOperands(const std::vector<std::string> &Operands, bool Hex,
                   const LOAD_OPTION_OPTIONS &Options) {
  std::string Error;
  bool WroteBlock = false;
  LOAD_OPTION_INPUT Input;
  if (!Hex) {
    // There is an operand because RunLoadOption calls this only with a non-empty list, and with
    // exactly one when --hex is absent.
    const std::string &Path = Operands[0];
    RESULT<std::vector<uint8_t>> Bytes = ReadInputFile(Path, kVariableFileLimit);
    if (!Bytes) {
      std::cerr << "devpath load-option: " << Bytes.Error().Message << "\n";
      return kExitBadInput;
    }
    // The name is tested without its folders, so a copy in /tmp that keeps its efivarfs name needs
    // no --efivarfs. Standard input has no name and depends on the option.
    Input = {Path == "-" ? "standard input" : Path,
             Options.Efivarfs || (Path != "-" && IsLoadOptionVariableFileName(BaseName(Path))),
             std::move(Bytes).Value()};
  } else {
    std::string Digits;
    for (const std::string &Operand : Operands) {
      Digits += (Digits.empty() ? "" : " ") + Operand;
    }
    RESULT<std::vector<uint8_t>> Bytes = DecodeHex(Digits);
    if (!Bytes) {
      std::cerr << "devpath load-option: " << Bytes.Error().Message << "\n";
      return kExitBadInput;
    }
    Input = {"hex", Options.Efivarfs, std::move(Bytes).Value()};
  }
  return DecodeAndWrite(Input, Options, 0, &WroteBlock) ? kExitSuccess : kExitBadInput;
}

// One option a line of hexadecimal digits on standard input.
int DecodeLines(const LOAD_OPTION_OPTIONS &Options) {
  std::string Error;
  bool WroteBlock = false;
  int Status = kExitSuccess;
  LINE_READER Lines(kLineLimit);
  std::string Line;
  for (;;) {
    const RESULT<bool> Read = Lines.Next(&Line);
    // Ends with the input, or as soon as standard output has failed, since further results could
    // not be delivered.
    if ((Read && !*Read) || StandardOutputFailed()) break;
    // An over-long line fails alone and the loop goes on; other read errors end the run.
    if (!Read && Read.Error().Kind != ERROR_KIND::TooLarge) {
      std::cerr << "devpath load-option: " << Read.Error().Message << "\n";
      return kExitBadInput;
    }
    // A failed read takes the form of a failed decode, so both are refused in one place.
    RESULT<std::vector<uint8_t>> Bytes =
        Read ? DecodeHex(Line) : RESULT<std::vector<uint8_t>>(Read.Error());
    if (!Bytes) {
      const std::string &Error = Bytes.Error().Message;
      if (Options.Json) {
        // DecodeAndWrite is not reached for this line, so the document is built here with the same
        // keys as its own; a key added there belongs here too.
        JSON Document = JsonDocument("load-option");
        Document["source"] = "hex";
        Document["efivarfs"] = Options.Efivarfs;
        Document["variable_attributes"] = nullptr;
        Document["option"] = nullptr;
        Document["error"] = Error;
        PrintJson(Document);
      }
      std::cout.flush();
      std::cerr << "devpath load-option: " << Where(Lines.LineNumber()) << Error << "\n";
      Status = kExitBadInput;
      continue;
    }
    if (!DecodeAndWrite({"hex", Options.Efivarfs, std::move(Bytes).Value()}, Options,
                        Lines.LineNumber(), &WroteBlock)) {
      // Later good lines do not reset the status.
      Status = kExitBadInput;
    }
  }
  std::cout.flush();
  return Status;
}

}  // namespace

int RunLoadOption(const std::vector<std::string> &Arguments) {
  const RESULT<PARSED_ARGUMENTS> Given = ParseArguments(Arguments, {{"--display-only", false},
                                                                    {"--shortcuts", false},
                                                                    {"--efivarfs", false},
                                                                    {"--hex", false},
                                                                    {"--root", true},
                                                                    {"--no-resolve", false},
                                                                    {"--json", false}});
  if (!Given) return UsageError("load-option", Given.Error().Message);
  const PARSED_ARGUMENTS &Parsed = *Given;
  if (Parsed.Help) {
    std::cout << kLoadOptionHelp;
    return kExitSuccess;
  }
  if (Parsed.Version) return PrintVersion();
  LOAD_OPTION_OPTIONS Options;
  Options.DisplayOnly = Parsed.Has("--display-only");
  Options.Shortcuts = Parsed.Has("--shortcuts");
  Options.Efivarfs = Parsed.Has("--efivarfs");
  Options.Json = Parsed.Has("--json");
  const bool Hex = Parsed.Has("--hex");
  if (!Hex && Parsed.Operands.size() > 1) {
    return UsageError("load-option", "one FILE operand at most; give --hex for hexadecimal digits");
  }
  const std::optional<std::string> RootFolder = Parsed.Value("--root");
  // This system's own variable, or a system named by --root.
  const bool Live = !Hex && Parsed.Operands.size() == 1 && InLiveEfivars(Parsed.Operands[0]);
  SYSTEM_ROOT Root;
  // --no-resolve overrides both reasons to resolve. A given --root wins over "/" even for a live
  // variable, and digits are resolved only with --root.
  if ((RootFolder || Live) && !Parsed.Has("--no-resolve")) {
    if (STATUS Opened = Root.Open(RootFolder.value_or("/")); !Opened) {
      std::cerr << "devpath load-option: " << Opened.Error().Message << "\n";
      return kExitBadInput;
    }
    Options.Root = &Root;
  }

  // The operand "-" reads one binary option from standard input; no operand at all, with or
  // without --hex, reads lines of digits there.
  if (!Parsed.Operands.empty()) return DecodeOperands(Parsed.Operands, Hex, Options);
  return DecodeLines(Options);
}
