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
#include <cstdio>
#include <cstring>

#include "host/support/file_descriptor.h"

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
STATUS ClearImmutable(const VARIABLE_WRITER_SETUP &Setup, const std::string &Name,
                      IMMUTABLE_STATE *State) {
  const FILE_DESCRIPTOR File(
      openat(Setup.Folder, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (File.Get() < 0) {
    return MakeError(ERROR_KIND::System, "cannot open " + Name + ": " + ErrnoText(errno));
  }
  int Flags = 0;
  if (const int Failure = Setup.Flags.Get(File.Get(), &Flags)) {
    if (FlagsUnsupported(Failure)) return {};
    return MakeError(ERROR_KIND::System,
                     "cannot read the inode flags of " + Name + ": " + ErrnoText(Failure));
  }
  if ((Flags & FS_IMMUTABLE_FL) == 0) return {};
  if (const int Failure = Setup.Flags.Set(File.Get(), Flags & ~FS_IMMUTABLE_FL)) {
    return MakeError(ERROR_KIND::System,
                     "cannot clear the immutable flag of " + Name + ": " + ErrnoText(Failure));
  }
  State->Cleared = true;
  return {};
}

// Only the immutable flag is set again: in a plain folder the file is a new
// one, whose other flags are its own.
STATUS RestoreImmutable(const VARIABLE_WRITER_SETUP &Setup, const std::string &Name,
                        const IMMUTABLE_STATE &State) {
  if (!State.Cleared) return {};
  const FILE_DESCRIPTOR File(
      openat(Setup.Folder, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  int Flags = 0;
  int Failure = File.Get() < 0 ? errno : Setup.Flags.Get(File.Get(), &Flags);
  if (Failure == 0) Failure = Setup.Flags.Set(File.Get(), Flags | FS_IMMUTABLE_FL);
  if (Failure != 0) {
    return MakeError(ERROR_KIND::System,
                     "cannot set the immutable flag of " + Name + " again: " + ErrnoText(Failure));
  }
  return {};
}

// A regular file opened for writing, or the reason.
int CheckRegular(int Descriptor) {
  struct stat Status {};
  if (fstat(Descriptor, &Status) != 0) return errno;
  return S_ISREG(Status.st_mode) ? 0 : EINVAL;
}

// efivarfs: the file itself takes the new contents; a new variable is a new
// file, removed again when its write fails, so that no empty file is left.
STATUS WriteEfivarfs(const VARIABLE_WRITER_SETUP &Setup, const VARIABLE_CHANGE &Change,
                     const std::vector<uint8_t> &Bytes) {
  const bool New = !Change.Current.has_value();
  const int Mode = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | (New ? O_CREAT | O_EXCL : 0);
  FILE_DESCRIPTOR File(openat(Setup.Folder, Change.Name.c_str(), Mode, 0644));
  if (File.Get() < 0) {
    return MakeError(ERROR_KIND::System,
                     "cannot open " + Change.Name + " for writing: " + ErrnoText(errno));
  }
  int Failure = CheckRegular(File.Get());
  if (Failure == 0) Failure = WriteOnce(File.Get(), Bytes);
  const int Closed = File.Close();
  if (Failure == 0) Failure = Closed;
  if (Failure == 0) return {};
  if (New) (void)unlinkat(Setup.Folder, Change.Name.c_str(), 0);
  return MakeError(ERROR_KIND::System, "cannot write " + Change.Name + ": " + ErrnoText(Failure));
}

// A plain folder: a new file beside the old one, flushed, then renamed over
// it, so that a failure at any step leaves the old file as it was.
STATUS WritePlain(const VARIABLE_WRITER_SETUP &Setup, const VARIABLE_CHANGE &Change,
                  const std::vector<uint8_t> &Bytes) {
  const std::string Temporary = "." + Change.Name + ".new-" + std::to_string(getpid());
  FILE_DESCRIPTOR File(openat(Setup.Folder, Temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (File.Get() < 0) {
    return MakeError(ERROR_KIND::System, "cannot create " + Temporary + " to write " + Change.Name +
                                             ": " + ErrnoText(errno));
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
  if (Failure == 0) return {};
  (void)unlinkat(Setup.Folder, Temporary.c_str(), 0);
  return MakeError(ERROR_KIND::System, "cannot write " + Change.Name + ": " + ErrnoText(Failure));
}

STATUS MakeChange(const VARIABLE_WRITER_SETUP &Setup, const VARIABLE_CHANGE &Change) {
  IMMUTABLE_STATE Immutable;
  if (Change.Current) {
    if (STATUS Cleared = ClearImmutable(Setup, Change.Name, &Immutable); !Cleared) return Cleared;
  }
  if (Change.Remove) {
    if (unlinkat(Setup.Folder, Change.Name.c_str(), 0) == 0) return {};
    HOST_ERROR Error =
        MakeError(ERROR_KIND::System, "cannot remove " + Change.Name + ": " + ErrnoText(errno));
    (void)RestoreImmutable(Setup, Change.Name, Immutable);
    return Error;
  }
  std::vector<uint8_t> Bytes(sizeof Change.Attributes + Change.Data.size());
  std::memcpy(Bytes.data(), &Change.Attributes, sizeof Change.Attributes);
  std::copy(Change.Data.begin(), Change.Data.end(), Bytes.begin() + sizeof Change.Attributes);
  STATUS Written =
      Setup.Efivarfs ? WriteEfivarfs(Setup, Change, Bytes) : WritePlain(Setup, Change, Bytes);
  if (!Written) {
    (void)RestoreImmutable(Setup, Change.Name, Immutable);
    return Written;
  }
  return RestoreImmutable(Setup, Change.Name, Immutable);
}

// A folder a backup may be kept in: a real folder (not a link), the running
// user's, that no one else may write. Another user who could rename or
// replace a backup could put bytes of their own into NVRAM at the next
// restore.
STATUS CheckBackupFolder(const std::string &Path, const struct stat &Status) {
  if (S_ISLNK(Status.st_mode)) {
    return MakeError(ERROR_KIND::Refused, "the backup folder's path holds " + Path +
                                              ", a symbolic link; give a real folder");
  }
  if (!S_ISDIR(Status.st_mode)) {
    return MakeError(ERROR_KIND::Refused,
                     "cannot use the backup folder " + Path + ": " + ErrnoText(ENOTDIR));
  }
  if (Status.st_uid != geteuid()) {
    return MakeError(ERROR_KIND::Refused, "the backup folder's path holds " + Path +
                                              ", owned by uid " + std::to_string(Status.st_uid) +
                                              ", not by the running user (uid " +
                                              std::to_string(geteuid()) + ")");
  }
  if ((Status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char Mode[8];
    std::snprintf(Mode, sizeof Mode, "%04o", static_cast<unsigned>(Status.st_mode & 07777));
    return MakeError(ERROR_KIND::Refused, "the backup folder's path holds " + Path +
                                              ", writable by its group or others (mode " + Mode +
                                              ")");
  }
  return {};
}

// The user's own folders, below which every folder on a backup path is checked.
std::vector<std::string> OwnFolders() {
  std::vector<std::string> Folders;
  for (const char *Variable : {"HOME", "XDG_STATE_HOME"}) {
    const char *Value = std::getenv(Variable);
    if (Value == nullptr || Value[0] != '/') continue;
    std::string Folder = Value;
    while (Folder.size() > 1 && Folder.back() == '/') Folder.pop_back();
    if (Folder != "/") Folders.push_back(Folder);
  }
  return Folders;
}

bool IsBelow(const std::string &Path, const std::string &Folder) {
  return Path.size() > Folder.size() && Path.compare(0, Folder.size(), Folder) == 0 &&
         Path[Folder.size()] == '/';
}

// Makes every missing folder of Path (mode 0700) and checks the backup folder
// and every folder on its way below the user's home or state folder, then
// opens it without following a link.
RESULT<FILE_DESCRIPTOR> OpenBackupFolder(const std::string &Given) {
  std::string Path = Given;
  if (Path.empty()) return MakeError(ERROR_KIND::Usage, "no backup folder");
  if (Path[0] != '/') {
    char Here[4096];
    if (getcwd(Here, sizeof Here) == nullptr) {
      return MakeError(ERROR_KIND::System,
                       "cannot tell the current folder for " + Given + ": " + ErrnoText(errno));
    }
    Path = std::string(Here) + (std::string(Here) == "/" ? "" : "/") + Path;
  }
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  const std::vector<std::string> Own = OwnFolders();
  struct stat Status {};
  for (size_t Slash = Path.find('/', 1);; Slash = Path.find('/', Slash + 1)) {
    const std::string Part = Path.substr(0, Slash);
    const bool Last = Slash == std::string::npos;
    if (mkdir(Part.c_str(), 0700) != 0 && errno != EEXIST) {
      return MakeError(ERROR_KIND::System,
                       "cannot make the backup folder " + Part + ": " + ErrnoText(errno));
    }
    bool Checked = Last;
    for (const std::string &Folder : Own) Checked = Checked || IsBelow(Part, Folder);
    if (Checked) {
      if (lstat(Part.c_str(), &Status) != 0) {
        return MakeError(ERROR_KIND::System,
                         "cannot use the backup folder " + Part + ": " + ErrnoText(errno));
      }
      if (STATUS Fit = CheckBackupFolder(Part, Status); !Fit) return std::move(Fit).Error();
    }
    if (Last) break;
  }
  FILE_DESCRIPTOR Folder(open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat Opened {};
  if (!Folder.Valid() || fstat(Folder.Get(), &Opened) != 0) {
    return MakeError(ERROR_KIND::System,
                     "cannot open the backup folder " + Given + ": " + ErrnoText(errno));
  }
  if (Opened.st_dev != Status.st_dev || Opened.st_ino != Status.st_ino) {
    return MakeError(ERROR_KIND::Conflict,
                     "the backup folder " + Given + " changed while it was checked");
  }
  return Folder;
}

// The backup file itself is never reached through a link: it is created new
// (O_EXCL), readable by its owner only. A name taken in the same second gets
// ".1", ".2", ... after it.
STATUS WriteBackup(int Folder, const std::string &FolderPath, const VARIABLE_CHANGE &Change,
                   std::time_t Now, std::string *Path) {
  const std::string Base = BackupFileName(Change.Name, Now);
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    const std::string Name = Attempt == 0 ? Base : Base + "." + std::to_string(Attempt);
    FILE_DESCRIPTOR File(
        openat(Folder, Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (File.Get() < 0 && errno == EEXIST) continue;
    *Path = FolderPath + "/" + Name;
    if (File.Get() < 0) {
      return MakeError(ERROR_KIND::System, "cannot create the backup " + *Path + " of " +
                                               Change.Name + ": " + ErrnoText(errno));
    }
    int Failure = WriteAll(File.Get(), *Change.Current);
    if (Failure == 0 && fsync(File.Get()) != 0) Failure = errno;
    const int Closed = File.Close();
    if (Failure == 0) Failure = Closed;
    if (Failure == 0) return {};
    (void)unlinkat(Folder, Name.c_str(), 0);
    return MakeError(ERROR_KIND::System, "cannot write the backup " + *Path + " of " + Change.Name +
                                             ": " + ErrnoText(Failure));
  }
  return MakeError(ERROR_KIND::System, "cannot name a backup of " + Change.Name + ": " + Base +
                                           " and 99 more names are taken");
}

// changes.log in the backup folder: one line per backup and per change,
// each on disk before the change it names is made.
class JOURNAL {
 public:
  STATUS Open(int Folder, const std::string &FolderPath) {
    Path = FolderPath + "/" + kJournalName;
    File.Reset(openat(Folder, kJournalName,
                      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat Status {};
    if (!File.Valid() || fstat(File.Get(), &Status) != 0) {
      return MakeError(ERROR_KIND::System,
                       "cannot open the journal " + Path + ": " + ErrnoText(errno));
    }
    if (!S_ISREG(Status.st_mode) || Status.st_uid != geteuid()) {
      return MakeError(ERROR_KIND::Refused,
                       "the journal " + Path + " is not a regular file of the running user");
    }
    return {};
  }
  STATUS Add(const std::string &What) {
    const std::time_t Now = std::time(nullptr);
    std::tm Time{};
    (void)gmtime_r(&Now, &Time);
    char Stamp[32];
    (void)std::strftime(Stamp, sizeof Stamp, "%Y-%m-%dT%H:%M:%SZ", &Time);
    const std::string Line =
        std::string(Stamp) + " pid " + std::to_string(getpid()) + ": " + What + "\n";
    int Failure = WriteAll(File.Get(), std::vector<uint8_t>(Line.begin(), Line.end()));
    if (Failure == 0 && fsync(File.Get()) != 0) Failure = errno;
    if (Failure == 0) return {};
    return MakeError(ERROR_KIND::System,
                     "cannot write the journal " + Path + ": " + ErrnoText(Failure));
  }

 private:
  FILE_DESCRIPTOR File;
  std::string Path;
};

// The file's bytes now; no value when there is no such file.
RESULT<std::optional<std::vector<uint8_t>>> ReadNow(int Folder, const std::string &Name) {
  const FILE_DESCRIPTOR File(
      openat(Folder, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!File.Valid()) {
    if (errno == ENOENT) return std::optional<std::vector<uint8_t>>();
    return MakeError(ERROR_KIND::System, "cannot read " + Name + " again: " + ErrnoText(errno));
  }
  std::vector<uint8_t> Bytes;
  uint8_t Chunk[4096];
  for (;;) {
    const ssize_t Count = read(File.Get(), Chunk, sizeof Chunk);
    if (Count < 0 && errno == EINTR) continue;
    if (Count < 0) {
      return MakeError(ERROR_KIND::System, "cannot read " + Name + " again: " + ErrnoText(errno));
    }
    if (Count == 0) break;
    if (Bytes.size() + static_cast<size_t>(Count) > kVariableCompareLimit) {
      return MakeError(ERROR_KIND::TooLarge, Name + " has grown past " +
                                                 std::to_string(kVariableCompareLimit) + " bytes");
    }
    Bytes.insert(Bytes.end(), Chunk, Chunk + Count);
  }
  return std::optional<std::vector<uint8_t>>(std::move(Bytes));
}

// Whether the variable still holds the bytes the plan was made from.
STATUS CompareNow(const VARIABLE_WRITER_SETUP &Setup, const VARIABLE_CHANGE &Change) {
  RESULT<std::optional<std::vector<uint8_t>>> Now = ReadNow(Setup.Folder, Change.Name);
  if (!Now) return std::move(Now).Error();
  if (*Now == Change.Current) return {};
  return MakeError(
      ERROR_KIND::Conflict,
      Change.Name +
          (Now->has_value() ? (Change.Current ? " changed" : " appeared") : " disappeared") +
          " after the change was planned: another program wrote it");
}

std::string FileHex(const VARIABLE_CHANGE &Change) {
  std::string Text;
  static const char kDigits[] = "0123456789ABCDEF";
  uint8_t Attributes[4];
  std::memcpy(Attributes, &Change.Attributes, sizeof Attributes);
  for (const uint8_t Byte : Attributes) Text += {kDigits[Byte >> 4], kDigits[Byte & 15]};
  for (const uint8_t Byte : Change.Data) Text += {kDigits[Byte >> 4], kDigits[Byte & 15]};
  return Text;
}

// Each line printed as it happens: a record that waits for the exit is lost
// with a kill or a full disk.
void Print(std::ostream &Log, const std::string &Line) { Log << Line << "\n" << std::flush; }

}  // namespace

const FILE_FLAG_CALLS kFileFlagIoctls = {GetFlagsIoctl, SetFlagsIoctl};

RESULT<uint32_t> FileSystemMagic(int Folder) {
  struct statfs Status {};
  if (fstatfs(Folder, &Status) != 0) {
    return MakeError(ERROR_KIND::System,
                     "cannot tell the folder's file system: " + ErrnoText(errno));
  }
  return static_cast<uint32_t>(Status.f_type);
}

RESULT<std::string> DefaultBackupFolder() {
  const char *State = std::getenv("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is ignored, as the XDG base-directory rules say.
  if (State != nullptr && State[0] == '/') return std::string(State) + "/devpath/backups";
  const char *Home = std::getenv("HOME");
  if (Home == nullptr || Home[0] != '/') {
    const passwd *User = getpwuid(getuid());
    Home = User != nullptr ? User->pw_dir : nullptr;
  }
  if (Home == nullptr || Home[0] != '/') {
    return MakeError(ERROR_KIND::NotFound,
                     "no home folder for the backups (HOME is not set); give --backup-dir");
  }
  std::string Folder = Home;
  if (Folder.size() > 1 && Folder.back() == '/') Folder.pop_back();
  return std::string(Folder == "/" ? "" : Folder) + "/.local/state/devpath/backups";
}

std::string BackupFileName(const std::string &Name, std::time_t Now) {
  std::tm Time{};
  (void)gmtime_r(&Now, &Time);
  char Stamp[32];
  (void)std::strftime(Stamp, sizeof Stamp, "%Y%m%dT%H%M%SZ", &Time);
  return Name + "." + Stamp;
}

STATUS ApplyVariableChanges(const VARIABLE_WRITER_SETUP &Setup,
                            const std::vector<VARIABLE_CHANGE> &Changes, std::ostream &Log,
                            size_t *Made) {
  size_t Count = 0;
  if (Made != nullptr) *Made = 0;
  RESULT<FILE_DESCRIPTOR> Folder = OpenBackupFolder(Setup.BackupFolder);
  if (!Folder) return std::move(Folder).Error();
  // Nothing is written, not even a backup, when the plan is out of date.
  for (const VARIABLE_CHANGE &Change : Changes) {
    if (STATUS Same = CompareNow(Setup, Change); !Same) return Same;
  }
  JOURNAL Journal;
  if (STATUS Opened = Journal.Open(Folder->Get(), Setup.BackupFolder); !Opened) return Opened;
  const auto Stop = [&](STATUS Failed) {
    (void)Journal.Add("stopped: " + Failed.Error().Message);
    if (Made != nullptr) *Made = Count;
    return Failed;
  };
  if (STATUS Added = Journal.Add(Setup.Title.empty() ? "changes" : Setup.Title); !Added)
    return Added;
  for (const VARIABLE_CHANGE &Change : Changes) {
    if (!Change.Current) continue;
    std::string Path;
    if (STATUS Written = WriteBackup(Folder->Get(), Setup.BackupFolder, Change, Setup.Now, &Path);
        !Written) {
      return Stop(std::move(Written));
    }
    if (STATUS Added = Journal.Add("backup of " + Change.Name + ": " + Path); !Added)
      return Stop(std::move(Added));
    Print(Log, "Backup of " + Change.Name + ": " + Path);
  }
  // The backups' names must be on disk before the variables change.
  if (fsync(Folder->Get()) != 0 && errno != EINVAL) {
    return Stop(MakeError(ERROR_KIND::System, "cannot flush the backup folder " +
                                                  Setup.BackupFolder + ": " + ErrnoText(errno)));
  }
  for (const VARIABLE_CHANGE &Change : Changes) {
    if (STATUS Same = CompareNow(Setup, Change); !Same) return Stop(std::move(Same));
    const std::string What =
        Change.Remove ? "remove " + Change.Name : "write " + Change.Name + " " + FileHex(Change);
    if (STATUS Added = Journal.Add(What); !Added) return Stop(std::move(Added));
    if (Setup.BeforeChange) Setup.BeforeChange(Change);
    if (STATUS Changed = MakeChange(Setup, Change); !Changed) return Stop(std::move(Changed));
    ++Count;
    Print(Log, (Change.Remove ? "Removed " : "Wrote ") + Change.Name);
  }
  if (Made != nullptr) *Made = Count;
  return Journal.Add("done");
}
