// Parsers of the messaging network, serial and wireless nodes (layouts from
// UEFI 2.10 §10.3.4, text forms from §10.6): each fills the zeroed node from
// its parameters and leaves unreadable fields zero.
#include "devpath/from_text/messaging_network.h"

#include "devpath/from_text/parser_fields.h"
#include "devpath/from_text/text_scan.h"
#include "devpath/from_text/text_to_node_table.h"
#include "devpath/messaging_network_layout.h"
#include "memory_pool.h"

namespace {

constexpr UINT16 kIscsiFixedLength = kIscsiTargetNameOffset + 1;  // fields and the name's NUL
// Just the node header. The URI is stored without a NUL, so an empty one gives a 4-byte node and
// the Length alone tells where the text ends.
constexpr UINT16 kUriFixedLength = 4;
// The 4-byte header and a 32-byte SSID field, whatever the length of the name.
constexpr UINT16 kWiFiLength = 36;
constexpr UINT16 kDnsFixedLength = kDnsEntriesOffset;

// Longest texts whose node still fits a 16-bit Length.
constexpr UINTN kMaximumIscsiNameLength = kMaximumNodeLength - kIscsiFixedLength;
// The division rounds down: 65,535 - 5 leaves 65,530 bytes, which hold 4,095 entries of 16 bytes
// with 10 bytes over. The largest node is thus 5 + 16 * 4,095 = 65,525 bytes.
constexpr UINTN kMaximumDnsServers = (kMaximumNodeLength - kDnsFixedLength) / kDnsEntrySize;
constexpr UINTN kMaximumUriLength = kMaximumNodeLength - kUriFixedLength;
// These checks pin the limits to the layout constants: 65,535 - 19 for the iSCSI name and 65,535 -
// 4 for the URI. If an offset changes, the build stops here, before a Length could wrap at run
// time.
static_assert(kMaximumIscsiNameLength == 65516);
static_assert(kMaximumDnsServers == 4095);
static_assert(kMaximumUriLength == 65531);

// Stored only when the text says DEFAULT; other text is read as a number.
constexpr UINT64 kUartDefaultBaudRate = 115200;
constexpr UINT8 kUartDefaultDataBits = 8;

// Reads a Bluetooth device address: exactly twelve leading hexadecimal digits.
VOID ReadBdAddr(const CHAR16 *Text, UINT8 *Field) {
  (void)HexTextToBytes(Text, 2 * kBluetoothAddressSize, Field, kBluetoothAddressSize);
}

// The position of a letter in the list is the value stored in the node. Only the first character
// is compared, and its case counts, so a longer word that starts with a listed letter gives the
// same value as the letter alone. Text that starts with no listed letter is read as a number and
// cut to 8 bits.
UINT8 ReadParity(const CHAR16 *Text) {
  for (UINTN Value = 0; Value < kUartParityLetterCount; ++Value) {
    if (Text[0] == kUartParityLetters[Value]) return static_cast<UINT8>(Value);
  }
  return static_cast<UINT8>(TextToUintn(Text));
}

}  // namespace

// Used by both the IPv4 and the IPv6 parser. The result is wider than the node's protocol field,
// so both cut it to 16 bits.
UINTN TextToIpProtocol(const CHAR16 *Text) { return KeywordOrNumber(Text, IpProtocolNames); }

