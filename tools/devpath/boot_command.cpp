// devpath boot: every load option of a folder of efivarfs variables (boot,
// driver, system preparation and platform recovery), each kind in its order,
// with what each path points at on this system.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "boot_change_command.h"
#include "commands.h"
#include "host/boot/boot_listing_facts.h"
#include "host/boot/efi_load_option.h"
#include "host/boot/efi_variables.h"
#include "host/boot/path_resolution.h"
#include "host/boot/system_root.h"
#include "host/report/json_output.h"
#include "host/report/load_option_output.h"
#include "host/report/boot_listing.h"
#include "host/report/path_output.h"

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
  bool FolderGiven = false;
  std::optional<std::string> Root;  // --root
  bool Resolve = false;
  bool Check = false;
  bool Brief = false;
  bool DisplayOnly = false;
  bool Shortcuts = false;
  bool Json = false;
};

std::string OrderText(const std::vector<uint16_t> &Order) {
  std::string Text;
  for (size_t Index = 0; Index < Order.size(); ++Index) {
    if (Index != 0) Text += ',';
    Text += OptionNumberText(Order[Index]);
  }
  return Text;
}

// UEFI 2.10 §3.3: 0xFFFF waits for a key.
std::string TimeoutText(uint16_t Seconds) {
  if (Seconds == 0xFFFF) return "none, waits for a key (0xFFFF)";
  return std::to_string(Seconds) + (Seconds == 1 ? " second" : " seconds");
}

// The loader's timeout as its variable holds it: seconds, or a word
// ("menu-force", "menu-hidden").
std::string LoaderTimeoutText(const LOADER_VARIABLE &Variable) {
  const std::string Text = Utf16ToOneLine(Variable.Text);
  const bool Seconds = !Text.empty() && Text.find_first_not_of("0123456789") == std::string::npos;
  return Seconds ? Text + (Text == "1" ? " second" : " seconds") : Text;
}

void WriteHeader(const BOOT_LISTING &Listing) {
  if (Listing.Current) std::cout << "BootCurrent: " << OptionNumberText(*Listing.Current) << "\n";
  if (Listing.Next) std::cout << "BootNext: " << OptionNumberText(*Listing.Next) << "\n";
  if (Listing.Timeout) std::cout << "Timeout: " << TimeoutText(*Listing.Timeout) << "\n";
  // The boot loader's menu waits by its own timeout, after the firmware's.
  for (const char *Name : {"LoaderConfigTimeout", "LoaderConfigTimeoutOneShot"}) {
    const LOADER_VARIABLE *Variable = FindLoaderVariable(Listing.Loader, Name);
    if (Variable != nullptr && Variable->Form == LOADER_VARIABLE::FORM::Text) {
      std::cout << (Variable->Name == "LoaderConfigTimeout" ? "Loader timeout: "
                                                            : "Loader timeout, once: ")
                << LoaderTimeoutText(*Variable) << " (" << Name << ")\n";
    }
  }
  const OPTION_SECTION &Boot = Listing.Sections[kBootKind];
  if (Boot.Order) std::cout << "BootOrder: " << OrderText(*Boot.Order) << "\n";
  for (const std::string &Fault : Listing.Faults) {
    std::cout << "Malformed: " << OneLineText(Fault) << "\n";
  }
  for (const ORDER_PROBLEM &Problem : Listing.Problems) {
    std::cout << "Warning: " << OrderProblemText(Problem) << "\n";
  }
}

std::string LoaderValueText(const LOADER_VARIABLE &Variable) {
  switch (Variable.Form) {
    case LOADER_VARIABLE::FORM::Text:
      return Utf16ToOneLine(Variable.Text);
    case LOADER_VARIABLE::FORM::List: {
      std::string Text;
      for (const std::u16string &Entry : Variable.List) {
        Text += (Text.empty() ? "" : ", ") + Utf16ToOneLine(Entry);
      }
      return Text;
    }
    case LOADER_VARIABLE::FORM::Number: {
      char Text[32];
      std::snprintf(Text, sizeof Text, "0x%016llX",
                    static_cast<unsigned long long>(Variable.Number));
      return Text;
    }
    case LOADER_VARIABLE::FORM::Withheld:
      return "present, not shown";
    case LOADER_VARIABLE::FORM::Bytes:
      break;
  }
  return std::to_string(Variable.Data.size()) + " bytes: " + HexText(Variable.Data);
}

