#include "host/report/boot_listing_output.h"

#include <cstdio>

#include "host/cli/hex_text.h"
#include "host/report/load_option_output.h"
#include "host/text/text_encoding.h"

namespace {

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

void WriteHeader(std::ostream &Out, const BOOT_LISTING &Listing) {
  if (Listing.Current) Out << "BootCurrent: " << OptionNumberText(*Listing.Current) << "\n";
  if (Listing.Next) Out << "BootNext: " << OptionNumberText(*Listing.Next) << "\n";
  if (Listing.Timeout) Out << "Timeout: " << TimeoutText(*Listing.Timeout) << "\n";
  // The boot loader's menu waits by its own timeout, after the firmware's.
  for (const char *Name : {"LoaderConfigTimeout", "LoaderConfigTimeoutOneShot"}) {
    const LOADER_VARIABLE *Variable = FindLoaderVariable(Listing.Loader, Name);
    if (Variable != nullptr && Variable->Form == LOADER_VARIABLE::FORM::Text) {
      Out << (Variable->Name == "LoaderConfigTimeout" ? "Loader timeout: "
                                                      : "Loader timeout, once: ")
          << LoaderTimeoutText(*Variable) << " (" << Name << ")\n";
    }
  }
  const OPTION_SECTION &Boot = Listing.Sections[kBootKind];
  if (Boot.Order) Out << "BootOrder: " << OrderText(*Boot.Order) << "\n";
  for (const std::string &Fault : Listing.Faults) {
    Out << "Malformed: " << OneLineText(Fault) << "\n";
  }
  for (const ORDER_PROBLEM &Problem : Listing.Problems) {
    Out << "Warning: " << OrderProblemText(Problem) << "\n";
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
void WriteLoader(std::ostream &Out, const BOOT_LISTING &Listing, bool Brief) {
  if (Listing.Loader.empty()) return;
  Out << (Brief ? "" : "\n") << "Boot loader variables (" << kLoaderVariableGuidText
      << ", read-only):\n";
  for (const LOADER_VARIABLE &Variable : Listing.Loader) {
    Out << "  " << OneLineText(Variable.Name) << ": " << LoaderValueText(Variable) << "\n";
  }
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
               const BOOT_LISTING &Listing, const LISTING_READING &Reading) {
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
                         ? LoadOptionJson(*Entry.Option, {&Entry.Data, Reading.DisplayOnly,
                                                          Reading.Shortcuts, &Entry.Resolved})
                         : JSON(nullptr);
  Object["error"] = Entry.Option ? JSON(nullptr) : JSON(Entry.Error);
  return Object;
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
JSON ListingJson(const BOOT_LISTING &Listing, const LISTING_JSON_SOURCE &Source) {
  JSON Document = EmptyListingJson(Source);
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

}  // namespace

void WriteListingText(std::ostream &Out, const BOOT_LISTING &Listing, bool ShowResolution) {
  WriteHeader(Out, Listing);
  for (const OPTION_SECTION &Section : Listing.Sections) {
    const bool Boot = Section.Kind == &kOptionKinds[kBootKind];
    if (!Boot && Section.Order) {
      Out << "\n" << Section.Kind->Order << ": " << OrderText(*Section.Order) << "\n";
    }
    for (const OPTION_ENTRY &Entry : Section.Entries) {
      Out << "\n" << Entry.Name;
      if (Boot && Listing.Current == Entry.Number) Out << " [current]";
      if (Boot && Listing.Next == Entry.Number) Out << " [next]";
      if (!Entry.InOrder && Section.Kind->Order != nullptr) {
        Out << " [not in " << Section.Kind->Order << "]";
      }
      Out << "\n";
      if (Entry.Option) {
        WriteLoadOptionText(Out, *Entry.Option, "  ", ShowResolution ? &Entry.Resolved : nullptr);
      } else {
        Out << "  Error: " << OneLineText(Entry.Error) << "\n";
      }
    }
  }
  WriteLoader(Out, Listing, false);
}

void WriteListingBrief(std::ostream &Out, const BOOT_LISTING &Listing, bool ShowResolution) {
  WriteHeader(Out, Listing);
  for (const OPTION_SECTION &Section : Listing.Sections) {
    if (Section.Kind != &kOptionKinds[kBootKind] && Section.Order) {
      Out << Section.Kind->Order << ": " << OrderText(*Section.Order) << "\n";
    }
    for (const OPTION_ENTRY &Entry : Section.Entries) {
      if (!Entry.Option) {
        Out << Entry.Name << "  [error: " << OneLineText(Entry.Error) << "]"
            << Markers(Listing, Section, Entry) << "\n";
        continue;
      }
      const EFI_LOAD_OPTION_VIEW &Option = *Entry.Option;
      Out << Entry.Name << ((Option.Attributes & LOAD_OPTION_ACTIVE) != 0 ? "* " : "  ")
          << Utf16ToOneLine(Option.Description);
      if (!Option.Paths.empty()) Out << "  " << PathLine(Option.Paths[0]);
      if (ShowResolution && !Entry.Resolved.empty() && Entry.Resolved[0].State != PATH_STATE::Ok &&
          Entry.Resolved[0].State != PATH_STATE::NotResolved) {
        Out << "  [" << PathStateName(Entry.Resolved[0].State) << "]";
      }
      Out << Markers(Listing, Section, Entry) << "\n";
    }
  }
  WriteLoader(Out, Listing, true);
}

JSON EmptyListingJson(const LISTING_JSON_SOURCE &Source) {
  JSON Document = JsonDocument("boot");
  Document["efivars"] = Source.Efivars;
  Document["root"] = Source.Root ? JSON(*Source.Root) : JSON(nullptr);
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

void WriteListingJson(
    std::ostream &Out, const BOOT_LISTING &Listing, const LISTING_JSON_SOURCE &Source,
    const VARIABLE_FOLDER &Folder, const LISTING_READING &Reading,
    const std::function<void(const OPTION_SECTION &, const OPTION_ENTRY &)> &Seen) {
  constexpr auto kReplace = JSON::error_handler_t::replace;
  const std::string Whole = ListingJson(Listing, Source).dump(-1, ' ', false, kReplace);
  // The empty entry arrays stand side by side; no string value holds their
  // unescaped quotes.
  std::string Empty;
  for (const OPTION_KIND &Kind : kOptionKinds)
    Empty += ",\"" + std::string(Kind.JsonEntries) + "\":[]";
  const size_t At = Whole.find(Empty);
  Out << Whole.substr(0, At);
  for (const OPTION_SECTION &Section : Listing.Sections) {
    Out << ",\"" << Section.Kind->JsonEntries << "\":[";
    bool First = true;
    ReadSectionEntries(Folder, Section, Reading, [&](OPTION_ENTRY &&Entry) {
      Seen(Section, Entry);
      Out << (First ? "" : ",")
          << EntryJson(Entry, Section, Listing, Reading).dump(-1, ' ', false, kReplace);
      First = false;
    });
    Out << "]";
  }
  Out << Whole.substr(At + Empty.size()) << "\n";
}
