// devpath boot create, delete, order, next, timeout, activate, deactivate,
// describe.
// Each command reads what it needs, checks every value and works out every
// variable it will write or remove before it changes anything; the changes
// are then made in an order that never leaves BootOrder naming a missing
// entry.
#include "boot_change_command.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "devpath/from_text/device_path_from_text.h"
#include "devpath/to_text/device_path_to_text.h"
#include "efi_variables.h"
#include "host/cli/hex_text.h"
#include "host/devpath/device_path_text_check.h"
#include "host/boot/efi_load_option.h"
#include "host/boot/efi_variable_writer.h"
#include "host/boot/system_root.h"
#include "memory_pool.h"
#include "unaligned.h"

const char kBootChangeHelp[] =
    "devpath boot create --description TEXT (--path TEXT | --disk DEV --partition N\n"
    "             --loader PATH [--root DIR]) [--data HEX | --args TEXT]\n"
    "             [--number XXXX] [--inactive] [--last] [COMMON]\n"
    "  Adds a boot entry: the lowest free Boot#### (or --number XXXX), active\n"
    "  unless --inactive, described by TEXT, booting the path given as UEFI text\n"
    "  (--path; refused where from-text --strict refuses it, or unless the library\n"
    "  reads the path back from its own text as the same bytes) or as\n"
    "  HD(N,GPT,GUID,START,SIZE)/LOADER for partition N of the\n"
    "  disk DEV, from sysfs and /dev/disk/by-partuuid under DIR (default /).\n"
    "  --data gives the optional data as hex, --args as UTF-16 text with a NUL,\n"
    "  as Linux loaders read it. The entry goes first in BootOrder, last with\n"
    "  --last; it is written before BootOrder.\n"
    "devpath boot delete XXXX [--force] [COMMON]\n"
    "  Removes Boot#### from BootOrder, then removes Boot####. BootCurrent, the\n"
    "  entry the system booted from, is refused unless --force.\n"
    "devpath boot order XXXX,YYYY,... [--force] [COMMON]\n"
    "  Sets BootOrder. Numbers twice are refused, and numbers with no Boot####\n"
    "  unless --force.\n"
    "devpath boot next XXXX | --clear [COMMON]\n"
    "  Sets BootNext, the entry to boot once, or removes it.\n"
    "devpath boot timeout SECONDS | --clear [COMMON]\n"
    "  Sets Timeout (0 to 65535; 65535 waits for a key), or removes it.\n"
    "devpath boot activate XXXX | deactivate XXXX [COMMON]\n"
    "  Sets or clears LOAD_OPTION_ACTIVE of Boot####; every other byte stays.\n"
    "devpath boot describe XXXX --description TEXT [COMMON]\n"
    "  Replaces the description of Boot####; every other byte stays.\n"
    "  COMMON: --efivars DIR (default /sys/firmware/efi/efivars, which must be\n"
    "  efivarfs; another folder is written as plain files), --dry-run (shows\n"
    "  each variable's file and the exact bytes, attributes and data in hex,\n"
    "  that would be written or removed, and changes nothing), --backup-dir DIR\n"
    "  (default $XDG_STATE_HOME/devpath/backups, else\n"
    "  ~/.local/state/devpath/backups). Before any variable is changed or\n"
    "  removed its file is copied there as NAME-GUID.YYYYMMDDTHHMMSSZ;\n"
    "  restoring it is copying it back. Numbers XXXX are four hexadecimal\n"
    "  digits. Variables this command creates get the attributes 0x00000007\n"
    "  (NON_VOLATILE, BOOTSERVICE_ACCESS, RUNTIME_ACCESS); existing ones keep\n"
    "  theirs. Exit status 1 when a change is refused or fails (the message\n"
    "  names the variable and the reason), 2 for a usage error.\n"
    "\n";

