// Formatters of the messaging nodes (type 3) of network interfaces, IP,
// InfiniBand, serial lines, iSCSI, VLAN, DNS, URI and wireless links
// (UEFI 2.10 §10.3.4). Every read goes through the node's NODE_VIEW
// and stays inside the node.
#include "devpath/messaging_network_layout.h"
#include "devpath/to_text/network_text.h"
#include "devpath/to_text/node_formatters.h"
#include "devpath/to_text/node_view.h"
#include "devpath/to_text/node_text_field.h"
#include "memory_pool.h"

namespace {

// Turns the messaging nodes of network links, addresses and serial lines into text. A formatter
// opens a view of its node, reads numbers and byte fields through it, and appends them to the
// caller's TEXT_BUFFER piece by piece, closing the parenthesis last. The address and protocol
// helpers are shared, so IPv4, IPv6 and DNS nodes print addresses alike. Names and URIs of
// variable length are opened as text fields, which must be checked before use and closed after the
// append that reads them. Values with no known name fall back to a number or a placeholder.
const CHAR16 *DigestName(UINT16 LoginOption, UINT16 Crc32cBit) {
  return (LoginOption & Crc32cBit) != 0 ? u"CRC32C" : u"None";
}

// The URI begins right after the 4-byte node header and fills the rest of the node.
constexpr UINTN kUriOffset = 4;

}  // namespace

// Address must point to at least four readable bytes; there is no check here. They are printed in
// stored order, so C0 A8 01 0A gives 192.168.1.10.
VOID TextBufferAppendIpv4(TEXT_BUFFER *Text, const UINT8 *Address) {
  TextBufferAppend(Text, u"%d.%d.%d.%d", Address[0], Address[1], Address[2], Address[3]);
}

// Address must point to at least 16 readable bytes. All eight groups are written in full with
// leading zeros and no "::" shortening, so the loopback address ends in :0000:0001.
VOID TextBufferAppendIpv6(TEXT_BUFFER *Text, const UINT8 *Address) {
  TextBufferAppend(Text, u"%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x",
                   Address[0], Address[1], Address[2], Address[3], Address[4], Address[5],
                   Address[6], Address[7], Address[8], Address[9], Address[10], Address[11],
                   Address[12], Address[13], Address[14], Address[15]);
}

// A protocol without a name is shown as a hexadecimal number, so its value is still visible in the
// text.
VOID TextBufferAppendIpProtocol(TEXT_BUFFER *Text, UINT16 Protocol) {
  if (const CHAR16 *Name = FindNodeValueName(IpProtocolNames, Protocol)) {
    TextBufferAppend(Text, u"%s", Name);
  } else {
    TextBufferAppend(Text, u"0x%x", Protocol);
  }
}

VOID EFIAPI NodeToTextMAC(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                          BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  const UINT8 IfType = View.Read8(kMacIfTypeOffset);
  TextBufferAppend(Text, u"MAC(");
  // The address field has a fixed size whatever the interface. For types 0 and 1 only the Ethernet
  // address is printed; other types show the whole field, padding included, because the node does
  // not say how much of it is used.
  AppendHexField(Text, View, kMacAddressOffset,
                 IfType == 0 || IfType == 1 ? kEthernetAddressSize : kMacAddressFieldSize);
  TextBufferAppend(Text, u",0x%x)", IfType);
}

VOID EFIAPI NodeToTextIPv4(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node,
                           BOOLEAN DisplayOnly, BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  TextBufferAppend(Text, u"IPv4(");
  TextBufferAppendIpv4(Text, View.Field<4>(kIpv4RemoteOffset));
  // Display text stops at the remote address; everything else belongs to the full form.
  if (!DisplayOnly) {
    TextBufferAppend(Text, u",");
    TextBufferAppendIpProtocol(Text, View.Read16(kIpv4ProtocolOffset));
    TextBufferAppend(Text, u",%s,", View.Read8(kIpv4StaticOffset) != 0 ? u"Static" : u"DHCP");
    TextBufferAppendIpv4(Text, View.Field<4>(kIpv4LocalOffset));
    // The length alone tells whether gateway and mask are present. The match is exact, so a node
    // of any other length, even a longer one, is printed without them.
    if (View.Length == kIpv4NodeWithMaskLength) {
      TextBufferAppend(Text, u",");
      TextBufferAppendIpv4(Text, View.Field<4>(kIpv4GatewayOffset));
      TextBufferAppend(Text, u",");
      TextBufferAppendIpv4(Text, View.Field<4>(kIpv4SubnetMaskOffset));
    }
  }
  TextBufferAppend(Text, u")");
}

