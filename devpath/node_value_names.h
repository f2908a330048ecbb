// Node field values that the device path text notation shows by name. Each
// list exists once; the formatters use it and so can the parsers, whose
// keywords are the same names.
#pragma once

#include "uefi_types.h"

struct NODE_VALUE_NAME {
  UINTN Value;
  const CHAR16 *Name;
};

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

// BBS device types (BBS 1.01, appendix A).
inline constexpr NODE_VALUE_NAME BbsDeviceTypeNames[] = {
    {1, u"Floppy"}, {2, u"HD"}, {3, u"CDROM"}, {4, u"PCMCIA"}, {5, u"USB"}, {6, u"Network"},
};

// RAM disk types with a node name of their own (UEFI 2.10 §10.3.5.11), in the
// order they are compared.
struct RAM_DISK_TYPE_NAME {
  EFI_GUID TypeGuid;
  const CHAR16 *Name;
};
inline constexpr RAM_DISK_TYPE_NAME RamDiskTypeNames[] = {
    {{0x77AB535A, 0x45FC, 0x624B, {0x55, 0x60, 0xF7, 0xB2, 0x81, 0xD1, 0xF9, 0x6E}},
     u"VirtualDisk"},
    {{0x3D5ABD30, 0x4175, 0x87CE, {0x6D, 0x64, 0xD2, 0xAD, 0xE5, 0x23, 0xC4, 0xBB}}, u"VirtualCD"},
    {{0x5CEA02C9, 0x4D07, 0x69D3, {0x26, 0x9F, 0x44, 0x96, 0xFB, 0xE0, 0x96, 0xF9}},
     u"PersistentVirtualDisk"},
    {{0x08018188, 0x42CD, 0xBB48, {0x10, 0x0F, 0x53, 0x87, 0xD5, 0x3D, 0xED, 0x3D}},
     u"PersistentVirtualCD"},
};

// The name of Value, or NULL when the list has none.
template <UINTN N>
constexpr const CHAR16 *FindNodeValueName(const NODE_VALUE_NAME (&Names)[N], UINTN Value) {
  for (const NODE_VALUE_NAME &Row : Names) {
    if (Row.Value == Value) return Row.Name;
  }
  return nullptr;
}

// The first RAM disk type whose GUID equals TypeGuid, or NULL.
inline const CHAR16 *FindRamDiskTypeName(const EFI_GUID &TypeGuid) {
  for (const RAM_DISK_TYPE_NAME &Row : RamDiskTypeNames) {
    if (GuidEquals(Row.TypeGuid, TypeGuid)) return Row.Name;
  }
  return nullptr;
}

template <UINTN N>
constexpr bool NodeValuesAreUnique(const NODE_VALUE_NAME (&Names)[N]) {
  for (UINTN A = 0; A < N; ++A) {
    for (UINTN B = A + 1; B < N; ++B) {
      if (Names[A].Value == Names[B].Value) return false;
    }
  }
  return true;
}

constexpr bool RamDiskTypesAreUnique() {
  constexpr UINTN N = sizeof(RamDiskTypeNames) / sizeof(RamDiskTypeNames[0]);
  for (UINTN A = 0; A < N; ++A) {
    for (UINTN B = A + 1; B < N; ++B) {
      if (GuidEquals(RamDiskTypeNames[A].TypeGuid, RamDiskTypeNames[B].TypeGuid)) return false;
    }
  }
  return true;
}

static_assert(sizeof(UartStopBitsNames) / sizeof(UartStopBitsNames[0]) == 4);
static_assert(NodeValuesAreUnique(UartStopBitsNames));
static_assert(sizeof(IpProtocolNames) / sizeof(IpProtocolNames[0]) == 2);
static_assert(NodeValuesAreUnique(IpProtocolNames));
static_assert(sizeof(Ipv6OriginNames) / sizeof(Ipv6OriginNames[0]) == 3);
static_assert(NodeValuesAreUnique(Ipv6OriginNames));
static_assert(sizeof(BbsDeviceTypeNames) / sizeof(BbsDeviceTypeNames[0]) == 6);
static_assert(NodeValuesAreUnique(BbsDeviceTypeNames));
static_assert(sizeof(RamDiskTypeNames) / sizeof(RamDiskTypeNames[0]) == 4);
static_assert(RamDiskTypesAreUnique());
