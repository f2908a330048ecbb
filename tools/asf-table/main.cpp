// asf-table: decodes and checks an ASF! table, from a running system
// (/sys/firmware/acpi/tables/ASF!), a .dat file or acpidump text.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "asf/asf_driver.h"
#include "host/firmware/asf_platform.h"
#include "host/asf_table/asf_table_check.h"
#include "host/asf_table/asf_table_input.h"
#include "host/asf_table/asf_table_text.h"
#include "host/cli/command_line.h"
#include "host/cli/input.h"
#include "host/cli/output.h"
#include "host/text/text_encoding.h"
#include "table_json.h"

namespace {

// Printed before each message on standard error and passed to VersionText and
// FinishStandardOutput, so the tool names itself the same way everywhere.
constexpr const char kTool[] = "asf-table";
// ReadTable compares the chosen path with this text to decide whether to explain a failed read, so
// naming the same path on the command line gets the same hints as giving no FILE.
constexpr const char kDefaultPath[] = "/sys/firmware/acpi/tables/ASF!";
// An acpidump text of a large server stays well below this.
constexpr size_t kInputLimit = 64 * 1024 * 1024;

constexpr const char kHelp[] =
    "Usage: asf-table decode [--json] [--hex] [--instance N] [FILE]\n"
    "  or:  asf-table check [--json] [--instance N] [--strict] [EXPECTATION] [FILE]\n"
    "  or:  asf-table --help | --version\n"
    "\n"
    "Decodes and checks an ACPI \"ASF!\" table (DMTF ASF 2.0). FILE is the raw table\n"
    "(a .dat file from acpixtract, asf-sim --output, /sys/firmware/acpi/tables/ASF!)\n"
    "or the text acpidump writes, from which the ASF! table is taken; - reads\n"
    "standard input. Without FILE, the table of the running system is read\n"
    "(/sys/firmware/acpi/tables/ASF!, readable by root).\n"
    "\n"
    "decode shows every header and record field by name with its offset, with the\n"
    "names of Platform Event Trap codes, RMCP capability bits and 7-bit SMBus\n"
    "addresses; records of unknown type are shown as their bytes, and the walk goes\n"
    "on up to the record marked last. Bytes after it are shown, never read as\n"
    "records.\n"
    "\n"
    "check tests the header (ACPI 6.5 5.2.6: signature, Length against the table's\n"
    "size, checksum; DSP0136: revision 0x20) and the records (DSP0136: record\n"
    "lengths, the last-record bit on exactly the last record, the records filling\n"
    "the table, one ASF_INFO and its value ranges, the alert, control and address\n"
    "arrays, the RMCP length and special command). Findings are errors or warnings\n"
    "(a record type twice, a reserved field or bit not 0, an unknown record type, a\n"
    "control function twice, an IANA number stored least significant byte first);\n"
    "each names its offset, record and field.\n"
    "\n"
    "Options:\n"
    "  --json                one JSON document instead of text\n"
    "  --hex                 (decode) the whole table in hex too, record by record\n"
    "  --instance N          the Nth ASF! table of an acpidump text (from 1), when\n"
    "                        it holds several\n"
    "  --strict              (check) count warnings as errors\n"
    "  -h, --help            show this text\n"
    "  --version             show the version\n"
    "\n"
    "EXPECTATION (check): the table must be the one our driver publishes\n"
    "  --expect-alert        when the setup asks for the alert record (160 bytes)\n"
    "  --expect-no-alert     when it does not (116 bytes)\n"
    "  --oem-id TEXT         the driver's OEM ID, up to 6 characters\n"
    "  --oem-table-id TEXT   the driver's OEM table ID, up to 8 characters\n"
    "  --oem-revision N      the driver's OEM revision\n"
    "  --creator-id TEXT     the driver's creator ID, up to 4 characters\n"
    "The OEM fields and the checksum are compared only when one of the last four\n"
    "is given; the others then take asf-sim's defaults.\n"
    "\n"
    "Exit status: 0 decoded an ASF! table, or checked with no error (warnings are\n"
    "shown) and as expected; 1 the table has errors (warnings too with --strict),\n"
    "differs from the expected table, is no ASF! table (another signature, too\n"
    "short for its header; decode still shows it), could not be read (longer than\n"
    "1 MiB, no ASF! in an acpidump text, an unreadable file) or output could not\n"
    "be written; 2 a usage error.\n";

// The second member tells whether the option takes a value. TakeOptions asks about the options of
// both commands whichever list was parsed, so a new option needs an entry here as well as handling
// there.
const std::vector<ARGUMENT_OPTION> kDecodeOptions = {
    {"--json", false}, {"--hex", false}, {"--instance", true}};
const std::vector<ARGUMENT_OPTION> kCheckOptions = {
    {"--json", false},         {"--instance", true},         {"--strict", false},
    {"--expect-alert", false}, {"--expect-no-alert", false}, {"--oem-id", true},
    {"--oem-table-id", true},  {"--oem-revision", true},     {"--creator-id", true},
};

HOST_ERROR UsageError(std::string Message) {
  return MakeError(ERROR_KIND::Usage, std::move(Message));
}

// Hands back the usage exit status so that callers can return the call directly. The message can
// quote what the user typed, such as an unknown command, and is therefore passed through
// OneLineText first.
int Usage(const std::string &Message) {
  std::cerr << kTool << ": " << OneLineText(Message) << " (see asf-table --help)\n";
  return kExitUsage;
}

// Filled by TakeOptions, then read by Decode and Check without further checking. CompareIdentity
// is set only together with ExpectAlert, and the driver's table is built only when ExpectAlert
// holds a value.
struct OPTIONS {
  bool Json = false;
  bool Hex = false;
  bool Strict = false;
  // 0 stands for no --instance given; TakeOptions refuses a typed 0, so the two cannot be
  // confused.
  UINTN Instance = 0;
  // Three states: empty compares nothing, true expects the table with the alert record, false the
  // one without it. Test has_value before reading it, since an expectation of false is still an
  // expectation.
  std::optional<bool> ExpectAlert;
  bool CompareIdentity = false;
  // Starts from the defaults, so an identity option that is not given keeps its default value when
  // another one turns the comparison on.
  ASF_PLATFORM Platform = DefaultAsfPlatform();
  std::string Path = kDefaultPath;
};

// Up to Size printable ASCII characters, padded with spaces as asf-sim pads them.
RESULT<std::string> Identifier(const PARSED_ARGUMENTS &Parsed, const char *Option, size_t Size) {
  // Reads the value without a test, so callers must have seen Parsed.Has(Option) first.
  std::string Text = *Parsed.Value(Option);
  if (Text.size() > Size) {
    return UsageError(std::string(Option) + " takes up to " + std::to_string(Size) + " characters");
  }
  // Bytes above 0x7F are refused whether char is signed or not: as negative numbers they fall
  // below 0x20, as positive ones they exceed 0x7E.
  for (char C : Text) {
    if (C < 0x20 || C > 0x7E)
      return UsageError(std::string(Option) + " takes printable ASCII only");
  }
  // The result has exactly Size characters: --oem-id ACME with Size 6 becomes ACME and two spaces,
  // and an empty text becomes six spaces.
  return Text + std::string(Size - Text.size(), ' ');
}

// Stops at the first bad option and returns its error. Options may then be half filled, which does
// no harm because Run reports the error and drops them.
STATUS TakeOptions(const PARSED_ARGUMENTS &Parsed, OPTIONS &Options) {
  Options.Json = Parsed.Has("--json");
  Options.Hex = Parsed.Has("--hex");
  Options.Strict = Parsed.Has("--strict");
  if (const std::optional<std::string> Instance = Parsed.Value("--instance")) {
    const RESULT<uint64_t> Number = ParseNumber("--instance", *Instance, 1000000);
    if (!Number) return Number.Error();
    if (*Number == 0) return UsageError("--instance counts from 1");
    Options.Instance = *Number;
  }
  // Tested before either is stored; otherwise the second assignment below would silently win.
  if (Parsed.Has("--expect-alert") && Parsed.Has("--expect-no-alert")) {
    return UsageError("--expect-alert and --expect-no-alert exclude each other");
  }
  if (Parsed.Has("--expect-alert")) Options.ExpectAlert = true;
  if (Parsed.Has("--expect-no-alert")) Options.ExpectAlert = false;

  ASF_PLATFORM &Platform = Options.Platform;
  // One identity option is enough to compare all the OEM fields. This loop has to follow the
  // ExpectAlert assignments, because identity is compared only as part of an expected table.
  for (const char *Option : {"--oem-id", "--oem-table-id", "--oem-revision", "--creator-id"}) {
    if (!Parsed.Has(Option)) continue;
    if (!Options.ExpectAlert) {
      return UsageError(std::string(Option) + " needs --expect-alert or --expect-no-alert");
    }
    Options.CompareIdentity = true;
  }
  if (Parsed.Has("--oem-id")) {
    const RESULT<std::string> Id = Identifier(Parsed, "--oem-id", 6);
    if (!Id) return Id.Error();
    // The OEM ID is kept as its six bytes, while the table ID and creator ID below become numbers
    // through AsciiIdentifier.
    Platform.OemId = std::vector<UINT8>(Id->begin(), Id->end());
  }
  if (Parsed.Has("--oem-table-id")) {
    const RESULT<std::string> Id = Identifier(Parsed, "--oem-table-id", 8);
    if (!Id) return Id.Error();
    Platform.OemTableId = AsciiIdentifier(*Id);
  }
  if (const std::optional<std::string> Revision = Parsed.Value("--oem-revision")) {
    // The limit is the largest 32-bit value, so the cast below cannot lose bits.
    const RESULT<uint64_t> Number = ParseNumber("--oem-revision", *Revision, 0xFFFFFFFF);
    if (!Number) return Number.Error();
    Platform.OemRevision = static_cast<UINT32>(*Number);
  }
  if (Parsed.Has("--creator-id")) {
    const RESULT<std::string> Id = Identifier(Parsed, "--creator-id", 4);
    if (!Id) return Id.Error();
    // The text is exactly four characters after Identifier, so it fits the 32 bits kept here.
    Platform.CreatorId = static_cast<UINT32>(AsciiIdentifier(*Id));
  }
  if (Parsed.Operands.size() > 1) {
    return UsageError("one FILE at most, got " + std::to_string(Parsed.Operands.size()));
  }
  // Without an operand Path keeps the sysfs default set in OPTIONS.
  if (!Parsed.Operands.empty()) Options.Path = Parsed.Operands.front();
  return {};
}

// The input as messages name it.
std::string InputName(const OPTIONS &Options, const ASF_INPUT &Input) {
  // Only the path goes through OneLineText; the fixed words for standard input need no treatment.
  // The line number added below tells apart several ASF! tables found in one dump.
  std::string Name = Options.Path == "-" ? "standard input" : OneLineText(Options.Path);
  if (Input.FromDump && Input.Line != 0)
    Name += " (ASF! table of line " + std::to_string(Input.Line) + ")";
  return Name;
}

// FromDump describes the bytes that were read and is known even when no table could be taken from
// them. Input.FromDump belongs to the table taken, so it decides whether there is a line to
// report. The keys come out in the order they are set here, since JSON is an ordered type.
JSON Document(const char *Command, const OPTIONS &Options, const ASF_INPUT &Input, bool FromDump) {
  JSON Out = JSON::object();
  Out["schema_version"] = kAsfTableJsonSchema;
  Out["command"] = Command;
  Out["input"] = Options.Path;
  Out["form"] = FromDump ? "acpidump" : "raw";
  if (Input.FromDump) Out["line"] = Input.Line;
  return Out;
}

// Prints one compact line. Table text and file paths can hold bytes that are not UTF-8; with the
// replace handler they come out as U+FFFD, where the default handler would throw.
void PrintJson(const JSON &Out) {
  std::cout << Out.dump(-1, ' ', false, JSON::error_handler_t::replace) << "\n";
}

// Separates two kinds of failure: bytes that cannot be read make ReadTable return an error, while
// bytes that hold no usable table give a READ with Problem set and Input left as constructed.
// Decode stops on Problem; Check turns it into a finding.
struct READ {
  ASF_INPUT Input;
  bool FromDump = false;
  std::string Problem;  // why no table could be taken from the bytes read
};

// The table, or why the input could not be read.
RESULT<READ> ReadTable(const OPTIONS &Options) {
  RESULT<std::vector<uint8_t>> Bytes = ReadInputFile(Options.Path, kInputLimit);
  if (!Bytes) {
    HOST_ERROR Error = std::move(Bytes).Error();
    Error.Message = OneLineText(Error.Message);
    if (Options.Path == kDefaultPath) {
      std::error_code Ignored;
      // A missing file is tested first because access fails for it too and would give the wrong
      // hint. The error_code overload keeps exists from throwing while an error is already being
      // reported.
      if (!std::filesystem::exists(Options.Path, Ignored)) {
        Error.Message +=
            " (the firmware published no ASF! table, or this system has no ACPI tables in "
            "sysfs)";
      } else if (access(kDefaultPath, R_OK) != 0) {
        Error.Message += " (the ACPI tables in sysfs are readable by root)";
      }
    }
    return Error;
  }
  READ Read;
  // Set before the table is looked for, so that the JSON document can name the form of the input
  // even when ReadAsfInput fails.
  Read.FromDump = IsAcpidumpText(*Bytes);
  RESULT<ASF_INPUT> Input = ReadAsfInput(*Bytes, Options.Instance);
  if (Input) {
    Read.Input = std::move(Input).Value();
  } else {
    Read.Problem = Input.Error().Message;
  }
  return Read;
}

// Prints the message as it is, because ReadTable has already reduced it to one line. It goes to
// standard error with --json too, so no document is printed in this case.
int Unread(const HOST_ERROR &Error) {
  std::cerr << kTool << ": " << Error.Message << "\n";
  return kExitFailure;
}

// Why a table with a whole header is no ASF! table; empty when it is one.
std::string NotAsf(const std::vector<UINT8> &Table) {
  // Reads four bytes unchecked. Decode therefore calls this only after it has found the table at
  // least as long as the ACPI header.
  if (std::equal(Table.begin(), Table.begin() + 4, "ASF!")) return "";
  std::string Signature;
  for (UINTN Index = 0; Index < 4; ++Index) {
    const UINT8 Byte = Table[Index];
    char Escape[8];
    (void)std::snprintf(Escape, sizeof Escape, "\\x%02X", Byte);
    // Quotes and backslashes are escaped along with unprintable bytes, so the quoted signature can
    // be read in only one way. Bytes 46 41 43 50 show as FACP, while a zero byte shows as \x00.
    Signature += Byte >= 0x20 && Byte < 0x7F && Byte != '"' && Byte != '\\'
                     ? std::string(1, static_cast<char>(Byte))
                     : std::string(Escape);
  }
  return "the signature is \"" + Signature + "\", not \"ASF!\"; this is no ASF! table";
}

// Prints the decode first and judges the signature afterwards, so a table with another signature
// is still shown but ends with the failure status.
int Decode(const OPTIONS &Options) {
  const RESULT<READ> Taken = ReadTable(Options);
  if (!Taken) return Unread(Taken.Error());
  const READ &Read = *Taken;
  const ASF_INPUT &Input = Read.Input;
  if (!Read.Problem.empty()) {
    std::cerr << kTool << ": " << InputName(Options, Input) << ": " << Read.Problem << "\n";
    return kExitFailure;
  }
  if (Options.Json) {
    JSON Out = Document("decode", Options, Input, Read.FromDump);
    // Merges the table's keys into the document's top level, after the keys Document has set.
    Out.update(DecodedTableJson(Input.Table));
    if (Options.Hex) Out["hex"] = HexSpansJson(Input.Table);
    PrintJson(Out);
  } else {
    std::cout << DescribeAsfTable(Input.Table);
    if (Options.Hex) std::cout << HexSpanLines(Input.Table);
  }
  // The decode stands; a script still learns that this was no ASF! table.
  // The decode of a table too short for its header says so itself.
  if (Input.Table.size() < kAcpiHeaderSize) return kExitFailure;
  const std::string Problem = NotAsf(Input.Table);
  if (Problem.empty()) return kExitSuccess;
  // Standard output is buffered, so without the flush the message below could appear ahead of the
  // decode when both streams go to the same place.
  std::cout.flush();
  std::cerr << kTool << ": " << InputName(Options, Input) << ": " << Problem << "\n";
  return kExitFailure;
}

// The table our driver publishes on the default platform for this choice.
RESULT<std::vector<UINT8>> DriverTable(const OPTIONS &Options) {
  // Works on a copy because Options is constant and its Platform does not yet hold a setup.
  ASF_PLATFORM Platform = Options.Platform;
  std::vector<UINT8> Setup(kAsfSetupSize, 0);
  // Every setup byte but this one stays 0. ExpectAlert must hold a value here; Check calls this
  // function only when it does.
  Setup[kAsfAlertSwitchOffset] = *Options.ExpectAlert ? kAsfAlertRequested : 0;
  Platform.Setup = Setup;
  const ASF_RUN_RESULT Run = RunNativeAsfDriver(Platform);
  if (!Run.Installed()) return MakeError(ERROR_KIND::NotFound, Run.Reason);
  return Run.Tables.front().Bytes;
}

// Gathers the findings of the table check and of the comparison in one list, derives one verdict
// from it, and prints both as JSON or as text. The exit status follows the same verdict in either
// form.
int Check(const OPTIONS &Options) {
  const RESULT<READ> Taken = ReadTable(Options);
  if (!Taken) return Unread(Taken.Error());
  const READ &Read = *Taken;
  const ASF_INPUT &Input = Read.Input;
  std::vector<ASF_FINDING> Findings;
  if (!Read.Problem.empty()) {
    // An input without a table is reported as an ordinary error finding at offset 0, so it reaches
    // the text and the JSON like any other and makes the verdict invalid.
    Findings.push_back({ASF_SEVERITY::Error, 0, "table", "", Read.Problem});
  } else {
    Findings = CheckAsfTable(BYTE_VIEW(Input.Table));
  }
  // The comparison with the driver's table needs a whole header, so it is skipped for anything
  // shorter.
  const bool Readable = Read.Problem.empty() && Input.Table.size() >= kAcpiHeaderSize;
  // Stays true when nothing is compared, so a plain check is judged by its findings alone.
  bool Expected = true;
  if (Options.ExpectAlert && Readable) {
    const RESULT<std::vector<UINT8>> Driver = DriverTable(Options);
    // Ends the command before any finding is printed, as the expectation cannot be judged without
    // the driver's table.
    if (!Driver) {
      std::cerr << kTool << ": the driver published no table: " << Driver.Error().Message << "\n";
      return kExitFailure;
    }
    std::vector<ASF_FINDING> Differences =
        CompareAsfTable(BYTE_VIEW(Input.Table), BYTE_VIEW(*Driver), Options.CompareIdentity);
    // Any difference fails the expectation, even one whose severity is only a warning.
    Expected = Differences.empty();
    Findings.insert(Findings.end(), Differences.begin(), Differences.end());
  }
  UINTN Errors = 0, Warnings = 0;
  for (const ASF_FINDING &Finding : Findings) {
    // Whatever is not an error counts as a warning.
    ++(Finding.Severity == ASF_SEVERITY::Error ? Errors : Warnings);
  }
  // With 0 errors and 2 warnings the table is valid without --strict and not valid with it.
  const bool Valid = Errors == 0 && (!Options.Strict || Warnings == 0) && Expected;

  if (Options.Json) {
    JSON Out = Document("check", Options, Input, Read.FromDump);
    Out["size"] = Input.Table.size();
    Out["valid"] = Valid;
    Out["errors"] = Errors;
    Out["warnings"] = Warnings;
    // The key is present only when an expectation was given. Its matches value also needs
    // Readable, because Expected stays true for a table that was never compared.
    if (Options.ExpectAlert) {
      Out["expected"] = {{"alert", *Options.ExpectAlert},
                         {"identity", Options.CompareIdentity},
                         {"matches", Readable && Expected}};
    }
    Out["findings"] = FindingsJson(Findings);
    const BYTE_VIEW Table(Input.Table);
    Out["records"] = RecordsJson(Table, DecodeAsfTable(Table));
    PrintJson(Out);
    return Valid ? kExitSuccess : kExitFailure;
  }

  const std::string Name = InputName(Options, Input);
  for (const ASF_FINDING &Finding : Findings) {
    // Room for 0x, the 16 digits of a 64-bit offset and the closing NUL. Offsets are padded to
    // three digits, so 36 prints as 0x024.
    char Offset[24];
    (void)std::snprintf(Offset, sizeof Offset, "0x%03llX",
                        static_cast<unsigned long long>(Finding.Offset));
    std::cout << Name << ":" << Offset << ": " << AsfSeverityName(Finding.Severity) << ": "
              << Finding.Record << (Finding.Field.empty() ? "" : " " + Finding.Field) << ": "
              << Finding.Problem << "\n";
  }
  std::cout << Name << ": " << Errors << (Errors == 1 ? " error, " : " errors, ") << Warnings
            << (Warnings == 1 ? " warning" : " warnings");
  // Size and comparison are left out for an unreadable table, where Expected would claim a match
  // nobody tested.
  if (Readable) {
    std::cout << " in " << Input.Table.size() << " bytes";
    if (Options.ExpectAlert) {
      std::cout << "; " << (Expected ? "the same as" : "not") << " the table the driver publishes "
                << (*Options.ExpectAlert ? "with" : "without") << " the alert record"
                << (Options.CompareIdentity ? "" : " (OEM fields aside)");
    }
  }
  std::cout << (Valid ? "; valid\n" : "; not valid\n");
  return Valid ? kExitSuccess : kExitFailure;
}

// Turns the command line into an exit status. Usage errors are all reported here, before any input
// is opened.
int Run(int Count, char **Arguments) {
  if (Count < 2) return Usage("missing command: decode or check");
  const std::string Command = Arguments[1];
  // Handled apart from ParseArguments because the first word is otherwise taken as the command.
  if (Command == "--help" || Command == "-h") {
    std::cout << kHelp;
    return kExitSuccess;
  }
  if (Command == "--version") {
    std::cout << VersionText(kTool);
    return kExitSuccess;
  }
  const bool IsCheck = Command == "check";
  // From here on, a false IsCheck means decode.
  if (!IsCheck && Command != "decode") return Usage("unknown command '" + Command + "'");

  const RESULT<PARSED_ARGUMENTS> Given =
      ParseArguments(std::vector<std::string>(Arguments + 2, Arguments + Count),
                     IsCheck ? kCheckOptions : kDecodeOptions);
  if (!Given) return Usage(Given.Error().Message);
  const PARSED_ARGUMENTS &Parsed = *Given;
  // Looked at before TakeOptions judges the values, so check --instance 0 --help shows the help
  // and not a usage error.
  if (Parsed.Help) {
    std::cout << kHelp;
    return kExitSuccess;
  }
  if (Parsed.Version) {
    std::cout << VersionText(kTool);
    return kExitSuccess;
  }
  OPTIONS Options;
  if (const STATUS Taken = TakeOptions(Parsed, Options); !Taken)
    return Usage(Taken.Error().Message);
  return IsCheck ? Check(Options) : Decode(Options);
}

}  // namespace

int main(int Count, char **Arguments) {
  // Called before anything is printed. Run returns its status instead of exiting, so that
  // FinishStandardOutput runs on every path and settles the final exit status after the last
  // output.
  CheckStandardOutput();
  return FinishStandardOutput(kTool, Run(Count, Arguments));
}
