// Formatters of the messaging nodes (type 3) of storage buses, USB and I2O,
// and the named forms of the vendor messaging node (UEFI 2.10 §10.3.4). Every
// read goes through the node's NODE_VIEW and stays inside the node.
#include "devpath/to_text/node_formatters.h"
#include "devpath/to_text/node_view.h"
#include "devpath/to_text/node_text_field.h"
#include "devpath/to_text/node_value_text.h"
#include "devpath/messaging_storage_layout.h"
#include "memory_pool.h"

// The text of a SAS DeviceTopology word, e.g. "SATA,Internal,Direct,0x4", with
// no comma before or after.
VOID AppendSasTopology(TEXT_BUFFER *Text, UINT16 DeviceTopology) {
  // Kind says which of the other bits have meaning, so it and the reserved bits are checked before
  // anything else is decoded.
  const UINT16 Kind = DeviceTopology & kSasTopologyKindMask;
  const bool Reserved = (DeviceTopology & kSasTopologyReserved) != 0;
  // With no topology the remaining bits are not looked at. Each result of this function has four
  // comma-separated values, so the fields that callers append afterwards keep their position.
  if (Kind == kSasTopologyNone && !Reserved) {
    TextBufferAppend(Text, u"NoTopology,0,0,0");
    return;
  }
  // A kind beyond the drive bay form, or a reserved bit, makes the decoded fields meaningless. The
  // raw word is shown instead, with zeros in the other three places.
  if (Kind > kSasTopologyDriveBay || Reserved) {
    TextBufferAppend(Text, u"0x%x,0,0,0", DeviceTopology);
    return;
  }
  // Masking with 1 limits each lookup to index 0 or 1. Both tables must have rows for these two
  // values, because the results go to %s unchecked.
  TextBufferAppend(
      Text, u"%s,%s,%s,", (DeviceTopology & kSasTopologySata) != 0 ? u"SATA" : u"SAS",
      FindNodeValueName(SasLocationNames, (DeviceTopology >> kSasTopologyLocationShift) & 1),
      FindNodeValueName(SasConnectionNames, (DeviceTopology >> kSasTopologyConnectionShift) & 1));
  // Only the drive bay kind carries a bay number, so the plain device kind writes 0. In the other
  // branch the shifted word is an int, so a stored 0xFF gives 0x100 and does not wrap to 0.
  if (Kind == kSasTopologyDevice) {
    TextBufferAppend(Text, u"0");
  } else {
    // The word holds the bay number minus one, so bays run from 1 to 256.
    TextBufferAppend(Text, u"0x%x", (DeviceTopology >> kSasTopologyBayShift) + 1);
  }
}

namespace {

// The messaging vendor GUIDs whose text does not depend on the payload.
struct VENDOR_SHORTCUT {
  // Points to the GUID constant; the lookup compares the GUIDs by value, not these addresses.
  const EFI_GUID *Guid;
  // Passed to TextBufferAppend as the format itself, so it must not contain a percent sign.
  const CHAR16 *Text;
};

// Flow control and SAS are kept out of this table because their text depends on fields after the
// GUID.
constexpr VENDOR_SHORTCUT FixedVendorShortcuts[] = {
    {&kPcAnsiGuid, u"VenPcAnsi()"},
    {&kVt100Guid, u"VenVt100()"},
    {&kVt100PlusGuid, u"VenVt100Plus()"},
    {&kVtUtf8Guid, u"VenUtf8()"},
};

VOID AppendUartFlowControl(TEXT_BUFFER *Text, const NODE_VIEW &View) {
  // Only the two lowest bits choose the mode; higher bits of the map are ignored. A map of 0x5,
  // for example, is treated as mode 1.
  const UINT32 Mode = View.Read32(kUartFlowControlMapOffset) & 3;
  // Both bits set names no flow control mode; the node has no text.
  if (const CHAR16 *Name = FindNodeValueName(UartFlowControlNames, Mode)) {
    TextBufferAppend(Text, u"UartFlowCtrl(%s)", Name);
  }
}

// Reads fields well past the GUID, so the node must be long enough for the SAS form and not just
// for a vendor node.
VOID AppendSasVendor(TEXT_BUFFER *Text, const NODE_VIEW &View) {
  TextBufferAppend(Text, u"SAS(0x%lx,0x%lx,0x%x,", View.Read64(kSasVendorAddressOffset),
                   View.Read64(kSasVendorLunOffset), View.Read16(kSasVendorTargetPortOffset));
  // The topology text has no commas at its ends. The line before supplies the leading one and the
  // line after the trailing one.
  AppendSasTopology(Text, View.Read16(kSasVendorTopologyOffset));
  TextBufferAppend(Text, u",0x%x)", View.Read32(kSasVendorReservedOffset));
}

}  // namespace

