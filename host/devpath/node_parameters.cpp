// The node parameter table: one list per node name, one parameter a line, in
// text order; field offsets and widths are those of the UEFI 2.10 §10.3 node
// layouts that the parsers fill.
#include "host/devpath/node_parameters.h"

#include <cstddef>
#include <iterator>

namespace {

using enum NODE_PARAMETER_KIND;

constexpr uint64_t MaximumOf(uint16_t Size) {
  return Size >= 8 ? UINT64_MAX : (uint64_t{1} << (8 * Size)) - 1;
}

constexpr NODE_PARAMETER Unsigned(const char *Name, uint16_t Offset, uint16_t Size) {
  return {Name, Number, Offset, Size, MaximumOf(Size), {}, false};
}
constexpr NODE_PARAMETER BigEndian(const char *Name, uint16_t Offset, uint16_t Size) {
  return {Name, Number, Offset, Size, MaximumOf(Size), {}, true};
}
constexpr NODE_PARAMETER Hex(const char *Name, uint16_t Offset, uint16_t Size) {
  return {Name, HexNumber, Offset, Size, MaximumOf(Size), {}, false};
}
// A number that shares a word with others and keeps only Maximum's bits.
constexpr NODE_PARAMETER Bits(const char *Name, uint64_t Maximum) {
  return {Name, Number, kNoFieldOffset, 0, Maximum, {}, false};
}
constexpr NODE_PARAMETER Words(const char *Name, uint16_t Offset, uint16_t Size,
                               std::span<const NODE_KEYWORD> Keywords) {
  return {Name, Keyword, Offset, Size, 0, Keywords, false};
}
constexpr NODE_PARAMETER WordOrNumber(const char *Name, uint16_t Offset, uint16_t Size,
                                      std::span<const NODE_KEYWORD> Keywords) {
  return {Name, KeywordOrNumber, Offset, Size, MaximumOf(Size), Keywords, false};
}
constexpr NODE_PARAMETER WordOrBits(const char *Name, uint64_t Maximum,
                                    std::span<const NODE_KEYWORD> Keywords) {
  return {Name, KeywordOrNumber, kNoFieldOffset, 0, Maximum, Keywords, false};
}
constexpr NODE_PARAMETER Of(NODE_PARAMETER_KIND Kind, const char *Name, uint16_t Offset,
                            uint16_t Size) {
  return {Name, Kind, Offset, Size, 0, {}, false};
}
constexpr NODE_PARAMETER GuidAt(const char *Name, uint16_t Offset) {
  return Of(Guid, Name, Offset, 16);
}
constexpr NODE_PARAMETER DataAt(const char *Name, uint16_t Offset) {
  return Of(HexBytes, Name, Offset, 0);
}

// Keywords, with the values the parsers give them.
constexpr NODE_KEYWORD kAtaChannels[] = {{u"Primary", 0}, {u"Secondary", 1}};
constexpr NODE_KEYWORD kAtaDrives[] = {{u"Master", 0}, {u"Slave", 1}};
constexpr NODE_KEYWORD kFlowControls[] = {{u"None", 0}, {u"Hardware", 1}, {u"XonXoff", 2}};
// Values: the topology word each gives with empty location, connection and bay.
constexpr NODE_KEYWORD kSasDeviceTypes[] = {{u"SAS", 0x01}, {u"SATA", 0x11}, {u"NoTopology", 0}};
constexpr NODE_KEYWORD kSasLocations[] = {{u"Internal", 0}, {u"External", 1}};
constexpr NODE_KEYWORD kSasConnections[] = {{u"Direct", 0}, {u"Expanded", 1}};
constexpr NODE_KEYWORD kIpProtocols[] = {{u"TCP", 6}, {u"UDP", 17}};
constexpr NODE_KEYWORD kIpv4AddressTypes[] = {{u"DHCP", 0}, {u"Static", 1}};
constexpr NODE_KEYWORD kIpv6Origins[] = {
    {u"Static", 0}, {u"StatelessAutoConfigure", 1}, {u"StatefulAutoConfigure", 2}};
constexpr NODE_KEYWORD kUartDefaultBaudRate[] = {{u"DEFAULT", 115200}};
constexpr NODE_KEYWORD kUartDefaultDataBits[] = {{u"DEFAULT", 8}};
// The parser looks at the first letter only; the words are the letters' names.
constexpr NODE_KEYWORD kUartParities[] = {
    {u"D", 0},       {u"N", 1},    {u"E", 2},    {u"O", 3},   {u"M", 4},    {u"S", 5},
    {u"DEFAULT", 0}, {u"None", 1}, {u"Even", 2}, {u"Odd", 3}, {u"Mark", 4}, {u"Space", 5}};
constexpr NODE_KEYWORD kUartStopBits[] = {{u"D", 0}, {u"1", 1}, {u"1.5", 2}, {u"2", 3}};
// Login option bits of the iSCSI node.
constexpr NODE_KEYWORD kIscsiHeaderDigests[] = {{u"None", 0}, {u"CRC32C", 0x0002}};
constexpr NODE_KEYWORD kIscsiDataDigests[] = {{u"None", 0}, {u"CRC32C", 0x0008}};
constexpr NODE_KEYWORD kIscsiAuthentications[] = {
    {u"CHAP_BI", 0}, {u"None", 0x0800}, {u"CHAP_UNI", 0x1000}};
constexpr NODE_KEYWORD kIscsiProtocols[] = {{u"TCP", 0}, {u"reserved", 1}};
constexpr NODE_KEYWORD kHdSignatureTypes[] = {{u"MBR", 1}, {u"GPT", 2}};
constexpr NODE_KEYWORD kBbsDeviceTypes[] = {{u"Floppy", 1}, {u"HD", 2},  {u"CDROM", 3},
                                            {u"PCMCIA", 4}, {u"USB", 5}, {u"Network", 6}};

// The generic forms: a type or subtype, then the payload.
constexpr NODE_PARAMETER kPath[] = {
    Unsigned("type", 0, 1),
    Unsigned("subtype", 1, 1),
    DataAt("data", 4),
};
constexpr NODE_PARAMETER kTypedPath[] = {
    Unsigned("subtype", 1, 1),
    DataAt("data", 4),
};
constexpr NODE_PARAMETER kVendor[] = {
    GuidAt("guid", 4),
    DataAt("data", 20),
};
constexpr NODE_PARAMETER kNone[1] = {};

// Hardware.
constexpr NODE_PARAMETER kPci[] = {
    Unsigned("device", 5, 1),
    Unsigned("function", 4, 1),
};
constexpr NODE_PARAMETER kPcCard[] = {
    Unsigned("function", 4, 1),
};
constexpr NODE_PARAMETER kMemoryMapped[] = {
    Unsigned("memory_type", 4, 4),
    Unsigned("start", 8, 8),
    Unsigned("end", 16, 8),
};
constexpr NODE_PARAMETER kCtrl[] = {
    Unsigned("controller", 4, 4),
};
constexpr NODE_PARAMETER kBmc[] = {
    Unsigned("interface_type", 4, 1),
    Hex("base_address", 5, 8),
};

// ACPI.
constexpr NODE_PARAMETER kAcpi[] = {
    Of(EisaId, "hid", 4, 4),
    Unsigned("uid", 8, 4),
};
constexpr NODE_PARAMETER kAcpiShortcut[] = {
    Unsigned("uid", 8, 4),
};
constexpr NODE_PARAMETER kAcpiEx[] = {
    Of(EisaId, "hid", 4, 4),
    Of(EisaId, "cid", 12, 4),
    Unsigned("uid", 8, 4),
    Of(AsciiText, "hid_string", kNoFieldOffset, 0),
    Of(AsciiText, "cid_string", kNoFieldOffset, 0),
    Of(AsciiText, "uid_string", kNoFieldOffset, 0),
};
constexpr NODE_PARAMETER kAcpiExp[] = {
    Of(EisaId, "hid", 4, 4),
    Of(EisaIdOrZero, "cid", 12, 4),
    Of(AsciiText, "uid_string", 17, 0),
};
constexpr NODE_PARAMETER kAcpiAdr[] = {
    Unsigned("adr", 4, 4),
};

// Messaging: storage and buses.
constexpr NODE_PARAMETER kAta[] = {
    WordOrNumber("channel", 4, 1, kAtaChannels),
    WordOrNumber("drive", 5, 1, kAtaDrives),
    Unsigned("lun", 6, 2),
};
constexpr NODE_PARAMETER kScsi[] = {
    Unsigned("pun", 4, 2),
    Unsigned("lun", 6, 2),
};
constexpr NODE_PARAMETER kFibre[] = {
    Unsigned("wwn", 8, 8),
    Unsigned("lun", 16, 8),
};
constexpr NODE_PARAMETER kFibreEx[] = {
    BigEndian("wwn", 8, 8),
    BigEndian("lun", 16, 8),
};
constexpr NODE_PARAMETER kI1394[] = {
    Hex("guid", 8, 8),
};
constexpr NODE_PARAMETER kUsb[] = {
    Unsigned("parent_port", 4, 1),
    Unsigned("interface", 5, 1),
};
constexpr NODE_PARAMETER kI2o[] = {
    Unsigned("tid", 4, 4),
};
constexpr NODE_PARAMETER kInfiniband[] = {
    Unsigned("resource_flags", 4, 4),  GuidAt("port_gid", 8),        Unsigned("service_id", 24, 8),
    Unsigned("target_port_id", 32, 8), Unsigned("device_id", 40, 8),
};
constexpr NODE_PARAMETER kUartFlowCtrl[] = {
    Words("flow_control", 20, 4, kFlowControls),
};
// The topology word is built from four texts; drive bay B is kept as B - 1.
constexpr NODE_PARAMETER kSas[] = {
    Unsigned("address", 24, 8),
    Unsigned("lun", 32, 8),
    Unsigned("relative_target_port", 42, 2),
    WordOrBits("device_type", 0xFFFF, kSasDeviceTypes),
    WordOrBits("location", 1, kSasLocations),
    WordOrBits("connection", 3, kSasConnections),
    Bits("drive_bay", 256),
    Unsigned("reserved", 20, 4),
};
constexpr NODE_PARAMETER kSasEx[] = {
    BigEndian("address", 4, 8),
    BigEndian("lun", 12, 8),
    Unsigned("relative_target_port", 22, 2),
    WordOrBits("device_type", 0xFFFF, kSasDeviceTypes),
    WordOrBits("location", 1, kSasLocations),
    WordOrBits("connection", 3, kSasConnections),
    Bits("drive_bay", 256),
};
constexpr NODE_PARAMETER kNvme[] = {
    Unsigned("namespace_id", 4, 4),
    Of(Eui64, "eui64", 8, 8),
};
constexpr NODE_PARAMETER kUfs[] = {
    Unsigned("pun", 4, 1),
    Unsigned("lun", 5, 1),
};
constexpr NODE_PARAMETER kSlot[] = {
    Unsigned("slot", 4, 1),
};
constexpr NODE_PARAMETER kMac[] = {
    Of(MacAddress, "address", 4, 32),
    Unsigned("if_type", 36, 1),
};

// Messaging: network, serial, USB classes and wireless.
constexpr NODE_PARAMETER kIpv4[] = {
    Of(Ipv4Address, "remote_address", 8, 4),
    WordOrNumber("protocol", 16, 2, kIpProtocols),
    Words("address_type", 18, 1, kIpv4AddressTypes),
    Of(Ipv4Address, "local_address", 4, 4),
    Of(Ipv4Address, "gateway", 19, 4),
    Of(Ipv4Address, "subnet_mask", 23, 4),
};
constexpr NODE_PARAMETER kIpv6[] = {
    Of(Ipv6Address, "remote_address", 20, 16),
    WordOrNumber("protocol", 40, 2, kIpProtocols),
    Words("address_origin", 42, 1, kIpv6Origins),
    Of(Ipv6Address, "local_address", 4, 16),
    Unsigned("prefix_length", 43, 1),
    Of(Ipv6Address, "gateway", 44, 16),
};
constexpr NODE_PARAMETER kUart[] = {
    WordOrNumber("baud_rate", 8, 8, kUartDefaultBaudRate),
    WordOrNumber("data_bits", 16, 1, kUartDefaultDataBits),
    WordOrNumber("parity", 17, 1, kUartParities),
    WordOrNumber("stop_bits", 18, 1, kUartStopBits),
};
constexpr NODE_PARAMETER kUsbClass[] = {
    Unsigned("vendor_id", 4, 2), Unsigned("product_id", 6, 2), Unsigned("class", 8, 1),
    Unsigned("subclass", 9, 1),  Unsigned("protocol", 10, 1),
};
constexpr NODE_PARAMETER kUsbClassFixed[] = {
    Unsigned("vendor_id", 4, 2),
    Unsigned("product_id", 6, 2),
    Unsigned("subclass", 9, 1),
    Unsigned("protocol", 10, 1),
};
constexpr NODE_PARAMETER kUsbSubClassFixed[] = {
    Unsigned("vendor_id", 4, 2),
    Unsigned("product_id", 6, 2),
    Unsigned("protocol", 10, 1),
};
constexpr NODE_PARAMETER kUsbWwid[] = {
    Unsigned("vendor_id", 6, 2),
    Unsigned("product_id", 8, 2),
    Unsigned("interface_number", 4, 2),
    Of(Utf16Text, "serial_number", 10, 0),
};
constexpr NODE_PARAMETER kUnit[] = {
    Unsigned("lun", 4, 1),
};
constexpr NODE_PARAMETER kIscsi[] = {
    Of(AsciiText, "target_name", 18, 0),
    Unsigned("portal_group", 16, 2),
    BigEndian("lun", 8, 8),
    Words("header_digest", kNoFieldOffset, 0, kIscsiHeaderDigests),
    Words("data_digest", kNoFieldOffset, 0, kIscsiDataDigests),
    Words("authentication", kNoFieldOffset, 0, kIscsiAuthentications),
    Words("protocol", 4, 2, kIscsiProtocols),
};
constexpr NODE_PARAMETER kVlan[] = {
    Unsigned("vlan_id", 4, 2),
};
constexpr NODE_PARAMETER kDns[] = {
    Of(DnsAddress, "server", 5, 16),
};
constexpr NODE_PARAMETER kUri[] = {
    Of(AsciiText, "uri", 4, 65531),
};
constexpr NODE_PARAMETER kBluetooth[] = {
    Of(HexBytes, "address", 4, 6),
};
constexpr NODE_PARAMETER kWiFi[] = {
    Of(AsciiText, "ssid", 4, 32),
};
constexpr NODE_PARAMETER kBluetoothLe[] = {
    Of(HexBytes, "address", 4, 6),
    Unsigned("address_type", 10, 1),
};

// Media, BBS and SATA.
constexpr NODE_PARAMETER kHd[] = {
    Unsigned("partition", 4, 4),
    WordOrNumber("signature_type", 41, 1, kHdSignatureTypes),
    Of(HdSignature, "signature", 24, 16),
    Unsigned("start", 8, 8),
    Unsigned("size", 16, 8),
};
constexpr NODE_PARAMETER kCdrom[] = {
    Unsigned("boot_entry", 4, 4),
    Unsigned("start", 8, 8),
    Unsigned("size", 16, 8),
};
constexpr NODE_PARAMETER kMediaGuid[] = {
    GuidAt("guid", 4),
};
constexpr NODE_PARAMETER kOffset[] = {
    Unsigned("start", 8, 8),
    Unsigned("end", 16, 8),
};
constexpr NODE_PARAMETER kRamDisk[] = {
    Unsigned("start", 4, 8),
    Unsigned("end", 12, 8),
    Unsigned("instance", 36, 2),
    GuidAt("type_guid", 20),
};
constexpr NODE_PARAMETER kNamedRamDisk[] = {
    Unsigned("start", 4, 8),
    Unsigned("end", 12, 8),
    Unsigned("instance", 36, 2),
};
constexpr NODE_PARAMETER kBbs[] = {
    WordOrNumber("device_type", 4, 2, kBbsDeviceTypes),
    Of(AsciiText, "description", 8, 0),
    Unsigned("status_flag", 6, 2),
};
constexpr NODE_PARAMETER kSata[] = {
    Unsigned("hba_port", 4, 2),
    Unsigned("port_multiplier_port", 6, 2),
    Unsigned("lun", 8, 2),
};

constexpr NODE_PARAMETER_LIST Plain(std::u16string_view Name,
                                    std::span<const NODE_PARAMETER> Parameters) {
  return {Name, Parameters, false, 0};
}
constexpr NODE_PARAMETER_LIST Repeating(std::u16string_view Name,
                                        std::span<const NODE_PARAMETER> Parameters,
                                        uint16_t Stride) {
  return {Name, Parameters, true, Stride};
}
constexpr NODE_PARAMETER_LIST NoParameters(std::u16string_view Name) {
  return {Name, std::span<const NODE_PARAMETER>(kNone, 0), false, 0};
}

constexpr NODE_PARAMETER_LIST kNodeParameterLists[] = {
    Plain(u"Path", kPath),
    Plain(u"HardwarePath", kTypedPath),
    Plain(u"Pci", kPci),
    Plain(u"PcCard", kPcCard),
    Plain(u"MemoryMapped", kMemoryMapped),
    Plain(u"VenHw", kVendor),
    Plain(u"Ctrl", kCtrl),
    Plain(u"BMC", kBmc),
    Plain(u"AcpiPath", kTypedPath),
    Plain(u"Acpi", kAcpi),
    Plain(u"PciRoot", kAcpiShortcut),
    Plain(u"PcieRoot", kAcpiShortcut),
    Plain(u"Floppy", kAcpiShortcut),
    Plain(u"Keyboard", kAcpiShortcut),
    Plain(u"Serial", kAcpiShortcut),
    Plain(u"ParallelPort", kAcpiShortcut),
    Plain(u"AcpiEx", kAcpiEx),
    Plain(u"AcpiExp", kAcpiExp),
    Repeating(u"AcpiAdr", kAcpiAdr, 4),
    Plain(u"Msg", kTypedPath),
    Plain(u"Ata", kAta),
    Plain(u"Scsi", kScsi),
    Plain(u"Fibre", kFibre),
    Plain(u"FibreEx", kFibreEx),
    Plain(u"I1394", kI1394),
    Plain(u"USB", kUsb),
    Plain(u"I2O", kI2o),
    Plain(u"Infiniband", kInfiniband),
    Plain(u"VenMsg", kVendor),
    NoParameters(u"VenPcAnsi"),
    NoParameters(u"VenVt100"),
    NoParameters(u"VenVt100Plus"),
    NoParameters(u"VenUtf8"),
    Plain(u"UartFlowCtrl", kUartFlowCtrl),
    Plain(u"SAS", kSas),
    Plain(u"SasEx", kSasEx),
    Plain(u"NVMe", kNvme),
    Plain(u"UFS", kUfs),
    Plain(u"SD", kSlot),
    Plain(u"eMMC", kSlot),
    NoParameters(u"DebugPort"),
    Plain(u"MAC", kMac),
    Plain(u"IPv4", kIpv4),
    Plain(u"IPv6", kIpv6),
    Plain(u"Uart", kUart),
    Plain(u"UsbClass", kUsbClass),
    Plain(u"UsbAudio", kUsbClassFixed),
    Plain(u"UsbCDCControl", kUsbClassFixed),
    Plain(u"UsbHID", kUsbClassFixed),
    Plain(u"UsbImage", kUsbClassFixed),
    Plain(u"UsbPrinter", kUsbClassFixed),
    Plain(u"UsbMassStorage", kUsbClassFixed),
    Plain(u"UsbHub", kUsbClassFixed),
    Plain(u"UsbCDCData", kUsbClassFixed),
    Plain(u"UsbSmartCard", kUsbClassFixed),
    Plain(u"UsbVideo", kUsbClassFixed),
    Plain(u"UsbDiagnostic", kUsbClassFixed),
    Plain(u"UsbWireless", kUsbClassFixed),
    Plain(u"UsbDeviceFirmwareUpdate", kUsbSubClassFixed),
    Plain(u"UsbIrdaBridge", kUsbSubClassFixed),
    Plain(u"UsbTestAndMeasurement", kUsbSubClassFixed),
    Plain(u"UsbWwid", kUsbWwid),
    Plain(u"Unit", kUnit),
    Plain(u"iSCSI", kIscsi),
    Plain(u"Vlan", kVlan),
    Repeating(u"Dns", kDns, 16),
    Plain(u"Uri", kUri),
    Plain(u"Bluetooth", kBluetooth),
    Plain(u"Wi-Fi", kWiFi),
    Plain(u"BluetoothLE", kBluetoothLe),
    Plain(u"MediaPath", kTypedPath),
    Plain(u"HD", kHd),
    Plain(u"CDROM", kCdrom),
    Plain(u"VenMedia", kVendor),
    Plain(u"Media", kMediaGuid),
    Plain(u"Fv", kMediaGuid),
    Plain(u"FvFile", kMediaGuid),
    Plain(u"Offset", kOffset),
    Plain(u"RamDisk", kRamDisk),
    Plain(u"VirtualDisk", kNamedRamDisk),
    Plain(u"VirtualCD", kNamedRamDisk),
    Plain(u"PersistentVirtualDisk", kNamedRamDisk),
    Plain(u"PersistentVirtualCD", kNamedRamDisk),
    Plain(u"BbsPath", kTypedPath),
    Plain(u"BBS", kBbs),
    Plain(u"Sata", kSata),
};

constexpr bool NodeNamesAreUnique() {
  for (size_t First = 0; First < std::size(kNodeParameterLists); ++First) {
    for (size_t Second = First + 1; Second < std::size(kNodeParameterLists); ++Second) {
      if (kNodeParameterLists[First].Name == kNodeParameterLists[Second].Name) return false;
    }
  }
  return true;
}
static_assert(NodeNamesAreUnique(), "a node name repeats");

}  // namespace

std::span<const NODE_PARAMETER_LIST> NodeParameterLists() { return kNodeParameterLists; }

const NODE_PARAMETER_LIST *FindNodeParameters(std::u16string_view Name) {
  for (const NODE_PARAMETER_LIST &List : kNodeParameterLists) {
    if (List.Name == Name) return &List;
  }
  return nullptr;
}
