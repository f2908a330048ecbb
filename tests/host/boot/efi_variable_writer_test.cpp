// The variable writer on temporary folders: the exact bytes of each file, the
// backups (contents, names, modes, links never followed), the immutable flag
// cleared and set again around a change, and a failure part-way through that
// leaves the changes before it made and the failed one not made.
#include "host/boot/efi_variable_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kOrder[] = "BootOrder-8be4df61-93ca-11d2-aa0d-00e098032b8c";
constexpr char kEntry[] = "Boot0003-8be4df61-93ca-11d2-aa0d-00e098032b8c";
constexpr std::time_t kNow = 1798066862;  // 2026-12-23 23:01:02 UTC
constexpr char kStamp[] = ".20261223T230102Z";

using BYTES = std::vector<uint8_t>;

BYTES ReadBytes(const fs::path &Path) {
  std::ifstream File(Path, std::ios::binary);
  return BYTES(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
}

std::string Text(const fs::path &Path) {
  const BYTES Bytes = ReadBytes(Path);
  return std::string(Bytes.begin(), Bytes.end());
}

void WriteBytes(const fs::path &Path, const BYTES &Bytes) {
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char *>(Bytes.data()),
             static_cast<std::streamsize>(Bytes.size()));
}

// Attributes as the file holds them, then the data.
BYTES File(uint32_t Attributes, const BYTES &Data) {
  BYTES Bytes(4 + Data.size());
  for (size_t Index = 0; Index < 4; ++Index)
    Bytes[Index] = static_cast<uint8_t>(Attributes >> 8 * Index);
  std::copy(Data.begin(), Data.end(), Bytes.begin() + 4);
  return Bytes;
}

mode_t Mode(const fs::path &Path) {
  struct stat Status {};
  EXPECT_EQ(lstat(Path.c_str(), &Status), 0) << Path;
  return Status.st_mode & 07777;
}

ino_t Inode(const fs::path &Path) {
  struct stat Status {};
  EXPECT_EQ(stat(Path.c_str(), &Status), 0) << Path;
  return Status.st_ino;
}

// A fake of the inode-flag calls: flags kept per inode, and what each file
// held when its flags were changed, so that the order of clearing, writing
// and setting again can be checked without the right to set the flag.
struct FAKE_FLAGS {
  static inline std::map<ino_t, int> Flags;
  static inline std::vector<std::pair<int, BYTES>> Sets;  // flags set, the file's bytes then
  static inline int FailSetAt = -1;                       // the Nth call of Set fails
  static inline int GetError = 0;

  static ino_t Inode(int Descriptor) {
    struct stat Status {};
    (void)fstat(Descriptor, &Status);
    return Status.st_ino;
  }
  static int Get(int Descriptor, int *Value) {
    if (GetError != 0) return GetError;
    *Value = Flags[Inode(Descriptor)];
    return 0;
  }
  static int Set(int Descriptor, int Value) {
    if (static_cast<int>(Sets.size()) == FailSetAt) return EPERM;
    BYTES Now;
    uint8_t Chunk[256];
    for (ssize_t Count; (Count = pread(Descriptor, Chunk, sizeof Chunk, Now.size())) > 0;) {
      Now.insert(Now.end(), Chunk, Chunk + Count);
    }
    Sets.emplace_back(Value, Now);
    Flags[Inode(Descriptor)] = Value;
    return 0;
  }
  static void Reset() {
    Flags.clear();
    Sets.clear();
    FailSetAt = -1;
    GetError = 0;
  }
  static void MarkImmutable(const fs::path &Path) {
    struct stat Status {};
    ASSERT_EQ(stat(Path.c_str(), &Status), 0);
    Flags[Status.st_ino] = FS_IMMUTABLE_FL | FS_NOATIME_FL;
  }
};

class VariableWriter : public ::testing::Test {
 protected:
  fs::path Scratch, Variables, Backups;
  int Folder = -1;
  std::ostringstream Log;

