// The system-root lookups on the fixture system in tests/fixtures/root, and on
// small roots built here whose links try to lead out of the root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/boot/system_root.h"

namespace {

namespace fs = std::filesystem;

// A result as the optional it stands for, its message kept for the assertions
// on its words.
template <typename T>
std::optional<T> Value(RESULT<T> Result, std::string *Error) {
  // Result is this function's own copy, so its value can be moved out.
  if (Result) return std::move(*Result);
  *Error = Result.Error().Message;
  // The message is written on failure only; after a success the string still holds what an earlier
  // call left there.
  return std::nullopt;
}
// Does for a STATUS what Value does for a result with a value: the message goes to the caller, and
// a plain bool is left to assert on.
bool Succeeded(const STATUS &Result, std::string *Error) {
  if (!Result) *Error = Result.Error().Message;
  return Result.HasValue();
}

// The build must define KESTO_SOURCE_DIR as a string literal, so that the fixture is found
// whatever folder the test runs in.
const std::string kFixture = std::string(KESTO_SOURCE_DIR) + "/tests/fixtures/root";
constexpr char kEsp[] = "5a3c1e2b-7d4f-4a9b-8c6d-1e2f3a4b5c6d";

// Opens the checked-in tree anew for each test. The tests only read it, so they can run in any
// order.
class FixtureRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string Error;
    // A fatal failure here keeps the test's body from running on a root that was not opened.
    ASSERT_TRUE(Succeeded(Root.Open(kFixture), &Error)) << Error;
  }
  SYSTEM_ROOT Root;
};

TEST_F(FixtureRoot, FindsPartitionsByPartuuidThroughRelativeAndAbsoluteLinks) {
  EXPECT_TRUE(Root.HasPartuuids());
  EXPECT_EQ(Root.PartitionByPartuuid(kEsp), "/dev/sda1");
  // An absolute link starts again at the root, not at the host's /.
  EXPECT_EQ(Root.PartitionByPartuuid("c7d2e1f0-1a2b-4c3d-8e9f-a0b1c2d3e4f5"), "/dev/nvme0n1p1");
  // The MBR form is the disk signature and the partition number, here 1a2b3c4d-01.
  EXPECT_EQ(Root.PartitionByPartuuid(MbrPartuuid(0x1A2B3C4D, 1)), "/dev/sdb1");
  // A well-formed GUID with no link of that name gives no value.
  EXPECT_EQ(Root.PartitionByPartuuid("11111111-2222-4333-8444-555555555555"), std::nullopt);
  // Names that are not one entry of the folder are never looked up.
  for (const char *Bad : {"", ".", "..",
                          "../by-partuuid/"
                          "5a3c1e2b-7d4f-4a9b-8c6d-1e2f3a4b5c6d"}) {
    EXPECT_EQ(Root.PartitionByPartuuid(Bad), std::nullopt) << Bad;
  }
}

// Start and Size count 512-byte sectors, while BlockStart and BlockSize count the disk's logical
// blocks. On sda both units are 512 bytes, so the numbers are equal.
TEST_F(FixtureRoot, ReadsThePartitionsPlaceInSectorsAndLogicalBlocks) {
  std::string Error;
  std::optional<BLOCK_PARTITION> Esp = Value(Root.Partition("/dev/sda1"), &Error);
  ASSERT_TRUE(Esp) << Error;
  EXPECT_EQ(Esp->Name, "sda1");
  EXPECT_EQ(Esp->Disk, "sda");
  EXPECT_EQ(Esp->Number, 1u);
  EXPECT_EQ(Esp->Start, 2048u);
  EXPECT_EQ(Esp->Size, 1048576u);
  EXPECT_EQ(Esp->LogicalBlockSize, 512u);
  EXPECT_EQ(Esp->BlockStart, 2048u);

  // A 4Kn disk: sysfs still counts 512-byte units.
  std::optional<BLOCK_PARTITION> Nvme = Value(Root.Partition("/dev/nvme0n1p1"), &Error);
  ASSERT_TRUE(Nvme) << Error;
  // The disk's name is not the partition's name less its digits: the p before the number has to go
  // too.
  EXPECT_EQ(Nvme->Disk, "nvme0n1");
  EXPECT_EQ(Nvme->LogicalBlockSize, 4096u);
  EXPECT_EQ(Nvme->Start, 2048u);
  // 2048 sectors * 512 / 4096 = 256 blocks. Mixing up the units would put the partition eight
  // times too far into the disk.
  EXPECT_EQ(Nvme->BlockStart, 256u);
  EXPECT_EQ(Nvme->BlockSize, 262144u);

  EXPECT_FALSE(Value(Root.Partition("/dev/sdz9"), &Error));
  EXPECT_NE(Error.find("sdz9"), std::string::npos) << Error;
}