namespace {

constexpr char kDefaultEfivars[] = "/sys/firmware/efi/efivars";
constexpr size_t kPathTextLimit = 1000000;
constexpr uint8_t kFilePathSubType = 0x04;  // media, file path (UEFI 2.10 §10.3.5.4)

// A command refused: the status and the words.
struct REFUSAL {
  int Status = kExitFailure;
  std::string Message;
};

REFUSAL Usage(std::string Message) { return {kExitUsage, std::move(Message)}; }
REFUSAL Failure(std::string Message) { return {kExitFailure, std::move(Message)}; }

// One variable as the folder holds it now.
struct VARIABLE_NOW {
  std::string Name;                          // the file
  std::optional<std::vector<uint8_t>> File;  // none when there is no such variable
  std::optional<EFIVARFS_VARIABLE> Split;    // when File holds the attributes
};

// Opened at the first read, so that every usage error is found before the
// folder is touched.
struct BOOT_FOLDER {
  std::string Command;
  std::optional<std::string> Given;  // --efivars
  std::string Path;
  bool Opened = false;
  VARIABLE_FOLDER Folder;
  bool Efivarfs = false;
};

std::optional<REFUSAL> OpenBootFolder(BOOT_FOLDER *Boot);

std::string BootName(uint16_t Number) { return "Boot" + OptionNumberText(Number); }

std::optional<REFUSAL> ReadVariable(BOOT_FOLDER &Boot, const std::string &Variable,
                                    VARIABLE_NOW *Now) {
  if (std::optional<REFUSAL> Refused = OpenBootFolder(&Boot)) return Refused;
  Now->Name = GlobalVariableFileName(Variable);
  std::string Error;
  Now->File = Boot.Folder.Read(Now->Name, &Error);
  if (!Error.empty()) return Failure(Variable + ": " + Error);
  if (Now->File) Now->Split = SplitEfivarfsFile(*Now->File, &Error);
  return std::nullopt;
}

// A variable that must be there and hold its attributes.
std::optional<REFUSAL> ReadExisting(BOOT_FOLDER &Boot, const std::string &Variable,
                                    VARIABLE_NOW *Now) {
  if (std::optional<REFUSAL> Refused = ReadVariable(Boot, Variable, Now)) return Refused;
  if (!Now->File) return Failure("no variable " + Now->Name + " in " + Boot.Path);
  if (!Now->Split) {
    return Failure(Variable + ": the file holds " + std::to_string(Now->File->size()) +
                   " bytes, fewer than the 4 of the attributes");
  }
  return std::nullopt;
}

// Replaces the variable's data; an existing variable keeps its attributes,
// and one whose file is too short to hold them is given the new ones.
VARIABLE_CHANGE WriteChange(const VARIABLE_NOW &Now, std::vector<uint8_t> Data) {
  return {Now.Name, Now.File, false, Now.Split ? Now.Split->Attributes : kNewVariableAttributes,
          std::move(Data)};
}
VARIABLE_CHANGE RemoveChange(const VARIABLE_NOW &Now) { return {Now.Name, Now.File, true, 0, {}}; }

std::vector<uint8_t> NumbersData(const std::vector<uint16_t> &Numbers) {
  std::vector<uint8_t> Data(2 * Numbers.size());
  for (size_t Index = 0; Index < Numbers.size(); ++Index) {
    WriteUnaligned16(Data.data() + 2 * Index, Numbers[Index]);
  }
  return Data;
}

// BootOrder as numbers; a BootOrder with an odd byte is refused, since a
// change would drop it.
std::optional<REFUSAL> ReadBootOrder(BOOT_FOLDER &Boot, VARIABLE_NOW *Now,
                                     std::vector<uint16_t> *Order) {
  if (std::optional<REFUSAL> Refused = ReadVariable(Boot, "BootOrder", Now)) return Refused;
  if (!Now->File) return std::nullopt;
  if (!Now->Split || Now->Split->Data.size() % 2 != 0) {
    return Failure("BootOrder: the file holds " + std::to_string(Now->File->size()) +
                   " bytes, not attributes and whole option numbers; set it with "
                   "'devpath boot order'");
  }
  for (size_t Offset = 0; Offset < Now->Split->Data.size(); Offset += 2) {
    Order->push_back(ReadUnaligned16(Now->Split->Data.data() + Offset));
  }
  return std::nullopt;
}

// "0003": four hexadecimal digits, either case.
std::optional<uint16_t> ParseOptionNumber(const std::string &Text) {
  if (Text.size() != 4) return std::nullopt;
  uint16_t Number = 0;
  for (const char C : Text) {
    const int Digit = DigitValue(C, 16);
    if (Digit < 0) return std::nullopt;
    Number = static_cast<uint16_t>(Number << 4 | Digit);
  }
  return Number;
}

std::optional<REFUSAL> OptionNumber(const std::string &What, const std::string &Text,
                                    uint16_t *Number) {
  const std::optional<uint16_t> Parsed = ParseOptionNumber(Text);
  if (!Parsed) {
    return Usage(What + " '" + Text +
                 "' is no boot option number: four hexadecimal digits, e.g. 0003");
  }
  *Number = *Parsed;
  return std::nullopt;
}

// UTF-8 from the command line to UTF-16, refusing what is not UTF-8.
std::optional<REFUSAL> CommandLineText(const std::string &What, const std::string &Text,
                                       UTF16_TEXT *Units) {
  UTF8_FAULT Fault = UTF8_FAULT::None;
  size_t Offset = 0;
  std::optional<UTF16_TEXT> Converted = Utf8ToUtf16(Text, kPathTextLimit, &Fault, &Offset);
  if (Converted) {
    *Units = std::move(*Converted);
    return std::nullopt;
  }
  switch (Fault) {
    case UTF8_FAULT::NulCharacter:
      return Usage(What + ": NUL character at text offset " + std::to_string(Offset));
    case UTF8_FAULT::TooLong:
      return Usage(What + ": longer than " + std::to_string(kPathTextLimit) + " characters");
    default:
      return Usage(What + ": invalid UTF-8 at text offset " + std::to_string(Offset));
  }
}

std::optional<REFUSAL> CommandLineText(const std::string &What, const std::string &Text,
                                       std::u16string *Units) {
  UTF16_TEXT Converted;
  if (std::optional<REFUSAL> Refused = CommandLineText(What, Text, &Converted)) return Refused;
  *Units = std::move(Converted.Units);
  return std::nullopt;
}

// The library's bytes of a path text, or a refusal.
std::optional<std::vector<uint8_t>> ParsePath(const std::u16string &Text, std::string *Error) {
  DEVICE_PATH_FROM_TEXT_RESULT Result{};
  EFI_DEVICE_PATH_PROTOCOL *Built = ConvertTextToDevicePath(Text.c_str(), &Result);
  if (Built == nullptr) {
    *Error = "the text is refused at text offset " + std::to_string(Result.Offset);
    return std::nullopt;
  }
  const uint8_t *Bytes = NodeBytes(Built);
  std::vector<uint8_t> Path(Bytes, Bytes + Result.Size);  // all the walker built
  PoolFree(Built);
  return Path;
}

// A path is written only when the library reads its own text of it back as
// the same bytes: what the listing will show is what the firmware gets.
std::optional<REFUSAL> CheckRoundTrip(const std::vector<uint8_t> &Path) {
  DEVICE_PATH_TEXT_RESULT Result{};
  CHAR16 *Text =
      ConvertDevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path.data()),
                              Path.size(), FALSE, FALSE, &Result);
  if (Text == nullptr) return Failure("the path's bytes cannot be shown as text");
  const std::u16string Shown(reinterpret_cast<const char16_t *>(Text));
  PoolFree(Text);
  std::string Error;
  const std::optional<std::vector<uint8_t>> Again = ParsePath(Shown, &Error);
  if (!Again || *Again != Path) {
    return Failure("the path does not read back from its own text '" + Utf16ToOneLine(Shown) +
                   "' as the same bytes (a ',' or '/' in a file name splits it); it is not "
                   "written");
  }
  return std::nullopt;
}

