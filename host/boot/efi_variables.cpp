/*
 * Reads variable files out of one folder, takes their bytes apart, and recognises load option
 * variables by file name. VARIABLE_FOLDER::Open has to succeed first, because the listing, the
 * type check and the reads all go through the descriptor it keeps; they stay with that folder even
 * if its path is later renamed. SplitEfivarfsFile separates a file's attributes from its data, and
 * OptionNumberList turns such data into 16-bit option numbers. The name tests share NumberedName,
 * which accepts upper-case option digits and a lower-case GUID.
 */
#include "host/boot/efi_variables.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/cli/hex_text.h"
#include "host/cli/input.h"
#include "unaligned.h"

namespace {

bool IsUpperHexDigit(char Character) {
  return (Character >= '0' && Character <= '9') || (Character >= 'A' && Character <= 'F');
}
bool IsLowerHexDigit(char Character) {
  return (Character >= '0' && Character <= '9') || (Character >= 'a' && Character <= 'f');
}

// As efivarfs writes a GUID: lower case.
bool IsGuidText(const std::string &Text) {
  if (Text.size() != 36) return false;
  for (size_t Index = 0; Index < Text.size(); ++Index) {
    // The dashes split the text into groups of 8, 4, 4, 4 and 12 digits.
    const bool Dash = Index == 8 || Index == 13 || Index == 18 || Index == 23;
    if (Dash ? Text[Index] != '-' : !IsLowerHexDigit(Text[Index])) return false;
  }
  return true;
}

// "Prefix####-GUID": the four digits' value, when Name has that form.
std::optional<uint16_t> NumberedName(const std::string &Name, const std::string &Prefix,
                                     std::string *Guid) {
  // The exact length keeps every index below in range. With the prefix "Boot" it is 45:
  // "BootOrder-GUID" has 46 characters and fails here, while "BootNext-GUID" has 45 and fails at
  // the digit test on its 'N'.
  if (Name.size() != Prefix.size() + 4 + 1 + 36 || Name.compare(0, Prefix.size(), Prefix) != 0) {
    return std::nullopt;
  }
  uint16_t Number = 0;
  for (size_t Index = Prefix.size(); Index < Prefix.size() + 4; ++Index) {
    if (!IsUpperHexDigit(Name[Index])) return std::nullopt;
    const char C = Name[Index];
    // Four digits fill the 16 bits exactly, so nothing is shifted out: "00A1" goes 0, 0, 0xA,
    // 0xA1.
    Number = static_cast<uint16_t>(Number << 4 | DigitValue(C, 16));
  }
  if (Name[Prefix.size() + 4] != '-') return std::nullopt;
  *Guid = Name.substr(Prefix.size() + 5);
  // *Guid is already overwritten at this point, so callers may use it only when a number comes
  // back.
  if (!IsGuidText(*Guid)) return std::nullopt;
  return Number;
}

// Reads an open descriptor of a regular file to its end.
RESULT<std::vector<uint8_t>> ReadDescriptor(int Descriptor, const std::string &Shown) {
  struct stat Status {};
  if (fstat(Descriptor, &Status) != 0) {
    return MakeError(ERROR_KIND::System, "cannot read '" + Shown + "': " + ErrnoText(errno));
  }
  if (S_ISDIR(Status.st_mode))
    return MakeError(ERROR_KIND::Malformed, "'" + Shown + "' is a folder");
  return ReadToEnd(Descriptor, "'" + Shown + "'", kVariableFileLimit, ", too large for a variable");
}

}  // namespace

STATUS VARIABLE_FOLDER::Open(const std::string &Path) {
  Descriptor.Reset(open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!Descriptor.Valid()) {
    // Kept at once, since building the message may change errno.
    const int Failure = errno;
    return MakeError(Failure == ENOENT ? ERROR_KIND::NotFound : ERROR_KIND::System,
                     "cannot open the folder '" + Path + "': " + ErrnoText(Failure));
  }
  return {};
}

