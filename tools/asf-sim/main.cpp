// asf-sim: runs the ASF driver on a simulated platform, signals ready-to-boot
// and shows what the ACPI table service received and kept.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/firmware/asf_platform.h"
#include "host/asf_table/asf_table_text.h"
#include "host/cli/command_line.h"
#include "host/cli/hex_text.h"
#include "host/cli/output.h"
#include "host/firmware/driver_image.h"
#include "host/support/file_descriptor.h"
#include "host/support/result.h"

#ifndef KESTO_INSTALL_LIBDIR
// Used when the build names no folder. It has to be a string literal, since kUsage joins it to its
// neighbours at compile time. A relative value is taken from the folder above asf-sim's own.
#define KESTO_INSTALL_LIBDIR "lib"
#endif

namespace {

// The same status as a failed write, so a script that must tell the two apart has to read standard
// error.
constexpr int kExitNothingInstalled = kExitFailure;
constexpr int kExitNoDriver = 3;

// The option names and limits are repeated in kOptions and TakePlatform, and the defaults come
// from DefaultAsfPlatform, so a change in one place needs the same change here.
constexpr const char kUsage[] =
    "usage: asf-sim [--setup HEX | --no-setup] [--oem-id TEXT] [--oem-table-id TEXT]\n"
    "               [--oem-revision N] [--creator-id TEXT] [--firmware-revision N]\n"
    "               [--no-acpi-protocol] [--no-pcd-protocol] [--fail-allocation N]\n"
    "               [--signals N] [--format text|hex|acpidump] [--output FILE]\n"
    "               [--image PATH | --native]\n"
    "       asf-sim --help | --version\n"
    "\n"
    "Runs the ASF driver's entry point on a simulated platform, signals ready-to-boot\n"
    "and prints the ASF! table the ACPI table service kept (checksum completed).\n"
    "The driver is the PE image asf-driver.efi beside asf-sim or, for an installed\n"
    "asf-sim, in ../" KESTO_INSTALL_LIBDIR
    "/kesto/ from asf-sim's folder, unless told otherwise.\n"
    "\n"
    "  --setup HEX             bytes of the \"KestoSetup\" variable, two hex digits each,\n"
    "                          blanks ignored (default: 56 bytes, all 0 but byte 34 = 1)\n"
    "  --no-setup              the variable does not exist\n"
    "  --oem-id TEXT           OEM ID, up to 6 ASCII characters (default \"KESTO \")\n"
    "  --oem-table-id TEXT     OEM table ID, up to 8 ASCII characters (default \"KESTOASF\")\n"
    "  --oem-revision N        OEM revision (default 1)\n"
    "  --creator-id TEXT       creator ID, up to 4 ASCII characters (default \"KSTO\")\n"
    "  --firmware-revision N   system table revision (default 0x00020046)\n"
    "  --no-acpi-protocol      the ACPI table protocol is absent\n"
    "  --no-pcd-protocol       the configuration database protocol is absent\n"
    "  --fail-allocation N     the Nth pool allocation fails (1 is the first)\n"
    "  --signals N             ready-to-boot signals (default 1)\n"
    "  --format FORMAT         text: fields by name, raw bytes (default); hex: raw bytes;\n"
    "                          acpidump: the acpidump text form (accounting on stderr)\n"
    "  --output FILE           write the installed table's bytes to FILE, a regular\n"
    "                          file; - writes them to standard output and the report\n"
    "                          to standard error\n"
    "  --image PATH            load and run this driver image instead\n"
    "  --native                run the driver linked into asf-sim, not an image\n"
    "  -h, --help              show this text\n"
    "  --version               show the version\n"
    "\n"
    "Texts shorter than their field are padded with spaces. Numbers are decimal or 0x hex.\n"
    "Options take their value as --opt VALUE or --opt=VALUE; -- ends the options.\n"
    "\n"
    "Exit status: 0 a table was installed; 1 the job failed: the driver ran and\n"
    "installed no table (the reason goes to stderr), or the output could not be\n"
    "written (\"asf-sim: write error: REASON\"); 2 a usage error (an unknown option,\n"
    "a missing or malformed value, an operand); 3 the driver image could not be\n"
    "loaded.\n";

enum class OUTPUT_FORMAT { Text, Hex, Acpidump };

// What one run is to do. Platform starts complete, and TakePlatform overwrites just the fields
// whose options were given, so a run without options uses the defaults.
struct OPTIONS {
  ASF_PLATFORM Platform = DefaultAsfPlatform();
  OUTPUT_FORMAT Format = OUTPUT_FORMAT::Text;
  // Empty means that no table is written, and - means standard output. ParseOptions refuses an
  // empty --output value, so the two meanings of empty cannot meet.
  std::string OutputPath;
  std::string ImagePath;  // empty: found beside asf-sim or where it is installed
  bool Native = false;
  bool Help = false;
  bool Version = false;
};

// The message carries neither the program's name nor the help hint; Run adds both when it prints
// it.
HOST_ERROR UsageError(std::string Message) {
  return MakeError(ERROR_KIND::Usage, std::move(Message));
}

// Puts the option's name before the decoder's message, which knows nothing of --setup. The number
// of bytes is not checked here.
RESULT<std::vector<UINT8>> ParseSetup(const std::string &Text) {
  RESULT<std::vector<uint8_t>> Bytes = DecodeHex(Text);
  if (!Bytes) return UsageError("--setup: " + Bytes.Error().Message);
  return std::move(Bytes).Value();
}

// uint64_t and UINT64 may be different types of the same width, so the value is taken out of one
// RESULT and wrapped in another instead of being returned as it is.
RESULT<UINT64> Number(const std::string &Option, const std::string &Text, UINT64 Maximum) {
  RESULT<uint64_t> Value = ParseNumber(Option, Text, Maximum);
  if (!Value) return std::move(Value).Error();
  return *Value;
}

// Gives exactly Size characters: "AB" with a Size of 6 becomes "AB" and four spaces, and an empty
// text becomes all spaces.
RESULT<std::string> ParseIdentifier(const std::string &Option, const std::string &Text,
                                    size_t Size) {
  // Checked first, because Size - Text.size() below is unsigned and would wrap round for a longer
  // text.
  if (Text.size() > Size) {
    return UsageError(Option + ": \"" + Text + "\" is longer than " + std::to_string(Size) +
                      " characters");
  }
  for (char C : Text) {
    // Bytes from 0x80 up are refused whether char is signed (they are negative, so below 0x20) or
    // unsigned (above 0x7E).
    if (C < 0x20 || C > 0x7E) return UsageError(Option + " takes printable ASCII only");
  }
  return Text + std::string(Size - Text.size(), ' ');
}

// The flag says whether the option takes a value. The names must match the strings looked up in
// TakePlatform and ParseOptions letter for letter. Help and version are not listed, since the
// parser reports them in fields of their own.
const std::vector<ARGUMENT_OPTION> kOptions = {
    {"--setup", true},
    {"--no-setup", false},
    {"--oem-id", true},
    {"--oem-table-id", true},
    {"--oem-revision", true},
    {"--creator-id", true},
    {"--firmware-revision", true},
    {"--no-acpi-protocol", false},
    {"--no-pcd-protocol", false},
    {"--fail-allocation", true},
    {"--signals", true},
    {"--format", true},
    {"--output", true},
    {"--image", true},
    {"--native", false},
};

// The platform's identity and numbers from the options; a usage error for a
// value that does not parse.
STATUS TakePlatform(const PARSED_ARGUMENTS &Parsed, ASF_PLATFORM &Platform) {
  // Tested before anything is stored, because the steps below would otherwise let --no-setup win
  // silently.
  if (Parsed.Has("--setup") && Parsed.Has("--no-setup")) {
    return UsageError("--setup and --no-setup exclude each other");
  }
  if (const auto Value = Parsed.Value("--setup")) {
    RESULT<std::vector<UINT8>> Setup = ParseSetup(*Value);
    if (!Setup) return std::move(Setup).Error();
    Platform.Setup = std::move(*Setup);
  }
  // An empty optional stands for a variable that does not exist, which differs from one that
  // exists with other contents.
  if (Parsed.Has("--no-setup")) Platform.Setup.reset();
  if (const auto Value = Parsed.Value("--oem-id")) {
    const RESULT<std::string> Id = ParseIdentifier("--oem-id", *Value, 6);
    if (!Id) return Id.Error();
    // The OEM ID is kept as six separate bytes, while the table ID and creator ID below are packed
    // into integers.
    Platform.OemId = std::vector<UINT8>(Id->begin(), Id->end());
  }
  if (const auto Value = Parsed.Value("--oem-table-id")) {
    const RESULT<std::string> Id = ParseIdentifier("--oem-table-id", *Value, 8);
    if (!Id) return Id.Error();
    Platform.OemTableId = AsciiIdentifier(*Id);
  }
  if (const auto Value = Parsed.Value("--oem-revision")) {
    // The maximum is the largest UINT32, which the narrowing cast below relies on; the firmware
    // revision is read the same way.
    const RESULT<UINT64> Revision = Number("--oem-revision", *Value, 0xFFFFFFFF);
    if (!Revision) return Revision.Error();
    Platform.OemRevision = static_cast<UINT32>(*Revision);
  }
  if (const auto Value = Parsed.Value("--creator-id")) {
    const RESULT<std::string> Id = ParseIdentifier("--creator-id", *Value, 4);
    if (!Id) return Id.Error();
    // Four characters of eight bits fit the 32 bits that the cast keeps.
    Platform.CreatorId = static_cast<UINT32>(AsciiIdentifier(*Id));
  }
  if (const auto Value = Parsed.Value("--firmware-revision")) {
    const RESULT<UINT64> Revision = Number("--firmware-revision", *Value, 0xFFFFFFFF);
    if (!Revision) return Revision.Error();
    Platform.FirmwareRevision = static_cast<UINT32>(*Revision);
  }
  if (Parsed.Has("--no-acpi-protocol")) Platform.AcpiTableProtocol = false;
  if (Parsed.Has("--no-pcd-protocol")) Platform.PcdProtocol = false;
  if (const auto Value = Parsed.Value("--fail-allocation")) {
    const RESULT<UINT64> Failing = Number("--fail-allocation", *Value, 0xFFFFFFFF);
    if (!Failing) return Failing.Error();
    // Allocations are numbered from 1, so 0 could match none of them and the option would do
    // nothing.
    if (*Failing == 0) return UsageError("--fail-allocation counts from 1");
    Platform.FailAllocationNumber = *Failing;
  }
  if (const auto Value = Parsed.Value("--signals")) {
    // The upper bound keeps a mistyped number from running the simulation for ages. Zero is not
    // refused here, unlike for --fail-allocation.
    const RESULT<UINT64> Signals = Number("--signals", *Value, 1000000);
    if (!Signals) return Signals.Error();
    Platform.Signals = *Signals;
  }
  return {};
}

RESULT<OPTIONS> ParseOptions(int Count, char **Arguments) {
  // The program's name is left out, which takes a Count of at least 1.
  RESULT<PARSED_ARGUMENTS> Given =
      ParseArguments(std::vector<std::string>(Arguments + 1, Arguments + Count), kOptions);
  if (!Given) return std::move(Given).Error();
  const PARSED_ARGUMENTS &Parsed = *Given;
  OPTIONS Options;
  Options.Help = Parsed.Help;
  Options.Version = Parsed.Version;
  // Returned before operands and values are looked at, so "--help --signals x" shows the help
  // instead of complaining about x. An error from ParseArguments itself still comes first.
  if (Options.Help || Options.Version) return Options;
  if (!Parsed.Operands.empty()) {
    return UsageError("unexpected operand '" + Parsed.Operands.front() + "'");
  }
  // TakePlatform may have changed some fields before it failed; that does no harm, because Options
  // is dropped with the error.
  if (STATUS Taken = TakePlatform(Parsed, Options.Platform); !Taken) {
    return std::move(Taken).Error();
  }
  if (const auto Name = Parsed.Value("--format")) {
    if (*Name == "text") {
      Options.Format = OUTPUT_FORMAT::Text;
    } else if (*Name == "hex") {
      Options.Format = OUTPUT_FORMAT::Hex;
    } else if (*Name == "acpidump") {
      Options.Format = OUTPUT_FORMAT::Acpidump;
    } else {
      return UsageError("--format takes text, hex or acpidump, not \"" + *Name + "\"");
    }
  }
  if (const auto Path = Parsed.Value("--output")) {
    Options.OutputPath = *Path;
    // An empty path already means "not given" in OPTIONS, so accepting one would quietly ignore
    // the option.
    if (Options.OutputPath.empty()) return UsageError("--output needs a file name");
  }
  if (const auto Path = Parsed.Value("--image")) {
    Options.ImagePath = *Path;
    if (Options.ImagePath.empty()) return UsageError("--image needs a file name");
  }
  Options.Native = Parsed.Has("--native");
  // Needs both fields filled in, hence its place after them.
  if (Options.Native && !Options.ImagePath.empty()) {
    return UsageError("--image and --native exclude each other");
  }
  return Options;
}

constexpr char kImageHint[] = "give --image PATH, or --native to run the driver built into asf-sim";

// Where an image may be, in the order tried: beside asf-sim (a build tree),
// then where an installation puts it, relative to asf-sim's own folder so
// that an installed tree can be moved as a whole.
std::vector<std::string> ImageCandidates() {
  const std::string Beside = DefaultDriverImagePath();
  // Relies on the default path ending in this very file name. Cutting it off leaves the folder
  // with its slash: /opt/bin/asf-driver.efi gives /opt/bin/.
  const std::string Folder = Beside.substr(0, Beside.size() - std::strlen("asf-driver.efi"));
  const std::string LibraryFolder = KESTO_INSTALL_LIBDIR;
  // An absolute library folder is used as it stands. A relative one is joined on: /opt/bin/ and
  // lib give /opt/bin/../lib/kesto/asf-driver.efi. The folder must not be empty, since front()
  // needs a character.
  const std::string Installed =
      (LibraryFolder.front() == '/' ? LibraryFolder : Folder + "../" + LibraryFolder) +
      "/kesto/asf-driver.efi";
  return {Beside, Installed};
}

// An image that can be opened as a regular file, without waiting on a FIFO.
STATUS ImageOpens(const std::string &Path) {
  // O_NOCTTY keeps a terminal named by mistake from becoming the controlling one, and O_CLOEXEC
  // keeps the descriptor from programs started later.
  const FILE_DESCRIPTOR File(open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!File.Valid()) {
    // Saved at once, because building the message below may call functions that change errno.
    const int Number = errno;
    return MakeError(Number == ENOENT ? ERROR_KIND::NotFound : ERROR_KIND::System,
                     "cannot open '" + Path + "': " + ErrnoText(Number));
  }
  struct stat Status {};
  // Asks about the open descriptor and not the path, so the answer is for the file that was
  // opened. A failing fstat counts as not regular.
  const bool Regular = fstat(File.Get(), &Status) == 0 && S_ISREG(Status.st_mode);
  if (!Regular) return MakeError(ERROR_KIND::Refused, "'" + Path + "' is not a regular file");
  return {};
}

// The image to run.
RESULT<std::string> FindImage(const OPTIONS &Options) {
  // A path given by the user is the sole one tried; falling back to another image would run a
  // driver that was not asked for.
  if (!Options.ImagePath.empty()) {
    STATUS Opens = ImageOpens(Options.ImagePath);
    if (Opens) return Options.ImagePath;
    HOST_ERROR Error = std::move(Opens).Error();
    Error.Message = "cannot load the driver image: " + Error.Message + "; " + kImageHint;
    return Error;
  }
  // Collects the reason for each failed candidate, each ending in "; ", so that the hint can
  // follow directly in the final message.
  std::string Tried;
  for (const std::string &Candidate : ImageCandidates()) {
    const STATUS Opens = ImageOpens(Candidate);
    // The first candidate that opens wins, so a build tree's own image comes before an installed
    // one.
    if (Opens) return Candidate;
    Tried += Opens.Error().Message + "; ";
  }
  return MakeError(ERROR_KIND::NotFound,
                   "cannot load the driver image, none found: " + Tried + kImageHint);
}

// The one place that decides which driver runs. A fresh image is loaded for
// the run, so its globals start as the firmware's loader would leave them.
RESULT<ASF_RUN_RESULT> RunSelectedDriver(const OPTIONS &Options) {
  if (Options.Native) return RunNativeAsfDriver(Options.Platform);
  RESULT<std::string> Path = FindImage(Options);
  if (!Path) return std::move(Path).Error();
  // Declared here so that it lives until RunAsfDriver has returned: the entry point belongs to the
  // loaded image.
  DriverImage Image;
  if (STATUS Loaded = Image.Load(*Path); !Loaded) {
    HOST_ERROR Error = std::move(Loaded).Error();
    // FindImage's errors already start with these words, so they are added to the loader's errors
    // alone.
    Error.Message = "cannot load the driver image: " + Error.Message;
    return Error;
  }
  return RunAsfDriver(Image.EntryPoint(), Options.Platform);
}

std::string Accounting(const ASF_RUN_RESULT &Result) {
  // Four numbers of at most 20 digits and about 50 characters of text stay well under 200.
  char Line[200];
  std::snprintf(Line, sizeof Line,
                "Pool: allocations %llu, frees %llu, outstanding %llu (%llu bytes)\n",
                static_cast<unsigned long long>(Result.Pool.Allocations),
                static_cast<unsigned long long>(Result.Pool.Frees),
                static_cast<unsigned long long>(Result.Pool.OutstandingBuffers),
                static_cast<unsigned long long>(Result.Pool.OutstandingBytes));
  // Copied out before the buffer is used again for the second line.
  std::string Text = Line;
  std::snprintf(Line, sizeof Line, "Firmware calls: %llu\n",
                static_cast<unsigned long long>(Result.Calls.Total()));
  return Text + Line;
}

// Tables follow one another in the order of Result.Tables, and the text is empty when there are
// none. In the hex form nothing marks where one table ends and the next begins.
std::string Report(const OPTIONS &Options, const ASF_RUN_RESULT &Result) {
  std::string Out;
  for (const INSTALLED_TABLE &Table : Result.Tables) {
    switch (Options.Format) {
      case OUTPUT_FORMAT::Text:
        Out += "Installed table, key " + std::to_string(Table.Key) + "\n";
        Out += DescribeAsfTable(Table.Bytes);
        Out += "Raw bytes\n" + HexDumpLines(Table.Bytes);
        break;
      case OUTPUT_FORMAT::Hex:
        Out += HexDumpLines(Table.Bytes);
        break;
      case OUTPUT_FORMAT::Acpidump:
        Out += AcpidumpText(Table.Bytes);
        break;
    }
  }
  return Out;
}

// The installed table's bytes to --output.
STATUS WriteTable(const std::string &Path, const std::vector<UINT8> &Bytes) {
  OUTPUT_FILE File;
  if (STATUS Opened = File.Open(Path); !Opened) return Opened;
  // The stream's state is not looked at here; the caller learns the outcome from what Close
  // returns.
  File.Stream().write(reinterpret_cast<const char *>(Bytes.data()),
                      static_cast<std::streamsize>(Bytes.size()));
  return File.Close();
}

// Parses, runs the driver, prints the report, then writes the table, and returns the exit status.
// The report comes before the check for an installed table, so the pool and call counts are shown
// for a run that installed nothing too.
int Run(int Count, char **Arguments) {
  RESULT<OPTIONS> Parsed = ParseOptions(Count, Arguments);
  if (!Parsed) {
    std::cerr << "asf-sim: " << Parsed.Error().Message << "; try 'asf-sim --help'\n";
    // Whatever ParseOptions returns as an error counts as a usage error, whatever its kind.
    return kExitUsage;
  }
  const OPTIONS &Options = *Parsed;
  if (Options.Help) {
    std::cout << kUsage;
    return kExitSuccess;
  }
  if (Options.Version) {
    std::cout << VersionText("asf-sim");
    return kExitSuccess;
  }

  const RESULT<ASF_RUN_RESULT> Ran = RunSelectedDriver(Options);
  if (!Ran) {
    std::cerr << "asf-sim: " << Ran.Error().Message << "\n";
    // Covers a missing image, one that does not load and any error the run itself returns.
    return kExitNoDriver;
  }
  const ASF_RUN_RESULT &Result = *Ran;

  // With --output - the table's bytes are standard output, so the report
  // goes to standard error.
  const bool TableOnStandardOutput = Options.OutputPath == "-";
  std::ostream &ReportStream = TableOnStandardOutput ? std::cerr : std::cout;
  ReportStream << Report(Options, Result);
  // acpidump text stays pure so that acpixtract can read it as it stands.
  std::ostream &AccountingStream =
      Options.Format == OUTPUT_FORMAT::Acpidump ? std::cerr : ReportStream;
  AccountingStream << Accounting(Result);
  // std::cerr is not held back as std::cout is, so without this the messages below could appear
  // ahead of the report when both go to one terminal or file.
  std::cout.flush();
  // These are printed for the reader and leave the exit status as it is.
  for (const std::string &Error : Result.Errors) {
    std::cerr << "asf-sim: the firmware caught: " << Error << "\n";
  }

  if (!Result.Installed()) {
    std::cerr << "asf-sim: no table installed: " << Result.Reason << "\n";
    return kExitNothingInstalled;
  }
  if (Options.OutputPath.empty()) return kExitSuccess;
  // Writes the first table alone, although Report shows all of them. front() needs at least one,
  // so this must stay after the Installed() check.
  if (const STATUS Written = WriteTable(Options.OutputPath, Result.Tables.front().Bytes);
      !Written) {
    std::cerr << "asf-sim: " << Written.Error().Message << "\n";
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace

int main(int Count, char **Arguments) {
  // Comes before Run, so that standard output is looked at before anything is printed or any file
  // is opened.
  CheckStandardOutput();
  // Run is an argument, so it has finished and returned its status before FinishStandardOutput
  // starts. Output still in the buffer can fail this late, and the help text promises status 1 for
  // that.
  return FinishStandardOutput("asf-sim", Run(Count, Arguments));
}
