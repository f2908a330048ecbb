// devpath boot: every load option of a folder of efivarfs variables (boot,
// driver, system preparation and platform recovery), each kind in its order,
// with what each path points at on this system.
#include <sys/stat.h>

#include <cerrno>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "boot_change_command.h"
#include "commands.h"
#include "host/boot/boot_listing_facts.h"
#include "host/boot/efi_variables.h"
#include "host/boot/system_root.h"
#include "host/report/boot_listing.h"
#include "host/report/boot_listing_output.h"
#include "host/report/json_output.h"
#include "host/text/text_encoding.h"

// Handles devpath boot: RunBoot passes the change commands to RunBootChange and otherwise does the
// listing itself. A listing runs in a fixed order: the arguments become BOOT_OPTIONS, the system
// root is opened if something needs it, then the variable folder is opened through that root or by
// its path, and its names are read. Failures up to there leave through UsageError or Refuse. After
// that one callback, See, looks at the entries whichever output format is chosen, and what it
// collects decides the exit status in ListingStatus.
const char kBootHelp[] =
    "devpath boot [--efivars DIR] [--display-only] [--shortcuts] [--json]\n"
    "             [--root DIR] [--no-resolve] [--check] [--brief]\n"
    "  Lists the load options of a folder of EFI variables as the Linux efivarfs\n"
    "  shows them (DIR, by default /sys/firmware/efi/efivars): BootCurrent,\n"
    "  BootNext, Timeout and BootOrder, then one block per Boot#### variable, each\n"
    "  as load-option writes it, first in BootOrder's order, then the rest by\n"
    "  number; then DriverOrder and the Driver#### blocks, SysPrepOrder and the\n"
    "  SysPrep#### blocks, and the PlatformRecovery#### blocks.\n"
    "  Variables are matched by name as efivarfs writes them: NAME-GUID with the\n"
    "  GUID in lower case (8be4df61-93ca-11d2-aa0d-00e098032b8c) and the four\n"
    "  digits of #### in upper case, the same for every variable; other spellings\n"
    "  are not variables. Only regular files directly in DIR are read; links are\n"
    "  not followed.\n"
    "  On the live system (no --efivars, or --root) each path is resolved: the\n"
    "  partition of its HD() node through /dev/disk/by-partuuid, checked against\n"
    "  sysfs, its mount point from /proc/self/mountinfo and the file of its file\n"
    "  path under it, names compared without regard to case as FAT does. A line\n"
    "  \"On this system: ...\" follows each path; JSON has \"resolved\" with a\n"
    "  state: ok, no-partition, partition-mismatch, not-mounted, no-file,\n"
    "  not-a-disk-path or not-resolved.\n"
    "\n"
    "  --efivars DIR   the folder of variables\n"
    "  --root DIR      take every system path (the default efivars folder too)\n"
    "                  below DIR, as for a mounted system image\n"
    "  --no-resolve    do not relate the paths to the system\n"
    "  --check         resolve, and exit 1 when an active entry of BootOrder is in\n"
    "                  a state other than ok, not-a-disk-path or not-mounted,\n"
    "                  naming each on standard error\n"
    "  --brief         one line per entry: Boot0003* DESCRIPTION  PATH, * when\n"
    "                  active, then [STATE] when a path is resolved and not ok\n"
    "  --display-only, --shortcuts  as for to-text\n"
    "  --json          one JSON document instead of the text\n"
    "\n"
    "  Exit status 1 when DIR cannot be read or no boot option could be decoded.\n"
    "\n";

