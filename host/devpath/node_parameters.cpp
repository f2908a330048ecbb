// The node parameter table: one list per node name, one parameter a line, in
// text order; field offsets and widths are those of the UEFI 2.10 §10.3 node
// layouts that the parsers fill.
#include "host/devpath/node_parameters.h"

#include <cstddef>
#include <iterator>

#include "device_path.h"
#include "devpath/hardware_acpi_layout.h"
#include "devpath/media_bbs_layout.h"
#include "devpath/messaging_network_layout.h"
#include "devpath/messaging_storage_layout.h"
#include "devpath/node_kinds.h"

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
// The Index-th of the node's NUL-terminated texts, in the node's order.
constexpr NODE_PARAMETER TextAt(const char *Name, uint16_t Offset, uint8_t Index) {
  return {Name, AsciiText, Offset, 0, 0, {}, false, Index};
}
constexpr NODE_PARAMETER GuidAt(const char *Name, uint16_t Offset) {
  return Of(Guid, Name, Offset, 16);
}
constexpr NODE_PARAMETER DataAt(const char *Name, uint16_t Offset) {
  return Of(HexBytes, Name, Offset, 0);
}
// Parameter as its formatter shows it, where its kind alone does not say.
constexpr NODE_PARAMETER ShownAs(NODE_PARAMETER Parameter, NODE_VALUE_SHOWN Shown) {
  Parameter.Shown = Shown;
  return Parameter;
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
// Parameter Index of the SAS topology word at Offset.
constexpr NODE_VALUE_SHOWN TopologyParameter(uint64_t Index, uint16_t Offset) {
  return {.Pick = NODE_WORD_PICK::SasTopology, .Operand = Index, .WordOffset = Offset};
}

// The words that formatters write without a list of the core's, by the value
// they stand for once picked (NODE_WORD_PICK).
constexpr NODE_VALUE_NAME kDefaultRows[] = {{0, u"DEFAULT"}};
constexpr auto kDefaultWords = NodeValueNames<kDefaultRows>;
constexpr NODE_VALUE_NAME kIpv4AddressTypeRows[] = {{0, u"DHCP"}, {1, u"Static"}};
constexpr auto kIpv4AddressTypeWords = NodeValueNames<kIpv4AddressTypeRows>;
constexpr NODE_VALUE_NAME kIscsiHeaderDigestRows[] = {{kIscsiHeaderDigestCrc32c, u"CRC32C"},
                                                      {0, u"None"}};
constexpr auto kIscsiHeaderDigestWords = NodeValueNames<kIscsiHeaderDigestRows>;
constexpr NODE_VALUE_NAME kIscsiDataDigestRows[] = {{kIscsiDataDigestCrc32c, u"CRC32C"},
                                                    {0, u"None"}};
constexpr auto kIscsiDataDigestWords = NodeValueNames<kIscsiDataDigestRows>;
// None wins over CHAP_UNI when both bits are set.
constexpr NODE_VALUE_NAME kIscsiAuthenticationRows[] = {{kIscsiAuthenticationNone, u"None"},
                                                        {kIscsiAuthenticationChapUni, u"CHAP_UNI"},
                                                        {0, u"CHAP_BI"}};
constexpr auto kIscsiAuthenticationWords = NodeValueNames<kIscsiAuthenticationRows>;
constexpr NODE_VALUE_NAME kIscsiProtocolRows[] = {{0, u"TCP"}, {1, u"reserved"}};
constexpr auto kIscsiProtocolWords = NodeValueNames<kIscsiProtocolRows>;

// A word of the iSCSI login options, by its bits.
constexpr NODE_VALUE_SHOWN LoginOptionWord(NODE_VALUE_NAME_LIST Words) {
  return {.Words = Words, .Pick = NODE_WORD_PICK::FirstFlag, .WordOffset = kIscsiLoginOptionOffset};
}

// The UART parity letters of the layout, each the word of its index.
constexpr auto kUartParityWords = [] {
  NODE_VALUE_NAMES<kUartParityLetterCount, 2 * kUartParityLetterCount> Packed{};
  Packed.Units[0] = static_cast<CHAR16>(kUartParityLetterCount);
  UINTN At = 1 + 2 * kUartParityLetterCount;
  for (UINTN Value = 0; Value < kUartParityLetterCount; ++Value) {
    Packed.Units[1 + 2 * Value] = static_cast<CHAR16>(Value);
    Packed.Units[2 + 2 * Value] = static_cast<CHAR16>(At);
    Packed.Units[At++] = kUartParityLetters[Value];
    Packed.Units[At++] = 0;
  }
  return Packed;
}();

constexpr NODE_KEYWORD kBbsDeviceTypes[] = {{u"Floppy", 1}, {u"HD", 2},  {u"CDROM", 3},
                                            {u"PCMCIA", 4}, {u"USB", 5}, {u"Network", 6}};

// The generic forms: a type or subtype, then the payload.
constexpr NODE_PARAMETER kPath[] = {
    Unsigned("type", 0, 1),
    Unsigned("subtype", 1, 1),
    DataAt("data", kDevicePathHeaderSize),
};
constexpr NODE_PARAMETER kTypedPath[] = {
    Unsigned("subtype", 1, 1),
    DataAt("data", kDevicePathHeaderSize),
};
constexpr NODE_PARAMETER kVendor[] = {
    GuidAt("guid", kVendorGuidOffset),
    DataAt("data", kVendorNodeMinimumLength),
};
constexpr NODE_PARAMETER kNone[1] = {};

// Hardware.
constexpr NODE_PARAMETER kPci[] = {
    Unsigned("device", kPciDeviceOffset, 1),
    Unsigned("function", kPciFunctionOffset, 1),
};
constexpr NODE_PARAMETER kPcCard[] = {
    Unsigned("function", kPcCardFunctionOffset, 1),
};
constexpr NODE_PARAMETER kMemoryMapped[] = {
    Unsigned("memory_type", kMemoryMappedTypeOffset, 4),
    Unsigned("start", kMemoryMappedStartOffset, 8),
    Unsigned("end", kMemoryMappedEndOffset, 8),
};
constexpr NODE_PARAMETER kCtrl[] = {
    Unsigned("controller", kCtrlNumberOffset, 4),
};
constexpr NODE_PARAMETER kBmc[] = {
    Unsigned("interface_type", kBmcInterfaceTypeOffset, 1),
    Hex("base_address", kBmcBaseAddressOffset, 8),
};

// ACPI.
constexpr NODE_PARAMETER kAcpi[] = {
    ShownAs(Of(EisaId, "hid", kAcpiHidOffset, 4), {.HexUnlessPnp = true}),
    Unsigned("uid", kAcpiUidOffset, 4),
};
constexpr NODE_PARAMETER kAcpiShortcut[] = {
    Unsigned("uid", kAcpiUidOffset, 4),
};
constexpr NODE_PARAMETER kAcpiEx[] = {
    Of(EisaId, "hid", kAcpiHidOffset, 4),
    Of(EisaId, "cid", kAcpiCidOffset, 4),
    Unsigned("uid", kAcpiUidOffset, 4),
    // The node keeps _HIDSTR, _UIDSTR, _CIDSTR, in that order.
    TextAt("hid_string", kNoFieldOffset, 0),
    TextAt("cid_string", kNoFieldOffset, 2),
    TextAt("uid_string", kNoFieldOffset, 1),
};
constexpr NODE_PARAMETER kAcpiExp[] = {
    Of(EisaId, "hid", kAcpiHidOffset, 4),
    Of(EisaIdOrZero, "cid", kAcpiCidOffset, 4),
    // The formatter writes AcpiExp only for empty _HIDSTR and _CIDSTR.
    TextAt("uid_string", kAcpiExStringsOffset + 1, 1),
};
constexpr NODE_PARAMETER kAcpiAdr[] = {
    Unsigned("adr", kAcpiAdrFirstOffset, 4),
};

// Messaging: storage and buses.
constexpr NODE_PARAMETER kAta[] = {
    ShownAs(WordOrNumber("channel", kAtaChannelOffset, 1, kAtaChannels),
            {.Words = AtaChannelNames, .Pick = NODE_WORD_PICK::IsOne}),
    ShownAs(WordOrNumber("drive", kAtaDriveOffset, 1, kAtaDrives),
            {.Words = AtaDriveNames, .Pick = NODE_WORD_PICK::IsOne}),
    Unsigned("lun", kAtaLunOffset, 2),
};
constexpr NODE_PARAMETER kScsi[] = {
    Unsigned("pun", kScsiPunOffset, 2),
    Unsigned("lun", kScsiLunOffset, 2),
};
constexpr NODE_PARAMETER kFibre[] = {
    Unsigned("wwn", kFibreWorldWideNameOffset, 8),
    Unsigned("lun", kFibreLunOffset, 8),
};
constexpr NODE_PARAMETER kFibreEx[] = {
    BigEndian("wwn", kFibreWorldWideNameOffset, 8),
    BigEndian("lun", kFibreLunOffset, 8),
};
constexpr NODE_PARAMETER kI1394[] = {
    Hex("guid", kI1394GuidOffset, 8),
};
constexpr NODE_PARAMETER kUsb[] = {
    Unsigned("parent_port", kUsbParentPortOffset, 1),
    Unsigned("interface", kUsbInterfaceOffset, 1),
};
constexpr NODE_PARAMETER kI2o[] = {
    Unsigned("tid", kI2oTidOffset, 4),
};
constexpr NODE_PARAMETER kInfiniband[] = {
    Unsigned("resource_flags", kInfinibandFlagsOffset, 4),
    GuidAt("port_gid", kInfinibandPortGidOffset),
    Unsigned("service_id", kInfinibandServiceIdOffset, 8),
    Unsigned("target_port_id", kInfinibandTargetPortIdOffset, 8),
    Unsigned("device_id", kInfinibandDeviceIdOffset, 8),
};
constexpr NODE_PARAMETER kUartFlowCtrl[] = {
    ShownAs(Words("flow_control", kUartFlowControlMapOffset, 4, kFlowControls),
            {.Words = UartFlowControlNames, .Pick = NODE_WORD_PICK::Masked, .Operand = 3}),
};
// The topology word is built from four texts; drive bay B is kept as B - 1.
constexpr NODE_PARAMETER kSas[] = {
    Unsigned("address", kSasVendorAddressOffset, 8),
    Unsigned("lun", kSasVendorLunOffset, 8),
    Unsigned("relative_target_port", kSasVendorTargetPortOffset, 2),
    ShownAs(WordOrBits("device_type", 0xFFFF, kSasDeviceTypes),
            TopologyParameter(0, kSasVendorTopologyOffset)),
    ShownAs(WordOrBits("location", 1, kSasLocations),
            TopologyParameter(1, kSasVendorTopologyOffset)),
    ShownAs(WordOrBits("connection", 3, kSasConnections),
            TopologyParameter(2, kSasVendorTopologyOffset)),
    ShownAs(Bits("drive_bay", 256), TopologyParameter(3, kSasVendorTopologyOffset)),
    Unsigned("reserved", kSasVendorReservedOffset, 4),
};
constexpr NODE_PARAMETER kSasEx[] = {
    BigEndian("address", kSasExAddressOffset, 8),
    BigEndian("lun", kSasExLunOffset, 8),
    Unsigned("relative_target_port", kSasExTargetPortOffset, 2),
    ShownAs(WordOrBits("device_type", 0xFFFF, kSasDeviceTypes),
            TopologyParameter(0, kSasExTopologyOffset)),
    ShownAs(WordOrBits("location", 1, kSasLocations), TopologyParameter(1, kSasExTopologyOffset)),
    ShownAs(WordOrBits("connection", 3, kSasConnections),
            TopologyParameter(2, kSasExTopologyOffset)),
    ShownAs(Bits("drive_bay", 256), TopologyParameter(3, kSasExTopologyOffset)),
};
constexpr NODE_PARAMETER kNvme[] = {
    Unsigned("namespace_id", kNvmeNamespaceIdOffset, 4),
    Of(Eui64, "eui64", kNvmeEui64Offset, 8),
};
constexpr NODE_PARAMETER kUfs[] = {
    Unsigned("pun", kUfsPunOffset, 1),
    Unsigned("lun", kUfsLunOffset, 1),
};
constexpr NODE_PARAMETER kSlot[] = {
    Unsigned("slot", kSdSlotOffset, 1),
};
constexpr NODE_PARAMETER kMac[] = {
    Of(MacAddress, "address", kMacAddressOffset, 32),
    Unsigned("if_type", kMacIfTypeOffset, 1),
};

// Messaging: network, serial, USB classes and wireless.
constexpr NODE_PARAMETER kIpv4[] = {
    Of(Ipv4Address, "remote_address", kIpv4RemoteOffset, 4),
    ShownAs(WordOrNumber("protocol", kIpv4ProtocolOffset, 2, kIpProtocols),
            {.Words = IpProtocolNames}),
    ShownAs(Words("address_type", kIpv4StaticOffset, 1, kIpv4AddressTypes),
            {.Words = kIpv4AddressTypeWords, .Pick = NODE_WORD_PICK::NonZero}),
    Of(Ipv4Address, "local_address", kIpv4LocalOffset, 4),
    ShownAs(Of(Ipv4Address, "gateway", kIpv4GatewayOffset, 4),
            {.OnlyAtLength = kIpv4NodeWithMaskLength}),
    ShownAs(Of(Ipv4Address, "subnet_mask", kIpv4SubnetMaskOffset, 4),
            {.OnlyAtLength = kIpv4NodeWithMaskLength}),
};
constexpr NODE_PARAMETER kIpv6[] = {
    Of(Ipv6Address, "remote_address", kIpv6RemoteOffset, 16),
    ShownAs(WordOrNumber("protocol", kIpv6ProtocolOffset, 2, kIpProtocols),
            {.Words = IpProtocolNames}),
    ShownAs(
        Words("address_origin", kIpv6OriginOffset, 1, kIpv6Origins),
        {.Words = Ipv6OriginNames, .Pick = NODE_WORD_PICK::AtMost, .Operand = kIpv6OriginStateful}),
    Of(Ipv6Address, "local_address", kIpv6LocalOffset, 16),
    ShownAs(Unsigned("prefix_length", kIpv6PrefixLengthOffset, 1),
            {.OnlyAtLength = kIpv6NodeWithGatewayLength}),
    ShownAs(Of(Ipv6Address, "gateway", kIpv6GatewayOffset, 16),
            {.OnlyAtLength = kIpv6NodeWithGatewayLength}),
};
constexpr NODE_PARAMETER kUart[] = {
    ShownAs(WordOrNumber("baud_rate", kUartBaudRateOffset, 8, kUartDefaultBaudRate),
            {.Words = kDefaultWords}),
    ShownAs(WordOrNumber("data_bits", kUartDataBitsOffset, 1, kUartDefaultDataBits),
            {.Words = kDefaultWords}),
    ShownAs(WordOrNumber("parity", kUartParityOffset, 1, kUartParities),
            {.Words = kUartParityWords, .Otherwise = u"x"}),
    ShownAs(WordOrNumber("stop_bits", kUartStopBitsOffset, 1, kUartStopBits),
            {.Words = UartStopBitsNames, .Otherwise = u"x"}),
};
constexpr NODE_PARAMETER kUsbClass[] = {
    Unsigned("vendor_id", kUsbClassVendorOffset, 2),
    Unsigned("product_id", kUsbClassProductOffset, 2),
    Unsigned("class", kUsbClassClassOffset, 1),
    Unsigned("subclass", kUsbClassSubClassOffset, 1),
    Unsigned("protocol", kUsbClassProtocolOffset, 1),
};
constexpr NODE_PARAMETER kUsbClassFixed[] = {
    Unsigned("vendor_id", kUsbClassVendorOffset, 2),
    Unsigned("product_id", kUsbClassProductOffset, 2),
    Unsigned("subclass", kUsbClassSubClassOffset, 1),
    Unsigned("protocol", kUsbClassProtocolOffset, 1),
};
constexpr NODE_PARAMETER kUsbSubClassFixed[] = {
    Unsigned("vendor_id", kUsbClassVendorOffset, 2),
    Unsigned("product_id", kUsbClassProductOffset, 2),
    Unsigned("protocol", kUsbClassProtocolOffset, 1),
};
constexpr NODE_PARAMETER kUsbWwid[] = {
    Unsigned("vendor_id", kUsbWwidVendorOffset, 2),
    Unsigned("product_id", kUsbWwidProductOffset, 2),
    Unsigned("interface_number", kUsbWwidInterfaceOffset, 2),
    Of(Utf16Text, "serial_number", kUsbWwidSerialOffset, 0),
};
constexpr NODE_PARAMETER kUnit[] = {
    Unsigned("lun", kUnitLunOffset, 1),
};
constexpr NODE_PARAMETER kIscsi[] = {
    Of(AsciiText, "target_name", kIscsiTargetNameOffset, 0),
    Unsigned("portal_group", kIscsiPortalGroupOffset, 2),
    BigEndian("lun", kIscsiLunOffset, 8),
    ShownAs(Words("header_digest", kNoFieldOffset, 0, kIscsiHeaderDigests),
            LoginOptionWord(kIscsiHeaderDigestWords)),
    ShownAs(Words("data_digest", kNoFieldOffset, 0, kIscsiDataDigests),
            LoginOptionWord(kIscsiDataDigestWords)),
    ShownAs(Words("authentication", kNoFieldOffset, 0, kIscsiAuthentications),
            LoginOptionWord(kIscsiAuthenticationWords)),
    ShownAs(Words("protocol", kIscsiProtocolOffset, 2, kIscsiProtocols),
            {.Words = kIscsiProtocolWords, .Pick = NODE_WORD_PICK::NonZero}),
};
constexpr NODE_PARAMETER kVlan[] = {
    Unsigned("vlan_id", kVlanIdOffset, 2),
};
constexpr NODE_PARAMETER kDns[] = {
    Of(DnsAddress, "server", kDnsEntriesOffset, 16),
};
constexpr NODE_PARAMETER kUri[] = {
    Of(AsciiText, "uri", kDevicePathHeaderSize, kMaximumNodeLength - kDevicePathHeaderSize),
};
constexpr NODE_PARAMETER kBluetooth[] = {
    Of(HexBytes, "address", kBluetoothAddressOffset, 6),
};
constexpr NODE_PARAMETER kWiFi[] = {
    Of(AsciiText, "ssid", kSsidOffset, 32),
};
constexpr NODE_PARAMETER kBluetoothLe[] = {
    Of(HexBytes, "address", kBluetoothAddressOffset, 6),
    Unsigned("address_type", kBluetoothLeAddressTypeOffset, 1),
};

// Media, BBS and SATA.
constexpr NODE_PARAMETER kHd[] = {
    Unsigned("partition", kHdPartitionNumberOffset, 4),
    ShownAs(WordOrNumber("signature_type", kHdSignatureTypeOffset, 1, kHdSignatureTypes),
            {.Words = HdSignatureTypeNames}),
    Of(HdSignature, "signature", kHdSignatureOffset, 16),
    Unsigned("start", kHdPartitionStartOffset, 8),
    Unsigned("size", kHdPartitionSizeOffset, 8),
};
constexpr NODE_PARAMETER kCdrom[] = {
    Unsigned("boot_entry", kCdromBootEntryOffset, 4),
    Unsigned("start", kCdromPartitionStartOffset, 8),
    Unsigned("size", kCdromPartitionSizeOffset, 8),
};
constexpr NODE_PARAMETER kMediaGuid[] = {
    GuidAt("guid", kMediaGuidOffset),
};
constexpr NODE_PARAMETER kOffset[] = {
    Unsigned("start", kOffsetStartOffset, 8),
    Unsigned("end", kOffsetEndOffset, 8),
};
constexpr NODE_PARAMETER kRamDisk[] = {
    Unsigned("start", kRamDiskStartOffset, 8),
    Unsigned("end", kRamDiskEndOffset, 8),
    Unsigned("instance", kRamDiskInstanceOffset, 2),
    GuidAt("type_guid", kRamDiskTypeOffset),
};
constexpr NODE_PARAMETER kNamedRamDisk[] = {
    Unsigned("start", kRamDiskStartOffset, 8),
    Unsigned("end", kRamDiskEndOffset, 8),
    Unsigned("instance", kRamDiskInstanceOffset, 2),
};
constexpr NODE_PARAMETER kBbs[] = {
    ShownAs(WordOrNumber("device_type", kBbsDeviceTypeOffset, 2, kBbsDeviceTypes),
            {.Words = BbsDeviceTypeNames}),
    Of(AsciiText, "description", kBbsDescriptionOffset, 0),
    Unsigned("status_flag", kBbsStatusFlagOffset, 2),
};
constexpr NODE_PARAMETER kSata[] = {
    Unsigned("hba_port", kSataHbaPortOffset, 2),
    Unsigned("port_multiplier_port", kSataMultiplierPortOffset, 2),
    Unsigned("lun", kSataLunOffset, 2),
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
constexpr NODE_PARAMETER_LIST WithTexts(std::u16string_view Name,
                                        std::span<const NODE_PARAMETER> Parameters) {
  return {Name, Parameters, false, 0, kAcpiExStringsOffset};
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
    WithTexts(u"AcpiEx", kAcpiEx),
    WithTexts(u"AcpiExp", kAcpiExp),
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

// One list per NODE_NAME row of node_kinds.def, in its order: a new node name
// does not build until it has its list here.
constexpr std::u16string_view kNodeNames[] = {
#define NODE_NAME(Name, Parser) Name,
#include "devpath/node_kinds.def"
};
static_assert(std::size(kNodeParameterLists) == kNodeNameCount,
              "node_kinds.def and the parameter lists differ in their number of node names");
constexpr bool ListsFollowNodeNames() {
  for (size_t Index = 0; Index < std::size(kNodeNames); ++Index) {
    if (kNodeParameterLists[Index].Name != kNodeNames[Index]) return false;
  }
  return true;
}
static_assert(ListsFollowNodeNames(), "a parameter list is not in node_kinds.def's order");

}  // namespace

std::span<const NODE_PARAMETER_LIST> NodeParameterLists() { return kNodeParameterLists; }

const NODE_PARAMETER_LIST *FindNodeParameters(std::u16string_view Name) {
  for (const NODE_PARAMETER_LIST &List : kNodeParameterLists) {
    if (List.Name == Name) return &List;
  }
  return nullptr;
}