  void SetUp() override {
    Scratch = fs::temp_directory_path() /
              ("variable_writer_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Scratch);
    Variables = Scratch / "efivars";
    Backups = Scratch / "state/devpath/backups";
    fs::create_directories(Variables);
    Folder = open(Variables.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(Folder, 0);
    FAKE_FLAGS::Reset();
  }
  void TearDown() override {
    close(Folder);
    // Whatever a failed test left immutable must not stop the clean-up.
    for (const auto &Entry : fs::recursive_directory_iterator(Scratch)) {
      const int File = open(Entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
      int Flags = 0;
      if (File >= 0 && ioctl(File, FS_IOC_GETFLAGS, &Flags) == 0 && (Flags & FS_IMMUTABLE_FL)) {
        Flags &= ~FS_IMMUTABLE_FL;
        (void)ioctl(File, FS_IOC_SETFLAGS, &Flags);
      }
      if (File >= 0) close(File);
    }
    fs::remove_all(Scratch);
  }

  VARIABLE_WRITER_SETUP WriterSetup(bool Fake = true) const {
    VARIABLE_WRITER_SETUP Result;
    Result.Folder = Folder;
    Result.BackupFolder = Backups.string();
    Result.Now = kNow;
    if (Fake) Result.Flags = {FAKE_FLAGS::Get, FAKE_FLAGS::Set};
    return Result;
  }

  // The writer's result as a flag and its message, the message kept for the
  // assertions on its words.
  static bool Apply(const VARIABLE_WRITER_SETUP &Setup, const std::vector<VARIABLE_CHANGE> &Changes,
                    std::ostream &Out, std::string *Error) {
    const STATUS Applied = ApplyVariableChanges(Setup, Changes, Out);
    if (!Applied) *Error = Applied.Error().Message;
    return Applied.HasValue();
  }

  // A new Boot0003, then BootOrder replaced: what a new boot entry takes.
  std::vector<VARIABLE_CHANGE> CreateChanges() const {
    return {{kEntry, std::nullopt, false, 0x7, {1, 0, 0, 0, 4, 0, 0x41, 0}},
            {kOrder, File(0x27, {1, 0}), false, 0x27, {3, 0, 1, 0}}};
  }
};

TEST_F(VariableWriter, WritesExactBytesAndBacksUpWhatItReplaces) {
  WriteBytes(Variables / kOrder, File(0x27, {1, 0}));
  std::string Error;
  ASSERT_TRUE(Apply(WriterSetup(), CreateChanges(), Log, &Error)) << Error;

  EXPECT_EQ(ReadBytes(Variables / kEntry), File(0x7, {1, 0, 0, 0, 4, 0, 0x41, 0}));
  EXPECT_EQ(ReadBytes(Variables / kOrder), File(0x27, {3, 0, 1, 0}));
  // Only what existed is backed up, whole, in folders only the owner can enter.
  const fs::path Backup = Backups / (std::string(kOrder) + kStamp);
  EXPECT_EQ(ReadBytes(Backup), File(0x27, {1, 0}));
  EXPECT_EQ(Mode(Backup), 0600u);
  EXPECT_EQ(Mode(Backups), 0700u);
  EXPECT_EQ(Mode(Scratch / "state/devpath"), 0700u);
  EXPECT_EQ(std::distance(fs::directory_iterator(Backups), fs::directory_iterator()), 2);
  // The journal beside the backup holds each backup and each change, in order.
  const std::string Journal = Text(Backups / kJournalName);
  const size_t Backed = Journal.find("backup of " + std::string(kOrder) + ": " + Backup.string());
  const size_t Entry = Journal.find("write " + std::string(kEntry) + " 07000000010000000400");
  const size_t Order = Journal.find("write " + std::string(kOrder) + " 2700000003000100");
  EXPECT_NE(Backed, std::string::npos) << Journal;
  EXPECT_NE(Order, std::string::npos) << Journal;
  EXPECT_LT(Backed, Entry);
  EXPECT_LT(Entry, Order);
  EXPECT_NE(Journal.find(": done\n", Order), std::string::npos) << Journal;
  // Nothing but the variables is left in their folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(Variables), fs::directory_iterator()), 2);
  EXPECT_EQ(Log.str(), "Backup of " + std::string(kOrder) + ": " + Backup.string() + "\nWrote " +
                           kEntry + "\nWrote " + kOrder + "\n");
}

TEST_F(VariableWriter, RemovesAfterTheBackup) {
  WriteBytes(Variables / kEntry, File(0x7, {9, 9}));
  std::string Error;
  ASSERT_TRUE(Apply(WriterSetup(), {{kEntry, File(0x7, {9, 9}), true, 0, {}}}, Log, &Error))
      << Error;
  EXPECT_FALSE(fs::exists(Variables / kEntry));
  EXPECT_EQ(ReadBytes(Backups / (std::string(kEntry) + kStamp)), File(0x7, {9, 9}));
  EXPECT_NE(Log.str().find("Removed " + std::string(kEntry)), std::string::npos);
}

TEST_F(VariableWriter, NeverWritesABackupThroughALink) {
  WriteBytes(Variables / kOrder, File(0x27, {1, 0}));
  fs::create_directories(Backups);
  const fs::path Victim = Scratch / "victim";
  WriteBytes(Victim, {0xEE});
  fs::create_symlink(Victim, Backups / (std::string(kOrder) + kStamp));
  std::string Error;
  ASSERT_TRUE(Apply(WriterSetup(), {CreateChanges()[1]}, Log, &Error)) << Error;
  EXPECT_EQ(ReadBytes(Victim), BYTES{0xEE});
  // The name of the second in which a backup already was made gets a count.
  EXPECT_EQ(ReadBytes(Backups / (std::string(kOrder) + kStamp + ".1")), File(0x27, {1, 0}));
}

TEST_F(VariableWriter, ChangesNothingWhenABackupCannotBeMade) {
  WriteBytes(Variables / kOrder, File(0x27, {1, 0}));
  fs::create_directories(Scratch / "state/devpath");
  WriteBytes(Backups, {});  // a file where the folder should be
  std::string Error;
  EXPECT_FALSE(Apply(WriterSetup(), CreateChanges(), Log, &Error));
  EXPECT_NE(Error.find("backup folder " + Backups.string()), std::string::npos) << Error;
  EXPECT_NE(Error.find("Not a directory"), std::string::npos) << Error;
  EXPECT_FALSE(fs::exists(Variables / kEntry));
  EXPECT_EQ(ReadBytes(Variables / kOrder), File(0x27, {1, 0}));
}

TEST_F(VariableWriter, ClearsTheImmutableFlagForAChangeAndSetsItAgainAfterAWrite) {
  WriteBytes(Variables / kOrder, File(0x27, {1, 0}));
  WriteBytes(Variables / kEntry, File(0x7, {5}));
  FAKE_FLAGS::MarkImmutable(Variables / kOrder);
  FAKE_FLAGS::MarkImmutable(Variables / kEntry);
  std::string Error;
  ASSERT_TRUE(Apply(
      WriterSetup(),
      {{kOrder, File(0x27, {1, 0}), false, 0x27, {3, 0}}, {kEntry, File(0x7, {5}), true, 0, {}}},
      Log, &Error))
      << Error;
  const int Kept = FS_IMMUTABLE_FL | FS_NOATIME_FL;
  ASSERT_EQ(FAKE_FLAGS::Sets.size(), 3u);
  // Cleared while the old bytes were there, set again once the new ones were
  // (on the new file, which has no other flags of its own).
  EXPECT_EQ(FAKE_FLAGS::Sets[0], std::make_pair(Kept & ~FS_IMMUTABLE_FL, File(0x27, {1, 0})));
  EXPECT_EQ(FAKE_FLAGS::Sets[1], std::make_pair(FS_IMMUTABLE_FL, File(0x27, {3, 0})));
  // A removed file is only cleared.
  EXPECT_EQ(FAKE_FLAGS::Sets[2].first, Kept & ~FS_IMMUTABLE_FL);
  EXPECT_FALSE(fs::exists(Variables / kEntry));
}

TEST_F(VariableWriter, GoesOnWhereTheFileSystemHasNoInodeFlags) {
  WriteBytes(Variables / kOrder, File(0x27, {1, 0}));
  for (const int Unsupported : {ENOTTY, EOPNOTSUPP}) {
    WriteBytes(Variables / kOrder, File(0x27, {1, 0}));
    FAKE_FLAGS::GetError = Unsupported;
    std::string Error;
    ASSERT_TRUE(Apply(WriterSetup(), {CreateChanges()[1]}, Log, &Error)) << Error;
    EXPECT_EQ(ReadBytes(Variables / kOrder), File(0x27, {3, 0, 1, 0}));
  }
  // Any other failure to read the flags stops the change.
  WriteBytes(Variables / kOrder, File(0x27, {1, 0}));
  FAKE_FLAGS::GetError = EIO;
  std::string Error;
  EXPECT_FALSE(Apply(WriterSetup(), {CreateChanges()[1]}, Log, &Error));
  EXPECT_NE(Error.find(kOrder), std::string::npos) << Error;
}

TEST_F(VariableWriter, AFailureAtTheSecondChangeKeepsTheFirstAndLosesNothing) {
  WriteBytes(Variables / kOrder, File(0x27, {1, 0}));
  FAKE_FLAGS::MarkImmutable(Variables / kOrder);
  FAKE_FLAGS::FailSetAt = 0;  // clearing BootOrder's flag fails
  std::string Error;
  EXPECT_FALSE(Apply(WriterSetup(), CreateChanges(), Log, &Error));
  EXPECT_EQ(Error, "cannot clear the immutable flag of " + std::string(kOrder) +
                       ": Operation not permitted");
  EXPECT_EQ(ReadBytes(Variables / kEntry), File(0x7, {1, 0, 0, 0, 4, 0, 0x41, 0}));
  EXPECT_EQ(ReadBytes(Variables / kOrder), File(0x27, {1, 0}));
  EXPECT_EQ(Log.str().find("Wrote " + std::string(kOrder)), std::string::npos);

  // A write that fails leaves the old file whole, and no half-made file.
  fs::remove(Variables / kEntry);
  FAKE_FLAGS::Reset();
  VARIABLE_WRITER_SETUP Setup = WriterSetup();
  Setup.BeforeChange = [&](const VARIABLE_CHANGE &Change) {
    // a folder where the new file would go
    if (Change.Name == kEntry) fs::create_directory(Variables / kEntry);
  };
  EXPECT_FALSE(Apply(Setup, CreateChanges(), Log, &Error));
  EXPECT_NE(Error.find("cannot write " + std::string(kEntry)), std::string::npos) << Error;
  EXPECT_EQ(ReadBytes(Variables / kOrder), File(0x27, {1, 0}));
  EXPECT_EQ(std::distance(fs::directory_iterator(Variables), fs::directory_iterator()), 2);
}

// efivarfs takes a variable's new contents in the file itself: the same inode,
// written in place; a new variable is a new file, and none is left behind
// when its write fails.
TEST_F(VariableWriter, OnEfivarfsWritesTheFileInPlace) {
  WriteBytes(Variables / kOrder, File(0x27, {1, 0, 2, 0}));
  const ino_t Before = Inode(Variables / kOrder);
  FAKE_FLAGS::MarkImmutable(Variables / kOrder);
  VARIABLE_WRITER_SETUP Setup = WriterSetup();
  Setup.Efivarfs = true;
  std::string Error;
  ASSERT_TRUE(Apply(Setup,
                    {{kOrder, File(0x27, {1, 0, 2, 0}), false, 0x27, {2, 0, 1, 0}},
                     {kEntry, std::nullopt, false, 0x7, {1, 0, 0, 0}}},
                    Log, &Error))
      << Error;
  EXPECT_EQ(Inode(Variables / kOrder), Before);
  // The same file keeps every flag it had.
  EXPECT_EQ(FAKE_FLAGS::Flags[Before], FS_IMMUTABLE_FL | FS_NOATIME_FL);
  EXPECT_EQ(ReadBytes(Variables / kOrder), File(0x27, {2, 0, 1, 0}));
  EXPECT_EQ(ReadBytes(Variables / kEntry), File(0x7, {1, 0, 0, 0}));

  // A variable that appeared since the change was planned is not written
  // over: the comparison finds it, and so does the write, should it appear
  // between the two.
  EXPECT_FALSE(Apply(Setup, {{kEntry, std::nullopt, false, 0x7, {9}}}, Log, &Error));
  EXPECT_NE(Error.find(std::string(kEntry) + " appeared after the change was planned"),
            std::string::npos)
      << Error;
  EXPECT_EQ(ReadBytes(Variables / kEntry), File(0x7, {1, 0, 0, 0}));
  fs::remove(Variables / kEntry);
  Setup.BeforeChange = [&](const VARIABLE_CHANGE &) {
    WriteBytes(Variables / kEntry, File(0x7, {1, 0, 0, 0}));
  };
  EXPECT_FALSE(Apply(Setup, {{kEntry, std::nullopt, false, 0x7, {9}}}, Log, &Error));
  EXPECT_NE(Error.find("cannot open " + std::string(kEntry) + " for writing: File exists"),
            std::string::npos)
      << Error;
  EXPECT_EQ(ReadBytes(Variables / kEntry), File(0x7, {1, 0, 0, 0}));
}

// The real flag, where this process may set it (root on ext4, as /tmp is here).
TEST_F(VariableWriter, KeepsARealImmutableFileImmutable) {
  WriteBytes(Variables / kOrder, File(0x7, {1, 0}));
  const int File0 = open((Variables / kOrder).c_str(), O_RDONLY);
  int Flags = 0;
  const bool Settable = ioctl(File0, FS_IOC_GETFLAGS, &Flags) == 0 &&
                        (Flags |= FS_IMMUTABLE_FL, ioctl(File0, FS_IOC_SETFLAGS, &Flags) == 0);
  close(File0);
  if (!Settable) GTEST_SKIP() << "the immutable flag cannot be set here: " << std::strerror(errno);

  std::string Error;
  ASSERT_TRUE(
      Apply(WriterSetup(false), {{kOrder, File(0x7, {1, 0}), false, 0x7, {2, 0}}}, Log, &Error))
      << Error;
  EXPECT_EQ(ReadBytes(Variables / kOrder), File(0x7, {2, 0}));
  const int File1 = open((Variables / kOrder).c_str(), O_RDONLY);
  ASSERT_EQ(ioctl(File1, FS_IOC_GETFLAGS, &Flags), 0);
  close(File1);
  EXPECT_TRUE(Flags & FS_IMMUTABLE_FL);

  ASSERT_TRUE(Apply(WriterSetup(false), {{kOrder, File(0x7, {2, 0}), true, 0, {}}}, Log, &Error))
      << Error;
  EXPECT_FALSE(fs::exists(Variables / kOrder));
}

TEST(BackupNames, FollowTheStateFolderAndTheTime) {
  const char *SavedState = std::getenv("XDG_STATE_HOME");
  const char *SavedHome = std::getenv("HOME");
  const std::string State = SavedState ? SavedState : "", Home = SavedHome ? SavedHome : "";
  EXPECT_EQ(BackupFileName("Timeout-8be4df61-93ca-11d2-aa0d-00e098032b8c", kNow),
            std::string("Timeout-8be4df61-93ca-11d2-aa0d-00e098032b8c") + kStamp);
  struct CASE {
    const char *State, *Home, *Folder;
  };
  for (const CASE &Case : {CASE{"/state", "/home/a", "/state/devpath/backups"},
                           CASE{"relative", "/home/a", "/home/a/.local/state/devpath/backups"},
                           CASE{nullptr, "/home/a/", "/home/a/.local/state/devpath/backups"},
                           CASE{nullptr, "/", "/.local/state/devpath/backups"}}) {
    if (Case.State != nullptr) {
      setenv("XDG_STATE_HOME", Case.State, 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
    setenv("HOME", Case.Home, 1);
    const RESULT<std::string> Folder = DefaultBackupFolder();
    EXPECT_EQ(Folder ? *Folder : Folder.Error().Message, Case.Folder);
  }
  if (SavedState != nullptr) {
    setenv("XDG_STATE_HOME", State.c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
  if (SavedHome != nullptr) setenv("HOME", Home.c_str(), 1);
}

}  // namespace
