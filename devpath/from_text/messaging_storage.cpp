// Parsers of messaging nodes for storage, buses, vendor-defined terminals and
// USB (layouts: UEFI 2.10 §10.3.4; text forms: §10.6).
#include "devpath/from_text/parser_fields.h"
#include "devpath/from_text/text_scan.h"
#include "devpath/from_text/text_to_node_table.h"
#include "devpath/from_text/usb_class_node.h"
#include "devpath/messaging_storage_layout.h"
#include "memory_pool.h"

namespace {

// A serial stored as CHAR16 after 10 bytes must keep the node within 16 bits.
constexpr UINTN kMaximumWwidSerialLength = (kMaximumNodeLength - kUsbWwidSerialOffset) / 2;
// (65,535 - 10) / 2 rounds down to 32,762, and the longest node is 10 + 2 * 32,762 = 65,534 bytes.
// The odd byte left over cannot hold a CHAR16.
static_assert(kMaximumWwidSerialLength == 32762);

// Fixes the node type for the parsers of this file. A null from a failed allocation is handed on,
// and callers test for it before writing.
EFI_DEVICE_PATH_PROTOCOL *NewMessagingNode(UINT8 SubType, UINT16 Length) {
  return NewDeviceNode(MESSAGING_DEVICE_PATH, SubType, Length);
}

// Length covers the whole node, header and GUID included, so it must be at least
// kVendorNodeMinimumLength, or the copy would run past the node. It must also fit 16 bits. The
// caller fills in what follows the GUID, after its own test for null.
EFI_DEVICE_PATH_PROTOCOL *NewVendorMessagingNode(const EFI_GUID &Guid, UINTN Length) {
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMessagingNode(kSubTypeVenMsg, static_cast<UINT16>(Length));
  if (Node != nullptr) MemCopy(NodeBytes(Node) + kVendorGuidOffset, &Guid, sizeof Guid);
  return Node;
}

// The ids of a USB class node use all ones for "any".
UINT8 UsbByteOf(const CHAR16 *Text) { return Text[0] == 0 ? 0xFF : Uint8Of(Text); }
// The 16-bit counterpart, for vendor and product ids. Only an empty parameter means any: a written
// 0 stays 0.
UINT16 UsbWordOf(const CHAR16 *Text) { return Text[0] == 0 ? 0xFFFF : Uint16Of(Text); }

// Fibre and FibreEx differ only in the byte order of their two 64-bit fields.
EFI_DEVICE_PATH_PROTOCOL *TextToFibreChannelNode(CHAR16 *Parameters, UINT8 SubType,
                                                 bool BigEndian) {
  const CHAR16 *WorldWideName = NextParameter(&Parameters);
  const CHAR16 *Lun = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMessagingNode(SubType, kFibreNodeLength);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  if (BigEndian) {
    // For a name of 0x0102030405060708 the FibreEx node holds the bytes 01 to 08 in reading order,
    // while the Fibre node below holds them as 08 to 01.
    WriteBigEndian64(Bytes + kFibreWorldWideNameOffset, TextToUint64Value(WorldWideName));
    WriteBigEndian64(Bytes + kFibreLunOffset, TextToUint64Value(Lun));
  } else {
    WriteUnaligned64(Bytes + kFibreWorldWideNameOffset, TextToUint64Value(WorldWideName));
    WriteUnaligned64(Bytes + kFibreLunOffset, TextToUint64Value(Lun));
  }
  return Node;
}

// The seven leading parameters that "SAS" and "SasEx" share, in text order.
struct SAS_TEXT {
  // The members point into the parameter text and own nothing, so a SAS_TEXT is usable only as
  // long as that text is.
  const CHAR16 *Address;
  const CHAR16 *Lun;
  const CHAR16 *RelativeTargetPort;
  const CHAR16 *DeviceType;
  // Location, connection and drive bay matter only when the device type is SAS or SATA; for other
  // device types TextToSasTopology does not look at them.
  const CHAR16 *Location;
  const CHAR16 *Connection;
  const CHAR16 *DriveBay;
};

// Takes the address of the caller's position so that the caller can go on reading after the
// seventh parameter, as the SAS parser does for its eighth. The assignments must stay in text
// order, because each call returns whatever comes next.
SAS_TEXT NextSasParameters(CHAR16 **Parameters) {
  SAS_TEXT Text;
  Text.Address = NextParameter(Parameters);
  Text.Lun = NextParameter(Parameters);
  Text.RelativeTargetPort = NextParameter(Parameters);
  Text.DeviceType = NextParameter(Parameters);
  Text.Location = NextParameter(Parameters);
  Text.Connection = NextParameter(Parameters);
  Text.DriveBay = NextParameter(Parameters);
  return Text;
}

UINT16 TextToSasTopology(const SAS_TEXT &Text) {
  // Without topology information the other three texts are not used, whatever they hold.
  if (ParameterIs(Text.DeviceType, u"NoTopology")) return kSasTopologyNone;
  const bool Sata = ParameterIs(Text.DeviceType, u"SATA");
  // Text other than the three keywords is taken as the finished 16-bit word, so location,
  // connection and bay are not merged into it.
  if (!Sata && !ParameterIs(Text.DeviceType, u"SAS")) return Uint16Of(Text.DeviceType);
  // Bays are counted from 1 in the text and from 0 in the node, and text 0 or an empty one means
  // that no bay is given. Bay 1 is stored as 0 and bay 256 as 255, the most the byte holds. The
  // low part of the word records whether the bay byte is meaningful, so a stored 0 is not
  // ambiguous.
  const UINTN Bay = Uint16Of(Text.DriveBay);
  UINTN Word = Bay == 0 ? kSasTopologyDevice
                        : kSasTopologyDriveBay | (((Bay - 1) & 0xFF) << kSasTopologyBayShift);
  if (Sata) Word |= kSasTopologySata;
  // Location and connection may be numbers instead of names, so the masks hold them to one and two
  // bits. A connection of 5 becomes 1 and does not spill into the bay byte.
  Word |= (KeywordOrNumber(Text.Location, SasLocationNames) & 1) << kSasTopologyLocationShift;
  Word |= (KeywordOrNumber(Text.Connection, SasConnectionNames) & 3) << kSasTopologyConnectionShift;
  return static_cast<UINT16>(Word);
}

// A name missing from the lists gives the all-from-text preset, which the
// parsers below refuse at compile time.
constexpr USB_CLASS_PRESET NamedUsbClassPreset(const CHAR16 *Name) {
  // A row in this list fixes the class alone; the subclass is still to be read from the text.
  for (const NODE_VALUE_NAME &Row : UsbClassNames) {
    if (ParameterIs(Row.Name, Name)) return {FALSE, static_cast<UINT8>(Row.Value), TRUE, 0};
  }
  // These names share one class and differ by subclass, so both values are fixed and the text
  // holds neither.
  for (const NODE_VALUE_NAME &Row : UsbApplicationSubClassNames) {
    if (ParameterIs(Row.Name, Name)) {
      return {FALSE, kUsbApplicationSpecificClass, FALSE, static_cast<UINT8>(Row.Value)};
    }
  }
  return {TRUE, 0, TRUE, 0};
}

}  // namespace

