// The value→name lists of the network and serial messaging nodes (UEFI 2.10
// §10.3.4), shared by the formatters and the parsers of the family.
#pragma once

#include "devpath/node_value_names.h"
#include "uefi_types.h"

// UART parity letters, indexed by the Parity value (UEFI 2.10 §10.3.4.14).
inline constexpr CHAR16 kUartParityLetters[] = u"DNEOMS";
inline constexpr UINTN kUartParityLetterCount = sizeof(kUartParityLetters) / sizeof(CHAR16) - 1;
static_assert(kUartParityLetterCount == 6);

// UART stop bits (UEFI 2.10 §10.3.4.14).
inline constexpr NODE_VALUE_NAME UartStopBitsNames[] = {
    {0, u"D"},
    {1, u"1"},
    {2, u"1.5"},
    {3, u"2"},
};

// IANA protocol numbers shown by name in IPv4 and IPv6 nodes.
inline constexpr NODE_VALUE_NAME IpProtocolNames[] = {
    {6, u"TCP"},
    {17, u"UDP"},
};

// IPv6 IpAddressOrigin (UEFI 2.10 §10.3.4.13); every value above 1 is stateful.
inline constexpr NODE_VALUE_NAME Ipv6OriginNames[] = {
    {0, u"Static"},
    {1, u"StatelessAutoConfigure"},
    {2, u"StatefulAutoConfigure"},
};
inline constexpr UINTN kIpv6OriginStateful = 2;

static_assert(sizeof(UartStopBitsNames) / sizeof(UartStopBitsNames[0]) == 4);
static_assert(NodeValuesAreUnique(UartStopBitsNames));
static_assert(sizeof(IpProtocolNames) / sizeof(IpProtocolNames[0]) == 2);
static_assert(NodeValuesAreUnique(IpProtocolNames));
static_assert(sizeof(Ipv6OriginNames) / sizeof(Ipv6OriginNames[0]) == 3);
static_assert(NodeValuesAreUnique(Ipv6OriginNames));
