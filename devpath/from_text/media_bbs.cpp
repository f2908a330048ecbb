// Parsers of media nodes, the BBS node and the SATA node (layouts: UEFI 2.10
// §10.3.5, §10.3.6 and §10.3.4; text forms: §10.6).
#include "devpath/from_text/parser_fields.h"
#include "devpath/from_text/text_scan.h"
#include "devpath/from_text/text_to_node_table.h"
#include "memory_pool.h"

namespace {

constexpr UINT8 kSubTypeHardDrive = 1;
constexpr UINT8 kSubTypeCdrom = 2;
constexpr UINT8 kSubTypeVendor = 3;
constexpr UINT8 kSubTypeMediaProtocol = 5;
constexpr UINT8 kSubTypeFirmwareFile = 6;
constexpr UINT8 kSubTypeFirmwareVolume = 7;
constexpr UINT8 kSubTypeRelativeOffsetRange = 8;
constexpr UINT8 kSubTypeRamDisk = 9;
constexpr UINT8 kSubTypeBbs = 1;
constexpr UINT8 kSubTypeSata = 18;

constexpr UINT8 kMbrTypePcAt = 1;
constexpr UINT8 kMbrTypeGpt = 2;
constexpr UINT8 kSignatureTypeMbr = 1;
constexpr UINT8 kSignatureTypeGuid = 2;

// RAM disk type GUIDs (UEFI 2.10 §10.3.5).
constexpr EFI_GUID kVirtualDiskGuid = {0x77AB535A, 0x45FC, 0x624B, {0x55, 0x60, 0xF7, 0xB2, 0x81, 0xD1, 0xF9, 0x6E}};
constexpr EFI_GUID kVirtualCdGuid = {0x3D5ABD30, 0x4175, 0x87CE, {0x6D, 0x64, 0xD2, 0xAD, 0xE5, 0x23, 0xC4, 0xBB}};
constexpr EFI_GUID kPersistentVirtualDiskGuid = {0x5CEA02C9, 0x4D07, 0x69D3, {0x26, 0x9F, 0x44, 0x96, 0xFB, 0xE0, 0x96, 0xF9}};
constexpr EFI_GUID kPersistentVirtualCdGuid = {0x08018188, 0x42CD, 0xBB48, {0x10, 0x0F, 0x53, 0x87, 0xD5, 0x3D, 0xED, 0x3D}};

// BBS device types (BIOS Boot Specification 1.01, appendix A).
constexpr PARAMETER_KEYWORD kBbsDeviceTypes[] = {
    {u"Floppy", 1},
    {u"HD", 2},
    {u"CDROM", 3},
    {u"PCMCIA", 4},
    {u"USB", 5},
    {u"Network", 6},
};

// Header, DeviceType, StatusFlag and the description's NUL.
constexpr UINTN kBbsFixedLength = 9;
constexpr UINTN kMaximumBbsDescriptionLength = kMaximumNodeLength - kBbsFixedLength;

EFI_DEVICE_PATH_PROTOCOL *NewMediaNode(UINT8 SubType, UINT16 Length) {
  return NewDeviceNode(MEDIA_DEVICE_PATH, SubType, Length);
}

UINT16 Uint16Of(const CHAR16 *Text) { return static_cast<UINT16>(TextToUintn(Text)); }
UINT32 Uint32Of(const CHAR16 *Text) { return static_cast<UINT32>(TextToUintn(Text)); }

// "Media", "FvFile" and "Fv": one GUID after the header.
EFI_DEVICE_PATH_PROTOCOL *TextToMediaGuidNode(CHAR16 *Parameters, UINT8 SubType) {
  const CHAR16 *Guid = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMediaNode(SubType, 20);
  if (Node == nullptr) return nullptr;
  TextToGuidField(Guid, NodeBytes(Node) + 4);
  return Node;
}

// TypeGuid NULL: the type GUID is the fourth parameter.
EFI_DEVICE_PATH_PROTOCOL *TextToRamDiskNode(CHAR16 *Parameters, const EFI_GUID *TypeGuid) {
  const CHAR16 *Start = NextParameter(&Parameters);
  const CHAR16 *End = NextParameter(&Parameters);
  const CHAR16 *Instance = NextParameter(&Parameters);
  const CHAR16 *TypeText = TypeGuid == nullptr ? NextParameter(&Parameters) : nullptr;
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMediaNode(kSubTypeRamDisk, 38);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  WriteUnaligned64(Bytes + 4, TextToUint64Value(Start));
  WriteUnaligned64(Bytes + 12, TextToUint64Value(End));
  if (TypeGuid != nullptr) {
    MemCopy(Bytes + 20, TypeGuid, sizeof *TypeGuid);
  } else {
    TextToGuidField(TypeText, Bytes + 20);
  }
  WriteUnaligned16(Bytes + 36, Uint16Of(Instance));
  return Node;
}

}  // namespace

