// What the running system (or a system image mounted somewhere) says about its
// disks: partitions by their partuuid, their place on the disk from sysfs,
// where they are mounted, and files under a mount point matched as FAT matches
// names. Every path is taken below a root folder ("/" for the live system) and
// resolved as if that folder were "/": links are followed, but an absolute
// link starts again at the root and ".." never climbs above it, so nothing
// outside the root is ever opened. Every read is bounded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A mountinfo line's mount point (the fifth field) and source (the field after
// " - " and the file system type), with the \NNN escapes undone.
struct MOUNT_LINE {
  std::string Root, MountPoint, FileSystem, Source;
};
[[nodiscard]] std::optional<MOUNT_LINE> ParseMountLine(const std::string &Line);

// A partition as sysfs describes it (/sys/class/block/NAME).
struct BLOCK_PARTITION {
  std::string Device;  // "/dev/sda2", as seen under the root
  std::string Name;    // "sda2"
  std::string Disk;    // "sda", the whole disk's block device name
  // Absent when sysfs does not say.
  std::optional<uint64_t> Number;
  std::optional<uint64_t> Start, Size;            // in 512-byte units, as sysfs counts
  std::optional<uint32_t> LogicalBlockSize;       // the disk's, in bytes
  std::optional<uint64_t> BlockStart, BlockSize;  // in the disk's logical blocks
};

// A partition of a given disk, with what an HD() node needs.
struct DISK_PARTITION {
  std::string Device;    // "/dev/sda2"
  std::string Partuuid;  // the by-partuuid name: a lower-case GUID, or SSSSSSSS-PP on MBR disks
  bool Gpt = false;      // Partuuid is a GUID
  uint64_t Number = 0;
  uint64_t Start = 0, Size = 0;  // in the disk's logical blocks
  uint32_t LogicalBlockSize = 0;
};

struct FOUND_FILE {
  std::string Path;  // under the root, with the names as they are on disk
  bool Exists = false;
  bool RegularFile = false;
};

class SYSTEM_ROOT {
 public:
  SYSTEM_ROOT() = default;
  SYSTEM_ROOT(const SYSTEM_ROOT &) = delete;
  SYSTEM_ROOT &operator=(const SYSTEM_ROOT &) = delete;
  ~SYSTEM_ROOT();

  [[nodiscard]] bool Open(const std::string &Root, std::string *Error);
  [[nodiscard]] const std::string &Root() const { return RootPath; }

  // Whether the root has a /dev/disk/by-partuuid folder at all; without one
  // (no udev, a container) nothing can be said about partitions.
  [[nodiscard]] bool HasPartuuids() const;
  // The block device that /dev/disk/by-partuuid/PARTUUID leads to ("/dev/sda2"),
  // or empty when there is no such link or it leads nowhere.
  [[nodiscard]] std::optional<std::string> PartitionByPartuuid(const std::string &Partuuid) const;
  // The partition's number, place and disk from sysfs; empty (with the reason)
  // when sysfs knows no block device of that name.
  [[nodiscard]] std::optional<BLOCK_PARTITION> Partition(const std::string &Device,
                                                         std::string *Error) const;
  // The mount point of Device from /proc/self/mountinfo ("/boot/efi"); empty
  // when it is not mounted or mountinfo cannot be read. Mountinfo is read
  // once, at the first call.
  [[nodiscard]] std::optional<std::string> MountPoint(const std::string &Device) const;
  // The file at Relative ('/'-separated) under MountPoint, each name matched
  // without regard to ASCII case when no name matches exactly, as FAT does.
  // Path holds the names found, and the rest as given from the first name that
  // is not there.
  [[nodiscard]] FOUND_FILE FindFile(const std::string &MountPoint,
                                    const std::string &Relative) const;

  // The reverse: partition Number of the disk Device ("/dev/sda", or any link
  // to it under the root), with its partuuid and its place in logical blocks.
  [[nodiscard]] std::optional<DISK_PARTITION> PartitionOfDisk(const std::string &Device,
                                                              uint64_t Number,
                                                              std::string *Error) const;

  // Bytes of a small file under the root (at most Limit), or empty with the
  // reason in *Error.
  [[nodiscard]] std::optional<std::string> ReadSmallFile(const std::string &Path, size_t Limit,
                                                         std::string *Error) const;
  // A descriptor (O_RDONLY, O_DIRECTORY) of the folder at Path that the
  // caller closes, or -1 with the reason in *Error and its errno in *Errno.
  [[nodiscard]] int OpenFolder(const std::string &Path, std::string *Error, int *Errno) const;
  // Path with its links followed inside the root ("/dev/sda2"); empty when
  // some part of it does not exist.
  [[nodiscard]] std::optional<std::string> Resolve(const std::string &Path,
                                                   std::string *Error) const;

 private:
  int RootDescriptor = -1;
  std::string RootPath;
  mutable bool MountsRead = false;
  mutable std::vector<MOUNT_LINE> Mounts;
  mutable std::vector<std::string> MountDevices;  // each source, its links followed
};

// The by-partuuid names: a GPT partition GUID in lower case, and an MBR disk
// signature with the partition number ("1a2b3c4d-02").
[[nodiscard]] std::string GptPartuuid(const uint8_t Guid[16]);
[[nodiscard]] std::string MbrPartuuid(uint32_t Signature, uint64_t Partition);