// systemd-boot's own settings, after the firmware's entries.
void WriteLoader(const BOOT_LISTING &Listing, bool Brief) {
  if (Listing.Loader.empty()) return;
  std::cout << (Brief ? "" : "\n") << "Boot loader variables (" << kLoaderVariableGuidText
            << ", read-only):\n";
  for (const LOADER_VARIABLE &Variable : Listing.Loader) {
    std::cout << "  " << OneLineText(Variable.Name) << ": " << LoaderValueText(Variable) << "\n";
  }
}

void WriteText(const BOOT_LISTING &Listing, const BOOT_OPTIONS &Options) {
  WriteHeader(Listing);
  for (const OPTION_SECTION &Section : Listing.Sections) {
    const bool Boot = Section.Kind == &kOptionKinds[kBootKind];
    if (!Boot && Section.Order) {
      std::cout << "\n" << Section.Kind->Order << ": " << OrderText(*Section.Order) << "\n";
    }
    for (const OPTION_ENTRY &Entry : Section.Entries) {
      std::cout << "\n" << Entry.Name;
      if (Boot && Listing.Current == Entry.Number) std::cout << " [current]";
      if (Boot && Listing.Next == Entry.Number) std::cout << " [next]";
      if (!Entry.InOrder && Section.Kind->Order != nullptr) {
        std::cout << " [not in " << Section.Kind->Order << "]";
      }
      std::cout << "\n";
      if (Entry.Option) {
        WriteLoadOptionText(std::cout, *Entry.Option, "  ",
                            Options.Resolve ? &Entry.Resolved : nullptr);
      } else {
        std::cout << "  Error: " << OneLineText(Entry.Error) << "\n";
      }
    }
  }
  WriteLoader(Listing, false);
}

// "  [current] [next]": the markers of the full listing, at the line's end.
std::string Markers(const BOOT_LISTING &Listing, const OPTION_SECTION &Section,
                    const OPTION_ENTRY &Entry) {
  const bool Boot = Section.Kind == &kOptionKinds[kBootKind];
  std::string Text;
  if (Boot && Listing.Current == Entry.Number) Text += " [current]";
  if (Boot && Listing.Next == Entry.Number) Text += " [next]";
  if (!Entry.InOrder && Section.Kind->Order != nullptr) {
    Text += std::string(" [not in ") + Section.Kind->Order + "]";
  }
  return Text.empty() ? Text : " " + Text;
}

void WriteBrief(const BOOT_LISTING &Listing, const BOOT_OPTIONS &Options) {
  WriteHeader(Listing);
  for (const OPTION_SECTION &Section : Listing.Sections) {
    if (Section.Kind != &kOptionKinds[kBootKind] && Section.Order) {
      std::cout << Section.Kind->Order << ": " << OrderText(*Section.Order) << "\n";
    }
    for (const OPTION_ENTRY &Entry : Section.Entries) {
      if (!Entry.Option) {
        std::cout << Entry.Name << "  [error: " << OneLineText(Entry.Error) << "]"
                  << Markers(Listing, Section, Entry) << "\n";
        continue;
      }
      const EFI_LOAD_OPTION_VIEW &Option = *Entry.Option;
      std::cout << Entry.Name << ((Option.Attributes & LOAD_OPTION_ACTIVE) != 0 ? "* " : "  ")
                << Utf16ToOneLine(Option.Description);
      if (!Option.Paths.empty()) std::cout << "  " << PathLine(Option.Paths[0]);
      if (Options.Resolve && !Entry.Resolved.empty() && Entry.Resolved[0].State != PATH_STATE::Ok &&
          Entry.Resolved[0].State != PATH_STATE::NotResolved) {
        std::cout << "  [" << PathStateName(Entry.Resolved[0].State) << "]";
      }
      std::cout << Markers(Listing, Section, Entry) << "\n";
    }
  }
  WriteLoader(Listing, true);
}

JSON NumberJson(const std::optional<uint16_t> &Number) {
  return Number ? JSON(OptionNumberText(*Number)) : JSON(nullptr);
}

JSON OrderJson(const std::optional<std::vector<uint16_t>> &Order) {
  if (!Order) return nullptr;
  JSON Array = JSON::array();
  for (const uint16_t Number : *Order) Array.push_back(OptionNumberText(Number));
  return Array;
}

