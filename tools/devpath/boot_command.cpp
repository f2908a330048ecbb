// devpath boot: every boot option of a folder of efivarfs variables, in boot
// order.
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "boot_change_command.h"
#include "commands.h"
#include "efi_variables.h"
#include "host/efi_load_option.h"
#include "json_output.h"
#include "load_option_output.h"
#include "unaligned.h"

const char kBootHelp[] =
    "devpath boot [--efivars DIR] [--display-only] [--shortcuts] [--json]\n"
    "  Lists the boot options of a folder of EFI variables as the Linux efivarfs\n"
    "  shows them (DIR, by default /sys/firmware/efi/efivars): BootCurrent,\n"
    "  BootNext and BootOrder, then one block per Boot#### variable, each as\n"
    "  load-option writes it, first in BootOrder's order, then the rest by\n"
    "  number. Only regular files named NAME-8be4df61-93ca-11d2-aa0d-00e098032b8c\n"
    "  directly in DIR are read; links are not followed.\n"
    "  --efivars DIR   the folder of variables\n"
    "  --display-only, --shortcuts  as for to-text\n"
    "  --json          one JSON document instead of the text\n"
    "  Exit status 1 when DIR cannot be read or no boot option could be decoded.\n"
    "\n";

namespace {

constexpr char kDefaultEfivars[] = "/sys/firmware/efi/efivars";

struct BOOT_OPTIONS {
  std::string Folder = kDefaultEfivars;
  bool DisplayOnly = false;
  bool Shortcuts = false;
  bool Json = false;
};

struct BOOT_ENTRY {
  uint16_t Number = 0;
  std::string FileName;
  bool InBootOrder = false;
  std::optional<uint32_t> VariableAttributes;
  std::optional<EFI_LOAD_OPTION_VIEW> Option;
  std::string Error;
};

struct BOOT_LISTING {
  std::optional<uint16_t> Current, Next;
  std::optional<std::vector<uint16_t>> Order;
  std::vector<std::string> Faults;  // of BootCurrent, BootNext and BootOrder
  std::vector<BOOT_ENTRY> Entries;
};

// A global variable's data: empty without a fault when it does not exist.
std::optional<std::vector<uint8_t>> ReadGlobal(const VARIABLE_FOLDER &Folder,
                                               const std::string &Variable,
                                               std::vector<std::string> *Faults) {
  std::string Error;
  std::optional<std::vector<uint8_t>> File = Folder.Read(GlobalVariableFileName(Variable), &Error);
  if (!File) {
    if (!Error.empty()) Faults->push_back(Variable + ": " + Error);
    return std::nullopt;
  }
  std::optional<EFIVARFS_VARIABLE> Split = SplitEfivarfsFile(*File, &Error);
  if (!Split) {
    Faults->push_back(Variable + ": " + Error);
    return std::nullopt;
  }
  return std::move(Split->Data);
}

std::optional<uint16_t> ReadOptionNumber(const VARIABLE_FOLDER &Folder, const std::string &Variable,
                                         std::vector<std::string> *Faults) {
  const std::optional<std::vector<uint8_t>> Data = ReadGlobal(Folder, Variable, Faults);
  if (!Data) return std::nullopt;
  if (Data->size() != sizeof(uint16_t)) {
    Faults->push_back(Variable + ": " + std::to_string(Data->size()) +
                      " bytes of data, not the 2 of an option number");
    return std::nullopt;
  }
  return ReadUnaligned16(Data->data());
}

BOOT_LISTING ReadListing(const VARIABLE_FOLDER &Folder, const std::vector<std::string> &Names,
                         const BOOT_OPTIONS &Options) {
  BOOT_LISTING Listing;
  Listing.Current = ReadOptionNumber(Folder, "BootCurrent", &Listing.Faults);
  Listing.Next = ReadOptionNumber(Folder, "BootNext", &Listing.Faults);
  if (std::optional<std::vector<uint8_t>> Data = ReadGlobal(Folder, "BootOrder", &Listing.Faults)) {
    Listing.Order.emplace();
    for (size_t Offset = 0; Offset + sizeof(uint16_t) <= Data->size(); Offset += sizeof(uint16_t)) {
      Listing.Order->push_back(ReadUnaligned16(Data->data() + Offset));
    }
    if (Data->size() % sizeof(uint16_t) != 0) {
      Listing.Faults.push_back("BootOrder: " + std::to_string(Data->size()) +
                               " bytes of data, an odd number; the last byte is not read");
    }
  }

  std::map<uint16_t, std::string> Files;  // by number; the first name of a number wins
  for (const std::string &Name : Names) {
    const std::optional<uint16_t> Number = BootOptionNumber(Name);
    if (Number && Folder.IsRegularFile(Name)) {
      if (!Files.count(*Number) || Name < Files[*Number]) Files[*Number] = Name;
    }
  }
  std::vector<std::pair<uint16_t, bool>> Order;  // number, in BootOrder
  std::set<uint16_t> Listed;
  if (Listing.Order) {
    for (const uint16_t Number : *Listing.Order) {
      if (Listed.insert(Number).second) Order.emplace_back(Number, true);
    }
  }
  for (const auto &[Number, Name] : Files) {
    if (Listed.insert(Number).second) Order.emplace_back(Number, false);
  }

  for (const auto &[Number, InBootOrder] : Order) {
    BOOT_ENTRY Entry;
    Entry.Number = Number;
    Entry.InBootOrder = InBootOrder;
    const auto Found = Files.find(Number);
    Entry.FileName = Found != Files.end()
                         ? Found->second
                         : GlobalVariableFileName("Boot" + OptionNumberText(Number));
    std::optional<std::vector<uint8_t>> File = Folder.Read(Entry.FileName, &Entry.Error);
    if (!File && Entry.Error.empty()) Entry.Error = "no variable " + Entry.FileName;
    std::optional<EFIVARFS_VARIABLE> Variable;
    if (File) Variable = SplitEfivarfsFile(*File, &Entry.Error);
    if (Variable) {
      Entry.VariableAttributes = Variable->Attributes;
      Entry.Option = DecodeLoadOption(Variable->Data.data(), Variable->Data.size(),
                                      Options.DisplayOnly, Options.Shortcuts, &Entry.Error);
    }
    Listing.Entries.push_back(std::move(Entry));
  }
  return Listing;
}

void WriteText(const BOOT_LISTING &Listing) {
  if (Listing.Current) std::cout << "BootCurrent: " << OptionNumberText(*Listing.Current) << "\n";
  if (Listing.Next) std::cout << "BootNext: " << OptionNumberText(*Listing.Next) << "\n";
  if (Listing.Order) {
    std::cout << "BootOrder:";
    for (size_t Index = 0; Index < Listing.Order->size(); ++Index) {
      std::cout << (Index == 0 ? " " : ",") << OptionNumberText((*Listing.Order)[Index]);
    }
    std::cout << "\n";
  }
  for (const std::string &Fault : Listing.Faults) std::cout << "Malformed: " << Fault << "\n";
  for (const BOOT_ENTRY &Entry : Listing.Entries) {
    std::cout << "\nBoot" << OptionNumberText(Entry.Number);
    if (Listing.Current == Entry.Number) std::cout << " [current]";
    if (Listing.Next == Entry.Number) std::cout << " [next]";
    if (!Entry.InBootOrder) std::cout << " [not in BootOrder]";
    std::cout << "\n";
    if (Entry.Option) {
      WriteLoadOptionText(std::cout, *Entry.Option, "  ");
    } else {
      std::cout << "  Error: " << Entry.Error << "\n";
    }
  }
}

JSON NumberJson(const std::optional<uint16_t> &Number) {
  return Number ? JSON(OptionNumberText(*Number)) : JSON(nullptr);
}

JSON ListingJson(const BOOT_LISTING &Listing, const std::string &Folder) {
  JSON Document = JsonDocument("boot");
  Document["efivars"] = Folder;
  Document["error"] = nullptr;
  Document["boot_current"] = NumberJson(Listing.Current);
  Document["boot_next"] = NumberJson(Listing.Next);
  if (Listing.Order) {
    JSON Order = JSON::array();
    for (const uint16_t Number : *Listing.Order) Order.push_back(OptionNumberText(Number));
    Document["boot_order"] = Order;
  } else {
    Document["boot_order"] = nullptr;
  }
  Document["malformed"] = Listing.Faults;
  JSON Entries = JSON::array();
  for (const BOOT_ENTRY &Entry : Listing.Entries) {
    JSON Object = JSON::object();
    Object["name"] = "Boot" + OptionNumberText(Entry.Number);
    Object["number"] = OptionNumberText(Entry.Number);
    Object["file"] = Entry.FileName;
    Object["in_boot_order"] = Entry.InBootOrder;
    Object["current"] = Listing.Current == Entry.Number;
    Object["next"] = Listing.Next == Entry.Number;
    Object["variable_attributes"] =
        Entry.VariableAttributes ? JSON(*Entry.VariableAttributes) : JSON(nullptr);
    Object["option"] = Entry.Option ? LoadOptionJson(*Entry.Option) : JSON(nullptr);
    Object["error"] = Entry.Option ? JSON(nullptr) : JSON(Entry.Error);
    Entries.push_back(Object);
  }
  Document["entries"] = Entries;
  return Document;
}

int UsageError(const std::string &Message) {
  std::cerr << "devpath boot: " << Message << "; try 'devpath --help'\n";
  return kExitUsage;
}

int Refuse(const BOOT_OPTIONS &Options, const std::string &Message) {
  if (Options.Json) {
    JSON Document = JsonDocument("boot");
    Document["efivars"] = Options.Folder;
    Document["error"] = Message;
    Document["boot_current"] = nullptr;
    Document["boot_next"] = nullptr;
    Document["boot_order"] = nullptr;
    Document["malformed"] = JSON::array();
    Document["entries"] = JSON::array();
    PrintJson(Document);
    std::cout.flush();
  }
  std::cerr << "devpath boot: " << Message << "\n";
  return kExitBadInput;
}

}  // namespace