VOID EFIAPI NodeToTextIPv6(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node,
                           BOOLEAN DisplayOnly, BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  TextBufferAppend(Text, u"IPv6(");
  TextBufferAppendIpv6(Text, View.Field<16>(kIpv6RemoteOffset));
  if (!DisplayOnly) {
    TextBufferAppend(Text, u",");
    TextBufferAppendIpProtocol(Text, View.Read16(kIpv6ProtocolOffset));
    // Any origin at or above kIpv6OriginStateful is shown as stateful. The clamp keeps the lookup
    // inside the named values, because its result goes straight to %s with no NULL check: a byte
    // of 0xFF would otherwise find no name.
    const UINTN Origin = View.Read8(kIpv6OriginOffset) < kIpv6OriginStateful
                             ? View.Read8(kIpv6OriginOffset)
                             : kIpv6OriginStateful;
    TextBufferAppend(Text, u",%s,", FindNodeValueName(Ipv6OriginNames, Origin));
    TextBufferAppendIpv6(Text, View.Field<16>(kIpv6LocalOffset));
    // As with IPv4, only this exact length marks a node that carries a prefix length and a
    // gateway.
    if (View.Length == kIpv6NodeWithGatewayLength) {
      TextBufferAppend(Text, u",0x%x,", View.Read8(kIpv6PrefixLengthOffset));
      TextBufferAppendIpv6(Text, View.Field<16>(kIpv6GatewayOffset));
    }
  }
  TextBufferAppend(Text, u")");
}

VOID EFIAPI NodeToTextInfiniband(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                                 BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  // The engine reads the GUID through its address; a local copy keeps that
  // read aligned whatever the node's placement.
  const EFI_GUID PortGid = View.ReadGuid(kInfinibandPortGidOffset);
  // The 16-byte port GID is printed in GUID form, unlike the three 64-bit ids, which are printed
  // as numbers.
  TextBufferAppend(
      Text, u"Infiniband(0x%x,%g,0x%lx,0x%lx,0x%lx)", View.Read32(kInfinibandFlagsOffset), &PortGid,
      View.Read64(kInfinibandServiceIdOffset), View.Read64(kInfinibandTargetPortIdOffset),
      View.Read64(kInfinibandDeviceIdOffset));
}

VOID EFIAPI NodeToTextUart(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  const UINT64 BaudRate = View.Read64(kUartBaudRateOffset);
  const UINT8 DataBits = View.Read8(kUartDataBitsOffset);
  const UINT8 Parity = View.Read8(kUartParityOffset);
  const UINT8 StopBits = View.Read8(kUartStopBitsOffset);
  // Zero stands for the default setting here and in DataBits, and is written as a word so that it
  // is not taken for a real rate.
  if (BaudRate == 0) {
    TextBufferAppend(Text, u"Uart(DEFAULT,");
  } else {
    // Unsigned: the field is a UINT64 and its text must read back as one.
    TextBufferAppend(Text, u"Uart(%lu,", BaudRate);
  }
  if (DataBits == 0) {
    TextBufferAppend(Text, u"DEFAULT,");
  } else {
    TextBufferAppend(Text, u"%d,", DataBits);
  }
  // The range test must come before the indexing, since Parity is an unchecked byte from the node.
  // Zero rate and data bits with parity and stop bits outside their tables give
  // Uart(DEFAULT,DEFAULT,x,x).
  const CHAR16 ParityLetter = Parity < kUartParityLetterCount ? kUartParityLetters[Parity] : u'x';
  TextBufferAppend(Text, u"%c,", ParityLetter);
  const CHAR16 *StopBitsName = FindNodeValueName(UartStopBitsNames, StopBits);
  TextBufferAppend(Text, u"%s)", StopBitsName != nullptr ? StopBitsName : u"x");
}