JSON EntryJson(const OPTION_ENTRY &Entry, const OPTION_SECTION &Section,
               const BOOT_LISTING &Listing, const BOOT_OPTIONS &Options) {
  const bool Boot = Section.Kind == &kOptionKinds[kBootKind];
  JSON Object = JSON::object();
  Object["name"] = Entry.Name;
  Object["number"] = OptionNumberText(Entry.Number);
  Object["file"] = Entry.FileName;
  if (Boot) {
    Object["in_boot_order"] = Entry.InOrder;
    Object["current"] = Listing.Current == Entry.Number;
    Object["next"] = Listing.Next == Entry.Number;
  }
  Object["in_order"] = Section.Kind->Order != nullptr ? JSON(Entry.InOrder) : JSON(nullptr);
  Object["variable_attributes"] =
      Entry.VariableAttributes ? JSON(*Entry.VariableAttributes) : JSON(nullptr);
  Object["option"] = Entry.Option
                         ? LoadOptionJson(*Entry.Option, {&Entry.Data, Options.DisplayOnly,
                                                          Options.Shortcuts, &Entry.Resolved})
                         : JSON(nullptr);
  Object["error"] = Entry.Option ? JSON(nullptr) : JSON(Entry.Error);
  return Object;
}

JSON EmptyDocument(const BOOT_OPTIONS &Options) {
  JSON Document = JsonDocument("boot");
  Document["efivars"] = Options.Folder;
  Document["root"] = Options.Resolve ? JSON(Options.Root.value_or("/")) : JSON(nullptr);
  Document["error"] = nullptr;
  Document["boot_current"] = nullptr;
  Document["boot_next"] = nullptr;
  Document["timeout"] = nullptr;
  for (const OPTION_KIND &Kind : kOptionKinds) {
    if (Kind.JsonOrder != nullptr) Document[Kind.JsonOrder] = nullptr;
  }
  Document["malformed"] = JSON::array();
  for (const OPTION_KIND &Kind : kOptionKinds) Document[Kind.JsonEntries] = JSON::array();
  Document["order_problems"] = JSON::array();
  Document["loader"] = nullptr;
  return Document;
}

// The loader's variables by name, each with its attributes and its value in
// the form it has; the timeout beside the firmware's.
JSON LoaderJson(const std::vector<LOADER_VARIABLE> &Loader) {
  JSON Object = JSON::object();
  Object["vendor_guid"] = kLoaderVariableGuidText;
  for (const char *Name : {"LoaderConfigTimeout", "LoaderConfigTimeoutOneShot"}) {
    const LOADER_VARIABLE *Variable = FindLoaderVariable(Loader, Name);
    Object[Name == std::string("LoaderConfigTimeout") ? "timeout" : "timeout_one_shot"] =
        Variable != nullptr && Variable->Form == LOADER_VARIABLE::FORM::Text
            ? JSON(Utf16ToUtf8(Variable->Text))
            : JSON(nullptr);
  }
  JSON Variables = JSON::array();
  for (const LOADER_VARIABLE &Variable : Loader) {
    JSON Entry = {{"name", Variable.Name}, {"attributes", Variable.Attributes}};
    switch (Variable.Form) {
      case LOADER_VARIABLE::FORM::Text:
        Entry["value"] = Utf16ToUtf8(Variable.Text);
        break;
      case LOADER_VARIABLE::FORM::List:
        Entry["value"] = JSON::array();
        for (const std::u16string &Item : Variable.List)
          Entry["value"].push_back(Utf16ToUtf8(Item));
        break;
      case LOADER_VARIABLE::FORM::Number:
        Entry["value"] = Variable.Number;
        break;
      case LOADER_VARIABLE::FORM::Withheld:
        Entry["value"] = nullptr;
        break;
      case LOADER_VARIABLE::FORM::Bytes:
        Entry["value"] = HexText(Variable.Data);
        break;
    }
    Variables.push_back(Entry);
  }
  Object["variables"] = Variables;
  return Object;
}

// The document without its entries, which are left empty.
JSON ListingJson(const BOOT_LISTING &Listing, const BOOT_OPTIONS &Options) {
  JSON Document = EmptyDocument(Options);
  Document["boot_current"] = NumberJson(Listing.Current);
  Document["boot_next"] = NumberJson(Listing.Next);
  Document["timeout"] = Listing.Timeout ? JSON(*Listing.Timeout) : JSON(nullptr);
  for (const OPTION_SECTION &Section : Listing.Sections) {
    if (Section.Kind->JsonOrder != nullptr)
      Document[Section.Kind->JsonOrder] = OrderJson(Section.Order);
  }
  Document["malformed"] = Listing.Faults;
  for (const ORDER_PROBLEM &Problem : Listing.Problems) {
    Document["order_problems"].push_back({{"variable", Problem.Variable},
                                          {"number", OptionNumberText(Problem.Number)},
                                          {"problem", OrderProblemName(Problem.Kind)},
                                          {"message", OrderProblemText(Problem)}});
  }
  if (!Listing.Loader.empty()) Document["loader"] = LoaderJson(Listing.Loader);
  return Document;
}

