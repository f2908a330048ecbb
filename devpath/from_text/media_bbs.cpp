// Parsers of media nodes, the BBS node and the SATA node (layouts: UEFI 2.10
// §10.3.5, §10.3.6 and §10.3.4; text forms: §10.6).
#include "devpath/from_text/parser_fields.h"
#include "devpath/from_text/text_scan.h"
#include "devpath/from_text/text_to_node_table.h"
#include "devpath/media_bbs_layout.h"
#include "devpath/messaging_storage_layout.h"
#include "memory_pool.h"

namespace {

// Header, DeviceType, StatusFlag and the description's NUL.
constexpr UINTN kBbsFixedLength = kBbsDescriptionOffset + 1;
// With a 4-byte header and two 16-bit fields the description starts at byte 8, so the fixed part
// is 9 bytes and 65,535 - 9 = 65,526 characters remain for the description.
constexpr UINTN kMaximumBbsDescriptionLength = kMaximumNodeLength - kBbsFixedLength;

EFI_DEVICE_PATH_PROTOCOL *NewMediaNode(UINT8 SubType, UINT16 Length) {
  return NewDeviceNode(MEDIA_DEVICE_PATH, SubType, Length);
}

// "Media", "FvFile" and "Fv": one GUID after the header.
EFI_DEVICE_PATH_PROTOCOL *TextToMediaGuidNode(CHAR16 *Parameters, UINT8 SubType) {
  // The parameter texts point into the walker's private copy of the list, which is released once
  // the parser returns. The node must therefore hold converted values, never these pointers.
  const CHAR16 *Guid = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMediaNode(SubType, kMediaGuidNodeLength);
  if (Node == nullptr) return nullptr;
  TextToGuidField(Guid, NodeBytes(Node) + kMediaGuidOffset);
  return Node;
}

// TypeGuid NULL: the type GUID is the fourth parameter.
EFI_DEVICE_PATH_PROTOCOL *TextToRamDiskNode(CHAR16 *Parameters, const EFI_GUID *TypeGuid) {
  // Each NextParameter call moves Parameters on, so the calls have to stay in the order of the
  // text form. The type GUID comes last in the text, after the instance, whatever the order of the
  // writes below.
  const CHAR16 *Start = NextParameter(&Parameters);
  const CHAR16 *End = NextParameter(&Parameters);
  const CHAR16 *Instance = NextParameter(&Parameters);
  const CHAR16 *TypeText = TypeGuid == nullptr ? NextParameter(&Parameters) : nullptr;
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMediaNode(kSubTypeRamDisk, kRamDiskNodeLength);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  // Fields behind a 4-byte header need not fall on their natural alignment, hence the unaligned
  // writes instead of plain stores through a cast pointer.
  WriteUnaligned64(Bytes + kRamDiskStartOffset, TextToUint64Value(Start));
  WriteUnaligned64(Bytes + kRamDiskEndOffset, TextToUint64Value(End));
  if (TypeGuid != nullptr) {
    MemCopy(Bytes + kRamDiskTypeOffset, TypeGuid, sizeof *TypeGuid);
  } else {
    TextToGuidField(TypeText, Bytes + kRamDiskTypeOffset);
  }
  WriteUnaligned16(Bytes + kRamDiskInstanceOffset, Uint16Of(Instance));
  return Node;
}

// The row of a named RAM disk form in the list the formatter uses. An index,
// not the row's address: g++ under -fsanitize=undefined cannot compare that
// address with null in a constant expression.
constexpr UINTN kRamDiskTypeCount = sizeof(RamDiskTypeNames) / sizeof(RamDiskTypeNames[0]);
constexpr UINTN NamedRamDiskTypeRow(const CHAR16 *Name) {
  for (UINTN Row = 0; Row < kRamDiskTypeCount; ++Row) {
    if (ParameterIs(RamDiskTypeNames[Row].Name, Name)) return Row;
  }
  // The count doubles as "not found", since no row has that index.
  return kRamDiskTypeCount;
}

}  // namespace