TEST_F(FixtureRoot, TakesTheMountPointOfTheWholeFileSystem) {
  // sda1 is also bound from a folder of it; the whole file system's mount wins.
  EXPECT_EQ(Root.MountPoint("/dev/sda1"), "/boot/efi");
  EXPECT_EQ(Root.MountPoint("/dev/sda2"), "/");
  EXPECT_EQ(Root.MountPoint("/dev/sdb1"), "/media/usb stick");  // \040 undone
  // The partition exists but is not mounted, which gives no value.
  EXPECT_EQ(Root.MountPoint("/dev/nvme0n1p1"), std::nullopt);
  // The source need not be a device path; a virtual file system is found by its plain source name.
  EXPECT_EQ(Root.MountPoint("proc"), "/proc");
}

// Each part of the path is compared without regard to case, and the result is spelled as the
// folders spell it. Callers can therefore open the path on a case-sensitive file system.
TEST_F(FixtureRoot, MatchesFileNamesAsFatDoesAndGivesTheRealNames) {
  FOUND_FILE Found = Root.FindFile("/boot/efi", "EFI/ubuntu/shimx64.efi");
  EXPECT_TRUE(Found.Exists);
  EXPECT_TRUE(Found.RegularFile);
  EXPECT_EQ(Found.Path, "/boot/efi/EFI/Ubuntu/shimx64.EFI");

  Found = Root.FindFile("/media/usb stick", "EFI/BOOT/BOOTX64.EFI");
  EXPECT_TRUE(Found.RegularFile);
  EXPECT_EQ(Found.Path, "/media/usb stick/efi/boot/bootx64.efi");

  // The names found, then the rest as given.
  Found = Root.FindFile("/boot/efi", "efi/FEDORA/shimx64.efi");
  // EFI matches the folder efi, but nothing matches FEDORA, so from there on the path keeps the
  // caller's spelling.
  EXPECT_FALSE(Found.Exists);
  EXPECT_EQ(Found.Path, "/boot/efi/EFI/FEDORA/shimx64.efi");

  // A folder is found but is no file; ".." stays inside the mount point.
  Found = Root.FindFile("/boot/efi", "efi/boot");
  EXPECT_TRUE(Found.Exists);
  EXPECT_FALSE(Found.RegularFile);
  // Each leading ".." stays at the mount point and "." is skipped, so the lookup is the same as
  // for efi/boot/bootx64.efi.
  Found = Root.FindFile("/boot/efi", "../../../../efi/./boot/bootx64.efi");
  EXPECT_TRUE(Found.RegularFile);
  EXPECT_EQ(Found.Path, "/boot/efi/EFI/BOOT/BOOTX64.EFI");
}

// Goes the other way from PartitionByPartuuid: from a disk and a number to the device and its
// partuuid.
TEST_F(FixtureRoot, FindsAPartitionOfADiskWithItsPartuuidAndPlaceInBlocks) {
  std::string Error;
  std::optional<DISK_PARTITION> Esp = Value(Root.PartitionOfDisk("/dev/sda", 1), &Error);
  ASSERT_TRUE(Esp) << Error;
  EXPECT_EQ(Esp->Device, "/dev/sda1");
  EXPECT_EQ(Esp->Partuuid, kEsp);
  EXPECT_TRUE(Esp->Gpt);
  EXPECT_EQ(Esp->Start, 2048u);
  EXPECT_EQ(Esp->Size, 1048576u);

  std::optional<DISK_PARTITION> Nvme = Value(Root.PartitionOfDisk("/dev/nvme0n1", 1), &Error);
  ASSERT_TRUE(Nvme) << Error;
  EXPECT_EQ(Nvme->Device, "/dev/nvme0n1p1");
  EXPECT_EQ(Nvme->LogicalBlockSize, 4096u);
  // Start here is in logical blocks, unlike the Start of BLOCK_PARTITION, which is 2048 for the
  // same partition.
  EXPECT_EQ(Nvme->Start, 256u);
  EXPECT_EQ(Nvme->Size, 262144u);

  std::optional<DISK_PARTITION> Usb = Value(Root.PartitionOfDisk("/dev/sdb", 1), &Error);
  ASSERT_TRUE(Usb) << Error;
  // An MBR disk's partition still has a partuuid, so Gpt is what tells the two kinds apart.
  EXPECT_FALSE(Usb->Gpt);
  EXPECT_EQ(Usb->Partuuid, "1a2b3c4d-01");

  // Three separate failures: a number the disk lacks, a partition given where a disk is needed,
  // and a device that does not exist.
  EXPECT_FALSE(Value(Root.PartitionOfDisk("/dev/sda", 7), &Error));
  EXPECT_NE(Error.find("no partition 7"), std::string::npos) << Error;
  EXPECT_FALSE(Value(Root.PartitionOfDisk("/dev/sda1", 1), &Error));
  EXPECT_NE(Error.find("not a whole disk"), std::string::npos) << Error;
  EXPECT_FALSE(Value(Root.PartitionOfDisk("/dev/nothing", 1), &Error));
}

