// Formatters of the messaging nodes (type 3) of storage buses, USB and I2O
// (UEFI 2.10 §10.3.4). Lengths are checked by the walker before any formatter runs.
#include "devpath/to_text/node_formatters.h"
#include "devpath/to_text/node_text_field.h"
#include "devpath/to_text/sas_topology.h"
#include "devpath/usb_class_names.h"
#include "memory_pool.h"

namespace {

constexpr UINTN kUsbWwidSerialOffset = 10;

}  // namespace

VOID EFIAPI NodeToTextAta(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node,
                          BOOLEAN DisplayOnly, BOOLEAN) {
  const UINT8 *Field = NodeBytes(Node);
  const UINT16 Lun = ReadUnaligned16(Field + 6);
  if (DisplayOnly) {
    TextBufferAppend(Text, u"Ata(0x%x)", Lun);
    return;
  }
  TextBufferAppend(Text, u"Ata(%s,%s,0x%x)", Field[4] == 1 ? u"Secondary" : u"Primary",
                   Field[5] == 1 ? u"Slave" : u"Master", Lun);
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
  const UINT8 *Field = NodeBytes(Node);
  TextBufferAppend(Text, u"SasEx(0x");
  TextBufferAppendHexBytes(Text, Field + 4, 8);
  TextBufferAppend(Text, u",0x");
  TextBufferAppendHexBytes(Text, Field + 12, 8);
  TextBufferAppend(Text, u",0x%x,", ReadUnaligned16(Field + 22));
  AppendSasTopology(Text, ReadUnaligned16(Field + 20));
  TextBufferAppend(Text, u")");
}

VOID EFIAPI NodeToTextNVMe(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  const UINT8 *Field = NodeBytes(Node);
  // The EUI-64 is shown most significant byte first, the reverse of storage.
  TextBufferAppend(Text, u"NVMe(0x%x,%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)",
                   ReadUnaligned32(Field + 4), Field[15], Field[14], Field[13], Field[12],
                   Field[11], Field[10], Field[9], Field[8]);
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
  const UINT8 *Field = NodeBytes(Node);
  const UINTN Count = (NodeLength(Node) - kUsbWwidSerialOffset) / sizeof(CHAR16);
  NODE_TEXT_FIELD Serial = {u"", nullptr};
  if (Count != 0) {
    // In place when it ends inside the node, else a terminated copy.
    Serial = OpenUtf16Field(Text, Node, kUsbWwidSerialOffset);
    if (Serial.Text == nullptr) return;  // Text is failed
  }
  TextBufferAppend(Text, u"UsbWwid(0x%x,0x%x,0x%x,\"%s\")", ReadUnaligned16(Field + 6),
                   ReadUnaligned16(Field + 8), ReadUnaligned16(Field + 4),
                   static_cast<const CHAR16 *>(Serial.Text));
  CloseTextField(&Serial);
}

VOID EFIAPI NodeToTextUnit(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  TextBufferAppend(Text, u"Unit(0x%x)", NodeBytes(Node)[4]);
}

VOID EFIAPI NodeToTextUsbClass(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                               BOOLEAN) {
  const UINT8 *Field = NodeBytes(Node);
  const UINT16 VendorId = ReadUnaligned16(Field + 4);
  const UINT16 ProductId = ReadUnaligned16(Field + 6);
  const UINT8 DeviceClass = Field[8];
  const UINT8 DeviceSubClass = Field[9];
  const UINT8 DeviceProtocol = Field[10];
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
  const UINT8 *Field = NodeBytes(Node);
  TextBufferAppend(Text, u"Sata(0x%x,0x%x,0x%x)", ReadUnaligned16(Field + 4),
                   ReadUnaligned16(Field + 6), ReadUnaligned16(Field + 8));
}

VOID EFIAPI NodeToTextI2O(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                          BOOLEAN) {
  TextBufferAppend(Text, u"I2O(0x%x)", ReadUnaligned32(NodeBytes(Node) + 4));
}
