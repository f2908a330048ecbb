// Parsers of the hardware (type 1) and ACPI (type 2) nodes (UEFI 2.10 §10.3.2,
// §10.3.3), and the vendor, EISA id and ACPI shortcut builders other parsers
// share. A node that would pass 65,535 bytes is refused with NULL.
#include "devpath/from_text/parser_fields.h"
#include "devpath/from_text/text_scan.h"
#include "devpath/from_text/text_to_node_table.h"
#include "devpath/hardware_acpi_layout.h"
#include "memory_pool.h"

namespace {

constexpr UINT16 kPciLength = 6;

UINTN TextLength(const CHAR16 *Text) { return Utf16LengthBounded(Text, kTextLengthBound); }

// The text's low bytes, then a NUL; returns the byte after it.
UINT8 *StoreAsciiString(UINT8 *Destination, const CHAR16 *Text) {
  // The caller must have sized the node for Length + 1 bytes. The returned position lets several
  // strings be stored back to back.
  const UINTN Length = TextLength(Text);
  CopyLowBytes(Destination, Text, Length);
  Destination[Length] = 0;
  return Destination + Length + 1;
}

// Hid holds the vendor letters in its low 16 bits and the product number in its high 16 bits. The
// fields are written unaligned because a node inside a path can start at any byte.
EFI_DEVICE_PATH_PROTOCOL *NewAcpiNode(UINT32 Hid, UINT32 Uid) {
  EFI_DEVICE_PATH_PROTOCOL *Node = NewDeviceNode(ACPI_DEVICE_PATH, kSubTypeAcpi, kAcpiNodeLength);
  if (Node == nullptr) return nullptr;
  WriteUnaligned32(NodeBytes(Node) + kAcpiHidOffset, Hid);
  WriteUnaligned32(NodeBytes(Node) + kAcpiUidOffset, Uid);
  return Node;
}

// The product number of a named ACPI shortcut, from the list the formatter
// uses; 0 for a name the list lacks, which the parsers refuse at compile time.
constexpr UINT32 NamedAcpiProduct(const CHAR16 *Name) {
  for (const NODE_VALUE_NAME &Row : AcpiShortcutRows) {
    if (ParameterIs(Row.Name, Name)) return static_cast<UINT32>(Row.Value);
  }
  return 0;
}

}  // namespace

