/*
 * Reads EFI variables from a folder laid out as efivarfs does it, and translates between file
 * names, option numbers and bytes. VARIABLE_FOLDER holds one descriptor of the folder, which Open
 * or Adopt must have set before Names, IsRegularFile or Read are used; these look names up
 * relative to it. The bytes from Read go to SplitEfivarfsFile, which separates attributes from
 * data. LoadOptionNumber picks the load options out of the names, and GlobalVariableFileName with
 * OptionNumberText builds the names to read.
 */
#include "efi_variables.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/cli/hex_text.h"
#include "host/cli/input.h"
#include "unaligned.h"

namespace {

// Upper case only: "Boot000a" is not taken as a variable, so one number cannot come from two
// spellings.
bool IsUpperHexDigit(char Character) {
  return (Character >= '0' && Character <= '9') || (Character >= 'A' && Character <= 'F');
}
bool IsLowerHexDigit(char Character) {
  return (Character >= '0' && Character <= '9') || (Character >= 'a' && Character <= 'f');
}

// As efivarfs writes a GUID: lower case.
bool IsGuidText(const std::string &Text) {
  // 32 digits in groups of 8, 4, 4, 4 and 12, with four dashes between them, make 36 characters.
  if (Text.size() != 36) return false;
  for (size_t Index = 0; Index < Text.size(); ++Index) {
    const bool Dash = Index == 8 || Index == 13 || Index == 18 || Index == 23;
    if (Dash ? Text[Index] != '-' : !IsLowerHexDigit(Text[Index])) return false;
  }
  return true;
}

// "Prefix####-GUID": the four digits' value, when Name has that form.
std::optional<uint16_t> NumberedName(const std::string &Name, const std::string &Prefix,
                                     std::string *Guid) {
  // The exact length is checked first, which keeps every index below within the name.
  if (Name.size() != Prefix.size() + 4 + 1 + 36 || Name.compare(0, Prefix.size(), Prefix) != 0) {
    return std::nullopt;
  }
  uint16_t Number = 0;
  for (size_t Index = Prefix.size(); Index < Prefix.size() + 4; ++Index) {
    if (!IsUpperHexDigit(Name[Index])) return std::nullopt;
    const char C = Name[Index];
    // Each digit moves the earlier ones up by four bits: "001A" goes through 0, 0 and 1 to 26.
    // Four digits fill the 16 bits exactly.
    Number = static_cast<uint16_t>(Number << 4 | DigitValue(C, 16));
  }
  if (Name[Prefix.size() + 4] != '-') return std::nullopt;
  *Guid = Name.substr(Prefix.size() + 5);
  if (!IsGuidText(*Guid)) return std::nullopt;
  return Number;
}

// Reads an open descriptor of a regular file to its end.
std::optional<std::vector<uint8_t>> ReadDescriptor(int Descriptor, const std::string &Shown,
                                                   std::string *Error) {
  struct stat Status {};
  if (fstat(Descriptor, &Status) != 0) {
    *Error = "cannot read '" + Shown + "': " + std::strerror(errno);
    return std::nullopt;
  }
  // Opening a folder for reading succeeds, so it has to be recognized here to get a clear message.
  if (S_ISDIR(Status.st_mode)) {
    *Error = "'" + Shown + "' is a folder";
    return std::nullopt;
  }
  // The descriptor stays open; both callers close it themselves.
  return ReadToEnd(Descriptor, "'" + Shown + "'", kVariableFileLimit, Error,
                   ", too large for a variable");
}

}  // namespace

// Takes any path and follows links, unlike VARIABLE_FOLDER::Read, which accepts only a plain name
// in its folder.
std::optional<std::vector<uint8_t>> ReadFileAsGiven(const std::string &Path, std::string *Error) {
  const int Descriptor = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Descriptor < 0) {
    *Error = "cannot open '" + Path + "': " + std::strerror(errno);
    return std::nullopt;
  }
  std::optional<std::vector<uint8_t>> Bytes = ReadDescriptor(Descriptor, Path, Error);
  close(Descriptor);
  return Bytes;
}

VARIABLE_FOLDER::~VARIABLE_FOLDER() {
  if (Descriptor >= 0) close(Descriptor);
}

bool VARIABLE_FOLDER::Open(const std::string &Path, std::string *Error, int *Errno) {
  if (Descriptor >= 0) close(Descriptor);
  Descriptor = open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Descriptor < 0) {
    // Saved at once, because building the message may change errno.
    const int Failure = errno;
    if (Errno != nullptr) *Errno = Failure;
    *Error = "cannot open the folder '" + Path + "': " + std::strerror(Failure);
    return false;
  }
  return true;
}

