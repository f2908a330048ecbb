// The layout of the media nodes (type 4, UEFI 2.10 §10.3.5) and the BBS node
// (type 5, §10.3.7) that both directions need, and the value→name lists their
// texts share.
#pragma once

#include "devpath/node_value_names.h"
#include "uefi_types.h"

// The protocol (Media), firmware volume and firmware file nodes: one GUID.
inline constexpr UINTN kMediaGuidOffset = 4;
inline constexpr UINT16 kMediaGuidNodeLength = 20;

// The hard drive node: the partition number, its start and size in blocks,
// the signature, then PartitionFormat at 40 and SignatureType at 41, with the
// signature at 24 read as a UINT32 for MBR and a GUID for GPT.
inline constexpr UINTN kHdPartitionNumberOffset = 4;
inline constexpr UINTN kHdPartitionStartOffset = 8;
inline constexpr UINTN kHdPartitionSizeOffset = 16;
inline constexpr UINTN kHdSignatureOffset = 24;
inline constexpr UINTN kHdPartitionFormatOffset = 40;
inline constexpr UINTN kHdSignatureTypeOffset = 41;
inline constexpr UINT8 kHdPartitionFormatPcAt = 1;
inline constexpr UINT8 kHdPartitionFormatGpt = 2;
inline constexpr UINT8 kHdSignatureTypeMbr = 1;
inline constexpr UINT8 kHdSignatureTypeGuid = 2;
inline constexpr NODE_VALUE_NAME HdSignatureTypeRows[] = {
    {kHdSignatureTypeMbr, u"MBR"},
    {kHdSignatureTypeGuid, u"GPT"},
};
inline constexpr auto HdSignatureTypeNames = NodeValueNames<HdSignatureTypeRows>;

// CD-ROM: the boot catalog entry, then the partition start and size in
// sectors.
inline constexpr UINTN kCdromBootEntryOffset = 4;
inline constexpr UINTN kCdromPartitionStartOffset = 8;
inline constexpr UINTN kCdromPartitionSizeOffset = 16;
inline constexpr UINT16 kCdromNodeLength = 24;

// Relative offset range: a reserved UINT32, then the start and end offsets.
inline constexpr UINTN kOffsetStartOffset = 8;
inline constexpr UINTN kOffsetEndOffset = 16;
inline constexpr UINT16 kOffsetNodeLength = 24;

// RAM disk: starting and ending address, the disk type GUID, the instance.
inline constexpr UINTN kRamDiskStartOffset = 4;
inline constexpr UINTN kRamDiskEndOffset = 12;
inline constexpr UINTN kRamDiskTypeOffset = 20;
inline constexpr UINTN kRamDiskInstanceOffset = 36;
inline constexpr UINT16 kRamDiskNodeLength = 38;

// The file path node's name; the BBS node's device type, status flag and
// description.
inline constexpr UINTN kFilePathNameOffset = 4;
inline constexpr UINTN kBbsDeviceTypeOffset = 4;
inline constexpr UINTN kBbsStatusFlagOffset = 6;
inline constexpr UINTN kBbsDescriptionOffset = 8;

// BBS device types (BBS 1.01, appendix A).
inline constexpr NODE_VALUE_NAME BbsDeviceTypeRows[] = {
    {1, u"Floppy"}, {2, u"HD"}, {3, u"CDROM"}, {4, u"PCMCIA"}, {5, u"USB"}, {6, u"Network"},
};
inline constexpr auto BbsDeviceTypeNames = NodeValueNames<BbsDeviceTypeRows>;

// RAM disk types with a node name of their own (UEFI 2.10 §10.3.5.11), in the
// order they are compared.
struct RAM_DISK_TYPE_NAME {
  EFI_GUID TypeGuid;
  const CHAR16 *Name;
};
inline constexpr RAM_DISK_TYPE_NAME RamDiskTypeNames[] = {
    {{0x77AB535A, 0x45FC, 0x624B, {0x55, 0x60, 0xF7, 0xB2, 0x81, 0xD1, 0xF9, 0x6E}},
     u"VirtualDisk"},
    {{0x3D5ABD30, 0x4175, 0x87CE, {0x6D, 0x64, 0xD2, 0xAD, 0xE5, 0x23, 0xC4, 0xBB}}, u"VirtualCD"},
    {{0x5CEA02C9, 0x4D07, 0x69D3, {0x26, 0x9F, 0x44, 0x96, 0xFB, 0xE0, 0x96, 0xF9}},
     u"PersistentVirtualDisk"},
    {{0x08018188, 0x42CD, 0xBB48, {0x10, 0x0F, 0x53, 0x87, 0xD5, 0x3D, 0xED, 0x3D}},
     u"PersistentVirtualCD"},
};

// The first RAM disk type whose GUID equals TypeGuid, or NULL.
inline const CHAR16 *FindRamDiskTypeName(const EFI_GUID &TypeGuid) {
  for (const RAM_DISK_TYPE_NAME &Row : RamDiskTypeNames) {
    if (GuidEquals(Row.TypeGuid, TypeGuid)) return Row.Name;
  }
  return nullptr;
}

constexpr bool RamDiskTypesAreUnique() {
  constexpr UINTN N = sizeof(RamDiskTypeNames) / sizeof(RamDiskTypeNames[0]);
  for (UINTN A = 0; A < N; ++A) {
    for (UINTN B = A + 1; B < N; ++B) {
      if (GuidEquals(RamDiskTypeNames[A].TypeGuid, RamDiskTypeNames[B].TypeGuid)) return false;
    }
  }
  return true;
}

static_assert(sizeof(BbsDeviceTypeRows) / sizeof(BbsDeviceTypeRows[0]) == 6);
static_assert(sizeof(RamDiskTypeNames) / sizeof(RamDiskTypeNames[0]) == 4);
static_assert(RamDiskTypesAreUnique());