// The document as PrintJson writes it, each entry written as it is read and
// let go, so that memory holds one entry, not all of them. Seen gets every
// entry first.
void WriteListingJson(
    const BOOT_LISTING &Listing, const VARIABLE_FOLDER &Folder, const BOOT_OPTIONS &Options,
    const LISTING_READING &Reading,
    const std::function<void(const OPTION_SECTION &, const OPTION_ENTRY &)> &Seen) {
  constexpr auto kReplace = JSON::error_handler_t::replace;
  const std::string Whole = ListingJson(Listing, Options).dump(-1, ' ', false, kReplace);
  // The empty entry arrays stand side by side; no string value holds their
  // unescaped quotes.
  std::string Empty;
  for (const OPTION_KIND &Kind : kOptionKinds)
    Empty += ",\"" + std::string(Kind.JsonEntries) + "\":[]";
  const size_t At = Whole.find(Empty);
  std::cout << Whole.substr(0, At);
  for (const OPTION_SECTION &Section : Listing.Sections) {
    std::cout << ",\"" << Section.Kind->JsonEntries << "\":[";
    bool First = true;
    ReadSectionEntries(Folder, Section, Reading, [&](OPTION_ENTRY &&Entry) {
      Seen(Section, Entry);
      std::cout << (First ? "" : ",")
                << EntryJson(Entry, Section, Listing, Options).dump(-1, ' ', false, kReplace);
      First = false;
    });
    std::cout << "]";
  }
  std::cout << Whole.substr(At + Empty.size()) << "\n";
}

int Refuse(const BOOT_OPTIONS &Options, const std::string &Message) {
  if (Options.Json) {
    JSON Document = EmptyDocument(Options);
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
  Options->Resolve = !Parsed.Has("--no-resolve") && (Options->Root || Live || Options->Check);
  return {};
}

// The folder given, or the live system's (under --root when given).
STATUS OpenVariables(const BOOT_OPTIONS &Options, const SYSTEM_ROOT &Root,
                     VARIABLE_FOLDER *Folder) {
  STATUS Opened;
  if (Options.FolderGiven || !Options.Root) {
    Opened = Folder->Open(Options.Folder);
  } else if (RESULT<FILE_DESCRIPTOR> Live = Root.OpenFolder(kLiveEfivars)) {
    Folder->Adopt(std::move(*Live));
  } else {
    Opened = std::move(Live).Error();
  }
  if (Opened || Options.FolderGiven || Opened.Error().Kind != ERROR_KIND::NotFound) return Opened;
  return MakeError(ERROR_KIND::NotFound,
                   "cannot open the folder '" + Options.Folder + "': " + ErrnoText(ENOENT) +
                       "; the system was not started through UEFI, or efivarfs is not mounted at " +
                       kLiveEfivars + "; name a folder of variables with --efivars DIR");
}

// A listing that decoded nothing failed; so did a check that found something.
int ListingStatus(const BOOT_OPTIONS &Options, bool AnyDecoded,
                  const std::vector<std::string> &Failures) {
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
  const LISTING_READING Reading{Options.DisplayOnly, Options.Shortcuts,
                                Options.Resolve ? &Root : nullptr};
  bool AnyDecoded = false;
  std::vector<std::string> Failures;  // the check's: order problems, then entries
  const auto See = [&](const OPTION_SECTION &Section, const OPTION_ENTRY &Entry) {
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
    const BOOT_LISTING Listing = ReadListingHead(Folder, *Names);
    NoteProblems(Listing);
    WriteListingJson(Listing, Folder, Options, Reading, See);
  } else {
    const BOOT_LISTING Listing = ReadListing(Folder, *Names, Reading);
    NoteProblems(Listing);
    for (const OPTION_SECTION &Section : Listing.Sections) {
      for (const OPTION_ENTRY &Entry : Section.Entries) See(Section, Entry);
    }
    if (Options.Brief) {
      WriteBrief(Listing, Options);
    } else {
      WriteText(Listing, Options);
    }
  }
  std::cout.flush();
  return ListingStatus(Options, AnyDecoded, Failures);
}