// The argument both completes the parser's name and is the key for the two lists. The check works
// because ClassFromText is TRUE only in the preset returned for an unlisted name. Preset is a
// static constant, so the reference handed to TextToUsbClassNode does not point to a temporary.
#define USB_NAMED_CLASS_PARSER(Name)                                            \
  DECLARE_NODE_PARSER(TextToNode##Name) {                                       \
    static constexpr USB_CLASS_PRESET Preset = NamedUsbClassPreset(u"" #Name);  \
    static_assert(!Preset.ClassFromText, #Name " is no listed USB class name"); \
    return TextToUsbClassNode(Parameters, Preset);                              \
  }

EFI_DEVICE_PATH_PROTOCOL *TextToUsbClassNode(CHAR16 *Parameters, const USB_CLASS_PRESET &Preset) {
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMessagingNode(kSubTypeUsbClass, kUsbClassNodeLength);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  // Vendor and product come first in each form of the text, so they are taken here and stored
  // further down. The reads that follow depend on the preset.
  const CHAR16 *VendorId = NextParameter(&Parameters);
  const CHAR16 *ProductId = NextParameter(&Parameters);
  // A parameter is consumed only when the preset does not supply the value. UsbClass therefore
  // reads five parameters, a class name such as UsbHID four, and a name that also fixes the
  // subclass three. These statements must keep their order, or the protocol would be read from the
  // wrong place.
  Bytes[kUsbClassClassOffset] =
      Preset.ClassFromText ? UsbByteOf(NextParameter(&Parameters)) : Preset.Class;
  Bytes[kUsbClassSubClassOffset] =
      Preset.SubClassFromText ? UsbByteOf(NextParameter(&Parameters)) : Preset.SubClass;
  Bytes[kUsbClassProtocolOffset] = UsbByteOf(NextParameter(&Parameters));
  WriteUnaligned16(Bytes + kUsbClassVendorOffset, UsbWordOf(VendorId));
  WriteUnaligned16(Bytes + kUsbClassProductOffset, UsbWordOf(ProductId));
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeAta) {
  const CHAR16 *Channel = NextParameter(&Parameters);
  const CHAR16 *Drive = NextParameter(&Parameters);
  const CHAR16 *Lun = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMessagingNode(kSubTypeAta, kAtaNodeLength);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  // Channel and drive may be given by name or as a number; the result is cut to one byte.
  Bytes[kAtaChannelOffset] = static_cast<UINT8>(KeywordOrNumber(Channel, AtaChannelNames));
  Bytes[kAtaDriveOffset] = static_cast<UINT8>(KeywordOrNumber(Drive, AtaDriveNames));
  WriteUnaligned16(Bytes + kAtaLunOffset, Uint16Of(Lun));
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeScsi) {
  const CHAR16 *Pun = NextParameter(&Parameters);
  const CHAR16 *Lun = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMessagingNode(kSubTypeScsi, kScsiNodeLength);
  if (Node == nullptr) return nullptr;
  WriteUnaligned16(NodeBytes(Node) + kScsiPunOffset, Uint16Of(Pun));
  WriteUnaligned16(NodeBytes(Node) + kScsiLunOffset, Uint16Of(Lun));
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeFibre) {
  // Both fields are stored little-endian here.
  return TextToFibreChannelNode(Parameters, kSubTypeFibre, false);
}

DECLARE_NODE_PARSER(TextToNodeFibreEx) {
  // The extended node keeps both fields as byte arrays, so the number is stored with its highest
  // byte first.
  return TextToFibreChannelNode(Parameters, kSubTypeFibreEx, true);
}

DECLARE_NODE_PARSER(TextToNodeI1394) {
  const CHAR16 *Guid = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMessagingNode(kSubTypeI1394, kI1394NodeLength);
  if (Node == nullptr) return nullptr;
  // This GUID is a 64-bit number written in hexadecimal, not a 16-byte EFI_GUID, so the GUID
  // reader used for vendor nodes does not fit.
  WriteUnaligned64(NodeBytes(Node) + kI1394GuidOffset, HexTextToUint64(Guid));
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeUSB) {
  const CHAR16 *ParentPort = NextParameter(&Parameters);
  const CHAR16 *Interface = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMessagingNode(kSubTypeUSB, kUsbNodeLength);
  if (Node == nullptr) return nullptr;
  NodeBytes(Node)[kUsbParentPortOffset] = Uint8Of(ParentPort);
  NodeBytes(Node)[kUsbInterfaceOffset] = Uint8Of(Interface);
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeI2O) {
  const CHAR16 *Tid = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMessagingNode(kSubTypeI2O, kI2oNodeLength);
  if (Node == nullptr) return nullptr;
  WriteUnaligned32(NodeBytes(Node) + kI2oTidOffset, Uint32Of(Tid));
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeVenMsg) {
  return TextToVendorNode(Parameters, MESSAGING_DEVICE_PATH, kSubTypeVenMsg);
}

// The terminal and debug-port shortcuts take no parameters.
DECLARE_NODE_PARSER(TextToNodeVenPcAnsi) {
  (void)Parameters;
  // The GUID alone identifies the terminal type, so the node ends right after it and carries no
  // vendor data.
  return NewVendorMessagingNode(kPcAnsiGuid, kVendorNodeMinimumLength);
}

DECLARE_NODE_PARSER(TextToNodeVenVt100) {
  (void)Parameters;
  return NewVendorMessagingNode(kVt100Guid, kVendorNodeMinimumLength);
}

DECLARE_NODE_PARSER(TextToNodeVenVt100Plus) {
  (void)Parameters;
  return NewVendorMessagingNode(kVt100PlusGuid, kVendorNodeMinimumLength);
}

DECLARE_NODE_PARSER(TextToNodeVenUtf8) {
  (void)Parameters;
  return NewVendorMessagingNode(kVtUtf8Guid, kVendorNodeMinimumLength);
}

DECLARE_NODE_PARSER(TextToNodeUartFlowCtrl) {
  const CHAR16 *FlowControl = NextParameter(&Parameters);
  // The node is a vendor node whose data, the flow control map, follows the GUID. The helper
  // writes the GUID, so only the map is left to fill in.
  EFI_DEVICE_PATH_PROTOCOL *Node =
      NewVendorMessagingNode(kUartFlowControlGuid, kUartFlowControlNodeLength);
  if (Node == nullptr) return nullptr;
  // The lookup's result is discarded, so text that is not listed, or empty, is stored as 0. Unlike
  // most keyword fields, a bare number is not accepted here.
  UINTN Map = 0;
  (void)FindParameterKeyword(FlowControl, UartFlowControlNames, &Map);
  WriteUnaligned32(NodeBytes(Node) + kUartFlowControlMapOffset, static_cast<UINT32>(Map));
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeSAS) {
  const SAS_TEXT Text = NextSasParameters(&Parameters);
  // Stored ahead of the address in the node but last in the text, so it can be read only after the
  // seven shared parameters.
  const CHAR16 *Reserved = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewVendorMessagingNode(kSasGuid, kSasVendorNodeLength);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  WriteUnaligned32(Bytes + kSasVendorReservedOffset, Uint32Of(Reserved));
  // In this vendor node the address and the LUN are little-endian numbers. SasEx below stores the
  // same two parameters the other way round, so the writers cannot be swapped.
  WriteUnaligned64(Bytes + kSasVendorAddressOffset, TextToUint64Value(Text.Address));
  WriteUnaligned64(Bytes + kSasVendorLunOffset, TextToUint64Value(Text.Lun));
  WriteUnaligned16(Bytes + kSasVendorTopologyOffset, TextToSasTopology(Text));
  WriteUnaligned16(Bytes + kSasVendorTargetPortOffset, Uint16Of(Text.RelativeTargetPort));
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeSasEx) {
  const SAS_TEXT Text = NextSasParameters(&Parameters);
  // SasEx has a subtype of its own in place of a vendor GUID, and it has no reserved parameter.
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMessagingNode(kSubTypeSasEx, kSasExNodeLength);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  // Address and LUN are byte arrays here, highest byte first, while the topology and the target
  // port remain little-endian 16-bit values.
  WriteBigEndian64(Bytes + kSasExAddressOffset, TextToUint64Value(Text.Address));
  WriteBigEndian64(Bytes + kSasExLunOffset, TextToUint64Value(Text.Lun));
  WriteUnaligned16(Bytes + kSasExTopologyOffset, TextToSasTopology(Text));
  WriteUnaligned16(Bytes + kSasExTargetPortOffset, Uint16Of(Text.RelativeTargetPort));
  return Node;
}

// The EUI-64 text is up to eight "-"-separated hexadecimal groups, first group
// last in the field, so the field read as a UINT64 is the text's number.
DECLARE_NODE_PARSER(TextToNodeNVMe) {
  const CHAR16 *NamespaceId = NextParameter(&Parameters);
  // Not const, because the loop below overwrites each dash with a NUL to end the group before it.
  CHAR16 *Group = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMessagingNode(kSubTypeNVMe, kNvmeNodeLength);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  WriteUnaligned32(Bytes + kNvmeNamespaceIdOffset, Uint32Of(NamespaceId));
  // For 01-23-45-67-89-AB-CD-EF the first round puts 0x01 in the field's last byte and the eighth
  // puts 0xEF in its first. The count is fixed at eight, so further groups are left unread and the
  // writes stay inside the field.
  for (UINTN Index = 0; Index < 8; ++Index) {
    CHAR16 *Next = Group;
    while (*Next != 0 && *Next != u'-') ++Next;
    // Steps over the dash only when there is one. At the end of the text Next stays on the NUL, so
    // the remaining rounds see empty groups and do not run past the string.
    if (*Next == u'-') *Next++ = 0;
    // Reset in each round, since the reader's result is ignored: an empty or unreadable group must
    // give 0, not the value of the group before it.
    UINTN Value = 0;
    (void)HexTextToUintn(Group, nullptr, &Value);
    // Each group gives one byte; of a longer number only the low 8 bits are stored.
    Bytes[kNvmeEui64Offset + 7 - Index] = static_cast<UINT8>(Value);
    Group = Next;
  }
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeUFS) {
  const CHAR16 *Pun = NextParameter(&Parameters);
  const CHAR16 *Lun = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMessagingNode(kSubTypeUFS, kUfsNodeLength);
  if (Node == nullptr) return nullptr;
  NodeBytes(Node)[kUfsPunOffset] = Uint8Of(Pun);
  NodeBytes(Node)[kUfsLunOffset] = Uint8Of(Lun);
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeSD) {
  const CHAR16 *Slot = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMessagingNode(kSubTypeSD, kSdNodeLength);
  if (Node == nullptr) return nullptr;
  NodeBytes(Node)[kSdSlotOffset] = Uint8Of(Slot);
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeeMMC) {
  const CHAR16 *Slot = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMessagingNode(kSubTypeeMMC, kEmmcNodeLength);
  if (Node == nullptr) return nullptr;
  NodeBytes(Node)[kEmmcSlotOffset] = Uint8Of(Slot);
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeDebugPort) {
  (void)Parameters;
  return NewVendorMessagingNode(kDebugPortGuid, kVendorNodeMinimumLength);
}

// USB class family (UEFI 2.10 §10.3.4). The class, or class and subclass,
// that a name fixes come from the list the formatter uses.
DECLARE_NODE_PARSER(TextToNodeUsbClass) {
  return TextToUsbClassNode(Parameters, {TRUE, 0, TRUE, 0});
}
// A name listed here must also be in one of the two name lists that NamedUsbClassPreset searches,
// or the build fails.
USB_NAMED_CLASS_PARSER(UsbAudio)
USB_NAMED_CLASS_PARSER(UsbCDCControl)
USB_NAMED_CLASS_PARSER(UsbHID)
USB_NAMED_CLASS_PARSER(UsbImage)
USB_NAMED_CLASS_PARSER(UsbPrinter)
USB_NAMED_CLASS_PARSER(UsbMassStorage)
USB_NAMED_CLASS_PARSER(UsbHub)
USB_NAMED_CLASS_PARSER(UsbCDCData)
USB_NAMED_CLASS_PARSER(UsbSmartCard)
USB_NAMED_CLASS_PARSER(UsbVideo)
USB_NAMED_CLASS_PARSER(UsbDiagnostic)
USB_NAMED_CLASS_PARSER(UsbWireless)
USB_NAMED_CLASS_PARSER(UsbDeviceFirmwareUpdate)
USB_NAMED_CLASS_PARSER(UsbIrdaBridge)
USB_NAMED_CLASS_PARSER(UsbTestAndMeasurement)

// A serial that would push the node past 65,535 bytes is refused, not cut: a
// cut serial would name another device.
DECLARE_NODE_PARSER(TextToNodeUsbWwid) {
  const CHAR16 *VendorId = NextParameter(&Parameters);
  const CHAR16 *ProductId = NextParameter(&Parameters);
  const CHAR16 *InterfaceNumber = NextParameter(&Parameters);
  CHAR16 *Serial = NextParameter(&Parameters);
  // Measured no further than the longest storable serial with its two quotes.
  const UINTN TextLength = Utf16LengthBounded(Serial, kMaximumWwidSerialLength + 3);
  // A quoted serial may be two characters longer than a bare one. A bare serial of 32,763
  // characters therefore passes this test and is caught by the one on SerialLength below.
  if (TextLength > kMaximumWwidSerialLength + 2) return nullptr;
  // The minimum of two keeps a lone quote from counting as both the opening and the closing one;
  // it is then stored as an ordinary character. Quotes are removed only as a pair.
  const bool Quoted = TextLength >= 2 && Serial[0] == u'"' && Serial[TextLength - 1] == u'"';
  const UINTN SerialLength = Quoted ? TextLength - 2 : TextLength;
  if (SerialLength > kMaximumWwidSerialLength) return nullptr;
  // The serial takes two bytes per character and has no NUL, so readers get its length from the
  // node's Length. An empty serial, quoted or not, gives a 10-byte node.
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMessagingNode(
      kSubTypeUsbWwid, static_cast<UINT16>(kUsbWwidSerialOffset + 2 * SerialLength));
  if (Node == nullptr) return nullptr;
  if (Quoted) {
    // Done only once the node exists, so a failed allocation leaves the serial's text untouched.
    // Serial then points past the opening quote, which the copy below relies on: it takes
    // SerialLength characters from there.
    Serial[TextLength - 1] = 0;
    ++Serial;
  }
  UINT8 *Bytes = NodeBytes(Node);
  // The node stores the interface number first, while the text gives it after vendor and product.
  WriteUnaligned16(Bytes + kUsbWwidInterfaceOffset, Uint16Of(InterfaceNumber));
  WriteUnaligned16(Bytes + kUsbWwidVendorOffset, Uint16Of(VendorId));
  WriteUnaligned16(Bytes + kUsbWwidProductOffset, Uint16Of(ProductId));
  MemCopy(Bytes + kUsbWwidSerialOffset, Serial, 2 * SerialLength);
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeUnit) {
  const CHAR16 *Lun = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewMessagingNode(kSubTypeUnit, kUnitNodeLength);
  if (Node == nullptr) return nullptr;
  // The unit number is one byte here, unlike the 16-bit LUN of the ATA and SCSI nodes.
  NodeBytes(Node)[kUnitLunOffset] = Uint8Of(Lun);
  return Node;
}
