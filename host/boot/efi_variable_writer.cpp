#include "host/boot/efi_variable_writer.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

int GetFlagsIoctl(int Descriptor, int *Flags) {
  return ioctl(Descriptor, FS_IOC_GETFLAGS, Flags) == 0 ? 0 : errno;
}
int SetFlagsIoctl(int Descriptor, int Flags) {
  return ioctl(Descriptor, FS_IOC_SETFLAGS, &Flags) == 0 ? 0 : errno;
}

// What a file system without inode flags answers.
bool FlagsUnsupported(int Error) {
  return Error == ENOTTY || Error == EOPNOTSUPP || Error == EINVAL || Error == ENOSYS;
}

std::string Reason(int Error) { return std::strerror(Error); }

// Closes on every path; the result of close() counts, since a write can fail
// only there.
class DESCRIPTOR {
 public:
  explicit DESCRIPTOR(int Value) : Value(Value) {}
  DESCRIPTOR(const DESCRIPTOR &) = delete;
  DESCRIPTOR &operator=(const DESCRIPTOR &) = delete;
  ~DESCRIPTOR() {
    if (Value >= 0) (void)close(Value);
  }
  [[nodiscard]] int Get() const { return Value; }
  [[nodiscard]] int Close() {
    const int Result = close(Value);
    Value = -1;
    return Result == 0 ? 0 : errno;
  }

 private:
  int Value;
};

// The whole buffer in one write(), as efivarfs needs; 0 or the errno.
int WriteOnce(int Descriptor, const std::vector<uint8_t> &Bytes) {
  ssize_t Count;
  do {
    Count = write(Descriptor, Bytes.data(), Bytes.size());
  } while (Count < 0 && errno == EINTR);
  if (Count < 0) return errno;
  return static_cast<size_t>(Count) == Bytes.size() ? 0 : EIO;
}

int WriteAll(int Descriptor, const std::vector<uint8_t> &Bytes) {
  size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t Count = write(Descriptor, Bytes.data() + Done, Bytes.size() - Done);
    if (Count < 0 && errno == EINTR) continue;
    if (Count < 0) return errno;
    Done += static_cast<size_t>(Count);
  }
  return 0;
}

// Whether a change cleared the immutable flag of its file.
struct IMMUTABLE_STATE {
  bool Cleared = false;
};