namespace {

constexpr char kLiveEfivars[] = "/sys/firmware/efi/efivars";

struct BOOT_OPTIONS {
  std::string Folder = kLiveEfivars;
  // Tells an --efivars that names the default folder from no --efivars at all; OpenVariables
  // chooses its way in and its error text by it.
  bool FolderGiven = false;
  std::optional<std::string> Root;  // --root
  bool Resolve = false;
  bool Check = false;
  bool Brief = false;
  bool DisplayOnly = false;
  bool Shortcuts = false;
  bool Json = false;
};

// The document names a root only when the paths are related to one.
LISTING_JSON_SOURCE ListingSource(const BOOT_OPTIONS &Options) {
  // Without --root the paths are related to "/", the same default that RunBoot opens, so the two
  // must change together.
  return {Options.Folder,
          Options.Resolve ? std::optional(Options.Root.value_or("/")) : std::nullopt};
}

// For failures before anything is listed. With --json, standard output still gets a whole
// document, an empty listing with its error, flushed so that it comes before the message when both
// streams share a terminal.
int Refuse(const BOOT_OPTIONS &Options, const std::string &Message) {
  if (Options.Json) {
    JSON Document = EmptyListingJson(ListingSource(Options));
    Document["error"] = Message;
    PrintJson(Document);
    std::cout.flush();
  }
  std::cerr << "devpath boot: " << OneLineText(Message) << "\n";
  return kExitBadInput;
}

// The same folder, as the file system sees it.
bool SameFolder(const std::string &A, const std::string &B) {
  struct stat First {
  }, Second{};
  // Device and inode together identify a folder, so a link or another spelling of the path
  // matches. If either stat fails the answer is false: where efivarfs is absent, a given folder
  // counts as another system's.
  return stat(A.c_str(), &First) == 0 && stat(B.c_str(), &Second) == 0 &&
         First.st_dev == Second.st_dev && First.st_ino == Second.st_ino;
}

// The options of a listing, or why they do not go together.
STATUS BootOptionsFrom(const PARSED_ARGUMENTS &Parsed, BOOT_OPTIONS *Options) {
  Options->Root = Parsed.Value("--root");
  if (const std::optional<std::string> Folder = Parsed.Value("--efivars")) {
    Options->Folder = *Folder;
    Options->FolderGiven = true;
  } else if (Options->Root) {
    // With --root /mnt this is /mnt/sys/firmware/efi/efivars; a root of "/" is dropped, or the
    // path would start with two slashes. The result serves messages and the JSON source, while
    // OpenVariables reaches the folder through the root itself.
    Options->Folder = (*Options->Root == "/" ? "" : *Options->Root) + kLiveEfivars;
  }
  Options->Check = Parsed.Has("--check");
  Options->Brief = Parsed.Has("--brief");
  Options->DisplayOnly = Parsed.Has("--display-only");
  Options->Shortcuts = Parsed.Has("--shortcuts");
  Options->Json = Parsed.Has("--json");
  if (Parsed.Has("--no-resolve") && Options->Check) {
    return MakeError(ERROR_KIND::Usage, "--no-resolve and --check exclude each other");
  }
  if (Options->Brief && Options->Json) {
    return MakeError(ERROR_KIND::Usage, "--brief and --json exclude each other");
  }
  // A folder given by name is some other system's unless it is this one's.
  const bool Live = !Options->FolderGiven || SameFolder(Options->Folder, kLiveEfivars);
  // A copy such as --efivars /tmp/vars stays unresolved by default, as this system's disks need
  // not match it; --root or --check resolves it anyway, --check alone against "/".
  Options->Resolve = !Parsed.Has("--no-resolve") && (Options->Root || Live || Options->Check);
  return {};
}

// The folder given, or the live system's (under --root when given).
STATUS OpenVariables(const BOOT_OPTIONS &Options, const SYSTEM_ROOT &Root,
                     VARIABLE_FOLDER *Folder) {
  STATUS Opened;
  // Only the default folder under --root goes through Root, which RunBoot must have opened by
  // then, even with --no-resolve. A given folder is opened as typed, not below the root.
  if (Options.FolderGiven || !Options.Root) {
    Opened = Folder->Open(Options.Folder);
  } else if (RESULT<FILE_DESCRIPTOR> Live = Root.OpenFolder(kLiveEfivars)) {
    Folder->Adopt(std::move(*Live));
  } else {
    Opened = std::move(Live).Error();
  }
  // The order matters: Error() is read only once the open is known to have failed. The longer hint
  // below is for a missing default folder; a folder named by the user, or another kind of failure,
  // keeps its own message.
  if (Opened || Options.FolderGiven || Opened.Error().Kind != ERROR_KIND::NotFound) return Opened;
  return MakeError(ERROR_KIND::NotFound,
                   "cannot open the folder '" + Options.Folder + "': " + ErrnoText(ENOENT) +
                       "; the system was not started through UEFI, or efivarfs is not mounted at " +
                       kLiveEfivars + "; name a folder of variables with --efivars DIR");
}

// A listing that decoded nothing failed; so did a check that found something.
int ListingStatus(const BOOT_OPTIONS &Options, bool AnyDecoded,
                  const std::vector<std::string> &Failures) {
  // Both causes give the same status and can be reported in one run. Failures is filled with or
  // without --check, so it must be ignored here when the option is absent.
  int Status = kExitSuccess;
  if (!AnyDecoded) {
    std::cerr << "devpath boot: no boot option in '" << OneLineText(Options.Folder)
              << "' could be decoded\n";
    Status = kExitBadInput;
  }
  if (Options.Check) {
    for (const std::string &Failure : Failures) {
      std::cerr << "devpath boot: " << Failure << "\n";
      Status = kExitBadInput;
    }
  }
  return Status;
}

}  // namespace

