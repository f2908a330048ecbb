// Formatters of the messaging nodes (type 3) of storage buses, USB and I2O,
// and the named forms of the vendor messaging node (UEFI 2.10 §10.3.4). Lengths are checked by the
// walker before any formatter runs.
#include "devpath/to_text/node_formatters.h"
#include "devpath/to_text/node_text_field.h"
#include "devpath/messaging_storage_layout.h"
#include "memory_pool.h"

namespace {

constexpr UINTN kUsbWwidSerialOffset = 10;

// The text of a SAS DeviceTopology word, e.g. "SATA,Internal,Direct,0x4", with
// no comma before or after.
VOID AppendSasTopology(TEXT_BUFFER *Text, UINT16 DeviceTopology) {
  const UINT16 Kind = DeviceTopology & kSasTopologyKindMask;
  const bool Reserved = (DeviceTopology & kSasTopologyReserved) != 0;
  if (Kind == kSasTopologyNone && !Reserved) {
    TextBufferAppend(Text, u"NoTopology,0,0,0");
    return;
  }
  if (Kind > kSasTopologyDriveBay || Reserved) {
    TextBufferAppend(Text, u"0x%x,0,0,0", DeviceTopology);
    return;
  }
  TextBufferAppend(
      Text, u"%s,%s,%s,", (DeviceTopology & kSasTopologySata) != 0 ? u"SATA" : u"SAS",
      FindNodeValueName(SasLocationNames, (DeviceTopology >> kSasTopologyLocationShift) & 1),
      FindNodeValueName(SasConnectionNames, (DeviceTopology >> kSasTopologyConnectionShift) & 1));
  if (Kind == kSasTopologyDevice) {
    TextBufferAppend(Text, u"0");
  } else {
    // The word holds the bay number minus one, so bays run from 1 to 256.
    TextBufferAppend(Text, u"0x%x", (DeviceTopology >> kSasTopologyBayShift) + 1);
  }
}

// The messaging vendor GUIDs whose text does not depend on the payload.
struct VENDOR_SHORTCUT {
  const EFI_GUID *Guid;
  const CHAR16 *Text;
};

constexpr VENDOR_SHORTCUT FixedVendorShortcuts[] = {
    {&kPcAnsiGuid, u"VenPcAnsi()"},
    {&kVt100Guid, u"VenVt100()"},
    {&kVt100PlusGuid, u"VenVt100Plus()"},
    {&kVtUtf8Guid, u"VenUtf8()"},
};

VOID AppendUartFlowControl(TEXT_BUFFER *Text, const UINT8 *Node) {
  const UINT32 Mode = ReadUnaligned32(Node + kUartFlowControlMapOffset) & 3;
  // Both bits set names no flow control mode; the node has no text.
  if (const CHAR16 *Name = FindNodeValueName(UartFlowControlNames, Mode)) {
    TextBufferAppend(Text, u"UartFlowCtrl(%s)", Name);
  }
}

VOID AppendSasVendor(TEXT_BUFFER *Text, const UINT8 *Node) {
  TextBufferAppend(Text, u"SAS(0x%lx,0x%lx,0x%x,", ReadUnaligned64(Node + 24),
                   ReadUnaligned64(Node + 32), ReadUnaligned16(Node + 42));
  AppendSasTopology(Text, ReadUnaligned16(Node + 40));
  TextBufferAppend(Text, u",0x%x)", ReadUnaligned32(Node + 20));
}

}  // namespace

BOOLEAN AppendMessagingVendorShortcut(TEXT_BUFFER *Text, const UINT8 *Node, const EFI_GUID &Guid) {
  for (const VENDOR_SHORTCUT &Shortcut : FixedVendorShortcuts) {
    if (GuidEquals(Guid, *Shortcut.Guid)) {
      TextBufferAppend(Text, Shortcut.Text);
      return TRUE;
    }
  }
  if (GuidEquals(Guid, kUartFlowControlGuid)) {
    AppendUartFlowControl(Text, Node);
    return TRUE;
  }
  if (GuidEquals(Guid, kSasGuid)) {
    AppendSasVendor(Text, Node);
    return TRUE;
  }
  if (GuidEquals(Guid, kDebugPortGuid)) {
    TextBufferAppend(Text, u"DebugPort()");
    return TRUE;
  }
  return FALSE;
}

VOID EFIAPI NodeToTextAta(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node,
                          BOOLEAN DisplayOnly, BOOLEAN) {
  const UINT8 *Bytes = NodeBytes(Node);
  const UINT16 Lun = ReadUnaligned16(Bytes + 6);
  if (DisplayOnly) {
    TextBufferAppend(Text, u"Ata(0x%x)", Lun);
    return;
  }
  TextBufferAppend(Text, u"Ata(%s,%s,0x%x)", FindNodeValueName(AtaChannelNames, Bytes[4] == 1),
                   FindNodeValueName(AtaDriveNames, Bytes[5] == 1), Lun);
}

VOID EFIAPI NodeToTextScsi(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  TextBufferAppend(Text, u"Scsi(0x%x,0x%x)", ReadUnaligned16(NodeBytes(Node) + 4),
                   ReadUnaligned16(NodeBytes(Node) + 6));
}

VOID EFIAPI NodeToTextFibre(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                            BOOLEAN) {
  TextBufferAppend(Text, u"Fibre(0x%lx,0x%lx)", ReadUnaligned64(NodeBytes(Node) + 8),
                   ReadUnaligned64(NodeBytes(Node) + 16));
}

