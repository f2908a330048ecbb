// Device path node header and node types (UEFI 2.10 §10.2).
#pragma once

#include "unaligned.h"
#include "uefi_types.h"

// Byte members only, so the struct needs no alignment and can overlay a node at any address.
struct EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  UINT8 SubType;
  UINT8 Length[2];  // little-endian, header included
};
static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4);

inline constexpr UINT8 HARDWARE_DEVICE_PATH = 0x01;
inline constexpr UINT8 ACPI_DEVICE_PATH = 0x02;
inline constexpr UINT8 MESSAGING_DEVICE_PATH = 0x03;
inline constexpr UINT8 MEDIA_DEVICE_PATH = 0x04;
inline constexpr UINT8 BBS_DEVICE_PATH = 0x05;
inline constexpr UINT8 END_DEVICE_PATH_TYPE = 0x7F;

inline constexpr UINT8 END_INSTANCE_DEVICE_PATH_SUBTYPE = 0x01;
inline constexpr UINT8 END_ENTIRE_DEVICE_PATH_SUBTYPE = 0xFF;

inline constexpr UINTN kDevicePathHeaderSize = 4;
inline constexpr UINTN kMaximumNodeLength = 0xFFFF;

// Bytes 04 00 give 4. The value is returned unchecked; a walker must refuse one below
// kDevicePathHeaderSize before advancing by it, as 0 would loop forever.
inline UINT16 NodeLength(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return ReadUnaligned16(Node->Length);
}
// Length counts the header too. Check a wider sum against kMaximumNodeLength before the call,
// because narrowing to UINT16 drops the high bits.
inline VOID SetNodeLength(EFI_DEVICE_PATH_PROTOCOL *Node, UINT16 Length) {
  WriteUnaligned16(Node->Length, Length);
}
inline const UINT8 *NodeBytes(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return reinterpret_cast<const UINT8 *>(Node);
}
inline UINT8 *NodeBytes(EFI_DEVICE_PATH_PROTOCOL *Node) { return reinterpret_cast<UINT8 *>(Node); }
