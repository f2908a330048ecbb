#include "host/report/boot_listing.h"

#include <set>

#include "host/report/load_option_output.h"
#include "host/report/path_output.h"
#include "host/text/text_encoding.h"
#include "unaligned.h"

namespace {

// A global variable's data: empty without a fault when it does not exist.
std::optional<std::vector<uint8_t>> ReadGlobal(const VARIABLE_FOLDER &Folder,
                                               const std::string &Variable,
                                               std::vector<std::string> *Faults) {
  RESULT<std::optional<std::vector<uint8_t>>> File = Folder.Read(GlobalVariableFileName(Variable));
  if (!File) {
    Faults->push_back(Variable + ": " + File.Error().Message);
    return std::nullopt;
  }
  if (!*File) return std::nullopt;
  RESULT<EFIVARFS_VARIABLE> Split = SplitEfivarfsFile(**File);
  if (!Split) {
    Faults->push_back(Variable + ": " + Split.Error().Message);
    return std::nullopt;
  }
  return std::move(Split->Data);
}

std::optional<uint16_t> ReadUint16(const VARIABLE_FOLDER &Folder, const std::string &Variable,
                                   const char *What, std::vector<std::string> *Faults) {
  const std::optional<std::vector<uint8_t>> Data = ReadGlobal(Folder, Variable, Faults);
  if (!Data) return std::nullopt;
  if (Data->size() != sizeof(uint16_t)) {
    Faults->push_back(Variable + ": " + std::to_string(Data->size()) +
                      " bytes of data, not the 2 of " + What);
    return std::nullopt;
  }
  return ReadUnaligned16(Data->data());
}

std::optional<std::vector<uint16_t>> ReadOrder(const VARIABLE_FOLDER &Folder,
                                               const std::string &Variable,
                                               std::vector<std::string> *Faults) {
  std::optional<std::vector<uint8_t>> Data = ReadGlobal(Folder, Variable, Faults);
  if (!Data) return std::nullopt;
  std::vector<uint16_t> Order = OptionNumberList(BYTE_VIEW(*Data));
  if (Data->size() % sizeof(uint16_t) != 0) {
    Faults->push_back(Variable + ": " + std::to_string(Data->size()) +
                      " bytes of data, an odd number; the last byte is not read");
  }
  return Order;
}

void ReadEntry(const VARIABLE_FOLDER &Folder, const LISTING_READING &Reading, OPTION_ENTRY *Entry) {
  RESULT<std::optional<std::vector<uint8_t>>> File = Folder.Read(Entry->FileName);
  if (!File) {
    Entry->Error = File.Error().Message;
    return;
  }
  if (!*File) {
    Entry->Error = "no variable " + Entry->FileName;
    return;
  }
  RESULT<EFIVARFS_VARIABLE> Variable = SplitEfivarfsFile(**File);
  if (!Variable) {
    Entry->Error = Variable.Error().Message;
    return;
  }
  Entry->VariableAttributes = Variable->Attributes;
  Entry->Data = std::move(Variable->Data);
  RESULT<EFI_LOAD_OPTION_VIEW> Option = DecodeLoadOption(Entry->Data.data(), Entry->Data.size(),
                                                         Reading.DisplayOnly, Reading.Shortcuts);
  if (!Option) {
    Entry->Error = Option.Error().Message;
    return;
  }
  Entry->Option = std::move(*Option);
  Entry->Resolved = ResolveOptionPaths(Reading.Root, *Entry->Option, Entry->Data);
}

// A section's order and the numbers of its entries, not yet read.
OPTION_SECTION ReadSectionOrder(const VARIABLE_FOLDER &Folder,
                                const std::vector<std::string> &Names, const OPTION_KIND &Kind,
                                std::vector<std::string> *Faults) {
  OPTION_SECTION Section;
  Section.Kind = &Kind;
  if (Kind.Order != nullptr) Section.Order = ReadOrder(Folder, Kind.Order, Faults);

  std::set<uint16_t> Files;
  for (const std::string &Name : Names) {
    const std::optional<uint16_t> Number = LoadOptionNumber(Name, Kind.Prefix);
    if (Number && Folder.IsRegularFile(Name)) Files.insert(*Number);
  }
  std::vector<std::pair<uint16_t, bool>> Order;  // number, in the order variable
  std::set<uint16_t> Listed;
  if (Section.Order) {
    for (const uint16_t Number : *Section.Order) {
      if (Listed.insert(Number).second) Order.emplace_back(Number, true);
    }
  }
  for (const uint16_t Number : Files) {
    if (Listed.insert(Number).second) Order.emplace_back(Number, false);
  }

  Section.Numbers = std::move(Order);
  return Section;
}

}  // namespace

void ReadSectionEntries(const VARIABLE_FOLDER &Folder, const OPTION_SECTION &Section,
                        const LISTING_READING &Reading,
                        const std::function<void(OPTION_ENTRY &&)> &Take) {
  for (const auto &[Number, InOrder] : Section.Numbers) {
    OPTION_ENTRY Entry;
    Entry.Number = Number;
    Entry.Name = Section.Kind->Prefix + OptionNumberText(Number);
    Entry.InOrder = InOrder;
    Entry.FileName = GlobalVariableFileName(Entry.Name);
    ReadEntry(Folder, Reading, &Entry);
    Take(std::move(Entry));
  }
}

BOOT_LISTING ReadListingHead(const VARIABLE_FOLDER &Folder, const std::vector<std::string> &Names) {
  BOOT_LISTING Listing;
  Listing.Current = ReadUint16(Folder, "BootCurrent", "an option number", &Listing.Faults);
  Listing.Next = ReadUint16(Folder, "BootNext", "an option number", &Listing.Faults);
  Listing.Timeout = ReadUint16(Folder, "Timeout", "a timeout", &Listing.Faults);
  for (const OPTION_KIND &Kind : kOptionKinds) {
    Listing.Sections.push_back(ReadSectionOrder(Folder, Names, Kind, &Listing.Faults));
  }
  Listing.Problems =
      FindOrderProblems(Listing.Sections[kBootKind].Order, Listing.Next, [&](uint16_t Number) {
        return Folder.IsRegularFile(GlobalVariableFileName("Boot" + OptionNumberText(Number)));
      });
  Listing.Loader = ReadLoaderVariables(Folder, Names);
  return Listing;
}

BOOT_LISTING ReadListing(const VARIABLE_FOLDER &Folder, const std::vector<std::string> &Names,
                         const LISTING_READING &Reading) {
  BOOT_LISTING Listing = ReadListingHead(Folder, Names);
  for (OPTION_SECTION &Section : Listing.Sections) {
    ReadSectionEntries(Folder, Section, Reading, [&Section](OPTION_ENTRY &&Entry) {
      Section.Entries.push_back(std::move(Entry));
    });
  }
  return Listing;
}

std::optional<std::string> CheckFailure(const OPTION_ENTRY &Entry) {
  if (!Entry.InOrder || !Entry.Option || Entry.Resolved.empty() ||
      (Entry.Option->Attributes & LOAD_OPTION_ACTIVE) == 0) {
    return std::nullopt;
  }
  const PATH_RESOLUTION &First = Entry.Resolved[0];
  if (First.State == PATH_STATE::Ok || First.State == PATH_STATE::NotADiskPath ||
      First.State == PATH_STATE::NotMounted) {
    return std::nullopt;
  }
  return Entry.Name + " (" + Utf16ToOneLine(Entry.Option->Description) +
         "): " + PathStateName(First.State) + ": " + ResolutionText(First);
}