// What from-text --strict refuses, create --path refuses too: a text the
// library would quietly turn into something else.
std::optional<REFUSAL> CheckStrictText(const UTF16_TEXT &Text) {
  const std::vector<DEVICE_PATH_TEXT_FINDING> Findings = CheckDevicePathText(Text.Units, false);
  if (Findings.empty()) return std::nullopt;
  std::string Message = "--path:";
  for (const DEVICE_PATH_TEXT_FINDING &Finding : Findings) {
    const size_t Unit = std::min(Finding.Offset, Text.ByteOffsets.size() - 1);
    Message += (&Finding == &Findings.front() ? " " : "; ") + std::string("text offset ") +
               std::to_string(Text.ByteOffsets[Unit]) + ": " + Finding.Message;
  }
  return Failure(Message);
}

std::optional<REFUSAL> PathFromText(const std::string &Text, std::vector<uint8_t> *Path) {
  UTF16_TEXT Units;
  if (std::optional<REFUSAL> Refused = CommandLineText("--path", Text, &Units)) return Refused;
  if (Units.Units.empty()) return Usage("--path: the path is empty");
  if (std::optional<REFUSAL> Refused = CheckStrictText(Units)) return Refused;
  std::string Error;
  std::optional<std::vector<uint8_t>> Parsed = ParsePath(Units.Units, &Error);
  if (!Parsed) return Failure("--path: " + Error);
  *Path = std::move(*Parsed);
  return CheckRoundTrip(*Path);
}

// A node the library builds from one node text.
std::optional<std::vector<uint8_t>> ParseNode(const std::u16string &Text, std::string *Error) {
  DEVICE_PATH_FROM_TEXT_RESULT Result{};
  EFI_DEVICE_PATH_PROTOCOL *Built = ConvertTextToDeviceNode(Text.c_str(), &Result);
  if (Built == nullptr) {
    *Error = Result.Reason == kDevicePathFromTextOutOfResources
                 ? "out of memory"
                 : "it would make a node longer than 65535 bytes";
    return std::nullopt;
  }
  const uint8_t *Bytes = NodeBytes(Built);
  std::vector<uint8_t> Node(Bytes, Bytes + NodeLength(Built));
  PoolFree(Built);
  return Node;
}

std::u16string Ascii(const std::string &Text) { return std::u16string(Text.begin(), Text.end()); }

