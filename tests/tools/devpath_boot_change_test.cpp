// devpath boot create, delete, order, next, timeout, activate, deactivate and describe
// on temporary folders of variables (never the system's): the exact bytes of
// every variable written, the refusals that leave the folder as it was, the
// dry run, the backups and restoring them, and the order of the two writes of
// create and delete, seen through a failure at the second.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/boot_variable_fixtures.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tool_run::OUTCOME;
using tool_run::ReadFile;

// UEFI's GUID for its global variables, with the hyphen that efivarfs puts between a variable's
// name and its GUID. "BootOrder" becomes the file
// "BootOrder-8be4df61-93ca-11d2-aa0d-00e098032b8c".
constexpr char kGlobal[] = "-8be4df61-93ca-11d2-aa0d-00e098032b8c";

std::string FileName(const std::string &Variable) { return Variable + kGlobal; }

// Two upper-case digits a byte, the form the expected values below are written in, so that files
// can be compared as text and a failure shows readable bytes.
std::string Hex(const std::string &Bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string Text;
  for (const char Byte : Bytes) {
    // The cast matters where char is signed: byte 0xE9 would be -23, and shifting it gives a
    // negative index. The low digit needs no cast, since & 15 leaves 0 to 15.
    Text += kDigits[static_cast<uint8_t>(Byte) >> 4];
    Text += kDigits[Byte & 15];
  }
  return Text;
}

// The reverse of Hex: "0A00" gives the bytes 0x0A and 0x00. Digits are taken in pairs, so their
// number must be even for all of them to count.
std::string Unhex(const std::string &Digits) {
  std::string Bytes;
  for (size_t Index = 0; Index + 1 < Digits.size(); Index += 2) {
    Bytes += static_cast<char>(std::stoi(Digits.substr(Index, 2), nullptr, 16));
  }
  return Bytes;
}

// The folder as a map of file name to bytes in hex.
using SNAPSHOT = std::map<std::string, std::string>;

// Takes in every file of the folder, so comparing two snapshots shows a file added or removed as
// well as one whose bytes changed. The keys are full file names, GUID included.
SNAPSHOT Snapshot(const fs::path &Folder) {
  SNAPSHOT Files;
  for (const auto &Entry : fs::directory_iterator(Folder)) {
    Files[Entry.path().filename().string()] = Hex(ReadFile(Entry.path()));
  }
  return Files;
}

using boot_fixtures::kBoot0000;
using boot_fixtures::kBoot0001;
using boot_fixtures::kCurrent;
using boot_fixtures::kOrder;

// Either flag keeps a file from being removed or replaced, even by root, until it is cleared. The
// tests set them to make a write fail at a chosen variable.
constexpr int kGuarded = FS_IMMUTABLE_FL | FS_APPEND_FL;

// The immutable and append-only flags of a file, through the ioctl the tool uses.
std::optional<int> Flags(const fs::path &Path) {
  // Reading is enough for the ioctl, and an immutable file could not be opened for writing. No
  // value comes back when the file cannot be opened or its file system has no such flags; 0 means
  // that neither flag is set.
  const int File = open(Path.c_str(), O_RDONLY | O_NONBLOCK);
  int Value = 0;
  const bool Read = File >= 0 && ioctl(File, FS_IOC_GETFLAGS, &Value) == 0;
  if (File >= 0) close(File);
  // Other inode flags, which ext4 sets by itself, are masked off, so a test can compare the result
  // with a single flag.
  return Read ? std::optional<int>(Value & kGuarded) : std::nullopt;
}
// Sets or clears the immutable and append-only flags, keeping the others.
bool SetFlags(const fs::path &Path, int Value) {
  // Opened read-only for the same reason as in Flags: the call must also work on a file that is
  // immutable now.
  const int File = open(Path.c_str(), O_RDONLY | O_NONBLOCK);
  int Flags = 0;
  // Reads, changes and writes back in one condition, each step run only if the one before
  // succeeded. Both guarded bits are cleared before Value is put in, so Value 0 clears them and
  // FS_APPEND_FL replaces an immutable flag instead of joining it.
  const bool Set = File >= 0 && ioctl(File, FS_IOC_GETFLAGS, &Flags) == 0 &&
                   (Flags = (Flags & ~kGuarded) | Value, ioctl(File, FS_IOC_SETFLAGS, &Flags) == 0);
  if (File >= 0) close(File);
  return Set;
}

// Gives each test its own folder of variables and its own state folder, and runs the built devpath
// on them. Put and Get handle whole files as hexadecimal text in efivarfs's layout: four attribute
// bytes, least significant first, then the data. Commands go through Boot, which points the tool
// at the folder; what they did is then read from the files, not just from the output.
class BootChange : public ::testing::Test {
 protected:
  // Scratch holds everything a test makes. Variables is created by SetUp; State is only a path
  // until a command writes a backup, so its absence proves that nothing was saved.
  fs::path Scratch, Variables, State;

