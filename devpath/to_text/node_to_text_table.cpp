// The binding of node kinds to formatters and of node types to the names of
// the generic form (node types and subtypes: UEFI 2.10 §10.3).
#include "devpath/to_text/node_to_text_table.h"

#include "devpath/to_text/node_formatters.h"

namespace {

constexpr UINTN kNodeToTextRowCount = 49;

constexpr UINTN CountRows(const NODE_TO_TEXT_ROW *Rows) {
  UINTN Count = 0;
  while (Rows[Count].Formatter != nullptr) ++Count;
  return Count;
}

constexpr bool PairsAreUnique(const NODE_TO_TEXT_ROW *Rows) {
  for (UINTN First = 0; Rows[First].Formatter != nullptr; ++First) {
    for (UINTN Second = First + 1; Rows[Second].Formatter != nullptr; ++Second) {
      if (Rows[First].Type == Rows[Second].Type && Rows[First].SubType == Rows[Second].SubType) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" constexpr NODE_TO_TEXT_ROW NodeToTextTable[] = {
    // Hardware and ACPI.
    {HARDWARE_DEVICE_PATH, 1, NodeToTextPci},           // 1 PCI
    {HARDWARE_DEVICE_PATH, 2, NodeToTextPcCard},        // 2 PC Card
    {HARDWARE_DEVICE_PATH, 3, NodeToTextMemoryMapped},  // 3 memory-mapped
    {HARDWARE_DEVICE_PATH, 4, NodeToTextVendor},        // 4 vendor-defined hardware
    {HARDWARE_DEVICE_PATH, 5, NodeToTextCtrl},          // 5 controller
    {HARDWARE_DEVICE_PATH, 6, NodeToTextBMC},           // 6 BMC
    {ACPI_DEVICE_PATH, 1, NodeToTextAcpi},              // 7 ACPI
    {ACPI_DEVICE_PATH, 2, NodeToTextAcpiEx},            // 8 expanded ACPI
    {ACPI_DEVICE_PATH, 3, NodeToTextAcpiAdr},           // 9 ACPI _ADR
    // Messaging: storage and buses.
    {MESSAGING_DEVICE_PATH, 1, NodeToTextAta},        // 10 ATAPI
    {MESSAGING_DEVICE_PATH, 2, NodeToTextScsi},       // 11 SCSI
    {MESSAGING_DEVICE_PATH, 3, NodeToTextFibre},      // 12 Fibre Channel
    {MESSAGING_DEVICE_PATH, 21, NodeToTextFibreEx},   // 13 Fibre Channel Ex
    {MESSAGING_DEVICE_PATH, 22, NodeToTextSasEx},     // 14 SAS Ex
    {MESSAGING_DEVICE_PATH, 23, NodeToTextNVMe},      // 15 NVMe namespace
    {MESSAGING_DEVICE_PATH, 25, NodeToTextUFS},       // 16 UFS
    {MESSAGING_DEVICE_PATH, 26, NodeToTextSD},        // 17 SD
    {MESSAGING_DEVICE_PATH, 29, NodeToTexteMMC},      // 18 eMMC
    {MESSAGING_DEVICE_PATH, 4, NodeToTextI1394},      // 19 1394
    {MESSAGING_DEVICE_PATH, 5, NodeToTextUSB},        // 20 USB
    {MESSAGING_DEVICE_PATH, 16, NodeToTextUsbWwid},   // 21 USB WWID
    {MESSAGING_DEVICE_PATH, 17, NodeToTextUnit},      // 22 device logical unit
    {MESSAGING_DEVICE_PATH, 15, NodeToTextUsbClass},  // 23 USB class
    {MESSAGING_DEVICE_PATH, 18, NodeToTextSata},      // 24 SATA
    {MESSAGING_DEVICE_PATH, 6, NodeToTextI2O},        // 25 I2O
    {MESSAGING_DEVICE_PATH, 11, NodeToTextMAC},       // 26 MAC address
    // Messaging: network and serial.
    {MESSAGING_DEVICE_PATH, 12, NodeToTextIPv4},         // 27 IPv4
    {MESSAGING_DEVICE_PATH, 13, NodeToTextIPv6},         // 28 IPv6
    {MESSAGING_DEVICE_PATH, 9, NodeToTextInfiniband},    // 29 InfiniBand
    {MESSAGING_DEVICE_PATH, 14, NodeToTextUart},         // 30 UART
    {MESSAGING_DEVICE_PATH, 10, NodeToTextVendor},       // 31 vendor-defined messaging
    {MESSAGING_DEVICE_PATH, 19, NodeToTextiSCSI},        // 32 iSCSI
    {MESSAGING_DEVICE_PATH, 20, NodeToTextVlan},         // 33 VLAN
    {MESSAGING_DEVICE_PATH, 31, NodeToTextDns},          // 34 DNS
    {MESSAGING_DEVICE_PATH, 24, NodeToTextUri},          // 35 URI
    {MESSAGING_DEVICE_PATH, 27, NodeToTextBluetooth},    // 36 Bluetooth
    {MESSAGING_DEVICE_PATH, 28, NodeToTextWiFi},         // 37 Wi-Fi
    {MESSAGING_DEVICE_PATH, 30, NodeToTextBluetoothLE},  // 38 Bluetooth LE
    // Media and BBS.
    {MEDIA_DEVICE_PATH, 1, NodeToTextHD},        // 39 hard drive partition
    {MEDIA_DEVICE_PATH, 2, NodeToTextCDROM},     // 40 CD-ROM
    {MEDIA_DEVICE_PATH, 3, NodeToTextVendor},    // 41 vendor-defined media
    {MEDIA_DEVICE_PATH, 5, NodeToTextMedia},     // 42 media protocol
    {MEDIA_DEVICE_PATH, 4, NodeToTextFilePath},  // 43 file path
    {MEDIA_DEVICE_PATH, 7, NodeToTextFv},        // 44 firmware volume
    {MEDIA_DEVICE_PATH, 6, NodeToTextFvFile},    // 45 firmware file
    {MEDIA_DEVICE_PATH, 8, NodeToTextOffset},    // 46 relative offset range
    {MEDIA_DEVICE_PATH, 9, NodeToTextRamDisk},   // 47 RAM disk
    {BBS_DEVICE_PATH, 1, NodeToTextBBS},         // 48 BBS
    // End of instance.
    {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, NodeToTextEndInstance},  // 49
    {0, 0, nullptr},
};
static_assert(CountRows(NodeToTextTable) == kNodeToTextRowCount);
static_assert(PairsAreUnique(NodeToTextTable));

extern "C" constexpr NODE_TYPE_NAME_ROW NodeTypeNameTable[] = {
    {HARDWARE_DEVICE_PATH, u"HardwarePath"}, {ACPI_DEVICE_PATH, u"AcpiPath"},
    {MESSAGING_DEVICE_PATH, u"Msg"},         {MEDIA_DEVICE_PATH, u"MediaPath"},
    {BBS_DEVICE_PATH, u"BbsPath"},           {0, nullptr},
};

const NODE_TO_TEXT_ROW *FindNodeToTextRow(UINT8 Type, UINT8 SubType) {
  for (const NODE_TO_TEXT_ROW *Row = NodeToTextTable; Row->Formatter != nullptr; ++Row) {
    if (Row->Type == Type && Row->SubType == SubType) return Row;
  }
  return nullptr;
}