VOID EFIAPI NodeToTextFibreEx(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                              BOOLEAN) {
  TextBufferAppend(Text, u"FibreEx(0x");
  TextBufferAppendHexBytes(Text, NodeBytes(Node) + 8, 8);
  TextBufferAppend(Text, u",0x");
  TextBufferAppendHexBytes(Text, NodeBytes(Node) + 16, 8);
  TextBufferAppend(Text, u")");
}

VOID EFIAPI NodeToTextSasEx(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                            BOOLEAN) {
  const UINT8 *Bytes = NodeBytes(Node);
  TextBufferAppend(Text, u"SasEx(0x");
  TextBufferAppendHexBytes(Text, Bytes + 4, 8);
  TextBufferAppend(Text, u",0x");
  TextBufferAppendHexBytes(Text, Bytes + 12, 8);
  TextBufferAppend(Text, u",0x%x,", ReadUnaligned16(Bytes + 22));
  AppendSasTopology(Text, ReadUnaligned16(Bytes + 20));
  TextBufferAppend(Text, u")");
}

VOID EFIAPI NodeToTextNVMe(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  const UINT8 *Bytes = NodeBytes(Node);
  // The EUI-64 is shown most significant byte first, the reverse of storage.
  TextBufferAppend(Text, u"NVMe(0x%x,%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)",
                   ReadUnaligned32(Bytes + 4), Bytes[15], Bytes[14], Bytes[13], Bytes[12],
                   Bytes[11], Bytes[10], Bytes[9], Bytes[8]);
}

VOID EFIAPI NodeToTextUFS(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                          BOOLEAN) {
  TextBufferAppend(Text, u"UFS(0x%x,0x%x)", NodeBytes(Node)[4], NodeBytes(Node)[5]);
}

VOID EFIAPI NodeToTextSD(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                         BOOLEAN) {
  TextBufferAppend(Text, u"SD(0x%x)", NodeBytes(Node)[4]);
}

VOID EFIAPI NodeToTexteMMC(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  TextBufferAppend(Text, u"eMMC(0x%x)", NodeBytes(Node)[4]);
}

VOID EFIAPI NodeToTextI1394(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                            BOOLEAN) {
  TextBufferAppend(Text, u"I1394(%016lx)", ReadUnaligned64(NodeBytes(Node) + 8));
}

VOID EFIAPI NodeToTextUSB(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                          BOOLEAN) {
  TextBufferAppend(Text, u"USB(0x%x,0x%x)", NodeBytes(Node)[4], NodeBytes(Node)[5]);
}

VOID EFIAPI NodeToTextUsbWwid(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                              BOOLEAN) {
  const UINT8 *Bytes = NodeBytes(Node);
  const UINTN Count = (NodeLength(Node) - kUsbWwidSerialOffset) / sizeof(CHAR16);
  NODE_TEXT_FIELD Serial = {u"", nullptr};
  if (Count != 0) {
    // In place when it ends inside the node, else a terminated copy.
    Serial = OpenUtf16Field(Text, Node, kUsbWwidSerialOffset);
    if (Serial.Text == nullptr) return;  // Text is failed
  }
  TextBufferAppend(Text, u"UsbWwid(0x%x,0x%x,0x%x,\"%s\")", ReadUnaligned16(Bytes + 6),
                   ReadUnaligned16(Bytes + 8), ReadUnaligned16(Bytes + 4),
                   static_cast<const CHAR16 *>(Serial.Text));
  CloseTextField(&Serial);
}

VOID EFIAPI NodeToTextUnit(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  TextBufferAppend(Text, u"Unit(0x%x)", NodeBytes(Node)[4]);
}

VOID EFIAPI NodeToTextUsbClass(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                               BOOLEAN) {
  const UINT8 *Bytes = NodeBytes(Node);
  const UINT16 VendorId = ReadUnaligned16(Bytes + 4);
  const UINT16 ProductId = ReadUnaligned16(Bytes + 6);
  const UINT8 DeviceClass = Bytes[8];
  const UINT8 DeviceSubClass = Bytes[9];
  const UINT8 DeviceProtocol = Bytes[10];
  if (const CHAR16 *Name = FindNodeValueName(UsbClassNames, DeviceClass)) {
    TextBufferAppend(Text, u"%s(0x%x,0x%x,0x%x,0x%x)", Name, VendorId, ProductId, DeviceSubClass,
                     DeviceProtocol);
    return;
  }
  if (DeviceClass == kUsbApplicationSpecificClass) {
    if (const CHAR16 *Name = FindNodeValueName(UsbApplicationSubClassNames, DeviceSubClass)) {
      TextBufferAppend(Text, u"%s(0x%x,0x%x,0x%x)", Name, VendorId, ProductId, DeviceProtocol);
      return;
    }
  }
  TextBufferAppend(Text, u"UsbClass(0x%x,0x%x,0x%x,0x%x,0x%x)", VendorId, ProductId, DeviceClass,
                   DeviceSubClass, DeviceProtocol);
}

VOID EFIAPI NodeToTextSata(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  const UINT8 *Bytes = NodeBytes(Node);
  TextBufferAppend(Text, u"Sata(0x%x,0x%x,0x%x)", ReadUnaligned16(Bytes + 4),
                   ReadUnaligned16(Bytes + 6), ReadUnaligned16(Bytes + 8));
}

VOID EFIAPI NodeToTextI2O(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                          BOOLEAN) {
  TextBufferAppend(Text, u"I2O(0x%x)", ReadUnaligned32(NodeBytes(Node) + 4));
}