// Takes ownership: the descriptor is closed by the destructor or by the next Open or Adopt. A
// negative one is stored as well and means that no folder is open.
bool VARIABLE_FOLDER::Adopt(int FolderDescriptor) {
  if (Descriptor >= 0) close(Descriptor);
  Descriptor = FolderDescriptor;
  return Descriptor >= 0;
}

std::optional<std::vector<std::string>> VARIABLE_FOLDER::Names(std::string *Error) const {
  // A descriptor of its own, since closedir closes the one it is given.
  const int Copy = openat(Descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Opening "." anew also gives a read position of its own, which dup would share, so a second
  // call lists from the start again.
  DIR *Folder = Copy < 0 ? nullptr : fdopendir(Copy);
  if (Folder == nullptr) {
    *Error = std::string("cannot list the folder: ") + std::strerror(errno);
    // fdopendir takes over the descriptor only when it succeeds; after a failure it is still ours
    // to close.
    if (Copy >= 0) close(Copy);
    return std::nullopt;
  }
  // Holds whatever the folder contains, "." and ".." included, in the order readdir gives. Callers
  // filter by name and type.
  std::vector<std::string> Names;
  while (const dirent *Entry = readdir(Folder)) Names.emplace_back(Entry->d_name);
  closedir(Folder);
  return Names;
}

bool VARIABLE_FOLDER::IsRegularFile(const std::string &Name) const {
  struct stat Status {};
  // A link counts as itself and not as its target, so it is not a regular file here.
  return Name.find('/') == std::string::npos &&
         fstatat(Descriptor, Name.c_str(), &Status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(Status.st_mode);
}

std::optional<std::vector<uint8_t>> VARIABLE_FOLDER::Read(const std::string &Name,
                                                          std::string *Error) const {
  // Callers rely on this: no bytes with an empty Error means that the variable does not exist, so
  // text from an earlier call must not remain.
  Error->clear();
  // Only a plain name, looked up in this folder, never followed through a link.
  if (Name.empty() || Name == "." || Name == ".." || Name.find('/') != std::string::npos) {
    *Error = "'" + Name + "' is no name of a variable";
    return std::nullopt;
  }
  // O_NONBLOCK keeps the open from waiting for a writer if the name is a FIFO; the type is checked
  // afterwards. O_NOFOLLOW makes a link fail with ELOOP.
  const int File = openat(Descriptor, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (File < 0) {
    if (errno != ENOENT) *Error = "cannot open '" + Name + "': " + std::strerror(errno);
    if (errno == ELOOP) *Error = "'" + Name + "' is a link, not a regular file";
    return std::nullopt;
  }
  struct stat Status {};
  // Asks the open descriptor and not the name, so the answer holds for the very file that is read
  // next.
  if (fstat(File, &Status) != 0 || !S_ISREG(Status.st_mode)) {
    *Error = "'" + Name + "' is not a regular file";
    close(File);
    return std::nullopt;
  }
  std::optional<std::vector<uint8_t>> Bytes = ReadDescriptor(File, Name, Error);
  close(File);
  return Bytes;
}

std::optional<EFIVARFS_VARIABLE> SplitEfivarfsFile(const std::vector<uint8_t> &File,
                                                   std::string *Error) {
  // Four bytes are enough and give empty data. A file of 6 bytes gives 2 bytes of data, the size
  // ReadUint16 expects.
  if (File.size() < sizeof(uint32_t)) {
    *Error = "a variable file starts with its 4-byte attributes; only " +
             std::to_string(File.size()) + " bytes given";
    return std::nullopt;
  }
  return EFIVARFS_VARIABLE{ReadUnaligned32(File.data()),
                           std::vector<uint8_t>(File.begin() + sizeof(uint32_t), File.end())};
}

// Accepts any GUID of the right form, whereas LoadOptionNumber also requires the global variable
// GUID.
bool IsLoadOptionVariableFileName(const std::string &Name) {
  std::string Guid;
  for (const char *Prefix : {"Boot", "Driver", "SysPrep", "PlatformRecovery"}) {
    if (NumberedName(Name, Prefix, &Guid)) return true;
  }
  return false;
}

std::optional<uint16_t> LoadOptionNumber(const std::string &Name, const std::string &Prefix) {
  std::string Guid;
  const std::optional<uint16_t> Number = NumberedName(Name, Prefix, &Guid);
  if (!Number || Guid != kGlobalVariableGuidText) return std::nullopt;
  return Number;
}

std::string GlobalVariableFileName(const std::string &Variable) {
  return Variable + "-" + kGlobalVariableGuidText;
}

std::string OptionNumberText(uint16_t Number) {
  char Text[8];
  // The reverse of the digits in NumberedName: 26 gives "001A". A 16-bit number has at most four
  // hex digits, so the text and its end fit in the 8 characters.
  std::snprintf(Text, sizeof Text, "%04X", Number);
  return Text;
}