RESULT<std::vector<std::string>> VARIABLE_FOLDER::Names() const {
  // A descriptor of its own, since closedir closes the one it is given.
  FILE_DESCRIPTOR Copy(openat(Descriptor.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The stream owns the descriptor only once fdopendir succeeds, so Copy gives it up after the
  // check and not before.
  DIR *Folder = Copy.Valid() ? fdopendir(Copy.Get()) : nullptr;
  if (Folder == nullptr) {
    return MakeError(ERROR_KIND::System, "cannot list the folder: " + ErrnoText(errno));
  }
  (void)Copy.Release();
  // Entries are kept unsorted and unfiltered, "." and ".." among them; callers have to pick out
  // the files.
  std::vector<std::string> Names;
  while (const dirent *Entry = readdir(Folder)) Names.emplace_back(Entry->d_name);
  closedir(Folder);
  return Names;
}

bool VARIABLE_FOLDER::IsRegularFile(const std::string &Name) const {
  struct stat Status {};
  // A slash could lead out of the folder. A link counts as a link even when it points to a regular
  // file, and a failed lookup also gives false.
  return Name.find('/') == std::string::npos &&
         fstatat(Descriptor.Get(), Name.c_str(), &Status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(Status.st_mode);
}

RESULT<std::optional<std::vector<uint8_t>>> VARIABLE_FOLDER::Read(const std::string &Name) const {
  // Only a plain name, looked up in this folder, never followed through a link.
  if (Name.empty() || Name == "." || Name == ".." || Name.find('/') != std::string::npos) {
    return MakeError(ERROR_KIND::Usage, "'" + Name + "' is no name of a variable");
  }
  // O_NONBLOCK keeps the open from waiting when the name belongs to a FIFO.
  const FILE_DESCRIPTOR File(
      openat(Descriptor.Get(), Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!File.Valid()) {
    const int Failure = errno;
    // A missing file is a success without a value, so callers can tell it from one that cannot be
    // read.
    if (Failure == ENOENT) return std::optional<std::vector<uint8_t>>();
    if (Failure == ELOOP) {
      return MakeError(ERROR_KIND::Refused, "'" + Name + "' is a link, not a regular file");
    }
    return MakeError(ERROR_KIND::System, "cannot open '" + Name + "': " + ErrnoText(Failure));
  }
  struct stat Status {};
  // Checked on the open descriptor, so the file tested is the one read even if the name is
  // replaced meanwhile.
  if (fstat(File.Get(), &Status) != 0 || !S_ISREG(Status.st_mode)) {
    return MakeError(ERROR_KIND::Refused, "'" + Name + "' is not a regular file");
  }
  RESULT<std::vector<uint8_t>> Bytes = ReadDescriptor(File.Get(), Name);
  if (!Bytes) return std::move(Bytes).Error();
  return std::optional<std::vector<uint8_t>>(std::move(Bytes).Value());
}

RESULT<EFIVARFS_VARIABLE> SplitEfivarfsFile(const std::vector<uint8_t> &File) {
  if (File.size() < sizeof(uint32_t)) {
    return MakeError(ERROR_KIND::Malformed,
                     "a variable file starts with its 4-byte attributes; only " +
                         std::to_string(File.size()) + " bytes given");
  }
  // A file of exactly four bytes is valid and gives empty data.
  return EFIVARFS_VARIABLE{ReadUnaligned32(File.data()),
                           std::vector<uint8_t>(File.begin() + sizeof(uint32_t), File.end())};
}

std::vector<uint16_t> OptionNumberList(BYTE_VIEW Data) {
  std::vector<uint16_t> Numbers;
  Numbers.reserve(Data.Size() / 2);
  // Stops at the first offset where LittleEndian has no value. The bytes 01 00 0A 00 give 0x0001,
  // 0x000A; order and duplicates are kept.
  for (UINTN Offset = 0; const std::optional<UINT64> Number = Data.LittleEndian(Offset, 2);
       Offset += 2) {
    Numbers.push_back(static_cast<uint16_t>(*Number));
  }
  return Numbers;
}

bool IsLoadOptionVariableFileName(const std::string &Name) {
  std::string Guid;
  for (const char *Prefix : {"Boot", "Driver", "SysPrep", "PlatformRecovery"}) {
    // The GUID is not compared, so a vendor's "Boot0001" passes here though LoadOptionNumber turns
    // it down.
    if (NumberedName(Name, Prefix, &Guid)) return true;
  }
  return false;
}

std::optional<uint16_t> LoadOptionNumber(const std::string &Name, const std::string &Prefix) {
  std::string Guid;
  const std::optional<uint16_t> Number = NumberedName(Name, Prefix, &Guid);
  // "Boot0000" yields the number 0, which is a value; callers must test for its presence, not for
  // zero.
  if (!Number || Guid != kGlobalVariableGuidText) return std::nullopt;
  return Number;
}

std::string GlobalVariableFileName(const std::string &Variable) {
  return Variable + "-" + kGlobalVariableGuidText;
}

std::string OptionNumberText(uint16_t Number) {
  char Text[8];
  // Upper case with leading zeros, as NumberedName expects: 10 becomes "000A". Four digits at
  // most, so the text and its NUL fit.
  std::snprintf(Text, sizeof Text, "%04X", Number);
  return Text;
}