// HD(N,GPT,GUID,START,SIZE)/LOADER for partition N of a disk, its place and
// GUID (or MBR signature) read from the system under --root. The loader is
// made a file path node whole, never read as node texts.
std::optional<REFUSAL> PathFromDisk(const PARSED_ARGUMENTS &Parsed, std::vector<uint8_t> *Path) {
  const std::optional<std::string> Disk = Parsed.Value("--disk");
  const std::optional<std::string> Partition = Parsed.Value("--partition");
  const std::optional<std::string> Loader = Parsed.Value("--loader");
  if (!Disk || !Partition || !Loader) {
    return Usage("the disk form needs --disk DEV, --partition N and --loader PATH");
  }
  std::string Error;
  const std::optional<uint64_t> Number = ParseNumber("--partition", *Partition, UINT32_MAX, &Error);
  if (!Number) return Usage(Error);
  if (*Number == 0) return Usage("--partition: partitions count from 1");
  std::u16string File;
  if (std::optional<REFUSAL> Refused = CommandLineText("--loader", *Loader, &File)) return Refused;
  std::replace(File.begin(), File.end(), u'/', u'\\');
  if (File.empty() || File == u"\\") return Usage("--loader: the loader's path is empty");
  if (File[0] != u'\\') File.insert(File.begin(), u'\\');

  SYSTEM_ROOT Root;
  if (!Root.Open(Parsed.Value("--root").value_or("/"), &Error)) return Failure("--root: " + Error);
  const std::optional<DISK_PARTITION> Found = Root.PartitionOfDisk(*Disk, *Number, &Error);
  if (!Found) return Failure("--disk " + *Disk + ": " + Error);
  char Place[64];
  std::snprintf(Place, sizeof Place, ",0x%llX,0x%llX)",
                static_cast<unsigned long long>(Found->Start),
                static_cast<unsigned long long>(Found->Size));
  const std::string Signature =
      Found->Gpt ? "GPT," + Found->Partuuid : "MBR,0x" + Found->Partuuid.substr(0, 8);
  const std::string HdText = "HD(" + std::to_string(*Number) + "," + Signature + Place;
  const std::optional<std::vector<uint8_t>> Hd = ParseNode(Ascii(HdText), &Error);
  if (!Hd) return Failure(HdText + ": " + Error);
  const std::optional<std::vector<uint8_t>> FileNode = ParseNode(File, &Error);
  if (!FileNode) return Failure("--loader: " + Error);
  if ((*FileNode)[0] != MEDIA_DEVICE_PATH || (*FileNode)[1] != kFilePathSubType) {
    return Failure("--loader: the library made no file path node of it");
  }
  *Path = *Hd;
  Path->insert(Path->end(), FileNode->begin(), FileNode->end());
  Path->insert(Path->end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  return CheckRoundTrip(*Path);
}

// The folder of variables, checked before anything is read from it.
std::optional<REFUSAL> OpenBootFolder(BOOT_FOLDER *Boot) {
  if (Boot->Opened) return std::nullopt;
  Boot->Opened = true;
  Boot->Path = Boot->Given.value_or(kDefaultEfivars);
  std::string Error;
  if (!Boot->Folder.Open(Boot->Path, &Error)) {
    if (!Boot->Given) {
      Error += " (the system was not started through UEFI, or efivarfs is not mounted at " +
               std::string(kDefaultEfivars) + "; --efivars DIR names another folder)";
    }
    return Failure(Error);
  }
  const std::optional<bool> Efivarfs = IsEfivarfs(Boot->Folder.Handle(), &Error);
  if (!Efivarfs) return Failure(Boot->Path + ": " + Error);
  Boot->Efivarfs = *Efivarfs;
  if (!Boot->Efivarfs && !Boot->Given) {
    return Failure(Boot->Path +
                   " is not efivarfs (statfs magic 0xDE5E81E4): efivarfs is not mounted there; "
                   "--efivars DIR writes a folder of plain files");
  }
  if (!Boot->Efivarfs) {
    std::cerr << "devpath boot " << Boot->Command << ": " << Boot->Path
              << " is not efivarfs; its variables are written as plain files\n";
  }
  return std::nullopt;
}

struct CHANGE_REQUEST {
  std::string Command;
  PARSED_ARGUMENTS Parsed;
  BOOT_FOLDER Boot;
};

// The one operand a command takes.
std::optional<REFUSAL> OneOperand(const PARSED_ARGUMENTS &Parsed, const std::string &What,
                                  std::string *Operand) {
  if (Parsed.Operands.empty()) return Usage("missing " + What);
  if (Parsed.Operands.size() > 1) {
    return Usage("unexpected operand '" + Parsed.Operands[1] + "'");
  }
  *Operand = Parsed.Operands[0];
  return std::nullopt;
}

// The one operand XXXX of a command on a single entry.
std::optional<REFUSAL> OneNumberOperand(const PARSED_ARGUMENTS &Parsed, uint16_t *Number) {
  std::string Operand;
  if (std::optional<REFUSAL> Refused = OneOperand(Parsed, "XXXX", &Operand)) return Refused;
  return OptionNumber("the number", Operand, Number);
}

std::optional<REFUSAL> NoOperand(const PARSED_ARGUMENTS &Parsed) {
  if (Parsed.Operands.empty()) return std::nullopt;
  return Usage("unexpected operand '" + Parsed.Operands[0] + "'");
}

// The lowest number with no Boot#### and named neither by BootOrder nor by
// BootNext, so that a new entry is never taken for an old one.
std::optional<uint16_t> LowestFreeNumber(BOOT_FOLDER &Boot, const std::vector<uint16_t> &Order,
                                         const std::optional<uint16_t> &Next, std::string *Error) {
  const std::optional<std::vector<std::string>> Names = Boot.Folder.Names(Error);
  if (!Names) return std::nullopt;
  std::set<uint16_t> Taken(Order.begin(), Order.end());
  if (Next) Taken.insert(*Next);
  for (const std::string &Name : *Names) {
    if (const std::optional<uint16_t> Number = BootOptionNumber(Name)) Taken.insert(*Number);
  }
  for (uint32_t Number = 0; Number <= 0xFFFF; ++Number) {
    if (!Taken.count(static_cast<uint16_t>(Number))) return static_cast<uint16_t>(Number);
  }
  *Error = "every number from 0000 to FFFF is taken";
  return std::nullopt;
}

// BootNext, when it is there and well-formed.
std::optional<uint16_t> ReadNumberVariable(BOOT_FOLDER &Boot, const std::string &Variable) {
  VARIABLE_NOW Now;
  if (ReadVariable(Boot, Variable, &Now) || !Now.Split || Now.Split->Data.size() != 2) {
    return std::nullopt;
  }
  return ReadUnaligned16(Now.Split->Data.data());
}

// The load option's optional data: --data's bytes, or --args as NUL-ended
// UCS-2 text.
std::optional<REFUSAL> OptionalDataFrom(const PARSED_ARGUMENTS &Parsed,
                                        std::vector<uint8_t> *OptionalData) {
  if (Parsed.Has("--data") && Parsed.Has("--args")) {
    return Usage("give either --data HEX or --args TEXT, not both");
  }
  std::string Error;
  if (const std::optional<std::string> Data = Parsed.Value("--data")) {
    std::optional<std::vector<uint8_t>> Bytes = DecodeHex(*Data, &Error);
    if (!Bytes) return Usage("--data: " + Error);
    *OptionalData = std::move(*Bytes);
  }
  if (const std::optional<std::string> Arguments = Parsed.Value("--args")) {
    std::u16string Units;
    if (std::optional<REFUSAL> Refused = CommandLineText("--args", *Arguments, &Units)) {
      return Refused;
    }
    Units += u'\0';
    OptionalData->resize(2 * Units.size());
    for (size_t Index = 0; Index < Units.size(); ++Index) {
      WriteUnaligned16(OptionalData->data() + 2 * Index, Units[Index]);
    }
  }
  return std::nullopt;
}

std::optional<REFUSAL> PlanCreate(CHANGE_REQUEST &Request, std::vector<VARIABLE_CHANGE> *Changes) {
  const PARSED_ARGUMENTS &Parsed = Request.Parsed;
  if (std::optional<REFUSAL> Refused = NoOperand(Parsed)) return Refused;
  const std::optional<std::string> Description = Parsed.Value("--description");
  if (!Description) return Usage("--description TEXT is needed");
  std::u16string DescriptionUnits;
  if (std::optional<REFUSAL> Refused =
          CommandLineText("--description", *Description, &DescriptionUnits)) {
    return Refused;
  }
  if (DescriptionUnits.empty()) return Usage("--description: the description is empty");

  const bool TextForm = Parsed.Has("--path");
  const bool DiskForm = Parsed.Has("--disk") || Parsed.Has("--partition") || Parsed.Has("--loader");
  if (TextForm == DiskForm) {
    return Usage("give either --path TEXT or --disk DEV --partition N --loader PATH");
  }
  if (TextForm && Parsed.Has("--root")) return Usage("--root belongs to the disk form");
  std::vector<uint8_t> OptionalData;
  if (std::optional<REFUSAL> Refused = OptionalDataFrom(Parsed, &OptionalData)) return Refused;
  std::optional<uint16_t> Number;
  if (const std::optional<std::string> Given = Parsed.Value("--number")) {
    Number.emplace();
    if (std::optional<REFUSAL> Refused = OptionNumber("--number", *Given, &*Number)) {
      return Refused;
    }
  }

  std::vector<uint8_t> Path;
  if (TextForm) {
    if (std::optional<REFUSAL> Refused = PathFromText(*Parsed.Value("--path"), &Path)) {
      return Refused;
    }
  } else if (std::optional<REFUSAL> Refused = PathFromDisk(Parsed, &Path)) {
    return Refused;
  }

  const uint32_t Attributes = Parsed.Has("--inactive") ? 0 : LOAD_OPTION_ACTIVE;
  std::string Error;
  const std::optional<std::vector<uint8_t>> Option =
      EncodeLoadOption(Attributes, DescriptionUnits, Path, OptionalData, &Error);
  if (!Option) return Failure(Error);

  VARIABLE_NOW OrderNow;
  std::vector<uint16_t> Order;
  if (std::optional<REFUSAL> Refused = ReadBootOrder(Request.Boot, &OrderNow, &Order)) {
    return Refused;
  }
  if (!Number) {
    Number =
        LowestFreeNumber(Request.Boot, Order, ReadNumberVariable(Request.Boot, "BootNext"), &Error);
    if (!Number) return Failure(Error);
  }
  VARIABLE_NOW EntryNow;
  if (std::optional<REFUSAL> Refused = ReadVariable(Request.Boot, BootName(*Number), &EntryNow)) {
    return Refused;
  }
  if (EntryNow.File) {
    return Failure(EntryNow.Name + " exists; delete it first or choose another --number");
  }
  // A number BootOrder already names (an entry gone missing) moves to the new place.
  std::erase(Order, *Number);
  if (Parsed.Has("--last")) {
    Order.push_back(*Number);
  } else {
    Order.insert(Order.begin(), *Number);
  }
  // The entry first: a failure before BootOrder is written leaves an entry
  // no one boots, never a BootOrder naming nothing.
  Changes->push_back({EntryNow.Name, std::nullopt, false, kNewVariableAttributes, *Option});
  Changes->push_back(WriteChange(OrderNow, NumbersData(Order)));
  return std::nullopt;
}

std::optional<REFUSAL> PlanDelete(CHANGE_REQUEST &Request, std::vector<VARIABLE_CHANGE> *Changes) {
  uint16_t Number = 0;
  if (std::optional<REFUSAL> Refused = OneNumberOperand(Request.Parsed, &Number)) return Refused;
  VARIABLE_NOW EntryNow;
  if (std::optional<REFUSAL> Refused = ReadVariable(Request.Boot, BootName(Number), &EntryNow)) {
    return Refused;
  }
  if (!EntryNow.File) return Failure("no variable " + EntryNow.Name + " in " + Request.Boot.Path);
  if (!Request.Parsed.Has("--force")) {
    VARIABLE_NOW CurrentNow;
    if (std::optional<REFUSAL> Refused = ReadVariable(Request.Boot, "BootCurrent", &CurrentNow)) {
      return Refused;
    }
    if (CurrentNow.File && (!CurrentNow.Split || CurrentNow.Split->Data.size() != 2)) {
      return Failure("BootCurrent is malformed, so " + BootName(Number) +
                     " may be the entry this system booted from; --force deletes it all the same");
    }
    if (CurrentNow.Split && ReadUnaligned16(CurrentNow.Split->Data.data()) == Number) {
      return Failure(BootName(Number) +
                     " is BootCurrent, the entry this system booted from; --force deletes it all "
                     "the same");
    }
  }
  VARIABLE_NOW OrderNow;
  std::vector<uint16_t> Order;
  if (std::optional<REFUSAL> Refused = ReadBootOrder(Request.Boot, &OrderNow, &Order)) {
    return Refused;
  }
  // BootOrder first: a failure before the entry is removed leaves an entry
  // no one boots, never a BootOrder naming nothing.
  if (std::erase(Order, Number) > 0) {
    Changes->push_back(Order.empty() ? RemoveChange(OrderNow)
                                     : WriteChange(OrderNow, NumbersData(Order)));
  }
  Changes->push_back(RemoveChange(EntryNow));
  return std::nullopt;
}

std::optional<REFUSAL> PlanOrder(CHANGE_REQUEST &Request, std::vector<VARIABLE_CHANGE> *Changes) {
  std::string Operand;
  if (std::optional<REFUSAL> Refused = OneOperand(Request.Parsed, "XXXX,YYYY,...", &Operand)) {
    return Refused;
  }
  std::vector<uint16_t> Order;
  for (size_t Start = 0;;) {
    const size_t Comma = Operand.find(',', Start);
    const std::string Part = Operand.substr(Start, Comma - Start);
    uint16_t Number = 0;
    if (std::optional<REFUSAL> Refused = OptionNumber("the number", Part, &Number)) {
      return Refused;
    }
    if (std::find(Order.begin(), Order.end(), Number) != Order.end()) {
      return Usage(OptionNumberText(Number) + " is named twice in the order");
    }
    Order.push_back(Number);
    if (Comma == std::string::npos) break;
    Start = Comma + 1;
  }
  if (!Request.Parsed.Has("--force")) {
    for (const uint16_t Number : Order) {
      VARIABLE_NOW EntryNow;
      if (std::optional<REFUSAL> Refused =
              ReadVariable(Request.Boot, BootName(Number), &EntryNow)) {
        return Refused;
      }
      if (!EntryNow.File) {
        return Failure("no variable " + EntryNow.Name + " in " + Request.Boot.Path +
                       "; --force puts the number in BootOrder all the same");
      }
    }
  }
  VARIABLE_NOW OrderNow;
  if (std::optional<REFUSAL> Refused = ReadVariable(Request.Boot, "BootOrder", &OrderNow)) {
    return Refused;
  }
  Changes->push_back(WriteChange(OrderNow, NumbersData(Order)));
  return std::nullopt;
}

// A variable set from the operand, or removed with --clear.
std::optional<REFUSAL> PlanSetOrClear(
    CHANGE_REQUEST &Request, const std::string &Variable, const std::string &What,
    std::optional<REFUSAL> (*Value)(CHANGE_REQUEST &, const std::string &, std::vector<uint8_t> *),
    std::vector<VARIABLE_CHANGE> *Changes) {
  VARIABLE_NOW Now;
  if (Request.Parsed.Has("--clear")) {
    if (std::optional<REFUSAL> Refused = NoOperand(Request.Parsed)) return Refused;
    if (std::optional<REFUSAL> Refused = ReadVariable(Request.Boot, Variable, &Now)) return Refused;
    if (Now.File) Changes->push_back(RemoveChange(Now));
    return std::nullopt;
  }
  std::string Operand;
  if (std::optional<REFUSAL> Refused = OneOperand(Request.Parsed, What + " or --clear", &Operand)) {
    return Refused;
  }
  std::vector<uint8_t> Data;
  if (std::optional<REFUSAL> Refused = Value(Request, Operand, &Data)) return Refused;
  if (std::optional<REFUSAL> Refused = ReadVariable(Request.Boot, Variable, &Now)) return Refused;
  Changes->push_back(WriteChange(Now, std::move(Data)));
  return std::nullopt;
}

std::optional<REFUSAL> NextValue(CHANGE_REQUEST &Request, const std::string &Operand,
                                 std::vector<uint8_t> *Data) {
  uint16_t Number = 0;
  if (std::optional<REFUSAL> Refused = OptionNumber("the number", Operand, &Number)) {
    return Refused;
  }
  VARIABLE_NOW EntryNow;
  if (std::optional<REFUSAL> Refused = ReadVariable(Request.Boot, BootName(Number), &EntryNow)) {
    return Refused;
  }
  if (!EntryNow.File) return Failure("no variable " + EntryNow.Name + " in " + Request.Boot.Path);
  *Data = NumbersData({Number});
  return std::nullopt;
}

std::optional<REFUSAL> TimeoutValue(CHANGE_REQUEST &, const std::string &Operand,
                                    std::vector<uint8_t> *Data) {
  std::string Error;
  const std::optional<uint64_t> Seconds = ParseNumber("SECONDS", Operand, 0xFFFF, &Error);
  if (!Seconds) return Usage(Error);
  *Data = NumbersData({static_cast<uint16_t>(*Seconds)});
  return std::nullopt;
}

std::optional<REFUSAL> PlanActive(CHANGE_REQUEST &Request, bool Active,
                                  std::vector<VARIABLE_CHANGE> *Changes) {
  uint16_t Number = 0;
  if (std::optional<REFUSAL> Refused = OneNumberOperand(Request.Parsed, &Number)) return Refused;
  VARIABLE_NOW EntryNow;
  if (std::optional<REFUSAL> Refused = ReadExisting(Request.Boot, BootName(Number), &EntryNow)) {
    return Refused;
  }
  std::vector<uint8_t> Option = EntryNow.Split->Data;
  std::string Error;
  const uint32_t Attributes = Option.size() >= 4 ? ReadUnaligned32(Option.data()) : 0;
  if (!ReplaceLoadOptionAttributes(
          &Option, Active ? Attributes | LOAD_OPTION_ACTIVE : Attributes & ~LOAD_OPTION_ACTIVE,
          &Error)) {
    return Failure(BootName(Number) + ": " + Error);
  }
  Changes->push_back(WriteChange(EntryNow, std::move(Option)));
  return std::nullopt;
}

std::optional<REFUSAL> PlanDescribe(CHANGE_REQUEST &Request,
                                    std::vector<VARIABLE_CHANGE> *Changes) {
  uint16_t Number = 0;
  if (std::optional<REFUSAL> Refused = OneNumberOperand(Request.Parsed, &Number)) return Refused;
  const std::optional<std::string> Description = Request.Parsed.Value("--description");
  if (!Description) return Usage("--description TEXT is needed");
  std::u16string DescriptionUnits;
  if (std::optional<REFUSAL> Refused =
          CommandLineText("--description", *Description, &DescriptionUnits)) {
    return Refused;
  }
  if (DescriptionUnits.empty()) return Usage("--description: the description is empty");
  VARIABLE_NOW EntryNow;
  if (std::optional<REFUSAL> Refused = ReadExisting(Request.Boot, BootName(Number), &EntryNow)) {
    return Refused;
  }
  std::vector<uint8_t> Option = EntryNow.Split->Data;
  std::string Error;
  if (!ReplaceLoadOptionDescription(&Option, DescriptionUnits, &Error)) {
    return Failure(BootName(Number) + ": " + Error);
  }
  Changes->push_back(WriteChange(EntryNow, std::move(Option)));
  return std::nullopt;
}

struct CHANGE_COMMAND {
  const char *Name;
  std::vector<ARGUMENT_OPTION> Options;  // besides the common ones
};

const std::vector<CHANGE_COMMAND> &ChangeCommands() {
  static const std::vector<CHANGE_COMMAND> Commands = {
      {"create",
       {{"--description", true},
        {"--path", true},
        {"--disk", true},
        {"--partition", true},
        {"--loader", true},
        {"--root", true},
        {"--data", true},
        {"--args", true},
        {"--number", true},
        {"--inactive", false},
        {"--last", false}}},
      {"delete", {{"--force", false}}},
      {"order", {{"--force", false}}},
      {"next", {{"--clear", false}}},
      {"timeout", {{"--clear", false}}},
      {"activate", {}},
      {"deactivate", {}},
      {"describe", {{"--description", true}}},
  };
  return Commands;
}

std::optional<REFUSAL> Plan(CHANGE_REQUEST &Request, std::vector<VARIABLE_CHANGE> *Changes) {
  const std::string &Name = Request.Command;
  if (Name == "create") return PlanCreate(Request, Changes);
  if (Name == "delete") return PlanDelete(Request, Changes);
  if (Name == "order") return PlanOrder(Request, Changes);
  if (Name == "next") return PlanSetOrClear(Request, "BootNext", "XXXX", NextValue, Changes);
  if (Name == "timeout") {
    return PlanSetOrClear(Request, "Timeout", "SECONDS", TimeoutValue, Changes);
  }
  if (Name == "describe") return PlanDescribe(Request, Changes);
  return PlanActive(Request, Name == "activate", Changes);
}

std::string AttributesText(uint32_t Attributes) {
  uint8_t Bytes[4];
  WriteUnaligned32(Bytes, Attributes);
  char Value[16];
  std::snprintf(Value, sizeof Value, "0x%08X", Attributes);
  return HexText(Bytes, sizeof Bytes) + " (" + Value + ")";
}

void WriteDryRun(const std::vector<VARIABLE_CHANGE> &Changes) {
  for (const VARIABLE_CHANGE &Change : Changes) {
    std::cout << (Change.Remove ? "Would remove " : "Would write ") << Change.Name
              << (Change.Current || Change.Remove ? "" : " (new)") << "\n";
    if (Change.Remove) {
      if (Change.Current->size() < 4) {
        std::cout << "  file " << HexText(*Change.Current) << "\n";
        continue;
      }
      std::cout << "  attributes " << AttributesText(ReadUnaligned32(Change.Current->data()))
                << "\n  data " << HexText(Change.Current->data() + 4, Change.Current->size() - 4)
                << "\n";
    } else {
      std::cout << "  attributes " << AttributesText(Change.Attributes) << "\n  data "
                << HexText(Change.Data) << "\n";
    }
  }
  std::cout << "Dry run: nothing was changed.\n";
}

// The bytes a write leaves in the file.
bool Unchanged(const VARIABLE_CHANGE &Change) {
  if (Change.Remove || !Change.Current || Change.Current->size() < 4) return false;
  return ReadUnaligned32(Change.Current->data()) == Change.Attributes &&
         std::equal(Change.Current->begin() + 4, Change.Current->end(), Change.Data.begin(),
                    Change.Data.end());
}

int Refuse(const std::string &Command, const REFUSAL &Refusal) {
  std::cerr << "devpath boot " << Command << ": " << Refusal.Message;
  if (Refusal.Status == kExitUsage) std::cerr << "; try 'devpath boot --help'";
  std::cerr << "\n";
  return Refusal.Status;
}

}  // namespace