// The number of optional fields before the separator varies: two in the first line here, none in
// the next. The file system and source are therefore found from the "-", not by a fixed position.
TEST(MountLine, ReadsTheFifthFieldAndTheSourceAfterTheSeparator) {
  std::optional<MOUNT_LINE> Line = ParseMountLine(
      "36 35 98:0 /mnt1 /mnt\\0402 rw,noatime master:1 shared:2 - ext3 /dev/root rw");
  ASSERT_TRUE(Line);
  EXPECT_EQ(Line->Root, "/mnt1");
  EXPECT_EQ(Line->MountPoint, "/mnt 2");
  EXPECT_EQ(Line->FileSystem, "ext3");
  EXPECT_EQ(Line->Source, "/dev/root");
  // Octal 134 is a backslash and 011 a tab; the decoded backslash must not start another escape.
  Line = ParseMountLine("1 0 8:1 / /a\\134b\\011c rw - vfat /dev/sda1 rw");
  ASSERT_TRUE(Line);
  EXPECT_EQ(Line->MountPoint, "/a\\b\tc");
  // A backslash without three octal digits is kept as it is.
  Line = ParseMountLine("1 0 8:1 / /a\\9 rw - vfat /dev/x\\04 rw");
  ASSERT_TRUE(Line);
  EXPECT_EQ(Line->MountPoint, "/a\\9");
  EXPECT_EQ(Line->Source, "/dev/x\\04");
  // In turn: an empty line, one with no separator, one with no source after the type, and one
  // whose separator comes before the mount point.
  for (const char *Bad : {"", "1 0 8:1 / /a rw", "1 0 8:1 / /a rw - vfat", "1 - 8:1 / /a rw"}) {
    EXPECT_FALSE(ParseMountLine(Bad)) << Bad;
  }
}

TEST(Partuuid, SpellsGuidsAndMbrSignaturesAsUdevNamesThem) {
  const uint8_t Guid[16] = {0x2B, 0x1E, 0x3C, 0x5A, 0x4F, 0x7D, 0x9B, 0x4A,
                            0x8C, 0x6D, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D};
  EXPECT_EQ(GptPartuuid(Guid), kEsp);
  // The signature is padded to eight hex digits, and the number is hex as well: partition 26 is
  // written 1a.
  EXPECT_EQ(MbrPartuuid(0x00ABCDEF, 0x1A), "00abcdef-1a");
}

// A root of the test's own, whose links aim at the host's files.
class HostileRoot : public ::testing::Test {
 protected:
  // Holds the opened root in a subfolder, with the file "outside" next to it, so a link that got
  // out would find real contents.
  fs::path Base;
  SYSTEM_ROOT Root;

