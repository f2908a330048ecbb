// The layout of the network, serial and wireless messaging nodes (UEFI 2.10
// §10.3.4) and the value→name lists of their texts, shared by the formatters
// and the parsers of the family.
#pragma once

#include "devpath/node_value_names.h"
#include "uefi_types.h"

// MAC: a 32-byte address field, of which Ethernet (IfType 0 and 1, RFC 1700)
// uses the first 6 bytes, then IfType.
inline constexpr UINTN kMacAddressOffset = 4;
inline constexpr UINTN kMacAddressFieldSize = 32;
inline constexpr UINTN kEthernetAddressSize = 6;
inline constexpr UINTN kMacIfTypeOffset = 36;
inline constexpr UINT16 kMacNodeLength = 37;

// IPv4: the gateway and subnet mask fields exist only in the 27-byte node.
inline constexpr UINTN kIpv4LocalOffset = 4;
inline constexpr UINTN kIpv4RemoteOffset = 8;
inline constexpr UINTN kIpv4ProtocolOffset = 16;
inline constexpr UINTN kIpv4StaticOffset = 18;
inline constexpr UINTN kIpv4GatewayOffset = 19;
inline constexpr UINTN kIpv4SubnetMaskOffset = 23;
inline constexpr UINT16 kIpv4NodeWithMaskLength = 27;

// IPv6: the prefix length and gateway exist only in the 60-byte node.
inline constexpr UINTN kIpv6LocalOffset = 4;
inline constexpr UINTN kIpv6RemoteOffset = 20;
inline constexpr UINTN kIpv6ProtocolOffset = 40;
inline constexpr UINTN kIpv6OriginOffset = 42;
inline constexpr UINTN kIpv6PrefixLengthOffset = 43;
inline constexpr UINTN kIpv6GatewayOffset = 44;
inline constexpr UINT16 kIpv6NodeWithGatewayLength = 60;

// iSCSI (UEFI 2.10 §10.3.4.20): the target name, NUL-terminated, ends the node.
inline constexpr UINTN kIscsiProtocolOffset = 4;
inline constexpr UINTN kIscsiLoginOptionOffset = 6;
inline constexpr UINTN kIscsiLunOffset = 8;
inline constexpr UINTN kIscsiPortalGroupOffset = 16;
inline constexpr UINTN kIscsiTargetNameOffset = 18;
inline constexpr UINT16 kIscsiHeaderDigestCrc32c = 0x0002;
inline constexpr UINT16 kIscsiDataDigestCrc32c = 0x0008;
inline constexpr UINT16 kIscsiAuthenticationNone = 0x0800;
inline constexpr UINT16 kIscsiAuthenticationChapUni = 0x1000;

// DNS: an IsIPv6 byte, then 16-byte address slots.
inline constexpr UINTN kDnsIsIpv6Offset = 4;
inline constexpr UINTN kDnsEntriesOffset = 5;
inline constexpr UINTN kDnsEntrySize = 16;

// Wi-Fi: a 32-byte SSID, NUL-terminated only when shorter.
inline constexpr UINTN kSsidOffset = 4;
inline constexpr UINTN kSsidSize = 32;

// InfiniBand: the resource flags, the port GID, then the service id, the
// target port id and the device id.
inline constexpr UINTN kInfinibandFlagsOffset = 4;
inline constexpr UINTN kInfinibandPortGidOffset = 8;
inline constexpr UINTN kInfinibandServiceIdOffset = 24;
inline constexpr UINTN kInfinibandTargetPortIdOffset = 32;
inline constexpr UINTN kInfinibandDeviceIdOffset = 40;
inline constexpr UINT16 kInfinibandNodeLength = 48;

// UART: a reserved UINT32, then the baud rate, data bits, parity, stop bits.
inline constexpr UINTN kUartBaudRateOffset = 8;
inline constexpr UINTN kUartDataBitsOffset = 16;
inline constexpr UINTN kUartParityOffset = 17;
inline constexpr UINTN kUartStopBitsOffset = 18;
inline constexpr UINT16 kUartNodeLength = 19;

// VLAN: the VLAN id.
inline constexpr UINTN kVlanIdOffset = 4;
inline constexpr UINT16 kVlanNodeLength = 6;

// Bluetooth and Bluetooth LE: the device address; LE adds its address type.
inline constexpr UINTN kBluetoothAddressOffset = 4;
inline constexpr UINTN kBluetoothAddressSize = 6;
inline constexpr UINT16 kBluetoothNodeLength = 10;
inline constexpr UINTN kBluetoothLeAddressTypeOffset = 10;
inline constexpr UINT16 kBluetoothLeNodeLength = 11;

// UART parity letters, indexed by the Parity value (UEFI 2.10 §10.3.4.14).
inline constexpr CHAR16 kUartParityLetters[] = u"DNEOMS";
inline constexpr UINTN kUartParityLetterCount = sizeof(kUartParityLetters) / sizeof(CHAR16) - 1;
static_assert(kUartParityLetterCount == 6);

// UART stop bits (UEFI 2.10 §10.3.4.14).
inline constexpr NODE_VALUE_NAME UartStopBitsRows[] = {
    {0, u"D"},
    {1, u"1"},
    {2, u"1.5"},
    {3, u"2"},
};
inline constexpr auto UartStopBitsNames = NodeValueNames<UartStopBitsRows>;

// IANA protocol numbers shown by name in IPv4 and IPv6 nodes.
inline constexpr NODE_VALUE_NAME IpProtocolRows[] = {
    {6, u"TCP"},
    {17, u"UDP"},
};
inline constexpr auto IpProtocolNames = NodeValueNames<IpProtocolRows>;

// IPv6 IpAddressOrigin (UEFI 2.10 §10.3.4.13); every value above 1 is stateful.
inline constexpr NODE_VALUE_NAME Ipv6OriginRows[] = {
    {0, u"Static"},
    {1, u"StatelessAutoConfigure"},
    {2, u"StatefulAutoConfigure"},
};
inline constexpr auto Ipv6OriginNames = NodeValueNames<Ipv6OriginRows>;
inline constexpr UINTN kIpv6OriginStateful = 2;

static_assert(sizeof(UartStopBitsRows) / sizeof(UartStopBitsRows[0]) == 4);
static_assert(sizeof(IpProtocolRows) / sizeof(IpProtocolRows[0]) == 2);
static_assert(sizeof(Ipv6OriginRows) / sizeof(Ipv6OriginRows[0]) == 3);
