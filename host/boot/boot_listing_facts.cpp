/*
 * Checks BootOrder and BootNext against a caller's test for existing entries, and turns the
 * folder's Loader* files into typed values. The first half is pure: problems come back as data,
 * and the text and name functions word them afterwards. The second half filters the file names by
 * vendor GUID, strips the attributes from the bytes read and lets Classify choose a form. The raw
 * data stays beside the decoded value, so a variable of no known form can still be shown.
 */
#include "host/boot/boot_listing_facts.h"

#include <algorithm>

#include "unaligned.h"

namespace {

// The Loader* variables of the Boot Loader Interface whose data is one
// NUL-ended UTF-16 string.
constexpr const char *kTextVariables[] = {
    "LoaderConfigTimeout", "LoaderConfigTimeoutOneShot", "LoaderDevicePartUUID",
    "LoaderEntryDefault",  "LoaderEntryOneShot",         "LoaderEntrySelected",
    "LoaderFirmwareInfo",  "LoaderFirmwareType",         "LoaderImageIdentifier",
    "LoaderInfo",          "LoaderTimeExecUSec",         "LoaderTimeInitUSec",
    "LoaderTimeMenuUSec",  "LoaderEntryLastBooted",      "StubInfo",
};
constexpr const char *kNumberVariables[] = {"LoaderFeatures", "StubFeatures"};

bool Listed(const char *const *First, const char *const *Last, const std::string &Name) {
  return std::any_of(First, Last, [&](const char *Listed) { return Name == Listed; });
}

// An odd last byte is dropped, so callers that care check the size first, as Classify does.
std::vector<char16_t> Units(const std::vector<uint8_t> &Data) {
  std::vector<char16_t> Out;
  for (size_t Offset = 0; Offset + 2 <= Data.size(); Offset += 2) {
    Out.push_back(ReadUnaligned16(Data.data() + Offset));
  }
  return Out;
}

// Expects Form to be Bytes on entry, its default: each early return without an assignment leaves
// it so. LoaderFeatures with 4 bytes instead of 8 therefore stays Bytes.
void Classify(LOADER_VARIABLE *Variable) {
  const std::vector<uint8_t> &Data = Variable->Data;
  const std::string &Name = Variable->Name;
  if (Name == "LoaderSystemToken") {
    // Only the form marks the value as withheld. Data still holds it, so whoever prints must look
    // at Form first.
    Variable->Form = LOADER_VARIABLE::FORM::Withheld;
    return;
  }
  if (Listed(std::begin(kNumberVariables), std::end(kNumberVariables), Name)) {
    if (Data.size() == 8) {
      Variable->Form = LOADER_VARIABLE::FORM::Number;
      Variable->Number = ReadUnaligned64(Data.data());
    }
    return;
  }
  if (Data.size() % 2 != 0) return;
  const std::vector<char16_t> Text = Units(Data);
  if (Name == "LoaderEntries") {
    std::u16string Entry;
    for (const char16_t Unit : Text) {
      // Empty strings are skipped: the units a, 0, 0, b give the two entries "a" and "b".
      if (Unit != 0) {
        Entry += Unit;
      } else if (!Entry.empty()) {
        Variable->List.push_back(std::move(Entry));
        Entry.clear();
      }
    }
    // The last string counts even without its NUL.
    if (!Entry.empty()) Variable->List.push_back(std::move(Entry));
    Variable->Form = LOADER_VARIABLE::FORM::List;
    return;
  }
  if (Listed(std::begin(kTextVariables), std::end(kTextVariables), Name)) {
    // Without a NUL, Nul is the end and the whole data becomes the text; units after a NUL are
    // ignored.
    const auto Nul = std::find(Text.begin(), Text.end(), u'\0');
    Variable->Text.assign(Text.begin(), Nul);
    Variable->Form = LOADER_VARIABLE::FORM::Text;
  }
}

}  // namespace

std::vector<ORDER_PROBLEM> FindOrderProblems(const std::optional<std::vector<uint16_t>> &Order,
                                             const std::optional<uint16_t> &Next,
                                             const std::function<bool(uint16_t)> &EntryExists) {
  std::vector<ORDER_PROBLEM> Problems;
  // One slot for each 16-bit value, so any number is a valid index.
  std::vector<uint8_t> Seen(0x10000);
  for (const uint16_t Number : Order.value_or(std::vector<uint16_t>{})) {
    // True at the second naming: for 0001, 0002, 0001, 0001 the third element reports 0001 and the
    // fourth, finding 2, adds nothing.
    if (Seen[Number]++ == 1)
      Problems.push_back({"BootOrder", Number, ORDER_PROBLEM_KIND::Duplicate});
  }
  std::fill(Seen.begin(), Seen.end(), 0);
  for (const uint16_t Number : Order.value_or(std::vector<uint16_t>{})) {
    // The count is tested first, so a second naming doesn't ask EntryExists again.
    if (Seen[Number]++ == 0 && !EntryExists(Number)) {
      Problems.push_back({"BootOrder", Number, ORDER_PROBLEM_KIND::NoEntry});
    }
  }
  if (Next && !EntryExists(*Next))
    Problems.push_back({"BootNext", *Next, ORDER_PROBLEM_KIND::NoEntry});
  return Problems;
}

std::string OrderProblemText(const ORDER_PROBLEM &Problem) {
  const std::string Number = OptionNumberText(Problem.Number);
  if (Problem.Kind == ORDER_PROBLEM_KIND::Duplicate) {
    return std::string(Problem.Variable) + " names " + Number + " more than once";
  }
  return std::string(Problem.Variable) + " names " + Number + ", which has no Boot" + Number;
}

const char *OrderProblemName(ORDER_PROBLEM_KIND Kind) {
  return Kind == ORDER_PROBLEM_KIND::Duplicate ? "duplicate" : "no-entry";
}

std::vector<LOADER_VARIABLE> ReadLoaderVariables(const VARIABLE_FOLDER &Folder,
                                                 const std::vector<std::string> &Names) {
  const std::string Suffix = std::string("-") + kLoaderVariableGuidText;
  std::vector<LOADER_VARIABLE> Found;
  for (const std::string &File : Names) {
    // A name equal to the suffix alone is refused too, since it would leave an empty variable
    // name.
    if (File.size() <= Suffix.size() || !File.ends_with(Suffix) || !Folder.IsRegularFile(File)) {
      continue;
    }
    RESULT<std::optional<std::vector<uint8_t>>> Bytes = Folder.Read(File);
    if (!Bytes || !*Bytes) continue;
    RESULT<EFIVARFS_VARIABLE> Split = SplitEfivarfsFile(**Bytes);
    if (!Split) continue;
    LOADER_VARIABLE Variable;
    Variable.Name = File.substr(0, File.size() - Suffix.size());
    Variable.Attributes = Split->Attributes;
    Variable.Data = std::move(Split->Data);
    Classify(&Variable);
    Found.push_back(std::move(Variable));
  }
  std::sort(Found.begin(), Found.end(),
            [](const LOADER_VARIABLE &A, const LOADER_VARIABLE &B) { return A.Name < B.Name; });
  return Found;
}

// The pointer refers into All and is good only while that vector lives unchanged.
const LOADER_VARIABLE *FindLoaderVariable(const std::vector<LOADER_VARIABLE> &All,
                                          const std::string &Name) {
  for (const LOADER_VARIABLE &Variable : All) {
    if (Variable.Name == Name) return &Variable;
  }
  return nullptr;
}