int RunBoot(const std::vector<std::string> &Arguments) {
  // Looks at the first argument only, and before parsing, because the table below knows just the
  // listing's options. In "boot --json create" the word create is an operand and is refused.
  if (!Arguments.empty() && IsBootChangeCommand(Arguments[0])) return RunBootChange(Arguments);
  const RESULT<PARSED_ARGUMENTS> Given = ParseArguments(Arguments, {{"--efivars", true},
                                                                    {"--root", true},
                                                                    {"--no-resolve", false},
                                                                    {"--check", false},
                                                                    {"--brief", false},
                                                                    {"--display-only", false},
                                                                    {"--shortcuts", false},
                                                                    {"--json", false}});
  if (!Given) return UsageError("boot", Given.Error().Message);
  const PARSED_ARGUMENTS &Parsed = *Given;
  if (Parsed.Help) {
    std::cout << kBootHelp << kBootChangeHelp;
    return kExitSuccess;
  }
  if (Parsed.Version) return PrintVersion();
  if (!Parsed.Operands.empty()) {
    return UsageError("boot", "unexpected operand '" + Parsed.Operands[0] + "'");
  }
  BOOT_OPTIONS Options;
  if (STATUS Given = BootOptionsFrom(Parsed, &Options); !Given) {
    return UsageError("boot", Given.Error().Message);
  }

  SYSTEM_ROOT Root;
  // Two separate needs: resolving paths, and finding the default folder below --root. So --root
  // DIR --no-resolve still opens the root.
  if (Options.Resolve || (Options.Root && !Options.FolderGiven)) {
    if (STATUS Opened = Root.Open(Options.Root.value_or("/")); !Opened) {
      return Refuse(Options, Opened.Error().Message);
    }
  }
  VARIABLE_FOLDER Folder;
  if (STATUS Opened = OpenVariables(Options, Root, &Folder); !Opened) {
    return Refuse(Options, Opened.Error().Message);
  }
  const RESULT<std::vector<std::string>> Names = Folder.Names();
  if (!Names) return Refuse(Options, Names.Error().Message);
  // Keeps a pointer to Root, which has to outlive the reads made with it; null turns resolving off
  // even when the root is open.
  const LISTING_READING Reading{Options.DisplayOnly, Options.Shortcuts,
                                Options.Resolve ? &Root : nullptr};
  bool AnyDecoded = false;
  std::vector<std::string> Failures;  // the check's: order problems, then entries
  const auto See = [&](const OPTION_SECTION &Section, const OPTION_ENTRY &Entry) {
    // Kind is compared by address, so it must point into kOptionKinds. Entries of other kinds are
    // listed but count neither as decoded nor as failures: a folder where only Driver0000 decodes
    // still exits with 1.
    if (Section.Kind != &kOptionKinds[kBootKind]) return;
    AnyDecoded = AnyDecoded || Entry.Option;
    if (std::optional<std::string> Failure = CheckFailure(Entry)) {
      Failures.push_back(std::move(*Failure));
    }
  };
  const auto NoteProblems = [&Failures](const BOOT_LISTING &Listing) {
    for (const ORDER_PROBLEM &Problem : Listing.Problems) {
      Failures.push_back(OrderProblemText(Problem));
    }
  };
  if (Options.Json) {
    // The entries are not looped over here: the writer gets the folder and Reading and has to
    // report them through See, or AnyDecoded stays false and the run ends as failed. Noting the
    // problems first keeps them ahead of the entries in Failures.
    const BOOT_LISTING Listing = ReadListingHead(Folder, *Names);
    NoteProblems(Listing);
    WriteListingJson(std::cout, Listing, ListingSource(Options), Folder, Reading, See);
  } else {
    const BOOT_LISTING Listing = ReadListing(Folder, *Names, Reading);
    NoteProblems(Listing);
    for (const OPTION_SECTION &Section : Listing.Sections) {
      for (const OPTION_ENTRY &Entry : Section.Entries) See(Section, Entry);
    }
    if (Options.Brief) {
      WriteListingBrief(std::cout, Listing, Options.Resolve);
    } else {
      WriteListingText(std::cout, Listing, Options.Resolve);
    }
  }
  // Puts the listing out before ListingStatus writes to standard error.
  std::cout.flush();
  return ListingStatus(Options, AnyDecoded, Failures);
}
