// What a boot entry's device path points at on a system: the partition of its
// HD() node, whether the partition still has the number, start and size the
// node gives, where it is mounted, and whether the file of the file path
// nodes after it is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/boot/system_root.h"

enum class PATH_STATE : uint8_t {
  Ok,                 // the partition matches and the file is there (or the path names none)
  NoPartition,        // no partition of this system has the node's GUID or signature
  PartitionMismatch,  // the partition's number, start or size differs from the node's
  NotMounted,         // the partition matches but is not mounted
  NoFile,             // mounted, but the file is not there
  NotADiskPath,       // the path has no HD() node (network, firmware volume, ...)
  NotResolved,        // resolution is off, or the system says nothing about partitions
};

// "ok", "no-partition", ...: the names in JSON and in --check's messages.
[[nodiscard]] const char *PathStateName(PATH_STATE State);

struct PARTITION_MISMATCH {
  const char *Field;  // "partition", "start" or "size"
  uint64_t InPath;
  uint64_t OnSystem;
};

struct PATH_RESOLUTION {
  PATH_STATE State = PATH_STATE::NotResolved;
  std::string Why = "resolution is off";  // for NotResolved: the reason, in words
  std::optional<std::string> Partuuid;    // the by-partuuid name looked up
  std::optional<std::string> Device;
  std::optional<uint64_t> Partition;  // the partition number on the system
  std::optional<bool> PartitionMatches;
  std::vector<PARTITION_MISMATCH> Mismatches;
  std::optional<std::string> MountPoint;
  std::optional<std::string> File;  // under the mount point, with the names found
  std::optional<bool> FileExists;
};

// Resolves the path in Bytes[0, Size) (whole nodes; anything after a node
// whose Length does not fit is not looked at). Root null: NotResolved.
[[nodiscard]] PATH_RESOLUTION ResolveDevicePath(const SYSTEM_ROOT *Root, const uint8_t *Bytes,
                                                size_t Size);
