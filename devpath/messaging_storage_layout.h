// The layout of the messaging nodes of storage buses, USB, I2O and the
// vendor-defined messaging forms (UEFI 2.10 §10.3.4), and the value→name lists
// their texts share. Both the formatters and the parsers of the family use it.
#pragma once

#include "devpath/hardware_acpi_layout.h"
#include "devpath/node_value_names.h"
#include "uefi_types.h"

// ATAPI PrimarySecondary and SlaveMaster; the formatters name every value
// other than 1 by the name of 0.
inline constexpr NODE_VALUE_NAME AtaChannelRows[] = {
    {0, u"Primary"},
    {1, u"Secondary"},
};
inline constexpr auto AtaChannelNames = NodeValueNames<AtaChannelRows>;
inline constexpr NODE_VALUE_NAME AtaDriveRows[] = {
    {0, u"Master"},
    {1, u"Slave"},
};
inline constexpr auto AtaDriveNames = NodeValueNames<AtaDriveRows>;

// Messaging vendor GUIDs with a name of their own in the device path text
// notation (terminal types, UART flow control, SAS, debug port).
inline constexpr EFI_GUID kPcAnsiGuid = {
    0xE0C14753, 0xF9BE, 0x11D2, {0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID kVt100Guid = {
    0xDFA66065, 0xB419, 0x11D3, {0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID kVt100PlusGuid = {
    0x7BAEC70B, 0x57E0, 0x4C76, {0x8E, 0x87, 0x2F, 0x9E, 0x28, 0x08, 0x83, 0x43}};
inline constexpr EFI_GUID kVtUtf8Guid = {
    0xAD15A0D6, 0x8BEC, 0x4ACF, {0xA0, 0x73, 0xD0, 0x1D, 0xE7, 0x7E, 0x2D, 0x88}};
inline constexpr EFI_GUID kUartFlowControlGuid = {
    0x37499A9D, 0x542F, 0x4C89, {0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4}};
inline constexpr EFI_GUID kSasGuid = {
    0xD487DDB4, 0x008B, 0x11D9, {0xAF, 0xDC, 0x00, 0x10, 0x83, 0xFF, 0xCA, 0x4D}};
inline constexpr EFI_GUID kDebugPortGuid = {
    0xEBA4E8D2, 0x3858, 0x41EC, {0xA2, 0x81, 0x26, 0x47, 0xBA, 0x96, 0x60, 0xD0}};

// Node lengths that the named vendor forms need: the GUID header
// (kVendorNodeMinimumLength) plus FlowControlMap (UINT32), or plus the SAS
// fields up to RelativeTargetPort.
inline constexpr UINTN kUartFlowControlNodeLength = 24;
inline constexpr UINTN kSasVendorNodeLength = 44;

// The UART flow control vendor node's FlowControlMap, at offset 20: the low two
// bits, both set naming no mode.
inline constexpr UINTN kUartFlowControlMapOffset = 20;
inline constexpr NODE_VALUE_NAME UartFlowControlRows[] = {
    {0, u"None"},
    {1, u"Hardware"},
    {2, u"XonXoff"},
};
inline constexpr auto UartFlowControlNames = NodeValueNames<UartFlowControlRows>;

// The SAS vendor node after its GUID, and SasEx: the SAS address and LUN
// (little-endian in the vendor node, big-endian in SasEx), the topology word
// and the relative target port.
inline constexpr UINTN kSasVendorReservedOffset = 20;
inline constexpr UINTN kSasVendorAddressOffset = 24;
inline constexpr UINTN kSasVendorLunOffset = 32;
inline constexpr UINTN kSasVendorTopologyOffset = 40;
inline constexpr UINTN kSasVendorTargetPortOffset = 42;
inline constexpr UINTN kSasExAddressOffset = 4;
inline constexpr UINTN kSasExLunOffset = 12;
inline constexpr UINTN kSasExTopologyOffset = 20;
inline constexpr UINTN kSasExTargetPortOffset = 22;
inline constexpr UINT16 kSasExNodeLength = 24;

// ATAPI: PrimarySecondary and SlaveMaster bytes, then the LUN.
inline constexpr UINTN kAtaChannelOffset = 4;
inline constexpr UINTN kAtaDriveOffset = 5;
inline constexpr UINTN kAtaLunOffset = 6;
inline constexpr UINT16 kAtaNodeLength = 8;

// SCSI: the target id (PUN), then the LUN.
inline constexpr UINTN kScsiPunOffset = 4;
inline constexpr UINTN kScsiLunOffset = 6;
inline constexpr UINT16 kScsiNodeLength = 8;

// Fibre and FibreEx: a reserved UINT32, then the world wide name and the LUN,
// little-endian in Fibre and big-endian byte arrays in FibreEx.
inline constexpr UINTN kFibreWorldWideNameOffset = 8;
inline constexpr UINTN kFibreLunOffset = 16;
inline constexpr UINTN kFibreFieldSize = 8;
inline constexpr UINT16 kFibreNodeLength = 24;

// 1394: a reserved UINT32, then the 64-bit GUID.
inline constexpr UINTN kI1394GuidOffset = 8;
inline constexpr UINT16 kI1394NodeLength = 16;

// USB: the parent port number, then the interface number.
inline constexpr UINTN kUsbParentPortOffset = 4;
inline constexpr UINTN kUsbInterfaceOffset = 5;
inline constexpr UINT16 kUsbNodeLength = 6;

// I2O: the target id.
inline constexpr UINTN kI2oTidOffset = 4;
inline constexpr UINT16 kI2oNodeLength = 8;

// UFS: the target id (PUN), then the LUN.
inline constexpr UINTN kUfsPunOffset = 4;
inline constexpr UINTN kUfsLunOffset = 5;
inline constexpr UINT16 kUfsNodeLength = 6;

// SD and eMMC: the slot number.
inline constexpr UINTN kSdSlotOffset = 4;
inline constexpr UINT16 kSdNodeLength = 5;
inline constexpr UINTN kEmmcSlotOffset = 4;
inline constexpr UINT16 kEmmcNodeLength = 5;

// Logical unit: the LUN.
inline constexpr UINTN kUnitLunOffset = 4;
inline constexpr UINT16 kUnitNodeLength = 5;

// SATA: the HBA port, the port multiplier port (0xFFFF: none), the LUN.
inline constexpr UINTN kSataHbaPortOffset = 4;
inline constexpr UINTN kSataMultiplierPortOffset = 6;
inline constexpr UINTN kSataLunOffset = 8;
inline constexpr UINT16 kSataNodeLength = 10;

// NVMe: the namespace id, then the EUI-64 stored least significant byte first.
inline constexpr UINTN kNvmeNamespaceIdOffset = 4;
inline constexpr UINTN kNvmeEui64Offset = 8;
inline constexpr UINT16 kNvmeNodeLength = 16;

// USB WWID: interface, vendor and product ids, then the CHAR16 serial number.
inline constexpr UINTN kUsbWwidInterfaceOffset = 4;
inline constexpr UINTN kUsbWwidVendorOffset = 6;
inline constexpr UINTN kUsbWwidProductOffset = 8;
inline constexpr UINTN kUsbWwidSerialOffset = 10;

// USB class: vendor and product ids, class, subclass and protocol.
inline constexpr UINTN kUsbClassVendorOffset = 4;
inline constexpr UINTN kUsbClassProductOffset = 6;
inline constexpr UINTN kUsbClassClassOffset = 8;
inline constexpr UINTN kUsbClassSubClassOffset = 9;
inline constexpr UINTN kUsbClassProtocolOffset = 10;
inline constexpr UINT16 kUsbClassNodeLength = 11;

// The SAS DeviceTopology word of the SAS vendor node and of SasEx: bits 0-3
// the kind (0 none, 1 one device, 2 with a drive bay), bit 4 SATA, bit 5
// external, bits 6-7 expanded (bit 7 reserved), bits 8-15 the drive bay - 1.
inline constexpr UINT16 kSasTopologyKindMask = 0x000F;
inline constexpr UINT16 kSasTopologyNone = 0;
inline constexpr UINT16 kSasTopologyDevice = 1;
inline constexpr UINT16 kSasTopologyDriveBay = 2;
inline constexpr UINT16 kSasTopologySata = 0x0010;
inline constexpr UINTN kSasTopologyLocationShift = 5;
inline constexpr UINTN kSasTopologyConnectionShift = 6;
inline constexpr UINT16 kSasTopologyReserved = 0x0080;
inline constexpr UINTN kSasTopologyBayShift = 8;
inline constexpr NODE_VALUE_NAME SasLocationRows[] = {
    {0, u"Internal"},
    {1, u"External"},
};
inline constexpr auto SasLocationNames = NodeValueNames<SasLocationRows>;
inline constexpr NODE_VALUE_NAME SasConnectionRows[] = {
    {0, u"Direct"},
    {1, u"Expanded"},
};
inline constexpr auto SasConnectionNames = NodeValueNames<SasConnectionRows>;

// USB class codes with a node name of their own (USB-IF defined class codes).
// Classes whose node text takes the class from the name.
inline constexpr NODE_VALUE_NAME UsbClassRows[] = {
    {1, u"UsbAudio"},      {2, u"UsbCDCControl"},  {3, u"UsbHID"},          {6, u"UsbImage"},
    {7, u"UsbPrinter"},    {8, u"UsbMassStorage"}, {9, u"UsbHub"},          {10, u"UsbCDCData"},
    {11, u"UsbSmartCard"}, {14, u"UsbVideo"},      {220, u"UsbDiagnostic"}, {224, u"UsbWireless"},
};
inline constexpr auto UsbClassNames = NodeValueNames<UsbClassRows>;

// The application-specific class, whose subclasses below take both class and
// subclass from the name.
inline constexpr UINT8 kUsbApplicationSpecificClass = 254;
inline constexpr NODE_VALUE_NAME UsbApplicationSubClassRows[] = {
    {1, u"UsbDeviceFirmwareUpdate"},
    {2, u"UsbIrdaBridge"},
    {3, u"UsbTestAndMeasurement"},
};
inline constexpr auto UsbApplicationSubClassNames = NodeValueNames<UsbApplicationSubClassRows>;

// Class and subclass are byte fields of the node.
template <UINTN N>
constexpr bool UsbCodesFitAByte(const NODE_VALUE_NAME (&Names)[N]) {
  for (const NODE_VALUE_NAME &Row : Names) {
    if (Row.Value > 0xFF) return false;
  }
  return true;
}

static_assert(sizeof(UsbClassRows) / sizeof(UsbClassRows[0]) == 12);
static_assert(sizeof(UsbApplicationSubClassRows) / sizeof(UsbApplicationSubClassRows[0]) == 3);
static_assert(UsbCodesFitAByte(UsbClassRows));
static_assert(UsbCodesFitAByte(UsbApplicationSubClassRows));
