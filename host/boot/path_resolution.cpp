/*
 * Turns the raw nodes of a device path into a verdict on where it leads on this system.
 * ReadDiskPath picks out the first usable HD() node and the file path behind it. The node's
 * signature then becomes a by-partuuid name, which leads to a device, its numbers in sysfs, its
 * mount point and last the file. ResolveDevicePath returns early when no signature, folder or
 * device is found, leaving the later fields unset. Nothing here returns an error: what went wrong
 * is told by the state.
 */
#include "host/boot/path_resolution.h"

#include "device_path.h"
#include "devpath/media_bbs_layout.h"
#include "devpath/node_kinds.h"
#include "host/devpath/device_node_walk.h"
#include "host/text/text_encoding.h"

namespace {

// The fields of an HD() node end with its SignatureType.
constexpr size_t kHardDriveLength = kHdSignatureTypeOffset + 1;

// Signature points into the caller's bytes, so a node read here must not outlive them; the other
// fields are copies.
struct HARD_DRIVE_NODE {
  uint32_t Partition;
  uint64_t Start, Size;
  const uint8_t *Signature;
  uint8_t SignatureType;
};

// The file path nodes' texts, joined as one path with '/' between names.
std::string FilePathOf(const std::u16string &Joined) {
  std::u16string Path = Joined;
  for (char16_t &Unit : Path) {
    if (Unit == u'\\') Unit = u'/';
  }
  return Utf16ToUtf8(Path);
}

// The first HD() node, and the file path nodes right after it.
struct DISK_PATH {
  std::optional<HARD_DRIVE_NODE> Disk;
  std::optional<std::u16string> File;
};

// Nodes before the HD() one are skipped, and so is an HD() node too short to hold its
// SignatureType. File stays unset when something other than a file path node comes straight after
// it.
DISK_PATH ReadDiskPath(const uint8_t *Bytes, size_t Size) {
  DISK_PATH Found;
  for (const DEVICE_NODE &Walked : DEVICE_NODE_WALK(Bytes, Size)) {
    const uint8_t *Node = Walked.Bytes.Span(0, Walked.Length);
    const size_t Length = Walked.Length;
    const bool Media = Node[0] == MEDIA_DEVICE_PATH;
    if (!Found.Disk) {
      if (Media && Node[1] == kSubTypeHD && Length >= kHardDriveLength) {
        Found.Disk = HARD_DRIVE_NODE{ReadUnaligned32(Node + kHdPartitionNumberOffset),
                                     ReadUnaligned64(Node + kHdPartitionStartOffset),
                                     ReadUnaligned64(Node + kHdPartitionSizeOffset),
                                     Node + kHdSignatureOffset, Node[kHdSignatureTypeOffset]};
      }
      continue;
    }
    if (!Media || Node[1] != kSubTypeFilePath) break;
    // A path may be split over several nodes; each ends at its NUL.
    std::u16string Part;
    for (size_t At = kFilePathNameOffset; At + 2 <= Length; At += 2) {
      const char16_t Unit = ReadUnaligned16(Node + At);
      if (Unit == 0) break;
      Part += Unit;
    }
    // Set even when the node holds just a NUL: the path then names the mount point itself, which
    // is no regular file, so a mounted, matching partition gives NoFile.
    if (!Found.File) Found.File.emplace();
    // "\EFI" and "BOOT" give "\EFI\BOOT"; after "\EFI\" or before "\BOOT" the separator is there
    // already.
    if (!Found.File->empty() && Found.File->back() != u'\\' && !Part.empty() &&
        Part.front() != u'\\') {
      *Found.File += u'\\';
    }
    *Found.File += Part;
  }
  return Found;
}

// Sets PartitionMatches: false on a mismatch, true when every field is known
// and equal, unset when the system does not tell.
void ComparePartition(const SYSTEM_ROOT &Root, const HARD_DRIVE_NODE &Disk,
                      PATH_RESOLUTION *Resolved) {
  if (const RESULT<BLOCK_PARTITION> Found = Root.Partition(*Resolved->Device)) {
    Resolved->Partition = Found->Number;
    bool Known = true;
    const auto Compare = [&](const char *Field, uint64_t InPath, std::optional<uint64_t> Here) {
      if (!Here) {
        // An unknown value is no mismatch, but it keeps PartitionMatches from becoming true.
        Known = false;
      } else if (*Here != InPath) {
        Resolved->Mismatches.push_back({Field, InPath, *Here});
      }
    };
    Compare("partition", Disk.Partition, Found->Number);
    Compare("start", Disk.Start, Found->BlockStart);
    Compare("size", Disk.Size, Found->BlockSize);
    // A partition the node places past the disk's end is no partition of it,
    // whatever the system's partition says.
    if (Found->DiskBlocks &&
        (Disk.Start > *Found->DiskBlocks || Disk.Size > *Found->DiskBlocks - Disk.Start)) {
      // With Start 2048, Size 1000 and a disk of 3000 blocks, 1000 is more than the 952 left, so
      // end 3048 is reported against 3000. Start is tested first so that the subtraction cannot
      // wrap.
      Resolved->Mismatches.push_back({"end", Disk.Start + Disk.Size, *Found->DiskBlocks});
    }
    if (!Resolved->Mismatches.empty()) {
      Resolved->PartitionMatches = false;
    } else if (Known) {
      Resolved->PartitionMatches = true;
    }
  }
}

}  // namespace

