// An HD() path resolved on a small system made for each test: the mount found
// by the device's major:minor when mountinfo's source names it otherwise, and
// a partition the node places past the disk's end.
#include "host/boot/path_resolution.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "unaligned.h"

namespace {

namespace fs = std::filesystem;

// The GUID in its on-disk byte order. The first three fields are little-endian, so 2B 1E 3C 5A
// reads as 5a3c1e2b, while the last eight bytes keep their order.
constexpr uint8_t kSignature[16] = {0x2B, 0x1E, 0x3C, 0x5A, 0x4F, 0x7D, 0x9B, 0x4A,
                                    0x8C, 0x6D, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D};

// HD(1,GPT,signature,Start,Size)/\EFI\BOOT\BOOTX64.EFI
std::vector<uint8_t> DiskPath(uint64_t Start, uint64_t Size) {
  // 42 bytes make the whole hard drive node: a 4-byte header, a 4-byte partition number, two
  // 8-byte fields for start and size, a 16-byte signature and two type bytes.
  std::vector<uint8_t> Path(42);
  Path[0] = 4;
  Path[1] = 1;
  WriteUnaligned16(Path.data() + 2, 42);
  WriteUnaligned32(Path.data() + 4, 1);
  WriteUnaligned64(Path.data() + 8, Start);
  WriteUnaligned64(Path.data() + 16, Size);
  std::copy(std::begin(kSignature), std::end(kSignature), Path.begin() + 24);
  // Format 2 means a GPT disk and signature type 2 a GUID; the signature has to be read as a
  // partition GUID for the by-partuuid link to match.
  Path[40] = 2;
  Path[41] = 2;
  const std::u16string Name = u"\\EFI\\BOOT\\BOOTX64.EFI";
  // The name has 21 UTF-16 units and a terminator, so the node is 4 + 2 * 22 = 48 bytes long.
  const size_t Length = 4 + 2 * (Name.size() + 1);
  std::vector<uint8_t> File(Length);
  File[0] = 4;
  File[1] = 4;
  WriteUnaligned16(File.data() + 2, static_cast<uint16_t>(Length));
  // The loop stops before the terminator, whose two bytes are already zero from the vector's
  // construction.
  for (size_t Index = 0; Index < Name.size(); ++Index) {
    WriteUnaligned16(File.data() + 4 + 2 * Index, Name[Index]);
  }
  Path.insert(Path.end(), File.begin(), File.end());
  // The end-of-path node, its length of 4 stored little-endian; the whole path comes to 42 + 48 +
  // 4 = 94 bytes.
  Path.insert(Path.end(), {0x7F, 0xFF, 4, 0});
  return Path;
}

// Builds one disk, sdz, with one partition and one mount. The defaults agree with DiskPath(2048,
// 204800), so a test changes just the values it wants to disagree.
class MadeRoot : public ::testing::Test {
 protected:
  fs::path Base;
  SYSTEM_ROOT Root;
  // True when dev/sdz1 is a real block device node with major:minor 7:1, without which the mount
  // cannot be matched by number.
  bool BlockDevice = false;

  void SetUp() override {
    Base = fs::temp_directory_path() /
           ("path_resolution_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Base);
    fs::create_directories(Base / "dev/disk/by-partuuid");
    fs::create_directories(Base / "sys/devices/sdz/sdz1");
    fs::create_directories(Base / "sys/devices/sdz/queue");
    fs::create_directories(Base / "sys/class/block");
    fs::create_directories(Base / "proc/self");
    fs::create_directories(Base / "mnt/EFI/BOOT");
    std::ofstream(Base / "mnt/EFI/BOOT/BOOTX64.EFI") << "MZ";
    // A block device node needs root; elsewhere a plain file stands in.
    BlockDevice = mknod((Base / "dev/sdz1").c_str(), S_IFBLK | 0600, makedev(7, 1)) == 0;
    if (!BlockDevice) std::ofstream(Base / "dev/sdz1") << "";
    fs::create_symlink("../../sdz1", Base / "dev/disk/by-partuuid" / GptPartuuid(kSignature));
    // The link leads into the disk's own folder, so the parent of the resolved partition folder is
    // sdz, with the disk's size and queue.
    fs::create_directory_symlink("../../devices/sdz/sdz1", Base / "sys/class/block/sdz1");
    Put("sys/devices/sdz/sdz1/partition", "1");
    Put("sys/devices/sdz/sdz1/start", "2048");
    Put("sys/devices/sdz/sdz1/size", "204800");
    Put("sys/devices/sdz/size", "1048576");
    // With 512-byte logical blocks, the path's block numbers equal the sector counts in sysfs.
    Put("sys/devices/sdz/queue/logical_block_size", "512");
    // The source is a name from another root; only major:minor tells.
    Put("proc/self/mountinfo", "36 1 7:1 / /mnt rw - vfat /outside/dev/loop0p1 rw");
    ASSERT_TRUE(Root.Open(Base.string()).HasValue());
  }
  void TearDown() override { fs::remove_all(Base); }
  // Replaces the whole file, so a test can call it again to change a value. The folder must exist
  // already.
  void Put(const std::string &Relative, const std::string &Text) {
    std::ofstream(Base / Relative) << Text << "\n";
  }
};

TEST_F(MadeRoot, AMountIsFoundByTheDevicesMajorAndMinor) {
  if (!BlockDevice) GTEST_SKIP() << "no block device node can be made here";
  const std::vector<uint8_t> Path = DiskPath(2048, 204800);
  const PATH_RESOLUTION Resolved = ResolveDevicePath(&Root, Path.data(), Path.size());
  EXPECT_EQ(Resolved.MountPoint, "/mnt");
  EXPECT_EQ(Resolved.File, "/mnt/EFI/BOOT/BOOTX64.EFI");
  EXPECT_EQ(Resolved.State, PATH_STATE::Ok) << PathStateName(Resolved.State);
}

// A start of 1048000 and a size of 204800 end at 1252800, past the disk's 1048576. Both values
// match sysfs, which leaves the end as the one mismatch.
TEST_F(MadeRoot, APartitionPastTheDisksEndIsAMismatch) {
  // The partition's own size agrees with the node; only the disk's end does not.
  Put("sys/devices/sdz/sdz1/start", "1048000");
  const std::vector<uint8_t> Path = DiskPath(1048000, 204800);
  const PATH_RESOLUTION Resolved = ResolveDevicePath(&Root, Path.data(), Path.size());
  EXPECT_EQ(Resolved.State, PATH_STATE::PartitionMismatch) << PathStateName(Resolved.State);
  ASSERT_EQ(Resolved.Mismatches.size(), 1u);
  EXPECT_STREQ(Resolved.Mismatches[0].Field, "end");
  EXPECT_EQ(Resolved.Mismatches[0].InPath, 1048000u + 204800u);
  EXPECT_EQ(Resolved.Mismatches[0].OnSystem, 1048576u);

  // One block inside the end is no mismatch.
  Put("sys/devices/sdz/sdz1/start", "2048");
  // The size is 1046528, so start plus size is exactly 1048576. That end is exclusive: the last
  // block used is 1048575, which the disk still has.
  const std::vector<uint8_t> Inside = DiskPath(2048, 1048576 - 2048);
  // The size in sysfs must follow the path's, or the sizes would differ and hide what the end
  // check does.
  Put("sys/devices/sdz/sdz1/size", std::to_string(1048576 - 2048));
  const PATH_RESOLUTION Fits = ResolveDevicePath(&Root, Inside.data(), Inside.size());
  EXPECT_TRUE(Fits.Mismatches.empty());
}

}  // namespace