  void SetUp() override {
    Base = fs::temp_directory_path() /
           ("system_root_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Base);
    fs::create_directories(Base / "root/dev/disk/by-partuuid");
    fs::create_directories(Base / "root/proc/self");
    fs::create_directories(Base / "root/esp");
    std::ofstream(Base / "outside") << "secret\n";
    std::string Error;
    ASSERT_TRUE(Succeeded(Root.Open((Base / "root").string()), &Error)) << Error;
  }
  void TearDown() override { fs::remove_all(Base); }
};

TEST_F(HostileRoot, LinksNeverLeadOutOfTheRoot) {
  const fs::path Links = Base / "root/dev/disk/by-partuuid";
  // Four steps up from by-partuuid reach Base on the host, where "outside" exists. Inside the root
  // the third step is already the top, so the link means /outside, which is not there yet.
  fs::create_symlink("../../../../outside", Links / "up");
  fs::create_symlink((Base / "outside").string(), Links / "absolute");
  // Has more steps up than the folder has parents in the root; the extra ones stay at "/".
  fs::create_symlink("../../../../../../../../../../..", Links / "top");
  std::string Error;
  EXPECT_EQ(Root.PartitionByPartuuid("up"), std::nullopt);
  EXPECT_EQ(Root.PartitionByPartuuid("absolute"), std::nullopt);
  EXPECT_EQ(Value(Root.ReadSmallFile("/dev/disk/by-partuuid/up", 100), &Error), std::nullopt);
  EXPECT_EQ(Value(Root.Resolve("/dev/disk/by-partuuid/top"), &Error), "/");
  // A ".." written after a link is taken from the link's target, here the root's top, and must
  // stop there too.
  EXPECT_EQ(Value(Root.ReadSmallFile("/dev/disk/by-partuuid/top/../outside", 100), &Error),
            std::nullopt);

  // The same link, once the root holds a file of that name, reads the root's.
  std::ofstream(Base / "root/outside") << "inside\n";
  EXPECT_EQ(Value(Root.ReadSmallFile("/dev/disk/by-partuuid/up", 100), &Error), "inside\n");
  EXPECT_EQ(Root.PartitionByPartuuid("up"), "/outside");
  // The absolute link names the host path of "outside". Building that same path below the root,
  // without its leading slash, gives the link a target inside.
  fs::create_directories(Base / "root" / Base.relative_path());
  std::ofstream(Base / "root" / Base.relative_path() / "outside") << "inside too\n";
  EXPECT_EQ(Value(Root.ReadSmallFile("/dev/disk/by-partuuid/absolute", 100), &Error),
            "inside too\n");
}

// Each link names the other, so following them never ends by itself; the lookup must give up with
// an error.
TEST_F(HostileRoot, ALinkLoopAndAnOverlongFileAreRefused) {
  const fs::path Links = Base / "root/dev/disk/by-partuuid";
  fs::create_symlink("b", Links / "a");
  fs::create_symlink("a", Links / "b");
  std::string Error;
  EXPECT_EQ(Root.PartitionByPartuuid("a"), std::nullopt);
  EXPECT_EQ(Value(Root.Resolve("/dev/disk/by-partuuid/a"), &Error), std::nullopt);
  EXPECT_NE(Error.find("symbolic links"), std::string::npos) << Error;

  // 5000 bytes against a limit of 4096: the read fails as a whole and does not return a shortened
  // text.
  std::ofstream(Base / "root/proc/self/mountinfo") << std::string(5000, 'x');
  EXPECT_EQ(Value(Root.ReadSmallFile("/proc/self/mountinfo", 4096), &Error), std::nullopt);
  EXPECT_NE(Error.find("larger than 4096"), std::string::npos) << Error;
  EXPECT_EQ(Root.MountPoint("/dev/sda1"), std::nullopt);
}

TEST_F(HostileRoot, AFileLinkOnTheMountedFileSystemStaysInTheRoot) {
  // The entry is found by name, so Path has its real spelling, but its target is missing inside
  // the root and Exists is false.
  fs::create_symlink((Base / "outside").string(), Base / "root/esp/loader.efi");
  FOUND_FILE Found = Root.FindFile("/esp", "LOADER.EFI");
  EXPECT_EQ(Found.Path, "/esp/loader.efi");
  EXPECT_FALSE(Found.Exists);
  // A FIFO is found but never opened.
  ASSERT_EQ(::mkfifo((Base / "root/esp/pipe").c_str(), 0600), 0);
  Found = Root.FindFile("/esp", "pipe");
  EXPECT_TRUE(Found.Exists);
  EXPECT_FALSE(Found.RegularFile);
  std::string Error;
  // Opening a FIFO to read normally waits for a writer, and none comes here, so a plain blocking
  // open would hang the test.
  EXPECT_EQ(Value(Root.ReadSmallFile("/esp/pipe", 100), &Error), std::nullopt);
}

}  // namespace