// Tries the named form of a messaging vendor node. TRUE means that the GUID is known and the
// caller must append nothing more; FALSE leaves Text untouched, so the caller can write the Ven
// form. The caller must offer only messaging nodes, since Type is not checked here.
BOOLEAN AppendMessagingVendorShortcut(TEXT_BUFFER *Text, const NODE_VIEW &View,
                                      const EFI_GUID &Guid) {
  for (const VENDOR_SHORTCUT &Shortcut : FixedVendorShortcuts) {
    if (GuidEquals(Guid, *Shortcut.Guid)) {
      TextBufferAppend(Text, Shortcut.Text);
      return TRUE;
    }
  }
  if (GuidEquals(Guid, kUartFlowControlGuid)) {
    // May append nothing, when both mode bits are set. TRUE is still returned, so the node stays
    // without text and does not fall back to the Ven form.
    AppendUartFlowControl(Text, View);
    return TRUE;
  }
  if (GuidEquals(Guid, kSasGuid)) {
    AppendSasVendor(Text, View);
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
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  const UINT16 Lun = View.Read16(kAtaLunOffset);
  // Display text shows only the LUN; channel and drive appear in the full form.
  if (DisplayOnly) {
    TextBufferAppend(Text, u"Ata(0x%x)", Lun);
    return;
  }
  // Comparing with 1 turns each byte into index 0 or 1, so the lookup stays within two rows. Any
  // value other than 1 is shown with the name of row 0.
  TextBufferAppend(Text, u"Ata(%s,%s,0x%x)",
                   FindNodeValueName(AtaChannelNames, View.Read8(kAtaChannelOffset) == 1),
                   FindNodeValueName(AtaDriveNames, View.Read8(kAtaDriveOffset) == 1), Lun);
}

VOID EFIAPI NodeToTextScsi(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  TextBufferAppend(Text, u"Scsi(0x%x,0x%x)", View.Read16(kScsiPunOffset),
                   View.Read16(kScsiLunOffset));
}

VOID EFIAPI NodeToTextFibre(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                            BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  // The name and LUN are read as 64-bit numbers here, while the FibreEx node prints the same two
  // fields as byte strings.
  TextBufferAppend(Text, u"Fibre(0x%lx,0x%lx)", View.Read64(kFibreWorldWideNameOffset),
                   View.Read64(kFibreLunOffset));
}

VOID EFIAPI NodeToTextFibreEx(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                              BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  // The 0x is written separately because AppendHexField adds only digits, one pair for each byte.
  // Leading zero bytes therefore stay visible, which %lx would drop.
  TextBufferAppend(Text, u"FibreEx(0x");
  AppendHexField(Text, View, kFibreWorldWideNameOffset, kFibreFieldSize);
  TextBufferAppend(Text, u",0x");
  AppendHexField(Text, View, kFibreLunOffset, kFibreFieldSize);
  TextBufferAppend(Text, u")");
}

VOID EFIAPI NodeToTextSasEx(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                            BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  TextBufferAppend(Text, u"SasEx(0x");
  // Address and LUN are 8-byte arrays and are dumped as bytes, unlike the SAS vendor form, which
  // prints them as 64-bit numbers.
  AppendHexField(Text, View, kSasExAddressOffset, 8);
  TextBufferAppend(Text, u",0x");
  AppendHexField(Text, View, kSasExLunOffset, 8);
  TextBufferAppend(Text, u",0x%x,", View.Read16(kSasExTargetPortOffset));
  // Uses the same topology decoder as the SAS vendor form, so the two nodes describe equal words
  // with equal text.
  AppendSasTopology(Text, View.Read16(kSasExTopologyOffset));
  TextBufferAppend(Text, u")");
}

VOID EFIAPI NodeToTextNVMe(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  // The EUI-64 is shown most significant byte first, the reverse of storage.
  const UINT8 *Eui64 = View.Field<8>(kNvmeEui64Offset);
  // Stored bytes 01 02 03 04 05 06 07 08 come out as 08-07-06-05-04-03-02-01. Fixed two-digit
  // groups keep zero bytes in place.
  TextBufferAppend(Text, u"NVMe(0x%x,%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)",
                   View.Read32(kNvmeNamespaceIdOffset), Eui64[7], Eui64[6], Eui64[5], Eui64[4],
                   Eui64[3], Eui64[2], Eui64[1], Eui64[0]);
}

VOID EFIAPI NodeToTextUFS(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                          BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  TextBufferAppend(Text, u"UFS(0x%x,0x%x)", View.Read8(kUfsPunOffset), View.Read8(kUfsLunOffset));
}

VOID EFIAPI NodeToTextSD(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                         BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  TextBufferAppend(Text, u"SD(0x%x)", View.Read8(kSdSlotOffset));
}

VOID EFIAPI NodeToTexteMMC(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  TextBufferAppend(Text, u"eMMC(0x%x)", View.Read8(kEmmcSlotOffset));
}

VOID EFIAPI NodeToTextI1394(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                            BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  // Always 16 digits, padded with zeros and without a 0x prefix, unlike the numbers in most of the
  // neighbouring nodes.
  TextBufferAppend(Text, u"I1394(%016lx)", View.Read64(kI1394GuidOffset));
}

VOID EFIAPI NodeToTextUSB(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                          BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  TextBufferAppend(Text, u"USB(0x%x,0x%x)", View.Read8(kUsbParentPortOffset),
                   View.Read8(kUsbInterfaceOffset));
}

VOID EFIAPI NodeToTextUsbWwid(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                              BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  // Counts whole CHAR16 units only, so a single odd byte after the fixed fields counts as no
  // serial number.
  const UINTN Count = View.BytesFrom(kUsbWwidSerialOffset) / sizeof(CHAR16);
  // The default is an empty literal with nothing to release. A node without a serial number then
  // takes the same append and close path as the others, and %s still gets a valid pointer.
  NODE_TEXT_FIELD Serial = {u"", nullptr};
  if (Count != 0) {
    // In place when it ends inside the node, else a terminated copy.
    Serial = OpenUtf16Field(Text, Node, kUsbWwidSerialOffset);
    if (Serial.Text == nullptr) return;  // Text is failed
  }
  // Vendor and product come before the interface number, although the UEFI node stores the
  // interface first. The quotes are written even for an empty serial number.
  TextBufferAppend(Text, u"UsbWwid(0x%x,0x%x,0x%x,\"%s\")", View.Read16(kUsbWwidVendorOffset),
                   View.Read16(kUsbWwidProductOffset), View.Read16(kUsbWwidInterfaceOffset),
                   static_cast<const CHAR16 *>(Serial.Text));
  // Must follow the append, since Serial may own the pool copy that %s has just read.
  CloseTextField(&Serial);
}

VOID EFIAPI NodeToTextUnit(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  TextBufferAppend(Text, u"Unit(0x%x)", View.Read8(kUnitLunOffset));
}

VOID EFIAPI NodeToTextUsbClass(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                               BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  const UINT16 VendorId = View.Read16(kUsbClassVendorOffset);
  const UINT16 ProductId = View.Read16(kUsbClassProductOffset);
  const UINT8 DeviceClass = View.Read8(kUsbClassClassOffset);
  const UINT8 DeviceSubClass = View.Read8(kUsbClassSubClassOffset);
  const UINT8 DeviceProtocol = View.Read8(kUsbClassProtocolOffset);
  // The name replaces the class number, which leaves four values to print. The lookups run from
  // the most specific class match to the plain fallback, and the first hit ends the function.
  if (const CHAR16 *Name = FindNodeValueName(UsbClassNames, DeviceClass)) {
    TextBufferAppend(Text, u"%s(0x%x,0x%x,0x%x,0x%x)", Name, VendorId, ProductId, DeviceSubClass,
                     DeviceProtocol);
    return;
  }
  // For the application-specific class the name depends on the subclass too, so a match drops both
  // numbers and prints three values. An unknown subclass falls through to the form below.
  if (DeviceClass == kUsbApplicationSpecificClass) {
    if (const CHAR16 *Name = FindNodeValueName(UsbApplicationSubClassNames, DeviceSubClass)) {
      TextBufferAppend(Text, u"%s(0x%x,0x%x,0x%x)", Name, VendorId, ProductId, DeviceProtocol);
      return;
    }
  }
  // Prints all five numbers, so a class with no name loses nothing.
  TextBufferAppend(Text, u"UsbClass(0x%x,0x%x,0x%x,0x%x,0x%x)", VendorId, ProductId, DeviceClass,
                   DeviceSubClass, DeviceProtocol);
}

VOID EFIAPI NodeToTextSata(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  // The multiplier port gets no special word: 0xFFFF, which in UEFI marks a device connected
  // directly to the HBA, is printed as a number like any other.
  TextBufferAppend(Text, u"Sata(0x%x,0x%x,0x%x)", View.Read16(kSataHbaPortOffset),
                   View.Read16(kSataMultiplierPortOffset), View.Read16(kSataLunOffset));
}

VOID EFIAPI NodeToTextI2O(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                          BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  // The target id is read and printed as a full 32-bit value, without a range check.
  TextBufferAppend(Text, u"I2O(0x%x)", View.Read32(kI2oTidOffset));
}
