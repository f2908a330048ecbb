// Formatters of the media nodes (type 4, UEFI 2.10 §10.3.5) and the BBS node
// (type 5, §10.3.7). Every read goes through the node's NODE_VIEW
// and stays inside the node.
#include "devpath/media_bbs_layout.h"
#include "devpath/to_text/node_formatters.h"
#include "devpath/to_text/node_view.h"
#include "devpath/to_text/node_text_field.h"

namespace {

// The engine reads a GUID through its address; a local copy keeps that read
// aligned whatever the node's placement.
VOID AppendGuidNode(TEXT_BUFFER *Text, const CHAR16 *Format, const EFI_DEVICE_PATH_PROTOCOL *Node) {
  const EFI_GUID Guid = NODE_VIEW::Of(Node).ReadGuid(kMediaGuidOffset);
  // Format is the node's whole text and must hold exactly one %g, since the GUID's address is the
  // only argument passed.
  TextBufferAppend(Text, Format, &Guid);
}

}  // namespace

VOID EFIAPI NodeToTextHD(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                         BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  // Unsigned: PartitionNumber is a UINT32 and its text must read back as one.
  const UINT32 PartitionNumber = View.Read32(kHdPartitionNumberOffset);
  // This byte decides how the signature field is read: as a UINT32 for MBR, as a 16-byte GUID for
  // GPT, and not at all for other types.
  const UINT8 SignatureType = View.Read8(kHdSignatureTypeOffset);
  const CHAR16 *TypeName = FindNodeValueName(HdSignatureTypeNames, SignatureType);
  // TypeName goes to %s only in the MBR and GUID branches, so HdSignatureTypeNames must keep a row
  // for both types.
  if (SignatureType == kHdSignatureTypeMbr) {
    TextBufferAppend(Text, u"HD(%u,%s,0x%08x,", PartitionNumber, TypeName,
                     View.Read32(kHdSignatureOffset));
  } else if (SignatureType == kHdSignatureTypeGuid) {
    const EFI_GUID Signature = View.ReadGuid(kHdSignatureOffset);
    TextBufferAppend(Text, u"HD(%u,%s,%g,", PartitionNumber, TypeName, &Signature);
  } else {
    // Without a known type the signature cannot be interpreted, so the type is shown as a number
    // and the signature as 0. Partition 1 of type 0 starts HD(1,0,0,
    TextBufferAppend(Text, u"HD(%u,%d,0,", PartitionNumber, SignatureType);
  }
  // Completes all three branches, each of which left the text open after a comma.
  TextBufferAppend(Text, u"0x%lx,0x%lx)", View.Read64(kHdPartitionStartOffset),
                   View.Read64(kHdPartitionSizeOffset));
}

VOID EFIAPI NodeToTextCDROM(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node,
                            BOOLEAN DisplayOnly, BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  const UINT32 BootEntry = View.Read32(kCdromBootEntryOffset);
  // Display text identifies the disc image by its boot entry alone; the partition start and size
  // appear only in the full form.
  if (DisplayOnly) {
    TextBufferAppend(Text, u"CDROM(0x%x)", BootEntry);
    return;
  }
  TextBufferAppend(Text, u"CDROM(0x%x,0x%lx,0x%lx)", BootEntry,
                   View.Read64(kCdromPartitionStartOffset), View.Read64(kCdromPartitionSizeOffset));
}

VOID EFIAPI NodeToTextMedia(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                            BOOLEAN) {
  AppendGuidNode(Text, u"Media(%g)", Node);
}

VOID EFIAPI NodeToTextFilePath(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                               BOOLEAN) {
  NODE_TEXT_FIELD PathName = OpenUtf16Field(Text, Node, kFilePathNameOffset);
  // No text means the field could not be opened and the buffer is already marked as failed, so
  // nothing more may be appended.
  if (PathName.Text == nullptr) return;
  // The name is passed as an argument, not as the format, so a percent sign in a file name is
  // printed as it stands.
  TextBufferAppend(Text, u"%s", static_cast<const CHAR16 *>(PathName.Text));
  // The field may own a pool copy, so it is closed only after the append has finished reading the
  // text.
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
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  // Both ends are printed as 64-bit values, so offsets above 4 GiB keep their upper digits.
  TextBufferAppend(Text, u"Offset(0x%lx,0x%lx)", View.Read64(kOffsetStartOffset),
                   View.Read64(kOffsetEndOffset));
}

VOID EFIAPI NodeToTextRamDisk(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                              BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  const UINT64 StartingAddr = View.Read64(kRamDiskStartOffset);
  const UINT64 EndingAddr = View.Read64(kRamDiskEndOffset);
  const EFI_GUID TypeGuid = View.ReadGuid(kRamDiskTypeOffset);
  const UINT16 Instance = View.Read16(kRamDiskInstanceOffset);
  // A known type's name stands for the GUID. An unknown type falls back to RamDisk with the GUID
  // as a fourth value, so the type is not lost.
  if (const CHAR16 *Name = FindRamDiskTypeName(TypeGuid)) {
    TextBufferAppend(Text, u"%s(0x%lx,0x%lx,%d)", Name, StartingAddr, EndingAddr, Instance);
  } else {
    TextBufferAppend(Text, u"RamDisk(0x%lx,0x%lx,%d,%g)", StartingAddr, EndingAddr, Instance,
                     &TypeGuid);
  }
}

VOID EFIAPI NodeToTextBBS(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node,
                          BOOLEAN DisplayOnly, BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  const UINT16 DeviceType = View.Read16(kBbsDeviceTypeOffset);
  // Opened before anything is appended, so a failure here leaves no half-written BBS( behind.
  NODE_TEXT_FIELD Description = OpenAsciiField(Text, Node, kBbsDescriptionOffset, FALSE);
  if (Description.Text == nullptr) return;
  const CHAR8 *DescriptionText = static_cast<const CHAR8 *>(Description.Text);
  // A device type without a row in the table is shown in hexadecimal. Both branches leave the
  // parenthesis open for the status flag or the plain closing below.
  if (const CHAR16 *Name = FindNodeValueName(BbsDeviceTypeNames, DeviceType)) {
    TextBufferAppend(Text, u"BBS(%s,%a", Name, DescriptionText);
  } else {
    TextBufferAppend(Text, u"BBS(0x%x,%a", DeviceType, DescriptionText);
  }
  // DescriptionText points into this field and must not be used after this call. The rest of the
  // text needs only the node itself.
  CloseTextField(&Description);
  // The status flag is left out of display text, so that form cannot be used to rebuild the flag.
  if (DisplayOnly) {
    TextBufferAppend(Text, u")");
  } else {
    TextBufferAppend(Text, u",0x%x)", View.Read16(kBbsStatusFlagOffset));
  }
}