  void SetUp() override {
    // The process number and the test's name keep tests that run side by side apart. The name of a
    // parameterised test contains a slash, which makes one more folder level; create_directories
    // below makes both.
    Scratch = fs::temp_directory_path() /
              ("devpath_boot_change_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An interrupted run with the same process number may have left flagged files, and remove_all
    // could not delete them.
    ClearFlags();
    fs::remove_all(Scratch);
    Variables = Scratch / "efivars";
    State = Scratch / "state";
    fs::create_directories(Variables);
    // The starting point for every expected value below: entries 0000 and 0001, a BootOrder that
    // names 0001 and then 0000, and 0001 as the current entry. The next free number is therefore
    // 0002.
    Put("Boot0000", kBoot0000);
    Put("Boot0001", kBoot0001);
    Put("BootOrder", kOrder);
    Put("BootCurrent", kCurrent);
  }
  void TearDown() override {
    // Must come before remove_all, which throws when a file is still immutable or append-only.
    ClearFlags();
    fs::remove_all(Scratch);
  }
  void ClearFlags() {
    // The directory iterator throws on a folder that does not exist, which is the usual case when
    // SetUp calls this.
    if (!fs::exists(Scratch)) return;
    for (const auto &Entry : fs::recursive_directory_iterator(Scratch)) {
      // The result is dropped on purpose: where the file system has no such flags the call fails,
      // and there is nothing to clear.
      if (Entry.is_regular_file()) (void)SetFlags(Entry.path(), 0);
    }
  }

  // Digits are the whole file, attributes first: "27000000" "0A00" is attributes 0x27 with the
  // data 10. An existing file is replaced. The stream is a temporary and closes at the end of the
  // statement, before any tool reads the file.
  void Put(const std::string &Variable, const std::string &Digits) {
    std::ofstream(Variables / FileName(Variable), std::ios::binary) << Unhex(Digits);
  }
  std::string Get(const std::string &Variable) {
    const fs::path Path = Variables / FileName(Variable);
    // "(none)" can never be the hexadecimal text of a file, so a missing variable is not confused
    // with an empty one, whose text is "".
    return fs::exists(Path) ? Hex(ReadFile(Path)) : "(none)";
  }

  // The backups go below Scratch, through XDG_STATE_HOME as a user's would.
  OUTCOME Run(const std::string &Arguments) {
    const fs::path Program = fs::path(KESTO_BINARY_DIR) / "bin/devpath";
    const fs::path Out = Scratch / "out", Err = Scratch / "err";
    // The variable is set for this one command and not for the test process. Arguments are not
    // quoted, so the cases can use the shell's own quotes, $(...) and printf to build awkward
    // input.
    const std::string Command = "XDG_STATE_HOME='" + State.string() + "' '" + Program.string() +
                                "' " + Arguments + " < /dev/null > '" + Out.string() + "' 2> '" +
                                Err.string() + "'";
    OUTCOME Result = tool_run::Run(Command, Scratch);
    fs::remove(Out);
    fs::remove(Err);
    return Result;
  }
  // Puts --efivars behind each boot command, which keeps the tests off the variables of the
  // machine they run on. A test that calls Run directly has to name its files itself.
  OUTCOME Boot(const std::string &Arguments) {
    return Run("boot " + Arguments + " --efivars '" + Variables.string() + "'");
  }

  // Looks in the default place below State alone, not in a folder given with --backup-dir. The
  // journal changes.log is no backup and is left out. The list is empty when the tool never made
  // the folder.
  std::vector<fs::path> Backups() {
    std::vector<fs::path> Found;
    const fs::path Folder = State / "devpath/backups";
    if (!fs::exists(Folder)) return Found;
    for (const auto &Entry : fs::directory_iterator(Folder)) {
      if (Entry.path().filename() != "changes.log") Found.push_back(Entry.path());
    }
    // A directory iterator gives files in no particular order; sorting makes the list the same on
    // each run.
    std::sort(Found.begin(), Found.end());
    return Found;
  }

  // load-option's reading of what the tool wrote.
  json Decoded(const std::string &Variable) {
    // Reads the file back through the tool's own decoder, a separate command from boot, so it goes
    // through Run.
    const OUTCOME Result =
        Run("load-option --json --efivarfs '" + (Variables / FileName(Variable)).string() + "'");
    EXPECT_EQ(Result.Status, 0) << Result.Error;
    // at throws when "option" is missing, so a changed layout fails the test instead of giving an
    // empty value.
    return json::parse(Result.Out).at("option");
  }
};

// The single quotes belong to the constant: it is pasted into a shell command, where the
// parentheses and backslashes would otherwise be read by the shell. Each doubled backslash is one
// in the path itself.
constexpr char kDiskPath[] =
    "'HD(1,GPT,A1B2C3D4-E5F6-4789-ABCD-EF0123456789,0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI'";
// The same path worked out by hand: the 42-byte HD node, the file path node
// of 21 characters and a NUL (48 bytes), the end node; 94 bytes in all.
constexpr char kDiskPathBytes[] =
    "04012A00"
    "01000000"
    "0008000000000000"
    "0000100000000000"
    "D4C3B2A1F6E58947ABCDEF0123456789"
    "0202"
    "04043000"
    "5C004500460049005C00"
    "42004F004F0054005C00"
    "42004F004F00540058003600"
    "34002E004500460049000000"
    "7FFF0400";

// EntryBytes is the file as written: four bytes of variable attributes, then the load option with
// four bytes of its own attributes, two bytes of path length, the description in UTF-16 with its
// NUL, the path, and the optional data up to the end. For kDiskPath the length is 5E00, 0x5E or 94
// bytes.
struct CREATE_CASE {
  const char *Name;
  std::string Arguments;
  std::string Entry;       // the variable created
  std::string EntryBytes;  // its file
  std::string OrderBytes;  // BootOrder's file afterwards
};
// googletest finds this by its parameter type and prints the case's name on a failure, not the raw
// bytes of the struct.
void PrintTo(const CREATE_CASE &Case, std::ostream *Out) { *Out << Case.Name; }

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// beside the one BootChange already has.
class BootCreate : public BootChange, public ::testing::WithParamInterface<CREATE_CASE> {};

// Checks the two files written, that both old entries kept their bytes, and that the output
// reports the entry before BootOrder. That order is the one a failure halfway relies on.
TEST_P(BootCreate, WritesTheEntryThenBootOrder) {
  const CREATE_CASE &Case = GetParam();
  const OUTCOME Result = Boot("create " + Case.Arguments);
  ASSERT_EQ(Result.Status, 0) << Result.Error;
  EXPECT_EQ(Get(Case.Entry), Case.EntryBytes);
  EXPECT_EQ(Get("BootOrder"), Case.OrderBytes);
  // The other variables are as they were.
  EXPECT_EQ(Get("Boot0000"), kBoot0000);
  EXPECT_EQ(Get("Boot0001"), kBoot0001);
  // Said once that the folder is no efivarfs, and nothing else on stderr.
  EXPECT_EQ(Result.Error, "devpath boot create: " + Variables.string() +
                              " is not efivarfs; its variables are written as plain files\n");
  // The positions of the two "Wrote" lines stand for the order of the writes. With the entry
  // first, a stop in between leaves an entry nobody names yet, not a BootOrder that names a
  // missing one.
  const size_t Entry = Result.Out.find("Wrote " + FileName(Case.Entry));
  EXPECT_NE(Entry, std::string::npos) << Result.Out;
  EXPECT_LT(Entry, Result.Out.find("Wrote " + FileName("BootOrder"))) << Result.Out;
}

// A new entry goes to the front of BootOrder, 0002 before 0001 and 0000, or to the end with
// --last; BootOrder keeps its attributes 17. --inactive turns the option's 01000000 into 00000000.
// --args is stored as UTF-16 with a NUL, --data as the bytes given. The number 00ab is written in
// upper case in the name and as AB00 in the order, low byte first.
INSTANTIATE_TEST_SUITE_P(
    Cases, BootCreate,
    ::testing::ValuesIn(std::vector<CREATE_CASE>{
        {"TextPathFirstInOrder", std::string("--description Linux --path ") + kDiskPath, "Boot0002",
         std::string("07000000"
                     "01000000"
                     "5E00"
                     "4C0069006E0075007800"
                     "0000") +
             kDiskPathBytes,
         "17000000"
         "0200"
         "0100"
         "0000"},
        {"LastInactiveWithArguments",
         std::string("--description Linux --last --inactive --args 'quiet ro' --path ") + kDiskPath,
         "Boot0002",
         std::string("07000000"
                     "00000000"
                     "5E00"
                     "4C0069006E0075007800"
                     "0000") +
             kDiskPathBytes + "71007500690065007400200072006F000000",
         "17000000"
         "0100"
         "0000"
         "0200"},
        {"NumberInUpperCaseWithData",
         "--description='N\xC3\xA9t' --number 00ab --data 'DE AD be ef' --path 'Uri(http://a/b)'",
         "Boot00AB",
         "07000000"
         "01000000"
         "1200"
         "4E00E9007400"
         "0000"
         "03180E00"
         "687474703A2F2F612F62"
         "7FFF0400"
         "DEADBEEF",
         "17000000"
         "AB00"
         "0100"
         "0000"},
        // A number BootOrder names with no entry is not free; once taken
        // with --number it moves to the new place.
        {"StaleNumberMoves", "--description X --number 0005 --path 'Pci(0x1,0x0)'", "Boot0005",
         "07000000"
         "01000000"
         "0A00"
         "58000000"
         "010106000001"
         "7FFF0400",
         "17000000"
         "0500"
         "0100"
         "0000"},
    }),
    [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(BootChange, CreateMakesBootOrderWhereThereIsNone) {
  // With no BootOrder to extend, the tool makes one with the attributes 07 it gives new variables.
  // It names the new entry alone; 0000 and 0001 are not added, though they exist.
  fs::remove(Variables / FileName("BootOrder"));
  ASSERT_EQ(Boot("create --description X --path 'Pci(0x1,0x0)'").Status, 0);
  EXPECT_EQ(Get("BootOrder"),
            "07000000"
            "0200");
}

// Entries 0000 and 0001 exist, BootOrder also names 0002 and BootNext names 0003, so the first
// number free everywhere is 0004. Taking 0002 would give an old mention of that number a new
// meaning.
TEST_F(BootChange, CreateChoosesTheLowestNumberNoVariableUses) {
  Put("BootOrder",
      "17000000"
      "01000000"
      "0200");  // 0002 named, but there is no Boot0002
  Put("BootNext",
      "07000000"
      "0300");  // so is 0003
  ASSERT_EQ(Boot("create --description X --path 'Pci(0x1,0x0)'").Status, 0);
  EXPECT_NE(Get("Boot0004"), "(none)");
  // The new number goes in front and the rest is kept, the 0002 without an entry included: create
  // does not tidy the order.
  EXPECT_EQ(Get("BootOrder"),
            "17000000"
            "0400"
            "0100"
            "0000"
            "0200");
}

// The disk form on the system in tests/fixtures/root: GPT disks of 512- and
// 4096-byte blocks (sysfs counts 512-byte units) and an MBR disk.
struct DISK_CASE {
  const char *Name;
  std::string Arguments;
  std::string PathText;  // as load-option reads the entry back
};
void PrintTo(const DISK_CASE &Case, std::ostream *Out) { *Out << Case.Name; }

// The same folders as the other tests, with a partition of the fixture system as the parameter.
class BootCreateOnDisk : public BootChange, public ::testing::WithParamInterface<DISK_CASE> {};

// The node's numbers come from the files below --root, not from the machine that runs the test, so
// the expected text is fixed. The entry is read back through load-option and compared as text.
TEST_P(BootCreateOnDisk, BuildsTheHardDriveNodeFromTheSystem) {
  const OUTCOME Result =
      Boot("create --description D --root '" KESTO_SOURCE_DIR "/tests/fixtures/root' " +
           GetParam().Arguments);
  ASSERT_EQ(Result.Status, 0) << Result.Error;
  // With 0000 and 0001 taken by SetUp, the entry just created is 0002.
  const json Option = Decoded("Boot0002");
  EXPECT_TRUE(Option.at("complete"));
  ASSERT_EQ(Option.at("paths").size(), 1u);
  EXPECT_EQ(Option.at("paths")[0].at("text"), GetParam().PathText);
}

// Start and size are in the disk's own blocks. On the 4096-byte disk a start of 0x100 blocks is
// 0x800 units of 512 bytes, and the size 0x40000 is 0x200000 of them. Slashes in --loader become
// backslashes and a missing leading one is added: EFI/debian/grubx64.efi gives
// \\EFI\\debian\\grubx64.efi.
INSTANTIATE_TEST_SUITE_P(
    Cases, BootCreateOnDisk,
    ::testing::ValuesIn(std::vector<DISK_CASE>{
        {"Gpt", "--disk /dev/sda --partition 1 --loader '\\EFI\\BOOT\\BOOTX64.EFI'",
         "HD(1,GPT,5A3C1E2B-7D4F-4A9B-8C6D-1E2F3A4B5C6D,0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI"},
        {"SlashesAndNoLeadingOne", "--disk /dev/sda --partition=2 --loader EFI/debian/grubx64.efi",
         "HD(2,GPT,0F4E8A21-93B7-4C55-A1D2-6E7F80912A3B,0x100800,0x400000)/"
         "\\EFI\\debian\\grubx64.efi"},
        {"LogicalBlocksOf4096Bytes", "--disk /dev/nvme0n1 --partition 1 --loader '\\a.efi'",
         "HD(1,GPT,C7D2E1F0-1A2B-4C3D-8E9F-A0B1C2D3E4F5,0x100,0x40000)/\\a.efi"},
        {"Mbr", "--disk /dev/sdb --partition 1 --loader '\\a.efi'",
         "HD(1,MBR,0x1A2B3C4D,0x800,0xF000)/\\a.efi"},
        // A loader that looks like a node is a file name all the same.
        {"LoaderLikeANode", "--disk /dev/sda --partition 1 --loader 'Pci(0x1,0x0)'",
         "HD(1,GPT,5A3C1E2B-7D4F-4A9B-8C6D-1E2F3A4B5C6D,0x800,0x100000)/\\Pci(0x1,0x0)"},
    }),
    [](const auto &Info) { return std::string(Info.param.Name); });

// Writes with one command and reads with another. The description holds a character outside ASCII,
// which has to survive the way from UTF-8 to UTF-16 and back.
TEST_F(BootChange, WhatCreateWritesReadsBackThroughLoadOption) {
  ASSERT_EQ(Boot("create --description 'Debian \xE2\x9C\x93' --args 'root=/dev/sda2 ro' --path " +
                 std::string(kDiskPath))
                .Status,
            0);
  const json Option = Decoded("Boot0002");
  EXPECT_TRUE(Option.at("complete"));
  EXPECT_EQ(Option.at("description"), "Debian \xE2\x9C\x93");
  EXPECT_EQ(Option.at("attribute_names"), json({"ACTIVE", "CATEGORY_BOOT"}));
  ASSERT_EQ(Option.at("paths").size(), 1u);
  EXPECT_EQ(Option.at("paths")[0].at("text"),
            "HD(1,GPT,A1B2C3D4-E5F6-4789-ABCD-EF0123456789,0x800,0x100000)/"
            "\\EFI\\BOOT\\BOOTX64.EFI");
  // The reader gives the arguments as text, without the NUL that create stores after them.
  EXPECT_EQ(Option.at("optional_data").at("text"), "root=/dev/sda2 ro");
}

// After lists just the variables the command should change, with "(none)" for one it removes. A
// variable left out must keep its bytes, so an empty map means success without any change.
struct SIMPLE_CASE {
  const char *Name;
  std::string Arguments;
  std::map<std::string, std::string> After;  // variable -> file afterwards
};
void PrintTo(const SIMPLE_CASE &Case, std::ostream *Out) { *Out << Case.Name; }

class BootSimpleChange : public BootChange, public ::testing::WithParamInterface<SIMPLE_CASE> {};

// The expected folder is the folder before the command with After laid over it. Comparing whole
// snapshots also catches a stray file or a change to a variable the case does not mention.
TEST_P(BootSimpleChange, WritesExactlyThis) {
  const SIMPLE_CASE &Case = GetParam();
  // The attributes 27 differ from the 07 of new variables and the 17 of BootOrder, so
  // TimeoutKeepsTheAttributes can tell keeping them from writing default ones.
  Put("Timeout",
      "27000000"
      "0A00");
  SNAPSHOT Expected = Snapshot(Variables);
  for (const auto &[Variable, Bytes] : Case.After) {
    if (Bytes == "(none)") {
      Expected.erase(FileName(Variable));
    } else {
      Expected[FileName(Variable)] = Bytes;
    }
  }
  const OUTCOME Result = Boot(Case.Arguments);
  ASSERT_EQ(Result.Status, 0) << Result.Error;
  EXPECT_EQ(Snapshot(Variables), Expected) << Result.Out;
}

// In Boot0001 the option's attributes are 01000000, the path length 0400 and the description
// 4C000000, "L" with its NUL. deactivate changes the first of these alone. describe puts
// 4E00650074000000, "Net", in place of the description; the length stays 0400 because it counts
// the path and not the description. Commands that ask for what is already so succeed and change
// nothing.
INSTANTIATE_TEST_SUITE_P(Cases, BootSimpleChange,
                         ::testing::ValuesIn(std::vector<SIMPLE_CASE>{
                             {"DeleteRemovesFromBootOrderToo",
                              "delete 0000",
                              {{"Boot0000", "(none)"},
                               {"BootOrder",
                                "17000000"
                                "0100"}}},
                             {"DeleteTheCurrentWithForce",
                              "delete 0001 --force",
                              {{"Boot0001", "(none)"},
                               {"BootOrder",
                                "17000000"
                                "0000"}}},
                             {"OrderKeepsTheAttributes",
                              "order 0000,0001",
                              {{"BootOrder",
                                "17000000"
                                "0000"
                                "0100"}}},
                             {"OrderOfANumberWithoutEntryWithForce",
                              "order 0001,00AB --force",
                              {{"BootOrder",
                                "17000000"
                                "0100"
                                "AB00"}}},
                             {"NextIsNewWithTheToolsAttributes",
                              "next 0000",
                              {{"BootNext",
                                "07000000"
                                "0000"}}},
                             {"TimeoutKeepsTheAttributes",
                              "timeout 5",
                              {{"Timeout",
                                "27000000"
                                "0500"}}},
                             {"TimeoutClear", "timeout --clear", {{"Timeout", "(none)"}}},
                             {"DeactivateFlipsOneBit",
                              "deactivate 0001",
                              {{"Boot0001",
                                "07000000"
                                "00000000"
                                "0400"
                                "4C000000"
                                "7FFF0400"}}},
                             {"DescribeKeepsEveryOtherByte",
                              "describe 0001 --description Net",
                              {{"Boot0001",
                                "07000000"
                                "01000000"
                                "0400"
                                "4E00650074000000"
                                "7FFF0400"}}},
                             {"DescribeAsItIs", "describe 0001 --description L", {}},
                             {"ActivateAnActiveEntryChangesNothing", "activate 0001", {}},
                             {"NextClearWithoutBootNextChangesNothing", "next --clear", {}},
                         }),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(BootChange, DeletingTheLastEntryOfBootOrderRemovesBootOrder) {
  // BootOrder names 0000 alone, so the delete leaves no number in it. The variable is then removed
  // instead of being written with attributes and no data. Boot0001 exists but is not put in its
  // place.
  Put("BootOrder",
      "17000000"
      "0000");
  ASSERT_EQ(Boot("delete 0000").Status, 0);
  EXPECT_EQ(Get("BootOrder"), "(none)");
  EXPECT_EQ(Get("Boot0000"), "(none)");
}

// Status separates two kinds of refusal: delete without a number is a wrong command line and gives
// 2, while delete 0009, well formed but with no such entry, gives 1. Error is a part of the
// message, long enough to show that the case failed for its own reason.
struct REFUSAL_CASE {
  const char *Name;
  std::string Arguments;
  int Status;
  std::string Error;  // a part of standard error
};
void PrintTo(const REFUSAL_CASE &Case, std::ostream *Out) { *Out << Case.Name; }

class BootRefusal : public BootChange, public ::testing::WithParamInterface<REFUSAL_CASE> {};

// A refusal must come before the first change: no text on standard output, no variable touched and
// no backup made, since a backup would mean that the command had already begun its work.
TEST_P(BootRefusal, ChangesNothing) {
  const REFUSAL_CASE &Case = GetParam();
  const SNAPSHOT Before = Snapshot(Variables);
  const OUTCOME Result = Boot(Case.Arguments);
  EXPECT_EQ(Result.Status, Case.Status) << Result.Error;
  EXPECT_NE(Result.Error.find(Case.Error), std::string::npos) << Result.Error;
  EXPECT_EQ(Result.Out, "");
  EXPECT_EQ(Snapshot(Variables), Before);
  EXPECT_TRUE(Backups().empty());
}

// Offsets count bytes, not characters: the two bytes of \xC3\x9C, the slash and "Pci(" put the bad
// number at 7. The size 33020 is 33000 bytes of data and 20 more: 4 of attributes, 2 of length, 4
// for "X" and its NUL, 10 for the path. Numbers just over a limit, 1025 characters and 65536
// seconds, fix where the limit lies. Long or unprintable input is made by the shell, through head,
// tr and printf.
INSTANTIATE_TEST_SUITE_P(
    Cases, BootRefusal,
    ::testing::ValuesIn(std::vector<REFUSAL_CASE>{
        {"CreateWithoutDescription", "create --path 'Pci(0x1,0x0)'", 2, "--description TEXT"},
        {"CreateEmptyDescription", "create --description '' --path 'Pci(0x1,0x0)'", 2,
         "the description is empty"},
        {"CreateDescriptionNotUtf8",
         "create --description \"$(printf '\\303(')\" --path 'Pci(0x1,0x0)'", 2,
         "--description: invalid UTF-8 at text offset 0"},
        {"CreateTwoPathForms", "create --description X --path 'Pci(0x1,0x0)' --disk /dev/sda", 2,
         "either --path"},
        {"CreateNoPath", "create --description X", 2, "either --path"},
        {"CreateEmptyPath", "create --description X --path ''", 2, "the path is empty"},
        // What from-text --strict refuses, with the byte offset in the text.
        {"CreateStrictName", "create --description X --path 'Pci(0x1,0x0)/pci(0x1F,0x2)'", 1,
         "--path: text offset 13: no node is named 'pci'"},
        {"CreateStrictNumber", "create --description X --path '\xC3\x9C/Pci(0x1FFFF,0x2)'", 1,
         "--path: text offset 7: Pci parameter device '0x1FFFF' does not fit"},
        {"CreateStrictGuid", "create --description X --path 'HD(1,GPT,not-a-guid,0x800,0x1000)'", 1,
         "--path: text offset 9: HD parameter signature 'not-a-guid' is not a GUID"},
        {"CreateDiskWithoutLoader", "create --description X --disk /dev/sda --partition 1", 2,
         "the disk form needs"},
        {"CreateNoSuchPartition",
         "create --description X --root " KESTO_SOURCE_DIR
         "/tests/fixtures/root --disk /dev/sda --partition 9 --loader a",
         1, "--disk /dev/sda: '/dev/sda' has no partition 9"},
        {"CreateOnAPartition",
         "create --description X --root " KESTO_SOURCE_DIR
         "/tests/fixtures/root --disk /dev/sda1 --partition 1 --loader a",
         1, "is not a whole disk"},
        // The listing would show two paths where the firmware is given one.
        {"CreateLoaderThatSplits",
         "create --description X --root " KESTO_SOURCE_DIR
         "/tests/fixtures/root --disk /dev/sda --partition 1 --loader 'a,b.efi'",
         1, "does not read back from its own text"},
        {"CreateLoaderTooLong",
         "create --description X --root " KESTO_SOURCE_DIR
         "/tests/fixtures/root --disk /dev/sda --partition 1 --loader $(head -c 40000 /dev/zero "
         "| tr '\\0' a)",
         1,
         "--loader: node at text offset 0: as a file path node it would be longer than 65535 "
         "bytes"},
        {"CreateRootWithTextPath", "create --description X --root / --path 'Pci(0x1,0x0)'", 2,
         "--root belongs to the disk form"},
        {"CreateDataAndArgs", "create --description X --path 'Pci(0x1,0x0)' --data 00 --args a", 2,
         "not both"},
        {"CreateBadData", "create --description X --path 'Pci(0x1,0x0)' --data 0G", 2,
         "--data: character 'G'"},
        {"CreateShortNumber", "create --description X --path 'Pci(0x1,0x0)' --number 12", 2,
         "'12' is no boot option number"},
        {"CreateTakenNumber", "create --description X --path 'Pci(0x1,0x0)' --number 0001", 1,
         "Boot0001-8be4df61-93ca-11d2-aa0d-00e098032b8c exists"},
        // Limits other firmware and tools hold to; --force passes them.
        {"CreateDescriptionTooLong",
         "create --path 'Pci(0x1,0x0)' --description $(head -c 1025 /dev/zero | tr '\\0' a)", 1,
         "--description: 1025 characters, more than 1024"},
        {"DescribeTooLong", "describe 0001 --description $(head -c 1025 /dev/zero | tr '\\0' a)", 1,
         "1025 characters"},
        {"CreateOptionTooLarge",
         "create --description X --path 'Pci(0x1,0x0)' --data $(head -c 33000 /dev/zero | od -An "
         "-v -tx1 | tr -d ' \\n')",
         1, "the load option takes 33020 bytes, more than the 32768"},
        // Characters other tools print raw: control, format, line separators.
        {"CreateDescriptionEscape",
         "create --path 'Pci(0x1,0x0)' --description \"$(printf 'a\\033[31mred')\"", 2,
         "--description: U+001B at text offset 1 is a control or invisible character"},
        {"CreateDescriptionBidi",
         "create --path 'Pci(0x1,0x0)' --description \"$(printf 'a\\342\\200\\256b')\"", 2,
         "--description: U+202E at text offset 1"},
        {"CreateDescriptionLineSeparator",
         "create --path 'Pci(0x1,0x0)' --description \"$(printf 'a\\342\\200\\250')\"", 2,
         "U+2028"},
        {"DescribeTab", "describe 0001 --description \"$(printf 'a\\tb')\"", 2, "U+0009"},
        {"CreateArgsNewline",
         "create --description X --path 'Pci(0x1,0x0)' --args \"$(printf 'quiet\\nrm')\"", 2,
         "--args: U+000A at text offset 5"},
        {"CreateLoaderControl",
         "create --description X --root " KESTO_SOURCE_DIR
         "/tests/fixtures/root --disk /dev/sda --partition 1 --loader \"$(printf 'a\\001b')\"",
         2, "--loader: U+0001 at text offset 1"},
        // A file part in several nodes reads as its first name elsewhere.
        {"CreateFilePartInNodes",
         "create --description X --path "
         "'HD(1,GPT,A1B2C3D4-E5F6-4789-ABCD-EF0123456789,0x800,0x100000)/EFI/BOOT/BOOTX64.EFI'",
         1,
         "--path: the file part is 3 file path nodes, of which firmware and other tools read the "
         "first alone; write it as one node, "
         "'HD(1,GPT,A1B2C3D4-E5F6-4789-ABCD-EF0123456789,0x800,0x100000)/\\EFI\\BOOT\\BOOTX64."
         "EFI'"},
        // order drops no entry it was not told of.
        {"OrderLeavesOutAnEntry", "order 0001", 1,
         "the order leaves out 0000, which BootOrder names and whose entries exist"},
        {"DeleteTheCurrent", "delete 0001", 1, "Boot0001 is BootCurrent"},
        {"DeleteMissing", "delete 0009", 1, "no variable Boot0009-8be4df61"},
        {"DeleteNoNumber", "delete", 2, "missing XXXX"},
        {"DeleteTwoNumbers", "delete 0000 0001", 2, "unexpected operand '0001'"},
        {"OrderTwice", "order 0000,0001,0000", 2, "0000 is named twice"},
        {"OrderMissingEntry", "order 0000,0009", 1, "no variable Boot0009-8be4df61"},
        {"OrderEmptyPart", "order 0000,", 2, "'' is no boot option number"},
        {"OrderFiveDigits", "order 00000", 2, "'00000' is no boot option number"},
        {"NextMissingEntry", "next 0009", 1, "no variable Boot0009-8be4df61"},
        {"NextNothing", "next", 2, "missing XXXX or --clear"},
        {"TimeoutTooLarge", "timeout 65536", 2, "SECONDS"},
        {"TimeoutNotANumber", "timeout soon", 2, "SECONDS"},
        {"ActivateMissing", "activate 0009", 1, "no variable Boot0009-8be4df61"},
        {"DescribeMissing", "describe 0009 --description X", 1, "no variable Boot0009-8be4df61"},
        {"DescribeWithoutDescription", "describe 0001", 2, "--description TEXT"},
        {"DescribeEmpty", "describe 0001 --description ''", 2, "the description is empty"},
        {"UnknownOption", "order 0000 --quick", 2, "--quick"},
        {"OptionOfAnotherCommand", "delete 0000 --last", 2, "--last"},
    }),
    [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(BootChange, RefusesAnEntryTooShortToFlip) {
  // Two bytes of data after the attributes. The header of a load option takes six, four of
  // attributes and two of path length, so there is no whole attribute field in which to flip the
  // bit.
  Put("Boot0002",
      "07000000"
      "0100");
  const OUTCOME Result = Boot("activate 0002");
  EXPECT_EQ(Result.Status, 1);
  EXPECT_NE(Result.Error.find("Boot0002: a load option needs its 6-byte header"), std::string::npos)
      << Result.Error;
  // A BootOrder of an odd size is refused by the commands that edit it.
  Put("BootOrder",
      "17000000"
      "0100"
      "00");
  const OUTCOME Odd = Boot("delete 0000");
  EXPECT_EQ(Odd.Status, 1);
  // Four attribute bytes and three of data make the 7. Each number in BootOrder takes two bytes,
  // so the last one is half a number and the list cannot be rewritten.
  EXPECT_NE(Odd.Error.find("BootOrder: the file holds 7 bytes"), std::string::npos) << Odd.Error;
  // delete edits BootOrder before it removes the entry, so a BootOrder it cannot read stops it
  // while the entry is still there.
  EXPECT_EQ(Get("Boot0000"), kBoot0000);
}

TEST_F(BootChange, DryRunShowsEveryVariableAndChangesNothing) {
  const SNAPSHOT Before = Snapshot(Variables);
  OUTCOME Result = Boot("create --dry-run --description Linux --path " + std::string(kDiskPath));
  ASSERT_EQ(Result.Status, 0) << Result.Error;
  // The file's bytes are shown in two parts: the four attribute bytes as stored and as a number,
  // then the data. "(new)" marks the variable that does not exist yet; BootOrder exists and goes
  // without. The order of the blocks is the order of the real writes.
  EXPECT_EQ(Result.Out, "Would write " + FileName("Boot0002") +
                            " (new)\n"
                            "  attributes 07000000 (0x00000007)\n"
                            "  data 010000005E004C0069006E00750078000000" +
                            kDiskPathBytes +
                            "\n"
                            "Would write " +
                            FileName("BootOrder") +
                            "\n"
                            "  attributes 17000000 (0x00000017)\n"
                            "  data 020001000000\n"
                            "Dry run: nothing was changed.\n");

  Result = Boot("delete 0000 --dry-run");
  ASSERT_EQ(Result.Status, 0) << Result.Error;
  // The other way round from create: BootOrder first and the entry last, so that at no moment does
  // the order name a missing entry. For a removal, the attributes and data shown are those that
  // would be lost.
  EXPECT_EQ(Result.Out, "Would write " + FileName("BootOrder") +
                            "\n"
                            "  attributes 17000000 (0x00000017)\n"
                            "  data 0100\n"
                            "Would remove " +
                            FileName("Boot0000") +
                            "\n"
                            "  attributes 07000000 (0x00000007)\n"
                            "  data 01000000040053000000"
                            "7FFF0400\n"
                            "Dry run: nothing was changed.\n");
  EXPECT_EQ(Snapshot(Variables), Before);
  EXPECT_TRUE(Backups().empty());
  // Backups() is empty for a missing folder and for one that holds just the journal. Checking
  // State itself shows that a dry run makes neither.
  EXPECT_FALSE(fs::exists(State));
}

TEST_F(BootChange, BacksUpEveryChangedVariableAndRestoresByCopying) {
  const SNAPSHOT Before = Snapshot(Variables);
  const OUTCOME Result = Boot("delete 0000");
  ASSERT_EQ(Result.Status, 0) << Result.Error;
  const std::vector<fs::path> Saved = Backups();
  // delete 0000 changes two variables, BootOrder and Boot0000, and each gets its own backup.
  ASSERT_EQ(Saved.size(), 2u);
  // NAME-GUID.YYYYMMDDTHHMMSSZ, the whole file as it was, readable by its owner only.
  for (const fs::path &Path : Saved) {
    const std::string Name = Path.filename().string();
    // Neither the variable's name nor the GUID has a dot, so the first dot separates the file name
    // from the time.
    const std::string Variable = Name.substr(0, Name.find('.'));
    const std::string Stamp = Name.substr(Name.find('.') + 1);
    // Eight digits of date, a T, six digits of time and a Z make 16 characters, with the T at
    // index 8 and the Z at 15. It is an ASSERT because those two are indexed next.
    ASSERT_EQ(Stamp.size(), 16u) << Name;
    EXPECT_EQ(Stamp[8], 'T');
    EXPECT_EQ(Stamp[15], 'Z');
    // Compared with the folder as it was before the delete. at throws if the backup's name is not
    // that of a variable that existed then.
    EXPECT_EQ(Hex(ReadFile(Path)), Before.at(Variable)) << Name;
    EXPECT_EQ(fs::status(Path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(Result.Out.find("Backup of " + Variable + ": " + Path.string() + "\n"),
              std::string::npos)
        << Result.Out;
  }
  // The folder is open to its owner alone, so no other user can list the backups or put one of
  // their own among them.
  EXPECT_EQ(fs::status(State / "devpath/backups").permissions(), fs::perms::owner_all);

  // A backup holds the attribute bytes too, so copying it over the variable's file is a full
  // restore and needs no tool.
  for (const fs::path &Path : Saved) {
    const std::string Name = Path.filename().string();
    // BootOrder still exists, without 0000, and has to be overwritten; Boot0000 is gone and is
    // created anew by the same call.
    fs::copy_file(Path, Variables / Name.substr(0, Name.find('.')),
                  fs::copy_options::overwrite_existing);
  }
  EXPECT_EQ(Snapshot(Variables), Before);
}

// The entry's path and optional data are another entry's: refused, naming
// it, unless --allow-duplicate.
TEST_F(BootChange, CreateRefusesADuplicateUnlessAllowed) {
  const std::string Create = "create --description A --path 'PciRoot(0x0)' --args quiet";
  ASSERT_EQ(Boot(Create).Status, 0);
  // Taken after the first create, so it holds Boot0002; the refused second create is measured
  // against that.
  const SNAPSHOT Before = Snapshot(Variables);
  // Another description with the same path and arguments is still refused: the description does
  // not make an entry different.
  const OUTCOME Again = Boot("create --description B --path 'PciRoot(0x0)' --args quiet");
  EXPECT_EQ(Again.Status, 1);
  EXPECT_NE(Again.Error.find("Boot0002 has the same path and optional data; --allow-duplicate"),
            std::string::npos)
      << Again.Error;
  EXPECT_EQ(Snapshot(Variables), Before);
  // Other optional data is another entry.
  EXPECT_EQ(Boot("create --description B --path 'PciRoot(0x0)' --args splash --dry-run").Status, 0);
  // The run just above was a dry run and took no number, so this entry is Boot0003. It repeats the
  // first command word for word, and only the option lets it through.
  EXPECT_EQ(Boot(Create + " --allow-duplicate").Status, 0);
  // The first eight digits are the attribute bytes. For a missing file Get gives "(none)", so the
  // comparison also shows that the entry was written.
  EXPECT_EQ(Get("Boot0003").substr(0, 8), "07000000");
}

TEST_F(BootChange, ForcePassesTheLimitsAndTheFilePart) {
  // The same input as in the refusals CreateDescriptionTooLong and CreateFilePartInNodes, here
  // with --force, so the limits are shown to be ones the user can override.
  EXPECT_EQ(Boot("create --force --path 'Pci(0x1,0x0)' --description $(head -c 1025 /dev/zero | "
                 "tr '\\0' a)")
                .Status,
            0);
  const OUTCOME Nodes = Boot(
      "create --force --description X --path "
      "'HD(1,GPT,A1B2C3D4-E5F6-4789-ABCD-EF0123456789,0x800,0x100000)/EFI/BOOT/BOOTX64.EFI'");
  EXPECT_EQ(Nodes.Status, 0) << Nodes.Error;
}

// delete takes a BootNext that names the entry with it, after its backup.
TEST_F(BootChange, DeleteRemovesTheBootNextOfTheEntry) {
  // BootNext names the entry about to be deleted. Left as it is, it would send the next boot to an
  // entry that no longer exists.
  Put("BootNext",
      "07000000"
      "0000");
  const OUTCOME Result = Boot("delete 0000");
  ASSERT_EQ(Result.Status, 0) << Result.Error;
  EXPECT_EQ(Get("BootNext"), "(none)");
  EXPECT_EQ(Get("Boot0000"), "(none)");
  const size_t Backup = Result.Out.find("Backup of " + FileName("BootNext"));
  const size_t Removed = Result.Out.find("Removed " + FileName("BootNext"));
  EXPECT_NE(Backup, std::string::npos) << Result.Out;
  // The output has to show the backup, then the removal of BootNext, then the removal of the
  // entry. A failure along the way thus never leaves BootNext naming a missing entry, and what is
  // removed has been saved before.
  EXPECT_LT(Backup, Removed);
  EXPECT_LT(Removed, Result.Out.find("Removed " + FileName("Boot0000")));
  // A BootNext of another entry stays.
  Put("BootNext",
      "07000000"
      "0100");
  Put("BootCurrent",
      "06000000"
      "0000");
  ASSERT_EQ(Boot("create --description N --path 'PciRoot(0x3)' --number 0005").Status, 0);
  ASSERT_EQ(Boot("delete 0005").Status, 0);
  // Deleting 0005 leaves BootNext alone because it names 0001: the number is compared, and the
  // variable is not cleared on every delete.
  EXPECT_EQ(Get("BootNext"), "070000000100");
}

// A backup folder another user could reach into is refused, and so is any
// folder on its way below the state folder; nothing is changed.
TEST_F(BootChange, RefusesABackupFolderOthersCouldWrite) {
  // Make builds the folder just before its case runs, Folder is what --backup-dir is given, and
  // Error is the part of the message that names the reason. The functions capture by reference and
  // are called while Scratch, State and Real are still in place.
  struct CASE {
    const char *Name;
    std::string Folder;
    std::function<void()> Make;
    std::string Error;
  };
  const fs::path Real = Scratch / "real";
  const std::vector<CASE> Cases = {
      {"Link", (Scratch / "link").string(),
       [&] {
         fs::create_directories(Real);
         // The link's target is private to its owner, so the link itself is all there is to
         // refuse.
         fs::permissions(Real, fs::perms::owner_all);
         fs::create_directory_symlink(Real, Scratch / "link");
       },
       "holds " + (Scratch / "link").string() + ", a symbolic link"},
      {"WorldWritable", (Scratch / "open").string(),
       [&] {
         fs::create_directories(Scratch / "open");
         // Set separately, because a folder made by create_directories gets its mode cut by the
         // umask and might not be writable by others.
         fs::permissions(Scratch / "open", fs::perms::all);
       },
       "holds " + (Scratch / "open").string() + ", writable by its group or others (mode 0777)"},
      {"GroupWritable", (Scratch / "group").string(),
       [&] {
         fs::create_directories(Scratch / "group");
         fs::permissions(Scratch / "group", fs::perms::owner_all | fs::perms::group_all);
       },
       "(mode 0770)"},
      {"AFolderOnTheWayBelowTheStateFolder", (State / "shared/backups").string(),
       [&] {
         fs::create_directories(State / "shared");
         fs::permissions(State / "shared", fs::perms::all);
       },
       "holds " + (State / "shared").string() + ", writable"},
      {"AnotherUsers", (Scratch / "theirs").string(),
       [&] {
         fs::create_directories(Scratch / "theirs");
         fs::permissions(Scratch / "theirs", fs::perms::owner_all);
         // Giving a folder to another user takes privileges the test may lack. When chown fails
         // the folder is removed again, and the loop below passes over the case.
         if (chown((Scratch / "theirs").c_str(), 65534, 65534) != 0) fs::remove(Scratch / "theirs");
       },
       "owned by uid 65534, not by the running user"},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Case.Make();
    if (!fs::exists(Case.Folder)) continue;  // chown needs root
    const SNAPSHOT Before = Snapshot(Variables);
    // Swaps the two numbers, a real change, so the command needs a backup and has to look at the
    // folder first.
    const OUTCOME Result = Boot("order 0000,0001 --backup-dir '" + Case.Folder + "'");
    EXPECT_EQ(Result.Status, 1);
    EXPECT_NE(Result.Error.find(Case.Error), std::string::npos) << Result.Error;
    EXPECT_EQ(Snapshot(Variables), Before);
    // No journal may reach the target through the symbolic link. Real is made by the first case
    // and stays, so the later cases check it again.
    EXPECT_FALSE(fs::exists(Real / "changes.log"));
  }
}

TEST_F(BootChange, BackupDirNamesTheFolder) {
  const fs::path Folder = Scratch / "elsewhere";
  ASSERT_EQ(Boot("order 0000,0001 --backup-dir '" + Folder.string() + "'").Status, 0);
  // The backup of BootOrder and the journal.
  ASSERT_EQ(std::distance(fs::directory_iterator(Folder), fs::directory_iterator()), 2);
  EXPECT_TRUE(fs::is_regular_file(Folder / "changes.log"));
  // Backups() looks in the default place below State, which must stay unused when a folder is
  // named on the command line.
  EXPECT_TRUE(Backups().empty());
}

// The flags below can be set by root on ext4, which /tmp is here; elsewhere
// these tests are skipped and the writer's own tests cover the flag through a
// fake.
class BootChangeWithFlags : public BootChange {
 protected:
  // The base class has to run first, since the probe below needs the BootOrder file it writes.
  void SetUp() override {
    BootChange::SetUp();
    // Sets the flag and clears it again, so BootOrder starts each test unguarded. If either call
    // fails, the test is skipped before its body runs, so a failed write in the tests below is due
    // to the flag they set.
    if (!SetFlags(Variables / FileName("BootOrder"), FS_IMMUTABLE_FL) ||
        !SetFlags(Variables / FileName("BootOrder"), 0)) {
      GTEST_SKIP() << "inode flags cannot be set in " << Variables;
    }
  }
  // Call it after the last Put of a variable: once flagged, the file can no longer be rewritten by
  // the test either. TearDown clears the flags through ClearFlags.
  void Mark(const std::string &Variable, int Flag) {
    ASSERT_TRUE(SetFlags(Variables / FileName(Variable), Flag));
  }
};

TEST_F(BootChangeWithFlags, ACreateThatFailsAtBootOrderLeavesOnlyTheEntry) {
  // An append-only BootOrder cannot be replaced: the second write fails.
  Mark("BootOrder", FS_APPEND_FL);
  // The first write, of the new Boot0002, meets no flag and succeeds; replacing the append-only
  // BootOrder then fails, which shows what a stop between the two writes leaves behind.
  const OUTCOME Result = Boot("create --description X --path 'Pci(0x1,0x0)'");
  EXPECT_EQ(Result.Status, 1);
  EXPECT_NE(
      Result.Error.find("cannot write " + FileName("BootOrder") + ": Operation not permitted"),
      std::string::npos)
      << Result.Error;
  // The entry was written first; BootOrder names nothing that is missing.
  EXPECT_NE(Get("Boot0002"), "(none)");
  EXPECT_EQ(Get("BootOrder"), kOrder);
  // The tool did not lift the flag to get its way, and the failed attempt left the flag in place.
  // Immutable variables are treated differently, as the last test shows.
  EXPECT_EQ(Flags(Variables / FileName("BootOrder")), FS_APPEND_FL);
}

TEST_F(BootChangeWithFlags, ADeleteThatFailsAtTheEntryHasTakenItOutOfBootOrder) {
  // The entry can still be read and backed up, but not removed, so delete gets through its first
  // step and fails at the second.
  Mark("Boot0000", FS_APPEND_FL);
  const OUTCOME Result = Boot("delete 0000");
  EXPECT_EQ(Result.Status, 1);
  EXPECT_NE(
      Result.Error.find("cannot remove " + FileName("Boot0000") + ": Operation not permitted"),
      std::string::npos)
      << Result.Error;
  // The first write stands: BootOrder is down to 0001. The entry still has all its bytes, so the
  // result is an unlisted entry, and running the command again can finish the work.
  EXPECT_EQ(Get("BootOrder"),
            "17000000"
            "0100");
  EXPECT_EQ(Get("Boot0000"), kBoot0000);
}

TEST_F(BootChangeWithFlags, ImmutableVariablesAreChangedAndStayImmutable) {
  // All four are marked, as efivarfs marks many of its variables immutable. A write to such a file
  // is possible only after its flag has been cleared, so the commands below succeed just because
  // the tool does that itself.
  for (const char *Variable : {"Boot0000", "Boot0001", "BootOrder", "BootCurrent"}) {
    Mark(Variable, FS_IMMUTABLE_FL);
  }
  ASSERT_EQ(Boot("order 0000,0001").Status, 0);
  EXPECT_EQ(Get("BootOrder"),
            "17000000"
            "0000"
            "0100");
  // The flag has to be put back after the write. Otherwise a variable would lose its protection
  // with the first change made to it.
  EXPECT_EQ(Flags(Variables / FileName("BootOrder")), FS_IMMUTABLE_FL);
  ASSERT_EQ(Boot("deactivate 0000").Status, 0);
  EXPECT_EQ(Flags(Variables / FileName("Boot0000")), FS_IMMUTABLE_FL);
  // Needs the flag lifted on two files: Boot0000, which is removed for good, and BootOrder, which
  // is rewritten and must be immutable again afterwards.
  const OUTCOME Deleted = Boot("delete 0000");
  ASSERT_EQ(Deleted.Status, 0) << Deleted.Error;
  EXPECT_EQ(Get("Boot0000"), "(none)");
  EXPECT_EQ(Flags(Variables / FileName("BootOrder")), FS_IMMUTABLE_FL);
}

}  // namespace