// Name serves twice: it is pasted into the parser's name and, as a UTF-16 literal, looked up in
// the list. VirtualDisk gives TextToNodeVirtualDisk and a search for u"VirtualDisk". Row is a
// constant, so a misspelt name stops the build instead of indexing past the list at run time.
#define RAM_DISK_NAMED_PARSER(Name)                                                   \
  DECLARE_NODE_PARSER(TextToNode##Name) {                                             \
    constexpr UINTN Row = NamedRamDiskTypeRow(u"" #Name);                             \
    static_assert(Row < kRamDiskTypeCount, #Name " is no listed RAM disk type name"); \
    return TextToRamDiskNode(Parameters, &RamDiskTypeNames[Row].TypeGuid);            \
  }

DECLARE_NODE_PARSER(TextToNodeHD) {
  const CHAR16 *PartitionNumber = NextParameter(&Parameters);
  const CHAR16 *Format = NextParameter(&Parameters);
  const CHAR16 *Signature = NextParameter(&Parameters);
  const CHAR16 *Start = NextParameter(&Parameters);
  const CHAR16 *Size = NextParameter(&Parameters);
  // 42 is the node's whole length in bytes, header included, so every HD field written below has
  // to end within it. Nothing is allocated before this point, so a failure here can simply return.
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMediaNode(kSubTypeHD, 42);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  WriteUnaligned32(Bytes + kHdPartitionNumberOffset, Uint32Of(PartitionNumber));
  UINTN SignatureType = 0;
  // A Format that is no listed keyword is read as a number and only its low 8 bits are kept as the
  // signature type. The signature text is then not used, and the partition format and signature
  // bytes stay the zeros NewDeviceNode left.
  if (!FindParameterKeyword(Format, HdSignatureTypeNames, &SignatureType)) {
    Bytes[kHdSignatureTypeOffset] = static_cast<UINT8>(TextToUintn(Format));
  } else if (SignatureType == kHdSignatureTypeMbr) {
    Bytes[kHdPartitionFormatOffset] = kHdPartitionFormatPcAt;
    Bytes[kHdSignatureTypeOffset] = kHdSignatureTypeMbr;
    WriteUnaligned32(Bytes + kHdSignatureOffset, Uint32Of(Signature));
  } else {
    // This branch takes every listed keyword other than the MBR one, so a further name added to
    // HdSignatureTypeNames would be written as GPT unless it got a branch of its own.
    Bytes[kHdPartitionFormatOffset] = kHdPartitionFormatGpt;
    Bytes[kHdSignatureTypeOffset] = kHdSignatureTypeGuid;
    TextToGuidField(Signature, Bytes + kHdSignatureOffset);
  }
  WriteUnaligned64(Bytes + kHdPartitionStartOffset, TextToUint64Value(Start));
  WriteUnaligned64(Bytes + kHdPartitionSizeOffset, TextToUint64Value(Size));
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeCDROM) {
  const CHAR16 *BootEntry = NextParameter(&Parameters);
  const CHAR16 *Start = NextParameter(&Parameters);
  const CHAR16 *Size = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMediaNode(kSubTypeCDROM, kCdromNodeLength);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  WriteUnaligned32(Bytes + kCdromBootEntryOffset, Uint32Of(BootEntry));
  WriteUnaligned64(Bytes + kCdromPartitionStartOffset, TextToUint64Value(Start));
  WriteUnaligned64(Bytes + kCdromPartitionSizeOffset, TextToUint64Value(Size));
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeVenMedia) {
  // The list is passed on unsplit, because TextToVendorNode takes its parameters from it itself.
  return TextToVendorNode(Parameters, MEDIA_DEVICE_PATH, kSubTypeVenMedia);
}

DECLARE_NODE_PARSER(TextToNodeMedia) { return TextToMediaGuidNode(Parameters, kSubTypeMedia); }

DECLARE_NODE_PARSER(TextToNodeFv) { return TextToMediaGuidNode(Parameters, kSubTypeFv); }

DECLARE_NODE_PARSER(TextToNodeFvFile) { return TextToMediaGuidNode(Parameters, kSubTypeFvFile); }

DECLARE_NODE_PARSER(TextToNodeOffset) {
  const CHAR16 *Start = NextParameter(&Parameters);
  const CHAR16 *End = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMediaNode(kSubTypeOffset, kOffsetNodeLength);
  if (Node == nullptr) return nullptr;
  // Only the two offsets are written; any other byte after the header keeps the zero NewDeviceNode
  // gave it.
  WriteUnaligned64(NodeBytes(Node) + kOffsetStartOffset, TextToUint64Value(Start));
  WriteUnaligned64(NodeBytes(Node) + kOffsetEndOffset, TextToUint64Value(End));
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeRamDisk) { return TextToRamDiskNode(Parameters, nullptr); }
RAM_DISK_NAMED_PARSER(VirtualDisk)
RAM_DISK_NAMED_PARSER(VirtualCD)
RAM_DISK_NAMED_PARSER(PersistentVirtualDisk)
RAM_DISK_NAMED_PARSER(PersistentVirtualCD)

// A description that would push the node past 65,535 bytes is refused, not
// cut, so the node never claims a text other than the one given.
DECLARE_NODE_PARSER(TextToNodeBBS) {
  const CHAR16 *DeviceType = NextParameter(&Parameters);
  const CHAR16 *Description = NextParameter(&Parameters);
  const CHAR16 *StatusFlag = NextParameter(&Parameters);
  // The bound is one past the maximum, enough to tell a description that fits from one that does
  // not without scanning a very long one to its end. 65,526 characters give a node of exactly
  // 65,535 bytes; at 65,527 the count passes the maximum and the text is refused.
  const UINTN DescriptionLength = Utf16LengthBounded(Description, kMaximumBbsDescriptionLength + 1);
  if (DescriptionLength > kMaximumBbsDescriptionLength) return nullptr;
  // The check above keeps this sum within 16 bits, so the cast loses nothing.
  EFI_DEVICE_PATH_PROTOCOL *Node = NewDeviceNode(
      BBS_DEVICE_PATH, kSubTypeBBS, static_cast<UINT16>(kBbsFixedLength + DescriptionLength));
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  // The device type may be one of the listed names or a number, of which the cast keeps the low 16
  // bits.
  WriteUnaligned16(Bytes + kBbsDeviceTypeOffset,
                   static_cast<UINT16>(KeywordOrNumber(DeviceType, BbsDeviceTypeNames)));
  WriteUnaligned16(Bytes + kBbsStatusFlagOffset, Uint16Of(StatusFlag));
  // Each character takes one byte in the node, which is why the length above adds
  // DescriptionLength without doubling it. The closing NUL is not copied: it is the last byte of
  // the node, already zero.
  CopyLowBytes(Bytes + kBbsDescriptionOffset, Description, DescriptionLength);
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeSata) {
  // An empty multiplier port differs from a written 0: "Sata(1,,0)" stores 1, 0xFFFF and 0, while
  // "Sata(1,0,0)" stores 1, 0 and 0. The test below reads the parameter's first character, so it
  // relies on NextParameter giving an empty text, not NULL, when the list has run out.
  const CHAR16 *HbaPort = NextParameter(&Parameters);
  const CHAR16 *MultiplierPort = NextParameter(&Parameters);
  const CHAR16 *Lun = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node =
      NewDeviceNode(MESSAGING_DEVICE_PATH, kSubTypeSata, kSataNodeLength);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  WriteUnaligned16(Bytes + kSataHbaPortOffset, Uint16Of(HbaPort));
  // An empty multiplier port means the device hangs directly off the HBA port.
  WriteUnaligned16(Bytes + kSataMultiplierPortOffset,
                   MultiplierPort[0] == 0 ? 0xFFFF : Uint16Of(MultiplierPort));
  WriteUnaligned16(Bytes + kSataLunOffset, Uint16Of(Lun));
  return Node;
}