// Defines the parser of one named shortcut. Pasting u"" before the stringized name makes it a
// UTF-16 literal, so PciRoot yields TextToNodePciRoot and looks up u"PciRoot" at compile time; a
// misspelt name stops the build.
#define ACPI_NAMED_PARSER(Name)                                              \
  DECLARE_NODE_PARSER(TextToNode##Name) {                                    \
    static constexpr UINT32 Product = NamedAcpiProduct(u"" #Name);           \
    static_assert(Product != 0, #Name " is no listed ACPI shortcut name");   \
    return TextToAcpiShortcutNode(Parameters, static_cast<UINT16>(Product)); \
  }

// Builds a vendor node of the given type from a GUID and optional hexadecimal data. Five digits
// take (5 + 1) / 2 = 3 payload bytes; no data leaves just the header and GUID.
EFI_DEVICE_PATH_PROTOCOL *TextToVendorNode(CHAR16 *Parameters, UINT8 Type, UINT8 SubType) {
  const CHAR16 *GuidText = NextParameter(&Parameters);
  const CHAR16 *DataText = NextParameter(&Parameters);
  // Half the digits rounded up: an odd last digit keeps its byte, left zero.
  const UINTN DataBytes = (TextLength(DataText) + 1) / 2;
  // Checked before the cast to UINT16 below, which would otherwise wrap and allocate a node
  // smaller than its data.
  if (DataBytes > kMaximumNodeLength - kVendorNodeMinimumLength) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL *Node =
      NewDeviceNode(Type, SubType, static_cast<UINT16>(kVendorNodeMinimumLength + DataBytes));
  if (Node == nullptr) return nullptr;
  TextToGuidField(GuidText, NodeBytes(Node) + kVendorGuidOffset);
  (void)HexTextToBytes(DataText, 2 * DataBytes, NodeBytes(Node) + kVendorNodeMinimumLength,
                       DataBytes);
  return Node;
}

// Packs three letters of 5 bits each, first letter highest, into the low half and the hexadecimal
// product into the high half. "PNP0A03" gives 16, 14, 16, so 0x4000 | 0x1C0 | 0x10 = 0x41D0, and
// with the product 0x0A0341D0. NULL gives 0.
UINT32 EisaIdTextToUint32(const CHAR16 *Text) {
  if (Text == nullptr) return 0;
  UINT32 Letters = 0;
  UINTN Index = 0;
  // Stops at the NUL, so a text shorter than three letters is never read past its end and keeps
  // product 0.
  for (; Index < 3 && Text[Index] != 0; ++Index) {
    // The mask keeps a letter's place in the alphabet and drops its case: "P" and "p" both give
    // 16.
    Letters |= static_cast<UINT32>(Text[Index] & 0x1F) << (5 * (2 - Index));
  }
  UINTN Product = 0;
  if (Index == 3) (void)HexTextToUintn(Text + 3, nullptr, &Product);
  // The cast to 32 bits keeps only the product's low 16 bits, so 0x12345 is stored as 0x2345.
  return Letters | static_cast<UINT32>(Product << 16);
}

// Builds the ACPI node of a shortcut whose text gives only the UID; the product number comes from
// the calling parser.
EFI_DEVICE_PATH_PROTOCOL *TextToAcpiShortcutNode(CHAR16 *Parameters, UINT16 ProductNumber) {
  const CHAR16 *UidText = NextParameter(&Parameters);
  // Widened before the shift, because a UINT16 promotes to int and a product of 0x8000 or more
  // would reach the sign bit. 0x0A03 becomes 0x0A030000, with the vendor in the low half.
  return NewAcpiNode(static_cast<UINT32>(ProductNumber) << 16 | kPnpVendorHalf,
                     static_cast<UINT32>(TextToUintn(UidText)));
}

// Each NextParameter call consumes one parameter, so the calls must follow the text's order,
// device then function, whatever order the node stores them in.
DECLARE_NODE_PARSER(TextToNodePci) {
  const CHAR16 *DeviceText = NextParameter(&Parameters);
  const CHAR16 *FunctionText = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewDeviceNode(HARDWARE_DEVICE_PATH, kSubTypePci, kPciLength);
  if (Node == nullptr) return nullptr;
  // Only the low byte is kept here and for the device: 256 is stored as 0.
  NodeBytes(Node)[kPciFunctionOffset] = static_cast<UINT8>(TextToUintn(FunctionText));
  NodeBytes(Node)[kPciDeviceOffset] = static_cast<UINT8>(TextToUintn(DeviceText));
  return Node;
}

DECLARE_NODE_PARSER(TextToNodePcCard) {
  const CHAR16 *FunctionText = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node =
      NewDeviceNode(HARDWARE_DEVICE_PATH, kSubTypePcCard, kPcCardNodeLength);
  if (Node == nullptr) return nullptr;
  NodeBytes(Node)[kPcCardFunctionOffset] = static_cast<UINT8>(TextToUintn(FunctionText));
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeMemoryMapped) {
  const CHAR16 *MemoryTypeText = NextParameter(&Parameters);
  const CHAR16 *StartText = NextParameter(&Parameters);
  const CHAR16 *EndText = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node =
      NewDeviceNode(HARDWARE_DEVICE_PATH, kSubTypeMemoryMapped, kMemoryMappedNodeLength);
  if (Node == nullptr) return nullptr;
  // Both start at 0, so they are defined before the conversions fill them in.
  UINT64 Start = 0;
  UINT64 End = 0;
  TextToUint64(StartText, &Start);
  TextToUint64(EndText, &End);
  // The text gives the memory type first and the node keeps 32 bits of it, while the start and end
  // addresses keep all 64.
  WriteUnaligned32(NodeBytes(Node) + kMemoryMappedTypeOffset,
                   static_cast<UINT32>(TextToUintn(MemoryTypeText)));
  WriteUnaligned64(NodeBytes(Node) + kMemoryMappedStartOffset, Start);
  WriteUnaligned64(NodeBytes(Node) + kMemoryMappedEndOffset, End);
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeVenHw) {
  return TextToVendorNode(Parameters, HARDWARE_DEVICE_PATH, kSubTypeVenHw);
}

DECLARE_NODE_PARSER(TextToNodeCtrl) {
  const CHAR16 *ControllerText = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node =
      NewDeviceNode(HARDWARE_DEVICE_PATH, kSubTypeCtrl, kCtrlNodeLength);
  if (Node == nullptr) return nullptr;
  // The controller number is a 32-bit field; higher bits of a larger value are dropped.
  WriteUnaligned32(NodeBytes(Node) + kCtrlNumberOffset,
                   static_cast<UINT32>(TextToUintn(ControllerText)));
  return Node;
}

DECLARE_NODE_PARSER(TextToNodeBMC) {
  const CHAR16 *InterfaceText = NextParameter(&Parameters);
  const CHAR16 *AddressText = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node = NewDeviceNode(HARDWARE_DEVICE_PATH, kSubTypeBMC, kBmcNodeLength);
  if (Node == nullptr) return nullptr;
  // The interface type is a single byte, so only the low 8 bits of the value survive.
  NodeBytes(Node)[kBmcInterfaceTypeOffset] = static_cast<UINT8>(TextToUintn(InterfaceText));
  // The base address is hexadecimal with or without "0x".
  WriteUnaligned64(NodeBytes(Node) + kBmcBaseAddressOffset, HexTextToUint64(AddressText));
  return Node;
}

// The general form: the HID goes through EisaIdTextToUint32, unlike the named shortcuts below,
// which fix the product and read the UID alone.
DECLARE_NODE_PARSER(TextToNodeAcpi) {
  const CHAR16 *HidText = NextParameter(&Parameters);
  const CHAR16 *UidText = NextParameter(&Parameters);
  return NewAcpiNode(EisaIdTextToUint32(HidText), static_cast<UINT32>(TextToUintn(UidText)));
}

ACPI_NAMED_PARSER(PciRoot)
ACPI_NAMED_PARSER(PcieRoot)
ACPI_NAMED_PARSER(Floppy)
ACPI_NAMED_PARSER(Keyboard)
ACPI_NAMED_PARSER(Serial)
ACPI_NAMED_PARSER(ParallelPort)

DECLARE_NODE_PARSER(TextToNodeAcpiEx) {
  // The six parameters are consumed in text order: HID, CID, UID, then HIDSTR, CIDSTR, UIDSTR. An
  // empty HID or CID text packs to 0, and an empty string still takes its NUL.
  const CHAR16 *HidText = NextParameter(&Parameters);
  const CHAR16 *CidText = NextParameter(&Parameters);
  const CHAR16 *UidText = NextParameter(&Parameters);
  const CHAR16 *HidString = NextParameter(&Parameters);
  const CHAR16 *CidString = NextParameter(&Parameters);
  const CHAR16 *UidString = NextParameter(&Parameters);
  // Measured in 64 bits: a 16-bit sum would wrap and undersize the node.
  const UINTN Length = kAcpiExStringsOffset + TextLength(HidString) + TextLength(UidString) +
                       TextLength(CidString) + 3;
  // Past this check the length fits the UINT16 cast. The 3 added above are the strings' NULs:
  // lengths 1, 2 and 0 take 6 bytes.
  if (Length > kMaximumNodeLength) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL *Node =
      NewDeviceNode(ACPI_DEVICE_PATH, kSubTypeAcpiEx, static_cast<UINT16>(Length));
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  WriteUnaligned32(Bytes + kAcpiHidOffset, EisaIdTextToUint32(HidText));
  WriteUnaligned32(Bytes + kAcpiUidOffset, static_cast<UINT32>(TextToUintn(UidText)));
  WriteUnaligned32(Bytes + kAcpiCidOffset, EisaIdTextToUint32(CidText));
  // The node holds HIDSTR, UIDSTR, CIDSTR; the text lists UIDSTR last.
  UINT8 *Strings = StoreAsciiString(Bytes + kAcpiExStringsOffset, HidString);
  // Each call continues where the previous string ended, so the order of these calls fixes the
  // order in the node.
  Strings = StoreAsciiString(Strings, UidString);
  (void)StoreAsciiString(Strings, CidString);
  return Node;
}

// The short form of the extended node: HID, CID and a UID given as a string. The numeric UID is
// not written and keeps the zero that NewDeviceNode left.
DECLARE_NODE_PARSER(TextToNodeAcpiExp) {
  const CHAR16 *HidText = NextParameter(&Parameters);
  const CHAR16 *CidText = NextParameter(&Parameters);
  const CHAR16 *UidString = NextParameter(&Parameters);
  // The 3 covers the NULs of all three strings. A UIDSTR of "AB" takes 5 bytes: an empty HIDSTR's
  // NUL, "AB" with its NUL, and an empty CIDSTR's NUL.
  const UINTN Length = kAcpiExStringsOffset + TextLength(UidString) + 3;
  if (Length > kMaximumNodeLength) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL *Node =
      NewDeviceNode(ACPI_DEVICE_PATH, kSubTypeAcpiEx, static_cast<UINT16>(Length));
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  WriteUnaligned32(Bytes + kAcpiHidOffset, EisaIdTextToUint32(HidText));
  // A CID of "0" (or none) stands for no compatible id.
  const UINT32 Cid = CidText[0] == 0 || CidText[0] == u'0' ? 0 : EisaIdTextToUint32(CidText);
  WriteUnaligned32(Bytes + kAcpiCidOffset, Cid);
  // Empty HIDSTR and CIDSTR around the UIDSTR: the zeros already there.
  (void)StoreAsciiString(Bytes + kAcpiExStringsOffset + 1, UidString);
  return Node;
}

// Builds the node with room for one value and enlarges it by one value per further parameter.
// Length tracks the bytes in use, and the header is kept in step with it.
DECLARE_NODE_PARSER(TextToNodeAcpiAdr) {
  auto *Node = NewDeviceNode(ACPI_DEVICE_PATH, kSubTypeAcpiAdr, kAcpiAdrNodeMinimumLength);
  if (Node == nullptr) return nullptr;
  UINTN Length = kAcpiAdrNodeMinimumLength;
  const CHAR16 *AdrText = NextParameter(&Parameters);
  // An empty list still gives a node of the minimum length, with its one value left zero.
  if (AdrText[0] == 0) return Node;
  WriteUnaligned32(NodeBytes(Node) + kAcpiAdrFirstOffset,
                   static_cast<UINT32>(TextToUintn(AdrText)));
  for (;;) {
    AdrText = NextParameter(&Parameters);
    // The first empty parameter ends the list; values after it are not read.
    if (AdrText[0] == 0) break;
    // Checked before growing, so the UINT16 cast of Length below cannot wrap.
    if (Length + kAcpiAdrValueSize > kMaximumNodeLength) {
      PoolFree(Node);
      return nullptr;
    }
    auto *Grown = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(
        PoolReallocate(Length, Length + kAcpiAdrValueSize, Node));
    // A failed growth leaves the old node allocated, so it is released here to return NULL with
    // nothing kept.
    if (Grown == nullptr) {
      PoolFree(Node);
      return nullptr;
    }
    // The old block is gone after a successful growth, so Node must be replaced before the next
    // write.
    Node = Grown;
    // Length is still the old size here, which is exactly where the new value starts; it is
    // advanced only afterwards.
    WriteUnaligned32(NodeBytes(Node) + Length, static_cast<UINT32>(TextToUintn(AdrText)));
    Length += kAcpiAdrValueSize;
    SetNodeLength(Node, static_cast<UINT16>(Length));
  }
  return Node;
}