// Clears FS_IMMUTABLE_FL of an existing file when it is set. A file system
// without inode flags is no fault.
bool ClearImmutable(const VARIABLE_WRITER_SETUP &Setup, const std::string &Name,
                    IMMUTABLE_STATE *State, std::string *Error) {
  const DESCRIPTOR File(
      openat(Setup.Folder, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (File.Get() < 0) {
    *Error = "cannot open " + Name + ": " + Reason(errno);
    return false;
  }
  int Flags = 0;
  if (const int Failure = Setup.Flags.Get(File.Get(), &Flags)) {
    if (FlagsUnsupported(Failure)) return true;
    *Error = "cannot read the inode flags of " + Name + ": " + Reason(Failure);
    return false;
  }
  if ((Flags & FS_IMMUTABLE_FL) == 0) return true;
  if (const int Failure = Setup.Flags.Set(File.Get(), Flags & ~FS_IMMUTABLE_FL)) {
    *Error = "cannot clear the immutable flag of " + Name + ": " + Reason(Failure);
    return false;
  }
  State->Cleared = true;
  return true;
}

// Only the immutable flag is set again: in a plain folder the file is a new
// one, whose other flags are its own.
bool RestoreImmutable(const VARIABLE_WRITER_SETUP &Setup, const std::string &Name,
                      const IMMUTABLE_STATE &State, std::string *Error) {
  if (!State.Cleared) return true;
  const DESCRIPTOR File(
      openat(Setup.Folder, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  int Flags = 0;
  int Failure = File.Get() < 0 ? errno : Setup.Flags.Get(File.Get(), &Flags);
  if (Failure == 0) Failure = Setup.Flags.Set(File.Get(), Flags | FS_IMMUTABLE_FL);
  if (Failure != 0) {
    *Error = "cannot set the immutable flag of " + Name + " again: " + Reason(Failure);
    return false;
  }
  return true;
}

// A regular file opened for writing, or the reason.
int CheckRegular(int Descriptor) {
  struct stat Status {};
  if (fstat(Descriptor, &Status) != 0) return errno;
  return S_ISREG(Status.st_mode) ? 0 : EINVAL;
}

// efivarfs: the file itself takes the new contents; a new variable is a new
// file, removed again when its write fails, so that no empty file is left.
bool WriteEfivarfs(const VARIABLE_WRITER_SETUP &Setup, const VARIABLE_CHANGE &Change,
                   const std::vector<uint8_t> &Bytes, std::string *Error) {
  const bool New = !Change.Current.has_value();
  const int Mode = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | (New ? O_CREAT | O_EXCL : 0);
  DESCRIPTOR File(openat(Setup.Folder, Change.Name.c_str(), Mode, 0644));
  if (File.Get() < 0) {
    *Error = "cannot open " + Change.Name + " for writing: " + Reason(errno);
    return false;
  }
  int Failure = CheckRegular(File.Get());
  if (Failure == 0) Failure = WriteOnce(File.Get(), Bytes);
  const int Closed = File.Close();
  if (Failure == 0) Failure = Closed;
  if (Failure == 0) return true;
  if (New) (void)unlinkat(Setup.Folder, Change.Name.c_str(), 0);
  *Error = "cannot write " + Change.Name + ": " + Reason(Failure);
  return false;
}

// A plain folder: a new file beside the old one, flushed, then renamed over
// it, so that a failure at any step leaves the old file as it was.
bool WritePlain(const VARIABLE_WRITER_SETUP &Setup, const VARIABLE_CHANGE &Change,
                const std::vector<uint8_t> &Bytes, std::string *Error) {
  const std::string Temporary = "." + Change.Name + ".new-" + std::to_string(getpid());
  DESCRIPTOR File(openat(Setup.Folder, Temporary.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (File.Get() < 0) {
    *Error = "cannot create " + Temporary + " to write " + Change.Name + ": " + Reason(errno);
    return false;
  }
  int Failure = WriteOnce(File.Get(), Bytes);
  if (Failure == 0 && fsync(File.Get()) != 0) Failure = errno;
  const int Closed = File.Close();
  if (Failure == 0) Failure = Closed;
  if (Failure == 0) {
    // A variable that was not there when the change was planned must not be
    // replaced unseen.
    const unsigned Replace = Change.Current ? 0 : RENAME_NOREPLACE;
    if (renameat2(Setup.Folder, Temporary.c_str(), Setup.Folder, Change.Name.c_str(), Replace) !=
        0) {
      Failure = errno;
    }
  }
  if (Failure == 0) return true;
  (void)unlinkat(Setup.Folder, Temporary.c_str(), 0);
  *Error = "cannot write " + Change.Name + ": " + Reason(Failure);
  return false;
}

bool MakeChange(const VARIABLE_WRITER_SETUP &Setup, const VARIABLE_CHANGE &Change,
                std::string *Error) {
  IMMUTABLE_STATE Immutable;
  if (Change.Current && !ClearImmutable(Setup, Change.Name, &Immutable, Error)) return false;
  if (Change.Remove) {
    if (unlinkat(Setup.Folder, Change.Name.c_str(), 0) == 0) return true;
    *Error = "cannot remove " + Change.Name + ": " + Reason(errno);
    std::string Ignored;
    (void)RestoreImmutable(Setup, Change.Name, Immutable, &Ignored);
    return false;
  }
  std::vector<uint8_t> Bytes(sizeof Change.Attributes + Change.Data.size());
  std::memcpy(Bytes.data(), &Change.Attributes, sizeof Change.Attributes);
  std::copy(Change.Data.begin(), Change.Data.end(), Bytes.begin() + sizeof Change.Attributes);
  const bool Written = Setup.Efivarfs ? WriteEfivarfs(Setup, Change, Bytes, Error)
                                      : WritePlain(Setup, Change, Bytes, Error);
  if (!Written) {
    std::string Ignored;
    (void)RestoreImmutable(Setup, Change.Name, Immutable, &Ignored);
    return false;
  }
  return RestoreImmutable(Setup, Change.Name, Immutable, Error);
}

// Every missing folder of Path, each made with mode 0700.
bool MakeFolders(const std::string &Path, std::string *Error) {
  for (size_t Slash = Path.find('/', 1);; Slash = Path.find('/', Slash + 1)) {
    const std::string Part = Path.substr(0, Slash);
    if (!Part.empty() && mkdir(Part.c_str(), 0700) != 0 && errno != EEXIST) {
      *Error = "cannot make the backup folder " + Part + ": " + Reason(errno);
      return false;
    }
    if (Slash == std::string::npos) return true;
  }
}

// The backup file itself is never reached through a link: it is created new
// (O_EXCL), readable by its owner only. A name taken in the same second gets
// ".1", ".2", ... after it.
bool WriteBackup(int Folder, const std::string &FolderPath, const VARIABLE_CHANGE &Change,
                 std::time_t Now, std::string *Path, std::string *Error) {
  const std::string Base = BackupFileName(Change.Name, Now);
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    const std::string Name = Attempt == 0 ? Base : Base + "." + std::to_string(Attempt);
    DESCRIPTOR File(
        openat(Folder, Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (File.Get() < 0 && errno == EEXIST) continue;
    *Path = FolderPath + "/" + Name;
    if (File.Get() < 0) {
      *Error = "cannot create the backup " + *Path + " of " + Change.Name + ": " + Reason(errno);
      return false;
    }
    int Failure = WriteAll(File.Get(), *Change.Current);
    if (Failure == 0 && fsync(File.Get()) != 0) Failure = errno;
    const int Closed = File.Close();
    if (Failure == 0) Failure = Closed;
    if (Failure == 0) return true;
    (void)unlinkat(Folder, Name.c_str(), 0);
    *Error = "cannot write the backup " + *Path + " of " + Change.Name + ": " + Reason(Failure);
    return false;
  }
  *Error = "cannot name a backup of " + Change.Name + ": " + Base + " and 99 more names are taken";
  return false;
}

bool WriteBackups(const VARIABLE_WRITER_SETUP &Setup, const std::vector<VARIABLE_CHANGE> &Changes,
                  std::ostream &Log, std::string *Error) {
  bool Any = false;
  for (const VARIABLE_CHANGE &Change : Changes) Any = Any || Change.Current;
  if (!Any) return true;
  if (Setup.BackupFolder.empty()) {
    *Error = "no backup folder";
    return false;
  }
  if (!MakeFolders(Setup.BackupFolder, Error)) return false;
  const DESCRIPTOR Folder(open(Setup.BackupFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (Folder.Get() < 0) {
    *Error = "cannot open the backup folder " + Setup.BackupFolder + ": " + Reason(errno);
    return false;
  }
  for (const VARIABLE_CHANGE &Change : Changes) {
    if (!Change.Current) continue;
    std::string Path;
    if (!WriteBackup(Folder.Get(), Setup.BackupFolder, Change, Setup.Now, &Path, Error)) {
      return false;
    }
    Log << "Backup of " << Change.Name << ": " << Path << "\n";
  }
  // The backups' names must be on disk before the variables change.
  if (fsync(Folder.Get()) != 0 && errno != EINVAL) {
    *Error = "cannot flush the backup folder " + Setup.BackupFolder + ": " + Reason(errno);
    return false;
  }
  return true;
}

}  // namespace

const FILE_FLAG_CALLS kFileFlagIoctls = {GetFlagsIoctl, SetFlagsIoctl};

std::optional<bool> IsEfivarfs(int Folder, std::string *Error) {
  struct statfs Status {};
  if (fstatfs(Folder, &Status) != 0) {
    *Error = "cannot tell the folder's file system: " + Reason(errno);
    return std::nullopt;
  }
  return static_cast<uint32_t>(Status.f_type) == kEfivarfsMagic;
}

std::optional<std::string> DefaultBackupFolder(std::string *Error) {
  const char *State = std::getenv("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is ignored, as the XDG base-directory rules say.
  if (State != nullptr && State[0] == '/') return std::string(State) + "/devpath/backups";
  const char *Home = std::getenv("HOME");
  if (Home == nullptr || Home[0] != '/') {
    const passwd *User = getpwuid(getuid());
    Home = User != nullptr ? User->pw_dir : nullptr;
  }
  if (Home == nullptr || Home[0] != '/') {
    *Error = "no home folder for the backups (HOME is not set); give --backup-dir";
    return std::nullopt;
  }
  std::string Folder = Home;
  if (Folder.size() > 1 && Folder.back() == '/') Folder.pop_back();
  return (Folder == "/" ? "" : Folder) + "/.local/state/devpath/backups";
}

std::string BackupFileName(const std::string &Name, std::time_t Now) {
  std::tm Time{};
  (void)gmtime_r(&Now, &Time);
  char Stamp[32];
  (void)std::strftime(Stamp, sizeof Stamp, "%Y%m%dT%H%M%SZ", &Time);
  return Name + "." + Stamp;
}

bool ApplyVariableChanges(const VARIABLE_WRITER_SETUP &Setup,
                          const std::vector<VARIABLE_CHANGE> &Changes, std::ostream &Log,
                          std::string *Error) {
  if (!WriteBackups(Setup, Changes, Log, Error)) return false;
  for (const VARIABLE_CHANGE &Change : Changes) {
    if (!MakeChange(Setup, Change, Error)) return false;
    Log << (Change.Remove ? "Removed " : "Wrote ") << Change.Name << "\n";
  }
  return true;
}