DECLARE_NODE_PARSER(TextToNodeHD) {
  const CHAR16 *PartitionNumber = NextParameter(&Parameters);
  const CHAR16 *Format = NextParameter(&Parameters);
  const CHAR16 *Signature = NextParameter(&Parameters);
  const CHAR16 *Start = NextParameter(&Parameters);
  const CHAR16 *Size = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMediaNode(kSubTypeHardDrive, 42);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  WriteUnaligned32(Bytes + 4, Uint32Of(PartitionNumber));
  if (ParameterIs(Format, u"MBR")) {
    Bytes[40] = kMbrTypePcAt;
    Bytes[41] = kSignatureTypeMbr;
    WriteUnaligned32(Bytes + 24, Uint32Of(Signature));
  } else if (ParameterIs(Format, u"GPT")) {
    Bytes[40] = kMbrTypeGpt;
    Bytes[41] = kSignatureTypeGuid;
    TextToGuidField(Signature, Bytes + 24);
  } else {
    Bytes[41] = static_cast<UINT8>(TextToUintn(Format));
  }
  WriteUnaligned64(Bytes + 8, TextToUint64Value(Start));
  WriteUnaligned64(Bytes + 16, TextToUint64Value(Size));
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeCDROM) {
  const CHAR16 *BootEntry = NextParameter(&Parameters);
  const CHAR16 *Start = NextParameter(&Parameters);
  const CHAR16 *Size = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMediaNode(kSubTypeCdrom, 24);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  WriteUnaligned32(Bytes + 4, Uint32Of(BootEntry));
  WriteUnaligned64(Bytes + 8, TextToUint64Value(Start));
  WriteUnaligned64(Bytes + 16, TextToUint64Value(Size));
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeVenMedia) {
  return TextToVendorNode(Parameters, MEDIA_DEVICE_PATH, kSubTypeVendor);
}

DECLARE_NODE_PARSER(TextToNodeMedia) {
  return TextToMediaGuidNode(Parameters, kSubTypeMediaProtocol);
}

DECLARE_NODE_PARSER(TextToNodeFv) {
  return TextToMediaGuidNode(Parameters, kSubTypeFirmwareVolume);
}

DECLARE_NODE_PARSER(TextToNodeFvFile) {
  return TextToMediaGuidNode(Parameters, kSubTypeFirmwareFile);
}

DECLARE_NODE_PARSER(TextToNodeOffset) {
  const CHAR16 *Start = NextParameter(&Parameters);
  const CHAR16 *End = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMediaNode(kSubTypeRelativeOffsetRange, 24);
  if (Node == nullptr) return nullptr;
  WriteUnaligned64(NodeBytes(Node) + 8, TextToUint64Value(Start));
  WriteUnaligned64(NodeBytes(Node) + 16, TextToUint64Value(End));
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeRamDisk) { return TextToRamDiskNode(Parameters, nullptr); }
DECLARE_NODE_PARSER(TextToNodeVirtualDisk) { return TextToRamDiskNode(Parameters, &kVirtualDiskGuid); }
DECLARE_NODE_PARSER(TextToNodeVirtualCD) { return TextToRamDiskNode(Parameters, &kVirtualCdGuid); }
DECLARE_NODE_PARSER(TextToNodePersistentVirtualDisk) { return TextToRamDiskNode(Parameters, &kPersistentVirtualDiskGuid); }
DECLARE_NODE_PARSER(TextToNodePersistentVirtualCD) { return TextToRamDiskNode(Parameters, &kPersistentVirtualCdGuid); }

// A description that would push the node past 65,535 bytes is refused, not
// cut, so the node never claims a text other than the one given.
DECLARE_NODE_PARSER(TextToNodeBBS) {
  const CHAR16 *DeviceType = NextParameter(&Parameters);
  const CHAR16 *Description = NextParameter(&Parameters);
  const CHAR16 *StatusFlag = NextParameter(&Parameters);
  const UINTN DescriptionLength =
      Utf16LengthBounded(Description, kMaximumBbsDescriptionLength + 1);
  if (DescriptionLength > kMaximumBbsDescriptionLength) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL *Node = NewDeviceNode(
      BBS_DEVICE_PATH, kSubTypeBbs, static_cast<UINT16>(kBbsFixedLength + DescriptionLength));
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  WriteUnaligned16(Bytes + 4, static_cast<UINT16>(KeywordOrNumber(DeviceType, kBbsDeviceTypes)));
  WriteUnaligned16(Bytes + 6, Uint16Of(StatusFlag));
  for (UINTN Index = 0; Index < DescriptionLength; ++Index) {
    Bytes[8 + Index] = static_cast<UINT8>(Description[Index]);
  }
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeSata) {
  const CHAR16 *HbaPort = NextParameter(&Parameters);
  const CHAR16 *MultiplierPort = NextParameter(&Parameters);
  const CHAR16 *Lun = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewDeviceNode(MESSAGING_DEVICE_PATH, kSubTypeSata, 10);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  WriteUnaligned16(Bytes + 4, Uint16Of(HbaPort));
  // An empty multiplier port means the device hangs directly off the HBA port.
  WriteUnaligned16(Bytes + 6, MultiplierPort[0] == 0 ? 0xFFFF : Uint16Of(MultiplierPort));
  WriteUnaligned16(Bytes + 8, Uint16Of(Lun));
  return Node;
}
