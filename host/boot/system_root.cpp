/*
 * Answers questions about disks, partitions, mounts and files by reading /dev, /sys and /proc
 * below a chosen root folder. Open must succeed first, since the lookups start at the handle it
 * keeps. They go through Walk, which follows links itself and gives back a path without links, so
 * two names can be compared as strings to see whether they lead to the same place. Partition
 * numbers come from sysfs, identities from the names in the by-partuuid folder, and mounts from
 * mountinfo, which is parsed once and kept in the object. Values the system does not give are left
 * unset where the result allows it, and become errors in PartitionOfDisk, which needs them.
 */
#include "host/boot/system_root.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <utility>

#include "host/support/file_descriptor.h"

namespace {

// Counted over a whole walk, not per name, so links that lead to each other in a circle end in
// ELOOP.
constexpr int kLinkLimit = 40;                 // as the kernel allows
constexpr size_t kLinkTargetLimit = 4096;      // PATH_MAX
constexpr size_t kAttributeLimit = 4096;       // a sysfs attribute is at most a page
constexpr size_t kMountinfoLimit = 16u << 20;  // thousands of mounts fit easily
constexpr char kPartuuidFolder[] = "/dev/disk/by-partuuid";
constexpr char kBlockClass[] = "/sys/class/block/";

// Empty names are dropped: "/a//b/" gives "a" and "b", and "" or "/" gives nothing. An absolute
// path and a relative one therefore look the same to the caller, and a trailing slash does not
// demand a folder.
std::deque<std::string> SplitPath(const std::string &Path) {
  std::deque<std::string> Names;
  size_t Start = 0;
  while (Start <= Path.size()) {
    const size_t Slash = Path.find('/', Start);
    const size_t End = Slash == std::string::npos ? Path.size() : Slash;
    if (End > Start) Names.push_back(Path.substr(Start, End - Start));
    if (Slash == std::string::npos) break;
    Start = Slash + 1;
  }
  return Names;
}

// A path walked inside the root: the folders it passes through, each held
// open, and the object at its end when that is not a folder.
struct WALK {
  // The open folders form a stack from the root down, without the root itself. An empty stack
  // means the walk stands at the root, whose descriptor belongs to the caller.
  std::vector<std::pair<FILE_DESCRIPTOR, std::string>> Folders;
  FILE_DESCRIPTOR Last;  // O_PATH; invalid when the path ends at a folder
  std::string LastName;