const char *PathStateName(PATH_STATE State) {
  switch (State) {
    case PATH_STATE::Ok:
      return "ok";
    case PATH_STATE::NoPartition:
      return "no-partition";
    case PATH_STATE::PartitionMismatch:
      return "partition-mismatch";
    case PATH_STATE::NotMounted:
      return "not-mounted";
    case PATH_STATE::NoFile:
      return "no-file";
    case PATH_STATE::NotADiskPath:
      return "not-a-disk-path";
    case PATH_STATE::NotResolved:
      return "not-resolved";
  }
  return "not-resolved";
}

// Why has a meaning with NotResolved alone; in the other states it keeps its default text.
PATH_RESOLUTION ResolveDevicePath(const SYSTEM_ROOT *Root, const uint8_t *Bytes, size_t Size) {
  PATH_RESOLUTION Resolved;
  if (Root == nullptr) {
    Resolved.Why = "resolution is off";
    return Resolved;
  }

  const auto [Disk, File] = ReadDiskPath(Bytes, Size);
  if (!Disk) {
    Resolved.State = PATH_STATE::NotADiskPath;
    return Resolved;
  }
  if (Disk->SignatureType == kHdSignatureTypeGuid) {
    Resolved.Partuuid = GptPartuuid(Disk->Signature);
  } else if (Disk->SignatureType == kHdSignatureTypeMbr) {
    Resolved.Partuuid = MbrPartuuid(ReadUnaligned32(Disk->Signature), Disk->Partition);
  } else {
    Resolved.Why = "the HD() node has no signature to look up";
    return Resolved;
  }
  if (!Root->HasPartuuids()) {
    Resolved.Why = "no /dev/disk/by-partuuid on this system";
    return Resolved;
  }

  Resolved.Device = Root->PartitionByPartuuid(*Resolved.Partuuid);
  if (!Resolved.Device) {
    Resolved.State = PATH_STATE::NoPartition;
    return Resolved;
  }
  ComparePartition(*Root, *Disk, &Resolved);

  Resolved.MountPoint = Root->MountPoint(*Resolved.Device);
  if (Resolved.MountPoint && File) {
    const FOUND_FILE Found = Root->FindFile(*Resolved.MountPoint, FilePathOf(*File));
    Resolved.File = Found.Path;
    Resolved.FileExists = Found.RegularFile;
  }

  // A mismatch outranks a missing mount or file. Comparing an optional with false holds only when
  // it is set to false, so an unknown match, or a path that names no file, can still end as Ok.
  if (Resolved.PartitionMatches == false) {
    Resolved.State = PATH_STATE::PartitionMismatch;
  } else if (!Resolved.MountPoint) {
    Resolved.State = PATH_STATE::NotMounted;
  } else if (Resolved.FileExists == false) {
    Resolved.State = PATH_STATE::NoFile;
  } else {
    Resolved.State = PATH_STATE::Ok;
  }
  return Resolved;
}