bool IsBootChangeCommand(const std::string &Name) {
  for (const CHANGE_COMMAND &Command : ChangeCommands()) {
    if (Name == Command.Name) return true;
  }
  return false;
}

int RunBootChange(const std::vector<std::string> &Arguments) {
  CHANGE_REQUEST Request;
  Request.Command = Arguments.at(0);
  std::vector<ARGUMENT_OPTION> Known = {
      {"--efivars", true}, {"--dry-run", false}, {"--backup-dir", true}};
  for (const CHANGE_COMMAND &Command : ChangeCommands()) {
    if (Request.Command == Command.Name) {
      Known.insert(Known.end(), Command.Options.begin(), Command.Options.end());
    }
  }
  std::string Error;
  if (!ParseArguments(std::vector<std::string>(Arguments.begin() + 1, Arguments.end()), Known,
                      &Request.Parsed, &Error)) {
    return Refuse(Request.Command, Usage(Error));
  }
  if (Request.Parsed.Help) {
    std::cout << kBootChangeHelp;
    return kExitSuccess;
  }
  if (Request.Parsed.Version) return PrintVersion();
  const std::optional<std::string> BackupFolder = Request.Parsed.Value("--backup-dir");
  if (BackupFolder && BackupFolder->empty()) {
    return Refuse(Request.Command, Usage("--backup-dir: the folder is empty"));
  }

  Request.Boot.Command = Request.Command;
  Request.Boot.Given = Request.Parsed.Value("--efivars");
  std::vector<VARIABLE_CHANGE> Changes;
  if (std::optional<REFUSAL> Refused = Plan(Request, &Changes)) {
    return Refuse(Request.Command, *Refused);
  }
  std::erase_if(Changes, Unchanged);
  if (Changes.empty()) {
    std::cout << "Nothing to change.\n";
    return kExitSuccess;
  }
  if (Request.Parsed.Has("--dry-run")) {
    WriteDryRun(Changes);
    return kExitSuccess;
  }

  VARIABLE_WRITER_SETUP Setup;
  Setup.Folder = Request.Boot.Folder.Handle();
  Setup.Efivarfs = Request.Boot.Efivarfs;
  Setup.Now = std::time(nullptr);
  if (BackupFolder) {
    Setup.BackupFolder = *BackupFolder;
  } else if (std::optional<std::string> Default = DefaultBackupFolder(&Error)) {
    Setup.BackupFolder = *Default;
  } else {
    return Refuse(Request.Command, Failure(Error));
  }
  if (!ApplyVariableChanges(Setup, Changes, std::cout, &Error)) {
    std::cout.flush();
    return Refuse(Request.Command, Failure(Error));
  }
  return kExitSuccess;
}