  // The path as seen from inside the root, with the links already replaced by what they lead to.
  [[nodiscard]] std::string Path() const {
    std::string Joined;
    for (const auto &[Folder, Name] : Folders) Joined += "/" + Name;
    if (Last.Valid()) Joined += "/" + LastName;
    return Joined.empty() ? "/" : Joined;
  }
};

// Follows Path from the root one name at a time, never through the file
// system's own ".." or an absolute link, so that the walk cannot leave the
// root however its links are made.
RESULT<WALK> Walk(int Root, const std::string &Path) {
  // Left is the queue of names still to be taken; a link puts the names of its target at the front
  // of it.
  WALK Walked;
  std::deque<std::string> Left = SplitPath(Path);
  int Links = 0;
  while (!Left.empty()) {
    const std::string Name = std::move(Left.front());
    Left.pop_front();
    if (Name == ".") continue;
    if (Name == "..") {
      // Going up drops the last open folder. At the root there is none to drop, so ".." stays
      // there, as it does at a real "/".
      if (!Walked.Folders.empty()) Walked.Folders.pop_back();
      continue;
    }
    const int Parent = Walked.Folders.empty() ? Root : Walked.Folders.back().first.Get();
    // O_PATH with O_NOFOLLOW opens a link itself instead of its target, and opens a device or FIFO
    // without starting any input or output on it. The type is then read from the descriptor, so it
    // belongs to the object that was opened.
    FILE_DESCRIPTOR Node(openat(Parent, Name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat Status {};
    if (!Node.Valid() || fstat(Node.Get(), &Status) != 0) {
      // Kept before the message is built, because the calls that build it may change errno.
      const int Failure = errno;
      return MakeError(Failure == ENOENT ? ERROR_KIND::NotFound : ERROR_KIND::System,
                       "cannot open '" + Walked.Path() + (Walked.Path() == "/" ? "" : "/") + Name +
                           "': " + ErrnoText(Failure));
    }
    // With "/a/link/c" where link holds "../x", the queue becomes "..", "x", "c": the first name
    // drops "a" and the walk ends at "/x/c".
    if (S_ISLNK(Status.st_mode)) {
      if (++Links > kLinkLimit) {
        return MakeError(ERROR_KIND::Refused, "'" + Path + "': " + ErrnoText(ELOOP));
      }
      char Target[kLinkTargetLimit];
      const ssize_t Count = readlinkat(Node.Get(), "", Target, sizeof Target);
      // readlinkat cuts a long target without an error, so a full buffer has to count as too long.
      // That leaves at most 4095 bytes, and Text[0] below needs at least one.
      if (Count <= 0 || static_cast<size_t>(Count) >= sizeof Target) {
        return MakeError(ERROR_KIND::System,
                         "cannot read the link '" + Walked.Path() + "/" + Name +
                             "': " + (Count < 0 ? ErrnoText(errno) : "empty or too long"));
      }
      const std::string Text(Target, static_cast<size_t>(Count));
      // An absolute target starts again at the root given to Walk, not at that of the process.
      if (Text[0] == '/') Walked.Folders.clear();
      std::deque<std::string> Parts = SplitPath(Text);
      Left.insert(Left.begin(), Parts.begin(), Parts.end());
      continue;
    }
    if (S_ISDIR(Status.st_mode)) {
      Walked.Folders.emplace_back(std::move(Node), Name);
      continue;
    }
    // Something that is not a folder can be followed by "." names alone; even ".." after it is
    // refused with ENOTDIR.
    for (const std::string &Rest : Left) {
      if (Rest != ".") {
        return MakeError(ERROR_KIND::System, "cannot open '" + Path + "': " + ErrnoText(ENOTDIR));
      }
    }
    Walked.Last = std::move(Node);
    Walked.LastName = Name;
    break;
  }
  return Walked;
}

// The descriptor is lent, not handed over: it is valid while the walk and the root live. For a
// walk that ends at a file this is the folder that holds the file.
int FolderOf(const WALK &Walked, int Root) {
  return Walked.Folders.empty() ? Root : Walked.Folders.back().first.Get();
}

// Calls Visit with each entry name of the folder Walked ends at.
template <typename VISIT>
STATUS ListFolder(const WALK &Walked, int Root, VISIT Visit) {
  // The walk's own descriptors are O_PATH and cannot be read, so the folder is opened again
  // through ".", which needs no name and so cannot reach a different folder.
  FILE_DESCRIPTOR Folder(openat(FolderOf(Walked, Root), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // On success the DIR owns the descriptor and closedir closes it, hence the Release below. On
  // failure Folder still owns it and closes it on return.
  DIR *Listing = Folder.Valid() ? fdopendir(Folder.Get()) : nullptr;
  if (Listing == nullptr) {
    return MakeError(ERROR_KIND::System,
                     "cannot list '" + Walked.Path() + "': " + ErrnoText(errno));
  }
  (void)Folder.Release();
  while (const dirent *Entry = readdir(Listing)) {
    const std::string Name = Entry->d_name;
    if (Name != "." && Name != "..") Visit(Name);
  }
  closedir(Listing);
  return {};
}

// Takes the text of a sysfs attribute, such as "2048" and a newline. Spaces and newlines at the
// end are cut; an empty text, a sign or any other character gives no value.
std::optional<uint64_t> ParseDecimal(const std::string &Text) {
  size_t End = Text.size();
  while (End > 0 && (Text[End - 1] == '\n' || Text[End - 1] == ' ')) --End;
  if (End == 0) return std::nullopt;
  uint64_t Value = 0;
  for (size_t Index = 0; Index < End; ++Index) {
    const char C = Text[Index];
    if (C < '0' || C > '9') return std::nullopt;
    const uint64_t Digit = static_cast<uint64_t>(C - '0');
    // Tested before the multiplication, which would wrap. For 18446744073709551615 the last step
    // has Value 1844674407370955161 and Digit 5, which just fits; with Digit 6 the bound is one
    // lower and the number is refused.
    if (Value > (UINT64_MAX - Digit) / 10) return std::nullopt;
    Value = Value * 10 + Digit;
  }
  return Value;
}

// Empty for a path that ends in a slash, which IsPlainName then refuses.
std::string BaseName(const std::string &Path) {
  const size_t Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// "/block/sda/sda2" gives "/block/sda"; "/sda" and a path without a slash give "/".
std::string ParentOf(const std::string &Path) {
  const size_t Slash = Path.find_last_of('/');
  return Slash == 0 || Slash == std::string::npos ? "/" : Path.substr(0, Slash);
}

// A name that stays one entry of its folder.
bool IsPlainName(const std::string &Name) {
  // Names are appended to a folder's path, where a slash or ".." would lead elsewhere. A NUL would
  // cut the name short in the system call, so that another entry would be opened than the one
  // asked for.
  return !Name.empty() && Name != "." && Name != ".." && Name.find('/') == std::string::npos &&
         Name.find('\0') == std::string::npos;
}

// ASCII letters alone, whatever the locale; the bytes of other UTF-8 characters stay as they are
// and must match exactly.
char FoldCase(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

bool SameIgnoringCase(const std::string &A, const std::string &B) {
  if (A.size() != B.size()) return false;
  for (size_t Index = 0; Index < A.size(); ++Index) {
    if (FoldCase(A[Index]) != FoldCase(B[Index])) return false;
  }
  return true;
}

// 36 characters are 32 digits and 4 dashes. This tells a GPT name from an MBR one such as
// "1234abcd-01", which is shorter.
bool IsGuidName(const std::string &Name) {
  if (Name.size() != 36) return false;
  for (size_t Index = 0; Index < Name.size(); ++Index) {
    const char C = Name[Index];
    const bool Dash = Index == 8 || Index == 13 || Index == 18 || Index == 23;
    const bool Hex = (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
    if (Dash ? C != '-' : !Hex) return false;
  }
  return true;
}

// sysfs counts 512-byte units whatever the disk's logical block size.
std::optional<uint64_t> ToLogicalBlocks(std::optional<uint64_t> Units,
                                        std::optional<uint32_t> BlockSize) {
  // With 4096-byte blocks PerBlock is 8, so 2048 units are 256 blocks, while 2052 units end inside
  // a block and give no value. A size below 512 has to be refused, as PerBlock would be 0 and
  // divide by it.
  if (!Units || !BlockSize || *BlockSize < 512 || *BlockSize % 512 != 0) return std::nullopt;
  const uint64_t PerBlock = *BlockSize / 512;
  if (*Units % PerBlock != 0) return std::nullopt;
  return *Units / PerBlock;
}

}  // namespace

SYSTEM_ROOT::~SYSTEM_ROOT() = default;

STATUS SYSTEM_ROOT::Open(const std::string &Root) {
  RootPath = Root;
  // The root may itself be a link, which is followed here, once. Later lookups use the handle, so
  // they stay in this folder even if its path comes to mean another.
  RootHandle.Reset(open(Root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!RootHandle.Valid()) {
    return MakeError(ERROR_KIND::System,
                     "cannot open the root folder '" + Root + "': " + ErrnoText(errno));
  }
  return {};
}

// Fails unless the whole path exists, since each name is opened on the way.
RESULT<std::string> SYSTEM_ROOT::Resolve(const std::string &Path) const {
  RESULT<WALK> Walked = Walk(RootHandle.Get(), Path);
  if (!Walked) return std::move(Walked).Error();
  return Walked->Path();
}

RESULT<FILE_DESCRIPTOR> SYSTEM_ROOT::OpenFolder(const std::string &Path) const {
  RESULT<WALK> Walked = Walk(RootHandle.Get(), Path);
  if (!Walked) return std::move(Walked).Error();
  if (Walked->Last.Valid()) {
    return MakeError(ERROR_KIND::System,
                     "cannot open the folder '" + Path + "': " + ErrnoText(ENOTDIR));
  }
  // A new descriptor that can be read and that outlives the walk, whose own ones close on return.
  FILE_DESCRIPTOR Folder(
      openat(FolderOf(*Walked, RootHandle.Get()), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!Folder.Valid()) {
    const int Failure = errno;
    return MakeError(Failure == ENOENT ? ERROR_KIND::NotFound : ERROR_KIND::System,
                     "cannot open the folder '" + Path + "': " + ErrnoText(Failure));
  }
  return Folder;
}

RESULT<std::string> SYSTEM_ROOT::ReadSmallFile(const std::string &Path, size_t Limit) const {
  RESULT<WALK> Walked = Walk(RootHandle.Get(), Path);
  if (!Walked) return std::move(Walked).Error();
  struct stat Before {};
  // Checked on the O_PATH descriptor, before anything is opened for reading, because opening a
  // device or a FIFO can already have effects or wait.
  if (!Walked->Last.Valid() || fstat(Walked->Last.Get(), &Before) != 0 ||
      !S_ISREG(Before.st_mode)) {
    return MakeError(ERROR_KIND::Refused, "'" + Path + "' is not a regular file");
  }
  // Reopened for reading by name; the same file, or a change under us is refused.
  const FILE_DESCRIPTOR File(openat(FolderOf(*Walked, RootHandle.Get()), Walked->LastName.c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat After {};
  if (!File.Valid() || fstat(File.Get(), &After) != 0) {
    return MakeError(ERROR_KIND::System, "cannot open '" + Path + "': " + ErrnoText(errno));
  }
  // The name could have been given to another file between the walk and this open. Device and
  // inode together identify a file, so both must be equal to those that were checked. O_NONBLOCK
  // above keeps the open from waiting if the new one is a FIFO.
  if (After.st_dev != Before.st_dev || After.st_ino != Before.st_ino) {
    return MakeError(ERROR_KIND::Conflict, "'" + Path + "' changed while it was opened");
  }
  std::string Bytes;
  char Chunk[4096];
  for (;;) {
    const ssize_t Count = read(File.Get(), Chunk, sizeof Chunk);
    if (Count < 0 && errno == EINTR) continue;
    if (Count < 0) {
      return MakeError(ERROR_KIND::System, "cannot read '" + Path + "': " + ErrnoText(errno));
    }
    if (Count == 0) break;
    // Counted as the bytes arrive, since files in /proc and /sys do not tell their length in
    // st_size. A file of exactly Limit bytes is accepted.
    if (Bytes.size() + static_cast<size_t>(Count) > Limit) {
      return MakeError(ERROR_KIND::TooLarge,
                       "'" + Path + "' is larger than " + std::to_string(Limit) + " bytes");
    }
    Bytes.append(Chunk, static_cast<size_t>(Count));
  }
  return Bytes;
}

// Lets a caller tell a system without this folder from one where a single name is missing.
bool SYSTEM_ROOT::HasPartuuids() const {
  const RESULT<WALK> Walked = Walk(RootHandle.Get(), kPartuuidFolder);
  return Walked && !Walked->Last.Valid();
}

// The entry is a link such as "../../sda2", so the walk ends at "/dev/sda2" and that is returned.
// The name is matched with its case, which is why GptPartuuid writes lower-case digits.
std::optional<std::string> SYSTEM_ROOT::PartitionByPartuuid(const std::string &Partuuid) const {
  if (!IsPlainName(Partuuid)) return std::nullopt;
  const RESULT<WALK> Walked = Walk(RootHandle.Get(), std::string(kPartuuidFolder) + "/" + Partuuid);
  if (!Walked || !Walked->Last.Valid()) return std::nullopt;  // a folder is no block device
  return Walked->Path();
}

RESULT<BLOCK_PARTITION> SYSTEM_ROOT::Partition(const std::string &Device) const {
  BLOCK_PARTITION Found;
  Found.Device = Device;
  // Only the last name of Device counts, so it has to be the kernel's name of the partition and
  // not a link to it.
  Found.Name = BaseName(Device);
  if (!IsPlainName(Found.Name)) {
    return MakeError(ERROR_KIND::Usage, "'" + Device + "' names no block device");
  }
  // The entries of the class folder are links into the device tree. The walk replaces them, and
  // only then does the parent in the path mean the disk.
  RESULT<WALK> Walked = Walk(RootHandle.Get(), kBlockClass + Found.Name);
  if (!Walked) return std::move(Walked).Error();
  if (Walked->Last.Valid()) {
    return MakeError(ERROR_KIND::NotFound,
                     "'" + std::string(kBlockClass) + Found.Name + "' is not a folder");
  }
  // A partition's folder sits inside its disk's: .../block/sda/sda2.
  const std::string Folder = Walked->Path();
  const std::string DiskFolder = ParentOf(Folder);
  Found.Disk = BaseName(DiskFolder);
  // An attribute that is missing, unreadable or not a number is left unset and does not fail the
  // call.
  const auto Attribute = [&](const std::string &Path) -> std::optional<uint64_t> {
    const RESULT<std::string> Text = ReadSmallFile(Path, kAttributeLimit);
    return Text ? ParseDecimal(*Text) : std::nullopt;
  };
  Found.Number = Attribute(Folder + "/partition");
  Found.Start = Attribute(Folder + "/start");
  Found.Size = Attribute(Folder + "/size");
  // The block size is the disk's property and is read from its folder. Without it Start, Size and
  // DiskSize keep their 512-byte units, and the three values in blocks stay unset.
  if (const std::optional<uint64_t> BlockSize = Attribute(DiskFolder + "/queue/logical_block_size");
      BlockSize && *BlockSize <= UINT32_MAX) {
    Found.LogicalBlockSize = static_cast<uint32_t>(*BlockSize);
  }
  Found.BlockStart = ToLogicalBlocks(Found.Start, Found.LogicalBlockSize);
  Found.BlockSize = ToLogicalBlocks(Found.Size, Found.LogicalBlockSize);
  Found.DiskSize = Attribute(DiskFolder + "/size");
  Found.DiskBlocks = ToLogicalBlocks(Found.DiskSize, Found.LogicalBlockSize);
  return Found;
}

std::optional<std::string> SYSTEM_ROOT::MountPoint(const std::string &Device) const {
  // Read once: a listing asks for every path, and mountinfo may be long.
  if (!MountsRead) {
    // Set before the read, so a mountinfo that cannot be read is not tried again; later calls then
    // find no mounts.
    MountsRead = true;
    const RESULT<std::string> Text = ReadSmallFile("/proc/self/mountinfo", kMountinfoLimit);
    for (size_t Start = 0; Text && Start < Text->size();) {
      size_t End = Text->find('\n', Start);
      if (End == std::string::npos) End = Text->size();
      std::optional<MOUNT_LINE> Line = ParseMountLine(Text->substr(Start, End - Start));
      Start = End + 1;
      if (!Line) continue;
      // A source may be a link to the device (/dev/disk/by-uuid/...).
      std::optional<std::string> Resolved;
      if (Line->Source.starts_with("/dev/")) {
        if (RESULT<std::string> Found = Resolve(Line->Source)) Resolved = std::move(*Found);
      }
      // Added together with the line below, so that one index serves both lists. A source that is
      // no path, such as "tmpfs", or that does not resolve is kept as written.
      MountDevices.push_back(Resolved.value_or(Line->Source));
      Mounts.push_back(std::move(*Line));
    }
  }
  // The device's own major:minor, which mountinfo gives whatever the source
  // is called.
  std::optional<std::string> Numbers = DeviceNumbers(Device);
  std::optional<std::string> Best;
  bool BestWhole = false;
  for (size_t Index = 0; Index < Mounts.size(); ++Index) {
    // Three ways to recognise the device: the source as written, the source with its links
    // followed, or the device numbers.
    if (Mounts[Index].Source != Device && MountDevices[Index] != Device &&
        (!Numbers || Mounts[Index].MajorMinor != *Numbers)) {
      continue;
    }
    // The whole file system mounted, not a folder of it bound somewhere.
    const bool Whole = Mounts[Index].Root == "/";
    // The first match stands unless a later one is the first to show the whole file system. If
    // "/EFI" of a partition is mounted at "/srv" and then its "/" at "/boot/efi", the answer is
    // "/boot/efi".
    if (!Best || (Whole && !BestWhole)) {
      Best = Mounts[Index].MountPoint;
      BestWhole = Whole;
    }
  }
  return Best;
}

// Uses st_rdev, the device that the node stands for; st_dev would be the file system the node lies
// on. Written like the third field of mountinfo, for example "8:2".
std::optional<std::string> SYSTEM_ROOT::DeviceNumbers(const std::string &Device) const {
  const RESULT<WALK> Walked = Walk(RootHandle.Get(), Device);
  struct stat Status {};
  if (!Walked || !Walked->Last.Valid() || fstat(Walked->Last.Get(), &Status) != 0 ||
      !S_ISBLK(Status.st_mode)) {
    return std::nullopt;
  }
  return std::to_string(major(Status.st_rdev)) + ":" + std::to_string(minor(Status.st_rdev));
}

// Matches each name against a listing of its folder, because a boot path may differ in case from
// what is on the disk. The path returned has the spelling found there.
FOUND_FILE SYSTEM_ROOT::FindFile(const std::string &MountPoint, const std::string &Relative) const {
  // FAT has no links, so "." and ".." of the file's own path are taken by
  // name, and never above the mount point.
  std::vector<std::string> Names;
  for (std::string &Name : SplitPath(Relative)) {
    if (Name == ".") continue;
    if (Name == "..") {
      if (!Names.empty()) Names.pop_back();
      continue;
    }
    Names.push_back(std::move(Name));
  }
  FOUND_FILE Found;
  // Empty for the root, so that adding "/" and a name does not give two slashes.
  std::string Current = MountPoint == "/" ? "" : MountPoint;
  for (size_t Index = 0; Index < Names.size(); ++Index) {
    const RESULT<WALK> Walked = Walk(RootHandle.Get(), Current.empty() ? "/" : Current);
    std::optional<std::string> Match;
    if (Walked && !Walked->Last.Valid()) {
      (void)ListFolder(*Walked, RootHandle.Get(), [&](const std::string &Entry) {
        // The exact name, else the least of several that differ in case only,
        // so the answer does not depend on the order.
        if (Entry == Names[Index] || (SameIgnoringCase(Entry, Names[Index]) &&
                                      (!Match || (*Match != Names[Index] && Entry < *Match)))) {
          // Looking for "eFI" among "efi" and "EFI" takes "EFI", the lesser in byte order. Once
          // the exact name is held, no other entry replaces it.
          Match = Entry;
        }
      });
    }
    // The names not found are added as they were asked for, so that the caller can still show a
    // full path. A folder that cannot be listed ends here too.
    if (!Match) {
      for (; Index < Names.size(); ++Index) Current += "/" + Names[Index];
      Found.Path = Current;
      return Found;
    }
    Current += "/" + *Match;
  }
  Found.Path = Current.empty() ? "/" : Current;
  const RESULT<WALK> Walked = Walk(RootHandle.Get(), Found.Path);
  Found.Exists = Walked.HasValue();
  struct stat Status {};
  // Needs a walk that ends at something other than a folder; a folder with the file's name exists
  // but is no regular file.
  Found.RegularFile = Walked && Walked->Last.Valid() && fstat(Walked->Last.Get(), &Status) == 0 &&
                      S_ISREG(Status.st_mode);
  return Found;
}

// Goes the other way from PartitionByPartuuid: from a disk and a number to the values of an HD()
// node and the partition's by-partuuid name.
RESULT<DISK_PARTITION> SYSTEM_ROOT::PartitionOfDisk(const std::string &Device,
                                                    uint64_t Number) const {
  // Device may be a link to the disk; sysfs knows the disk by the kernel's name, which is the last
  // name of the resolved path.
  RESULT<std::string> Disk = Resolve(Device);
  if (!Disk) return std::move(Disk).Error();
  const std::string DiskName = BaseName(*Disk);
  RESULT<WALK> Walked = Walk(RootHandle.Get(), kBlockClass + DiskName);
  if (!Walked) {
    return MakeError(Walked.Error().Kind, "'" + Device + "' is no block device that sysfs knows: " +
                                              Walked.Error().Message);
  }
  const std::string Folder = Walked->Path();
  // The queue folder belongs to whole disks, so its absence shows that Device is a partition.
  if (Walked->Last.Valid() ||
      !ReadSmallFile(Folder + "/queue/logical_block_size", kAttributeLimit)) {
    return MakeError(ERROR_KIND::Usage, "'" + Device + "' is not a whole disk");
  }
  std::vector<std::string> Children;
  if (STATUS Listed = ListFolder(*Walked, RootHandle.Get(),
                                 [&](const std::string &Entry) { Children.push_back(Entry); });
      !Listed) {
    return std::move(Listed).Error();
  }
  std::optional<std::string> Child;
  for (const std::string &Entry : Children) {
    const RESULT<std::string> Text =
        ReadSmallFile(Folder + "/" + Entry + "/partition", kAttributeLimit);
    // Entries without a partition attribute give no text and are passed over. The number is
    // compared, not the name, since "sda2" and "nvme0n1p2" add it in different ways.
    if (Text && ParseDecimal(*Text) == Number && (!Child || Entry < *Child)) Child = Entry;
  }
  if (!Child) {
    return MakeError(ERROR_KIND::NotFound,
                     "'" + Device + "' has no partition " + std::to_string(Number));
  }
  RESULT<BLOCK_PARTITION> Part = Partition("/dev/" + *Child);
  if (!Part) return std::move(Part).Error();
  // The result has plain numbers with no way to say unknown, so all three must be there.
  if (!Part->LogicalBlockSize || !Part->BlockStart || !Part->BlockSize) {
    return MakeError(ERROR_KIND::NotFound,
                     "sysfs gives no start, size or logical block size of '" + Part->Device + "'");
  }
  DISK_PARTITION Result;
  Result.Device = Part->Device;
  Result.Number = Number;
  Result.Start = *Part->BlockStart;
  Result.Size = *Part->BlockSize;
  Result.LogicalBlockSize = *Part->LogicalBlockSize;

  const RESULT<WALK> Links = Walk(RootHandle.Get(), kPartuuidFolder);
  if (!Links || Links->Last.Valid()) {
    return MakeError(ERROR_KIND::NotFound, "no folder " + std::string(kPartuuidFolder));
  }
  // Both sides are resolved before they are compared, so the partition's own name in /dev may be a
  // link as well.
  RESULT<std::string> Target = Resolve(Part->Device);
  if (!Target) return std::move(Target).Error();
  std::vector<std::string> Names;
  if (STATUS Listed = ListFolder(*Links, RootHandle.Get(),
                                 [&](const std::string &Entry) { Names.push_back(Entry); });
      !Listed) {
    return std::move(Listed).Error();
  }
  std::optional<std::string> Best;
  for (const std::string &Name : Names) {
    const RESULT<std::string> Leads = Resolve(std::string(kPartuuidFolder) + "/" + Name);
    // A link that is broken or leads to another device is no reason to fail, as the others may
    // still match.
    if (!Leads || *Leads != *Target) continue;
    // A GUID name before an MBR one, then the least, so the answer is stable.
    const bool Guid = IsGuidName(Name);
    if (!Best || (Guid && !IsGuidName(*Best)) || (Guid == IsGuidName(*Best) && Name < *Best)) {
      Best = Name;
    }
  }
  if (!Best) {
    return MakeError(ERROR_KIND::NotFound, "no link in " + std::string(kPartuuidFolder) +
                                               " leads to '" + Part->Device + "'");
  }
  // The kind of partition table is told from the form of the name, not read from the disk.
  Result.Gpt = IsGuidName(*Best);
  Result.Partuuid = *Best;
  if (Result.Gpt) {
    // Made lower-case to equal what GptPartuuid writes for the same GUID; an MBR name stays as
    // found.
    for (char &C : Result.Partuuid) C = FoldCase(C);
  }
  return Result;
}

// The first three groups are stored with the low byte first and are turned round; the last two are
// written in order. Bytes 00 to 0f give "03020100-0504-0706-0809-0a0b0c0d0e0f".
std::string GptPartuuid(const uint8_t Guid[16]) {
  char Text[40];
  std::snprintf(Text, sizeof Text,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", Guid[3],
                Guid[2], Guid[1], Guid[0], Guid[5], Guid[4], Guid[7], Guid[6], Guid[8], Guid[9],
                Guid[10], Guid[11], Guid[12], Guid[13], Guid[14], Guid[15]);
  return Text;
}

// Both numbers are hexadecimal: signature 0x1234abcd with partition 10 gives "1234abcd-0a". The
// longest text, with 16 digits after the dash, is 25 characters and fits.
std::string MbrPartuuid(uint32_t Signature, uint64_t Partition) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%08x-%02llx", Signature,
                static_cast<unsigned long long>(Partition));
  return Text;
}

// In "36 35 8:2 / /boot/efi rw shared:1 - vfat /dev/sda2 rw" the dash is field 7, so the type is
// field 8 and the source field 9. The number of tags varies, so the dash has to be searched for.
std::optional<MOUNT_LINE> ParseMountLine(const std::string &Line) {
  std::vector<std::string> Fields;
  size_t Start = 0;
  while (Start < Line.size()) {
    size_t End = Line.find(' ', Start);
    if (End == std::string::npos) End = Line.size();
    if (End > Start) Fields.push_back(Line.substr(Start, End - Start));
    Start = End + 1;
  }
  // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [TAGS...] - TYPE SOURCE SUPER-OPTIONS
  size_t Separator = 6;
  while (Separator < Fields.size() && Fields[Separator] != "-") ++Separator;
  // Guards the indexes used below: the fixed fields must be there, and two more after the dash.
  if (Fields.size() < 6 || Separator + 2 >= Fields.size()) return std::nullopt;
  // Spaces inside a field are written as octal escapes, so this must come after the line is split.
  const auto Unescape = [](const std::string &Field) {
    std::string Out;
    for (size_t Index = 0; Index < Field.size(); ++Index) {
      if (Field[Index] == '\\' && Index + 3 < Field.size() && Field[Index + 1] >= '0' &&
          Field[Index + 1] <= '3' && Field[Index + 2] >= '0' && Field[Index + 2] <= '7' &&
          Field[Index + 3] >= '0' && Field[Index + 3] <= '7') {
        // "\040" gives 0, 4 and 0, which make 32, a space. A first digit of at most 3 keeps the
        // value within a byte: "\377" is 255.
        Out += static_cast<char>((Field[Index + 1] - '0') << 6 | (Field[Index + 2] - '0') << 3 |
                                 (Field[Index + 3] - '0'));
        // The loop adds one more, which passes all four characters. The result is not read again,
        // so "\134040" becomes a backslash and "040", not a space.
        Index += 3;
      } else {
        Out += Field[Index];
      }
    }
    return Out;
  };
  return MOUNT_LINE{Fields[2], Unescape(Fields[3]), Unescape(Fields[4]),
                    Unescape(Fields[Separator + 1]), Unescape(Fields[Separator + 2])};
}
