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

#include "host/support/file_descriptor.h"
#include "host/support/result.h"

// A mountinfo line's device numbers (the third field, "8:1"), mount point
// (the fifth) and source (the field after " - " and the file system type),
// with the \NNN escapes undone.
struct MOUNT_LINE {
  std::string MajorMinor, Root, MountPoint, FileSystem, Source;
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
  std::optional<uint64_t> DiskSize;               // the whole disk's, in 512-byte units
  std::optional<uint64_t> DiskBlocks;             // and in its logical blocks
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

  [[nodiscard]] STATUS Open(const std::string &Root);
  [[nodiscard]] const std::string &Root() const { return RootPath; }

  // Whether the root has a /dev/disk/by-partuuid folder at all; without one
  // (no udev, a container) nothing can be said about partitions.
  [[nodiscard]] bool HasPartuuids() const;
  // The block device that /dev/disk/by-partuuid/PARTUUID leads to ("/dev/sda2"),
  // or empty when there is no such link or it leads nowhere.
  [[nodiscard]] std::optional<std::string> PartitionByPartuuid(const std::string &Partuuid) const;
  // The partition's number, place and disk from sysfs; an error when sysfs
  // knows no block device of that name.
  [[nodiscard]] RESULT<BLOCK_PARTITION> Partition(const std::string &Device) const;
  // The mount point of Device from /proc/self/mountinfo ("/boot/efi"), matched
  // by source name or by the device's major:minor; empty when it is not
  // mounted or mountinfo cannot be read. Mountinfo is read once, at the first
  // call.
  [[nodiscard]] std::optional<std::string> MountPoint(const std::string &Device) const;
  // The file at Relative ('/'-separated) under MountPoint, each name matched
  // without regard to ASCII case when no name matches exactly, as FAT does.
  // Path holds the names found, and the rest as given from the first name that
  // is not there.
  [[nodiscard]] FOUND_FILE FindFile(const std::string &MountPoint,
                                    const std::string &Relative) const;

  // The reverse: partition Number of the disk Device ("/dev/sda", or any link
  // to it under the root), with its partuuid and its place in logical blocks.
  [[nodiscard]] RESULT<DISK_PARTITION> PartitionOfDisk(const std::string &Device,
                                                       uint64_t Number) const;

  // Bytes of a small file under the root (at most Limit).
  [[nodiscard]] RESULT<std::string> ReadSmallFile(const std::string &Path, size_t Limit) const;
  // The folder at Path, opened O_RDONLY | O_DIRECTORY; NotFound when it is not
  // there.
  [[nodiscard]] RESULT<FILE_DESCRIPTOR> OpenFolder(const std::string &Path) const;
  // Path with its links followed inside the root ("/dev/sda2"); an error when
  // some part of it does not exist.
  [[nodiscard]] RESULT<std::string> Resolve(const std::string &Path) const;

 private:
  // "8:1" of the block device at Device, when it is one.
  [[nodiscard]] std::optional<std::string> DeviceNumbers(const std::string &Device) const;

  FILE_DESCRIPTOR RootHandle;
  std::string RootPath;
  mutable bool MountsRead = false;
  mutable std::vector<MOUNT_LINE> Mounts;
  mutable std::vector<std::string> MountDevices;  // each source, its links followed
};

// The by-partuuid names: a GPT partition GUID in lower case, and an MBR disk
// signature with the partition number ("1a2b3c4d-02").
[[nodiscard]] std::string GptPartuuid(const uint8_t Guid[16]);
[[nodiscard]] std::string MbrPartuuid(uint32_t Signature, uint64_t Partition);