VOID EFIAPI NodeToTextiSCSI(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                            BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  const UINT16 NetworkProtocol = View.Read16(kIscsiProtocolOffset);
  const UINT16 LoginOption = View.Read16(kIscsiLoginOptionOffset);
  // Opened before any text is appended, so a failed open leaves the buffer without a partial
  // iSCSI( form.
  NODE_TEXT_FIELD TargetName = OpenAsciiField(Text, Node, kIscsiTargetNameOffset, FALSE);
  if (TargetName.Text == nullptr) return;
  // Ends in 0x because the LUN follows as bare hexadecimal digits from AppendHexField.
  TextBufferAppend(Text, u"iSCSI(%a,0x%x,0x", static_cast<const CHAR8 *>(TargetName.Text),
                   View.Read16(kIscsiPortalGroupOffset));
  CloseTextField(&TargetName);
  AppendHexField(Text, View, kIscsiLunOffset, 8);
  TextBufferAppend(Text, u",%s,", DigestName(LoginOption, kIscsiHeaderDigestCrc32c));
  TextBufferAppend(Text, u"%s,", DigestName(LoginOption, kIscsiDataDigestCrc32c));
  // The None bit is tested first and wins when the CHAP_UNI bit is set too. With neither bit set
  // the result is CHAP_BI, so a LoginOption of 0 gives None,None,CHAP_BI.
  const CHAR16 *Authentication = (LoginOption & kIscsiAuthenticationNone) != 0      ? u"None"
                                 : (LoginOption & kIscsiAuthenticationChapUni) != 0 ? u"CHAP_UNI"
                                                                                    : u"CHAP_BI";
  TextBufferAppend(Text, u"%s,", Authentication);
  // Only protocol 0 has a name; other values all read "reserved" and their number is not shown.
  TextBufferAppend(Text, u"%s)", NetworkProtocol == 0 ? u"TCP" : u"reserved");
}

VOID EFIAPI NodeToTextVlan(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  TextBufferAppend(Text, u"Vlan(%d)", View.Read16(kVlanIdOffset));
}

VOID EFIAPI NodeToTextDns(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                          BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  // Only whole entries count: 40 bytes of 16-byte entries give two, and the last 8 bytes are
  // ignored. With no whole entry the text is Dns().
  const UINTN Count = View.BytesFrom(kDnsEntriesOffset) / kDnsEntrySize;
  // One flag covers the whole list, so addresses of both families cannot be mixed in a node.
  const bool IsIpv6 = View.Read8(kDnsIsIpv6Offset) != 0;
  TextBufferAppend(Text, u"Dns(");
  for (UINTN Index = 0; Index < Count; ++Index) {
    // An entry takes the same 16 bytes for either family, so the step does not depend on IsIpv6.
    // An IPv4 address uses the first four.
    const UINT8 *Entry = View.Field<kDnsEntrySize>(kDnsEntriesOffset + Index * kDnsEntrySize);
    if (IsIpv6) {
      TextBufferAppendIpv6(Text, Entry);
    } else {
      TextBufferAppendIpv4(Text, Entry);
    }
    if (Index + 1 < Count) TextBufferAppend(Text, u",");
  }
  TextBufferAppend(Text, u")");
}

VOID EFIAPI NodeToTextUri(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                          BOOLEAN) {
  // The URI has no NUL of its own; the copy supplies one.
  NODE_TEXT_FIELD Uri = OpenAsciiField(Text, Node, kUriOffset, TRUE);
  if (Uri.Text == nullptr) return;
  // Percent escapes are common in URIs. Passing the URI as an argument keeps %20, for instance,
  // from being read as a format directive.
  TextBufferAppend(Text, u"Uri(%a)", static_cast<const CHAR8 *>(Uri.Text));
  CloseTextField(&Uri);
}

VOID EFIAPI NodeToTextBluetooth(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                                BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  const UINT8 *Address = View.Field<kBluetoothAddressSize>(kBluetoothAddressOffset);
  // Two digits per byte keep leading zeros, so the address is always 12 digits long and needs no
  // separators.
  TextBufferAppend(Text, u"Bluetooth(%02x%02x%02x%02x%02x%02x)", Address[0], Address[1], Address[2],
                   Address[3], Address[4], Address[5]);
}

VOID EFIAPI NodeToTextWiFi(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  // An SSID of all 32 bytes has no NUL of its own.
  CHAR8 Ssid[kSsidSize + 1];
  // The whole field is copied whatever the SSID's length. A shorter SSID ends at its first zero
  // byte, where %a stops, so the padding is not shown.
  MemCopy(Ssid, View.Field<kSsidSize>(kSsidOffset), kSsidSize);
  Ssid[kSsidSize] = 0;
  TextBufferAppend(Text, u"Wi-Fi(%a)", Ssid);
}

VOID EFIAPI NodeToTextBluetoothLE(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                                  BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  const UINT8 *Address = View.Field<kBluetoothAddressSize>(kBluetoothAddressOffset);
  // The address is printed as in the Bluetooth node, followed by the address type, without which
  // the two kinds of LE address look the same.
  TextBufferAppend(Text, u"BluetoothLE(%02x%02x%02x%02x%02x%02x,0x%02x)", Address[0], Address[1],
                   Address[2], Address[3], Address[4], Address[5],
                   View.Read8(kBluetoothLeAddressTypeOffset));
}