EFI_DEVICE_PATH_PROTOCOL *EFIAPI TextToNodeInfiniband(CHAR16 *Parameters) {
  CHAR16 *Flags = NextParameter(&Parameters);
  CHAR16 *Guid = NextParameter(&Parameters);
  CHAR16 *ServiceId = NextParameter(&Parameters);
  CHAR16 *TargetPortId = NextParameter(&Parameters);
  CHAR16 *DeviceId = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node =
      NewDeviceNode(MESSAGING_DEVICE_PATH, kSubTypeInfiniband, kInfinibandNodeLength);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  // Only the low 32 bits of the number are kept, the width of the flags field.
  WriteUnaligned32(Bytes + kInfinibandFlagsOffset, static_cast<UINT32>(TextToUintn(Flags)));
  // The port GID is 16 bytes long, the size of a GUID, and its text form is that of a GUID, so the
  // GUID reader fills it.
  TextToGuidField(Guid, Bytes + kInfinibandPortGidOffset);
  WriteUnaligned64(Bytes + kInfinibandServiceIdOffset, TextToUint64Value(ServiceId));
  WriteUnaligned64(Bytes + kInfinibandTargetPortIdOffset, TextToUint64Value(TargetPortId));
  WriteUnaligned64(Bytes + kInfinibandDeviceIdOffset, TextToUint64Value(DeviceId));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI TextToNodeMAC(CHAR16 *Parameters) {
  CHAR16 *Address = NextParameter(&Parameters);
  CHAR16 *IfTypeText = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node =
      NewDeviceNode(MESSAGING_DEVICE_PATH, kSubTypeMAC, kMacNodeLength);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  // The interface type is the second parameter but is worked out first, because it decides how
  // many address digits to read: 12 for types 0 and 1, 64 for the others. It is cut to 8 bits
  // before that choice, so the length matches the type stored in the node: 256 becomes 0 and takes
  // a 6-byte address.
  const UINT8 IfType = static_cast<UINT8>(TextToUintn(IfTypeText));
  // Interface types 0 and 1 carry a 6-byte address; every other type fills the field.
  const UINTN AddressSize = IfType <= 1 ? kEthernetAddressSize : kMacAddressFieldSize;
  (void)HexTextToBytes(Address, 2 * AddressSize, Bytes + kMacAddressOffset, kMacAddressFieldSize);
  Bytes[kMacIfTypeOffset] = IfType;
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI TextToNodeIPv4(CHAR16 *Parameters) {
  // The text puts the remote address first, while the local one comes fourth. Collecting the
  // parameters by name first lets the writes below follow the node's layout.
  CHAR16 *Remote = NextParameter(&Parameters);
  CHAR16 *Protocol = NextParameter(&Parameters);
  CHAR16 *Type = NextParameter(&Parameters);
  CHAR16 *Local = NextParameter(&Parameters);
  CHAR16 *Gateway = NextParameter(&Parameters);
  CHAR16 *SubnetMask = NextParameter(&Parameters);
  // The long form of the node is used in each case, so its length does not depend on whether a
  // gateway and a mask were given; without them those fields stay zero.
  EFI_DEVICE_PATH_PROTOCOL *Node =
      NewDeviceNode(MESSAGING_DEVICE_PATH, kSubTypeIPv4, kIpv4NodeWithMaskLength);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  (void)TextToIpv4Address(Local, Bytes + kIpv4LocalOffset);
  (void)TextToIpv4Address(Remote, Bytes + kIpv4RemoteOffset);
  WriteUnaligned16(Bytes + kIpv4ProtocolOffset, static_cast<UINT16>(TextToIpProtocol(Protocol)));
  // Only the word Static sets the flag. DHCP, an empty parameter and other words all give 0.
  Bytes[kIpv4StaticOffset] = ParameterIs(Type, u"Static") ? 1 : 0;
  // The gateway and the mask only make sense together.
  if (Gateway[0] != 0 && SubnetMask[0] != 0) {
    (void)TextToIpv4Address(Gateway, Bytes + kIpv4GatewayOffset);
    (void)TextToIpv4Address(SubnetMask, Bytes + kIpv4SubnetMaskOffset);
  }
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI TextToNodeIPv6(CHAR16 *Parameters) {
  CHAR16 *Remote = NextParameter(&Parameters);
  CHAR16 *Protocol = NextParameter(&Parameters);
  CHAR16 *Origin = NextParameter(&Parameters);
  CHAR16 *Local = NextParameter(&Parameters);
  CHAR16 *PrefixLength = NextParameter(&Parameters);
  CHAR16 *Gateway = NextParameter(&Parameters);
  // As with IPv4, the node has its longest form even when the prefix length and the gateway are
  // left out.
  EFI_DEVICE_PATH_PROTOCOL *Node =
      NewDeviceNode(MESSAGING_DEVICE_PATH, kSubTypeIPv6, kIpv6NodeWithGatewayLength);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  (void)TextToIpv6Address(Local, Bytes + kIpv6LocalOffset);
  (void)TextToIpv6Address(Remote, Bytes + kIpv6RemoteOffset);
  WriteUnaligned16(Bytes + kIpv6ProtocolOffset, static_cast<UINT16>(TextToIpProtocol(Protocol)));
  // The result of the lookup is discarded, so this starting value is what remains for an origin
  // that is empty or not listed. Without it such a text would leave the byte below undefined.
  UINTN AddressOrigin = kIpv6OriginStateful;
  (void)FindParameterKeyword(Origin, Ipv6OriginNames, &AddressOrigin);
  Bytes[kIpv6OriginOffset] = static_cast<UINT8>(AddressOrigin);
  // A prefix length without a gateway, or a gateway without a prefix length, is dropped, and both
  // fields stay zero. They are stored only as a pair.
  if (PrefixLength[0] != 0 && Gateway[0] != 0) {
    Bytes[kIpv6PrefixLengthOffset] = static_cast<UINT8>(TextToUintn(PrefixLength));
    (void)TextToIpv6Address(Gateway, Bytes + kIpv6GatewayOffset);
  }
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI TextToNodeUart(CHAR16 *Parameters) {
  CHAR16 *BaudRate = NextParameter(&Parameters);
  CHAR16 *DataBits = NextParameter(&Parameters);
  CHAR16 *Parity = NextParameter(&Parameters);
  CHAR16 *StopBits = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node =
      NewDeviceNode(MESSAGING_DEVICE_PATH, kSubTypeUart, kUartNodeLength);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  // The field is 64 bits wide, so the rate goes through the 64-bit reader, while the fields after
  // it are single bytes.
  WriteUnaligned64(Bytes + kUartBaudRateOffset, ParameterIs(BaudRate, u"DEFAULT")
                                                    ? kUartDefaultBaudRate
                                                    : TextToUint64Value(BaudRate));
  Bytes[kUartDataBitsOffset] = ParameterIs(DataBits, u"DEFAULT")
                                   ? kUartDefaultDataBits
                                   : static_cast<UINT8>(TextToUintn(DataBits));
  // Parity needs no separate test for DEFAULT: ReadParity looks at the first character alone.
  Bytes[kUartParityOffset] = ReadParity(Parity);
  Bytes[kUartStopBitsOffset] = static_cast<UINT8>(KeywordOrNumber(StopBits, UartStopBitsNames));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI TextToNodeiSCSI(CHAR16 *Parameters) {
  CHAR16 *Name = NextParameter(&Parameters);
  CHAR16 *PortalGroup = NextParameter(&Parameters);
  CHAR16 *Lun = NextParameter(&Parameters);
  CHAR16 *HeaderDigest = NextParameter(&Parameters);
  CHAR16 *DataDigest = NextParameter(&Parameters);
  CHAR16 *Authentication = NextParameter(&Parameters);
  CHAR16 *Protocol = NextParameter(&Parameters);
  // The limit is one character more than may be stored, so that a longer name shows up as 65,517
  // and is refused. A cut name would denote another target. At 65,516 characters the Length is 19
  // + 65,516 = 65,535, which still fits the cast below.
  const UINTN NameLength = Utf16LengthBounded(Name, kMaximumIscsiNameLength + 1);
  if (NameLength > kMaximumIscsiNameLength) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL *Node = NewDeviceNode(
      MESSAGING_DEVICE_PATH, kSubTypeiSCSI, static_cast<UINT16>(kIscsiFixedLength + NameLength));
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  // Leaving the protocol out means TCP, stored as 0. Text other than TCP is stored as 1.
  const bool Tcp = Protocol[0] == 0 || ParameterIs(Protocol, u"TCP");
  WriteUnaligned16(Bytes + kIscsiProtocolOffset, Tcp ? 0 : 1);
  // The options are gathered bit by bit from zero. A digest bit is set only by the word CRC32C, so
  // None and an empty parameter give the same result. An authentication text that is neither None
  // nor CHAP_UNI, such as CHAP_BI, adds no bit.
  UINT16 LoginOption = 0;
  if (ParameterIs(HeaderDigest, u"CRC32C")) LoginOption |= kIscsiHeaderDigestCrc32c;
  if (ParameterIs(DataDigest, u"CRC32C")) LoginOption |= kIscsiDataDigestCrc32c;
  if (ParameterIs(Authentication, u"None")) {
    LoginOption |= kIscsiAuthenticationNone;
  } else if (ParameterIs(Authentication, u"CHAP_UNI")) {
    LoginOption |= kIscsiAuthenticationChapUni;
  }
  WriteUnaligned16(Bytes + kIscsiLoginOptionOffset, LoginOption);
  // The LUN is an 8-byte array in wire order, not a little-endian number like the fields around
  // it. The text 0x0001000000000000 has to become the bytes 00 01 00 00 00 00 00 00, the digits in
  // the order they are written.
  WriteBigEndian64(Bytes + kIscsiLunOffset, TextToUint64Value(Lun));
  WriteUnaligned16(Bytes + kIscsiPortalGroupOffset, static_cast<UINT16>(TextToUintn(PortalGroup)));
  // The name's NUL is the node's last byte, already zero.
  CopyLowBytes(Bytes + kIscsiTargetNameOffset, Name, NameLength);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI TextToNodeVlan(CHAR16 *Parameters) {
  CHAR16 *VlanId = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node =
      NewDeviceNode(MESSAGING_DEVICE_PATH, kSubTypeVlan, kVlanNodeLength);
  if (Node == nullptr) return nullptr;
  // The number is cut to the 16 bits of the field.
  WriteUnaligned16(NodeBytes(Node) + kVlanIdOffset, static_cast<UINT16>(TextToUintn(VlanId)));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI TextToNodeDns(CHAR16 *Parameters) {
  // Beyond the image's text limit the length is unknown, so no copy can hold it.
  const UINTN TextLength = Utf16LengthBounded(Parameters, kTextLengthBound);
  if (TextLength > kMaximumTextLength) return nullptr;
  // Counting splits the text, so it runs on a copy; the second pass splits the original.
  CHAR16 *Copy =
      static_cast<CHAR16 *>(PoolAllocateCopy((TextLength + 1) * sizeof(CHAR16), Parameters));
  // The copy exists only for the counting pass and is freed right after it, so the returns further
  // down have nothing to release.
  if (Copy == nullptr) return nullptr;
  UINTN Count = 0;
  // Each call consumes one parameter and moves Position on, so the number of rounds until the
  // final NUL is the number of servers. The node's size depends on it, which is why the text is
  // walked twice.
  for (CHAR16 *Position = Copy; *Position != 0; ++Count) (void)NextParameter(&Position);
  PoolFree(Copy);
  // An empty list makes no node. The upper limit keeps 5 + 16 * Count within 16 bits, so the cast
  // below loses nothing.
  if (Count == 0 || Count > kMaximumDnsServers) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL *Node =
      NewDeviceNode(MESSAGING_DEVICE_PATH, kSubTypeDns,
                    static_cast<UINT16>(kDnsFixedLength + kDnsEntrySize * Count));
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  // The first address decides the family of every slot.
  UINT8 IsIpv6 = 0;
  // This scan must come before the loop below, which moves Parameters forward. It stops at the
  // first '.' or ':' in the whole list, so a list that starts with an IPv6 address sets the flag
  // even if dotted addresses follow. With neither character the flag stays 0 and the slots are
  // read as IPv4.
  for (const CHAR16 *Scan = Parameters; *Scan != 0; ++Scan) {
    if (*Scan == u'.' || *Scan == u':') {
      IsIpv6 = *Scan == u':' ? 1 : 0;
      break;
    }
  }
  Bytes[kDnsIsIpv6Offset] = IsIpv6;
  // Count came from an identical copy, so this pass finds the same parameters. Slots are 16 bytes
  // apart whatever the family: slot 0 starts at byte 5 and slot 2 at byte 37. An IPv4 address
  // takes the first 4 bytes of its slot and leaves the other 12 zero.
  for (UINTN Slot = 0; Slot < Count; ++Slot) {
    CHAR16 *Address = NextParameter(&Parameters);
    UINT8 *Field = Bytes + kDnsFixedLength + kDnsEntrySize * Slot;
    if (IsIpv6 != 0) {
      (void)TextToIpv6Address(Address, Field);
    } else {
      (void)TextToIpv4Address(Address, Field);
    }
  }
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI TextToNodeUri(CHAR16 *Parameters) {
  CHAR16 *Uri = NextParameter(&Parameters);
  // Longer texts are cut so that the node stays within a 16-bit Length.
  const UINTN UriLength = Utf16LengthBounded(Uri, kMaximumUriLength);
  // Since the text was measured only up to the limit, the largest sum is 4 + 65,531 = 65,535 and
  // the cast cannot wrap. iSCSI names are treated differently: they are refused when too long.
  EFI_DEVICE_PATH_PROTOCOL *Node = NewDeviceNode(MESSAGING_DEVICE_PATH, kSubTypeUri,
                                                 static_cast<UINT16>(kUriFixedLength + UriLength));
  if (Node == nullptr) return nullptr;
  // One byte is stored per character, right after the 4-byte header, and no NUL follows.
  CopyLowBytes(NodeBytes(Node) + 4, Uri, UriLength);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI TextToNodeBluetooth(CHAR16 *Parameters) {
  CHAR16 *Address = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node =
      NewDeviceNode(MESSAGING_DEVICE_PATH, kSubTypeBluetooth, kBluetoothNodeLength);
  if (Node == nullptr) return nullptr;
  // The address bytes are stored in the order of the digits in the text, the first pair first.
  ReadBdAddr(Address, NodeBytes(Node) + kBluetoothAddressOffset);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI TextToNodeWiFi(CHAR16 *Parameters) {
  CHAR16 *Ssid = NextParameter(&Parameters);
  // Measured up to 33 characters, which is enough to tell an SSID that fills its 32 bytes from one
  // that is too long.
  UINTN SsidLength = Utf16LengthBounded(Ssid, kSsidSize + 1);
  if (SsidLength > kSsidSize) {
    // Ends the name inside the caller's text buffer. The index is within the string, because this
    // branch runs only when at least 33 characters were found.
    Ssid[kSsidSize] = 0;
    SsidLength = kSsidSize;
  }
  EFI_DEVICE_PATH_PROTOCOL *Node = NewDeviceNode(MESSAGING_DEVICE_PATH, kSubTypeWiFi, kWiFiLength);
  if (Node == nullptr) return nullptr;
  // The node has its full 36 bytes for a short name too. Home fills 4 bytes and leaves 28 zeros,
  // and a 32-character name leaves no room for a NUL.
  CopyLowBytes(NodeBytes(Node) + 4, Ssid, SsidLength);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI TextToNodeBluetoothLE(CHAR16 *Parameters) {
  CHAR16 *Address = NextParameter(&Parameters);
  CHAR16 *AddressType = NextParameter(&Parameters);
  EFI_DEVICE_PATH_PROTOCOL *Node =
      NewDeviceNode(MESSAGING_DEVICE_PATH, kSubTypeBluetoothLE, kBluetoothLeNodeLength);
  if (Node == nullptr) return nullptr;
  UINT8 *Bytes = NodeBytes(Node);
  ReadBdAddr(Address, Bytes + kBluetoothAddressOffset);
  // The address type is the only field this node has beyond those of the plain Bluetooth node; it
  // is cut to one byte.
  Bytes[kBluetoothLeAddressTypeOffset] = static_cast<UINT8>(TextToUintn(AddressType));
  return Node;
}
