// Formatters of the media nodes (type 4, UEFI 2.10 §10.3.5) and the BBS node
// (type 5, §10.3.7). The walker checks minimum lengths first; text fields are
// still read only inside the node.
#include "devpath/media_bbs_layout.h"
#include "devpath/to_text/node_formatters.h"
#include "devpath/to_text/node_text_field.h"

namespace {

// The engine reads a GUID through its address; a local copy keeps that read
// aligned whatever the node's placement.
VOID AppendGuidNode(TEXT_BUFFER *Text, const CHAR16 *Format, const EFI_DEVICE_PATH_PROTOCOL *Node) {
  const EFI_GUID Guid = ReadUnalignedGuid(NodeBytes(Node) + 4);
  TextBufferAppend(Text, Format, &Guid);
}

}  // namespace

VOID EFIAPI NodeToTextHD(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                         BOOLEAN) {
  const UINT8 *Bytes = NodeBytes(Node);
  // Unsigned: PartitionNumber is a UINT32 and its text must read back as one.
  const UINT32 PartitionNumber = ReadUnaligned32(Bytes + 4);
  const UINT8 SignatureType = Bytes[kHdSignatureTypeOffset];
  const CHAR16 *TypeName = FindNodeValueName(HdSignatureTypeNames, SignatureType);
  if (SignatureType == kHdSignatureTypeMbr) {
    TextBufferAppend(Text, u"HD(%u,%s,0x%08x,", PartitionNumber, TypeName,
                     ReadUnaligned32(Bytes + kHdSignatureOffset));
  } else if (SignatureType == kHdSignatureTypeGuid) {
    const EFI_GUID Signature = ReadUnalignedGuid(Bytes + kHdSignatureOffset);
    TextBufferAppend(Text, u"HD(%u,%s,%g,", PartitionNumber, TypeName, &Signature);
  } else {
    TextBufferAppend(Text, u"HD(%u,%d,0,", PartitionNumber, SignatureType);
  }
  TextBufferAppend(Text, u"0x%lx,0x%lx)", ReadUnaligned64(Bytes + 8), ReadUnaligned64(Bytes + 16));
}

VOID EFIAPI NodeToTextCDROM(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node,
                            BOOLEAN DisplayOnly, BOOLEAN) {
  const UINT8 *Bytes = NodeBytes(Node);
  const UINT32 BootEntry = ReadUnaligned32(Bytes + 4);
  if (DisplayOnly) {
    TextBufferAppend(Text, u"CDROM(0x%x)", BootEntry);
    return;
  }
  TextBufferAppend(Text, u"CDROM(0x%x,0x%lx,0x%lx)", BootEntry, ReadUnaligned64(Bytes + 8),
                   ReadUnaligned64(Bytes + 16));
}

VOID EFIAPI NodeToTextMedia(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                            BOOLEAN) {
  AppendGuidNode(Text, u"Media(%g)", Node);
}

VOID EFIAPI NodeToTextFilePath(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                               BOOLEAN) {
  NODE_TEXT_FIELD PathName = OpenUtf16Field(Text, Node, kFilePathNameOffset);
  if (PathName.Text == nullptr) return;
  TextBufferAppend(Text, u"%s", static_cast<const CHAR16 *>(PathName.Text));
  CloseTextField(&PathName);
}

VOID EFIAPI NodeToTextFv(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                         BOOLEAN) {
  AppendGuidNode(Text, u"Fv(%g)", Node);
}

VOID EFIAPI NodeToTextFvFile(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                             BOOLEAN) {
  AppendGuidNode(Text, u"FvFile(%g)", Node);
}

VOID EFIAPI NodeToTextOffset(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                             BOOLEAN) {
  TextBufferAppend(Text, u"Offset(0x%lx,0x%lx)", ReadUnaligned64(NodeBytes(Node) + 8),
                   ReadUnaligned64(NodeBytes(Node) + 16));
}

VOID EFIAPI NodeToTextRamDisk(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                              BOOLEAN) {
  const UINT8 *Bytes = NodeBytes(Node);
  const UINT64 StartingAddr = ReadUnaligned64(Bytes + 4);
  const UINT64 EndingAddr = ReadUnaligned64(Bytes + 12);
  const EFI_GUID TypeGuid = ReadUnalignedGuid(Bytes + 20);
  const UINT16 Instance = ReadUnaligned16(Bytes + 36);
  if (const CHAR16 *Name = FindRamDiskTypeName(TypeGuid)) {
    TextBufferAppend(Text, u"%s(0x%lx,0x%lx,%d)", Name, StartingAddr, EndingAddr, Instance);
  } else {
    TextBufferAppend(Text, u"RamDisk(0x%lx,0x%lx,%d,%g)", StartingAddr, EndingAddr, Instance,
                     &TypeGuid);
  }
}

VOID EFIAPI NodeToTextBBS(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node,
                          BOOLEAN DisplayOnly, BOOLEAN) {
  const UINT8 *Bytes = NodeBytes(Node);
  const UINT16 DeviceType = ReadUnaligned16(Bytes + 4);
  NODE_TEXT_FIELD Description = OpenAsciiField(Text, Node, kBbsDescriptionOffset, FALSE);
  if (Description.Text == nullptr) return;
  const CHAR8 *DescriptionText = static_cast<const CHAR8 *>(Description.Text);
  if (const CHAR16 *Name = FindNodeValueName(BbsDeviceTypeNames, DeviceType)) {
    TextBufferAppend(Text, u"BBS(%s,%a", Name, DescriptionText);
  } else {
    TextBufferAppend(Text, u"BBS(0x%x,%a", DeviceType, DescriptionText);
  }
  CloseTextField(&Description);
  if (DisplayOnly) {
    TextBufferAppend(Text, u")");
  } else {
    TextBufferAppend(Text, u",0x%x)", ReadUnaligned16(Bytes + 6));
  }
}
