// Formatters of the messaging nodes (type 3) of network interfaces, IP,
// InfiniBand, serial lines, iSCSI, VLAN, DNS, URI and wireless links
// (UEFI 2.10 §10.3.4). The walker checks minimum lengths first; text fields are
// still read only inside the node.
#include "devpath/messaging_network_layout.h"
#include "devpath/to_text/network_text.h"
#include "devpath/to_text/node_formatters.h"
#include "devpath/to_text/node_text_field.h"
#include "memory_pool.h"

namespace {

// MAC IfType values of Ethernet (RFC 1700 hardware types 0 and 1): 6-byte
// addresses; any other type shows the whole 32-byte field.
constexpr UINTN kEthernetAddressSize = 6;
constexpr UINTN kMacAddressFieldSize = 32;

constexpr UINT16 kIpv4NodeWithMaskLength = 27;
constexpr UINT16 kIpv6NodeWithGatewayLength = 60;

constexpr UINTN kSsidSize = 32;

constexpr UINTN kIscsiTargetNameOffset = 18;
// UEFI 2.10 §10.3.4.20 iSCSI login option bits.
constexpr UINT16 kIscsiHeaderDigestCrc32c = 0x0002;
constexpr UINT16 kIscsiDataDigestCrc32c = 0x0008;
constexpr UINT16 kIscsiAuthenticationNone = 0x0800;
constexpr UINT16 kIscsiAuthenticationChapUni = 0x1000;

const CHAR16 *DigestName(UINT16 LoginOption, UINT16 Crc32cBit) {
  return (LoginOption & Crc32cBit) != 0 ? u"CRC32C" : u"None";
}

constexpr UINTN kDnsEntriesOffset = 5;
constexpr UINTN kDnsEntrySize = 16;

constexpr UINTN kUriOffset = 4;

}  // namespace

VOID TextBufferAppendIpv4(TEXT_BUFFER *Text, const UINT8 *Address) {
  TextBufferAppend(Text, u"%d.%d.%d.%d", Address[0], Address[1], Address[2], Address[3]);
}

VOID TextBufferAppendIpv6(TEXT_BUFFER *Text, const UINT8 *Address) {
  TextBufferAppend(Text, u"%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x",
                   Address[0], Address[1], Address[2], Address[3], Address[4], Address[5],
                   Address[6], Address[7], Address[8], Address[9], Address[10], Address[11],
                   Address[12], Address[13], Address[14], Address[15]);
}

VOID TextBufferAppendIpProtocol(TEXT_BUFFER *Text, UINT16 Protocol) {
  if (const CHAR16 *Name = FindNodeValueName(IpProtocolNames, Protocol)) {
    TextBufferAppend(Text, u"%s", Name);
  } else {
    TextBufferAppend(Text, u"0x%x", Protocol);
  }
}

VOID EFIAPI NodeToTextMAC(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                          BOOLEAN) {
  const UINT8 IfType = NodeBytes(Node)[36];
  TextBufferAppend(Text, u"MAC(");
  TextBufferAppendHexBytes(
      Text, NodeBytes(Node) + 4,
      IfType == 0 || IfType == 1 ? kEthernetAddressSize : kMacAddressFieldSize);
  TextBufferAppend(Text, u",0x%x)", IfType);
}

VOID EFIAPI NodeToTextIPv4(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node,
                           BOOLEAN DisplayOnly, BOOLEAN) {
  const UINT8 *Bytes = NodeBytes(Node);
  TextBufferAppend(Text, u"IPv4(");
  TextBufferAppendIpv4(Text, Bytes + 8);
  if (!DisplayOnly) {
    TextBufferAppend(Text, u",");
    TextBufferAppendIpProtocol(Text, ReadUnaligned16(Bytes + 16));
    TextBufferAppend(Text, u",%s,", Bytes[18] != 0 ? u"Static" : u"DHCP");
    TextBufferAppendIpv4(Text, Bytes + 4);
    if (NodeLength(Node) == kIpv4NodeWithMaskLength) {
      TextBufferAppend(Text, u",");
      TextBufferAppendIpv4(Text, Bytes + 19);
      TextBufferAppend(Text, u",");
      TextBufferAppendIpv4(Text, Bytes + 23);
    }
  }
  TextBufferAppend(Text, u")");
}

VOID EFIAPI NodeToTextIPv6(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node,
                           BOOLEAN DisplayOnly, BOOLEAN) {
  const UINT8 *Bytes = NodeBytes(Node);
  TextBufferAppend(Text, u"IPv6(");
  TextBufferAppendIpv6(Text, Bytes + 20);
  if (!DisplayOnly) {
    TextBufferAppend(Text, u",");
    TextBufferAppendIpProtocol(Text, ReadUnaligned16(Bytes + 40));
    const UINTN Origin = Bytes[42] < kIpv6OriginStateful ? Bytes[42] : kIpv6OriginStateful;
    TextBufferAppend(Text, u",%s,", FindNodeValueName(Ipv6OriginNames, Origin));
    TextBufferAppendIpv6(Text, Bytes + 4);
    if (NodeLength(Node) == kIpv6NodeWithGatewayLength) {
      TextBufferAppend(Text, u",0x%x,", Bytes[43]);
      TextBufferAppendIpv6(Text, Bytes + 44);
    }
  }
  TextBufferAppend(Text, u")");
}