int RunBoot(const std::vector<std::string> &Arguments) {
  if (!Arguments.empty() && IsBootChangeCommand(Arguments[0])) return RunBootChange(Arguments);
  PARSED_ARGUMENTS Parsed;
  std::string Error;
  if (!ParseArguments(Arguments,
                      {{"--efivars", true},
                       {"--display-only", false},
                       {"--shortcuts", false},
                       {"--json", false}},
                      &Parsed, &Error)) {
    return UsageError(Error);
  }
  if (Parsed.Help) {
    std::cout << kBootHelp << kBootChangeHelp;
    return kExitSuccess;
  }
  if (Parsed.Version) return PrintVersion();
  if (!Parsed.Operands.empty()) {
    return UsageError("unexpected operand '" + Parsed.Operands[0] + "'");
  }
  BOOT_OPTIONS Options;
  if (const std::optional<std::string> Folder = Parsed.Value("--efivars")) Options.Folder = *Folder;
  Options.DisplayOnly = Parsed.Has("--display-only");
  Options.Shortcuts = Parsed.Has("--shortcuts");
  Options.Json = Parsed.Has("--json");

  VARIABLE_FOLDER Folder;
  if (!Folder.Open(Options.Folder, &Error)) return Refuse(Options, Error);
  const std::optional<std::vector<std::string>> Names = Folder.Names(&Error);
  if (!Names) return Refuse(Options, Error);
  const BOOT_LISTING Listing = ReadListing(Folder, *Names, Options);

  bool AnyDecoded = false;
  for (const BOOT_ENTRY &Entry : Listing.Entries) AnyDecoded = AnyDecoded || Entry.Option;
  if (Options.Json) {
    PrintJson(ListingJson(Listing, Options.Folder));
  } else {
    WriteText(Listing);
  }
  std::cout.flush();
  if (!AnyDecoded) {
    std::cerr << "devpath boot: no boot option in '" << Options.Folder << "' could be decoded\n";
    return kExitBadInput;
  }
  return kExitSuccess;
}
