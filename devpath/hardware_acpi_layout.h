// The layout of the hardware (type 1) and ACPI (type 2) nodes and of the
// header that every vendor-defined node shares (UEFI 2.10 §10.3.2, §10.3.3),
// and the value→name lists their texts share. Both the formatters and the
// parsers of the family use it.
#pragma once

#include "devpath/node_value_names.h"
#include "uefi_types.h"

// PCI: the function, then the device.
inline constexpr UINTN kPciFunctionOffset = 4;
inline constexpr UINTN kPciDeviceOffset = 5;

// PC card: the function number.
inline constexpr UINTN kPcCardFunctionOffset = 4;
inline constexpr UINT16 kPcCardNodeLength = 5;

// Memory mapped: the memory type, then the start and end addresses.
inline constexpr UINTN kMemoryMappedTypeOffset = 4;
inline constexpr UINTN kMemoryMappedStartOffset = 8;
inline constexpr UINTN kMemoryMappedEndOffset = 16;
inline constexpr UINT16 kMemoryMappedNodeLength = 24;

// Controller: the controller number.
inline constexpr UINTN kCtrlNumberOffset = 4;
inline constexpr UINT16 kCtrlNodeLength = 8;

// BMC: the interface type, then the base address at an odd offset.
inline constexpr UINTN kBmcInterfaceTypeOffset = 4;
inline constexpr UINTN kBmcBaseAddressOffset = 5;
inline constexpr UINT16 kBmcNodeLength = 13;

// Header and vendor GUID: the fixed part of the vendor nodes of types 1, 3, 4.
inline constexpr UINTN kVendorGuidOffset = 4;
inline constexpr UINTN kVendorNodeMinimumLength = 20;

// ACPI and expanded ACPI nodes: _HID and _UID, then for the expanded node
// _CID and the three NUL-terminated strings _HIDSTR, _UIDSTR, _CIDSTR.
inline constexpr UINTN kAcpiHidOffset = 4;
inline constexpr UINTN kAcpiUidOffset = 8;
inline constexpr UINTN kAcpiCidOffset = 12;
inline constexpr UINTN kAcpiExStringsOffset = 16;
inline constexpr UINT16 kAcpiNodeLength = 12;

// ACPI _ADR: one or more 32-bit ADR values from offset 4.
inline constexpr UINTN kAcpiAdrFirstOffset = 4;
inline constexpr UINTN kAcpiAdrValueSize = 4;
inline constexpr UINT16 kAcpiAdrNodeMinimumLength = 8;

// "PNP", the EISA prefix of the standard ACPI ids (ACPI 6.5 §6.1.5); the
// product number is the upper half.
inline constexpr UINT32 kPnpVendorHalf = 0x41D0;
inline constexpr UINT32 kPciRootProduct = 0x0A03;
inline constexpr UINT32 kPcieRootProduct = 0x0A08;

// ACPI nodes of a PNP id with a node name of their own, by product number.
inline constexpr NODE_VALUE_NAME AcpiShortcutRows[] = {
    {kPciRootProduct, u"PciRoot"}, {kPcieRootProduct, u"PcieRoot"},
    {0x0604, u"Floppy"},           {0x0301, u"Keyboard"},
    {0x0501, u"Serial"},           {0x0401, u"ParallelPort"},
};
inline constexpr auto AcpiShortcutNames = NodeValueNames<AcpiShortcutRows>;