VOID EFIAPI NodeToTextInfiniband(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                                 BOOLEAN) {
  const UINT8 *Bytes = NodeBytes(Node);
  // The engine reads the GUID through its address; a local copy keeps that
  // read aligned whatever the node's placement.
  const EFI_GUID PortGid = ReadUnalignedGuid(Bytes + 8);
  TextBufferAppend(Text, u"Infiniband(0x%x,%g,0x%lx,0x%lx,0x%lx)", ReadUnaligned32(Bytes + 4),
                   &PortGid, ReadUnaligned64(Bytes + 24), ReadUnaligned64(Bytes + 32),
                   ReadUnaligned64(Bytes + 40));
}

VOID EFIAPI NodeToTextUart(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  const UINT8 *Bytes = NodeBytes(Node);
  const UINT64 BaudRate = ReadUnaligned64(Bytes + 8);
  const UINT8 DataBits = Bytes[16];
  const UINT8 Parity = Bytes[17];
  const UINT8 StopBits = Bytes[18];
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
  const CHAR16 ParityLetter = Parity < kUartParityLetterCount ? kUartParityLetters[Parity] : u'x';
  TextBufferAppend(Text, u"%c,", ParityLetter);
  const CHAR16 *StopBitsName = FindNodeValueName(UartStopBitsNames, StopBits);
  TextBufferAppend(Text, u"%s)", StopBitsName != nullptr ? StopBitsName : u"x");
}

VOID EFIAPI NodeToTextiSCSI(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                            BOOLEAN) {
  const UINT8 *Bytes = NodeBytes(Node);
  const UINT16 NetworkProtocol = ReadUnaligned16(Bytes + 4);
  const UINT16 LoginOption = ReadUnaligned16(Bytes + 6);
  NODE_TEXT_FIELD TargetName = OpenAsciiField(Text, Node, kIscsiTargetNameOffset, FALSE);
  if (TargetName.Text == nullptr) return;
  TextBufferAppend(Text, u"iSCSI(%a,0x%x,0x", static_cast<const CHAR8 *>(TargetName.Text),
                   ReadUnaligned16(Bytes + 16));
  CloseTextField(&TargetName);
  TextBufferAppendHexBytes(Text, Bytes + 8, 8);
  TextBufferAppend(Text, u",%s,", DigestName(LoginOption, kIscsiHeaderDigestCrc32c));
  TextBufferAppend(Text, u"%s,", DigestName(LoginOption, kIscsiDataDigestCrc32c));
  const CHAR16 *Authentication = (LoginOption & kIscsiAuthenticationNone) != 0      ? u"None"
                                 : (LoginOption & kIscsiAuthenticationChapUni) != 0 ? u"CHAP_UNI"
                                                                                    : u"CHAP_BI";
  TextBufferAppend(Text, u"%s,", Authentication);
  TextBufferAppend(Text, u"%s)", NetworkProtocol == 0 ? u"TCP" : u"reserved");
}

VOID EFIAPI NodeToTextVlan(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  TextBufferAppend(Text, u"Vlan(%d)", ReadUnaligned16(NodeBytes(Node) + 4));
}

VOID EFIAPI NodeToTextDns(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                          BOOLEAN) {
  const UINT8 *Bytes = NodeBytes(Node);
  const UINTN Length = NodeLength(Node);
  const UINTN Count = Length > kDnsEntriesOffset ? (Length - kDnsEntriesOffset) / kDnsEntrySize : 0;
  const bool IsIpv6 = Bytes[4] != 0;
  TextBufferAppend(Text, u"Dns(");
  for (UINTN Index = 0; Index < Count; ++Index) {
    const UINT8 *Entry = Bytes + kDnsEntriesOffset + Index * kDnsEntrySize;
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
  TextBufferAppend(Text, u"Uri(%a)", static_cast<const CHAR8 *>(Uri.Text));
  CloseTextField(&Uri);
}

VOID EFIAPI NodeToTextBluetooth(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                                BOOLEAN) {
  const UINT8 *Address = NodeBytes(Node) + 4;
  TextBufferAppend(Text, u"Bluetooth(%02x%02x%02x%02x%02x%02x)", Address[0], Address[1], Address[2],
                   Address[3], Address[4], Address[5]);
}

VOID EFIAPI NodeToTextWiFi(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  // An SSID of all 32 bytes has no NUL of its own.
  CHAR8 Ssid[kSsidSize + 1];
  MemCopy(Ssid, NodeBytes(Node) + 4, kSsidSize);
  Ssid[kSsidSize] = 0;
  TextBufferAppend(Text, u"Wi-Fi(%a)", Ssid);
}

VOID EFIAPI NodeToTextBluetoothLE(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                                  BOOLEAN) {
  const UINT8 *Address = NodeBytes(Node) + 4;
  TextBufferAppend(Text, u"BluetoothLE(%02x%02x%02x%02x%02x%02x,0x%02x)", Address[0], Address[1],
                   Address[2], Address[3], Address[4], Address[5], NodeBytes(Node)[10]);
}
