// The node-name table: every node name of the text notation and its parser,
// one row a line, numbered.
#include "devpath/from_text/text_to_node_table.h"

extern "C" constexpr TEXT_TO_NODE_ROW TextToNodeTable[] = {
    {u"Path", TextToNodePath},                                        // 1
    {u"HardwarePath", TextToNodeHardwarePath},                        // 2
    {u"Pci", TextToNodePci},                                          // 3
    {u"PcCard", TextToNodePcCard},                                    // 4
    {u"MemoryMapped", TextToNodeMemoryMapped},                        // 5
    {u"VenHw", TextToNodeVenHw},                                      // 6
    {u"Ctrl", TextToNodeCtrl},                                        // 7
    {u"BMC", TextToNodeBMC},                                          // 8
    {u"AcpiPath", TextToNodeAcpiPath},                                // 9
    {u"Acpi", TextToNodeAcpi},                                        // 10
    {u"PciRoot", TextToNodePciRoot},                                  // 11
    {u"PcieRoot", TextToNodePcieRoot},                                // 12
    {u"Floppy", TextToNodeFloppy},                                    // 13
    {u"Keyboard", TextToNodeKeyboard},                                // 14
    {u"Serial", TextToNodeSerial},                                    // 15
    {u"ParallelPort", TextToNodeParallelPort},                        // 16
    {u"AcpiEx", TextToNodeAcpiEx},                                    // 17
    {u"AcpiExp", TextToNodeAcpiExp},                                  // 18
    {u"AcpiAdr", TextToNodeAcpiAdr},                                  // 19
    {u"Msg", TextToNodeMsg},                                          // 20
    {u"Ata", TextToNodeAta},                                          // 21
    {u"Scsi", TextToNodeScsi},                                        // 22
    {u"Fibre", TextToNodeFibre},                                      // 23
    {u"FibreEx", TextToNodeFibreEx},                                  // 24
    {u"I1394", TextToNodeI1394},                                      // 25
    {u"USB", TextToNodeUSB},                                          // 26
    {u"I2O", TextToNodeI2O},                                          // 27
    {u"Infiniband", TextToNodeInfiniband},                            // 28
    {u"VenMsg", TextToNodeVenMsg},                                    // 29
    {u"VenPcAnsi", TextToNodeVenPcAnsi},                              // 30
    {u"VenVt100", TextToNodeVenVt100},                                // 31
    {u"VenVt100Plus", TextToNodeVenVt100Plus},                        // 32
    {u"VenUtf8", TextToNodeVenUtf8},                                  // 33
    {u"UartFlowCtrl", TextToNodeUartFlowCtrl},                        // 34
    {u"SAS", TextToNodeSAS},                                          // 35
    {u"SasEx", TextToNodeSasEx},                                      // 36
    {u"NVMe", TextToNodeNVMe},                                        // 37
    {u"UFS", TextToNodeUFS},                                          // 38
    {u"SD", TextToNodeSD},                                            // 39
    {u"eMMC", TextToNodeeMMC},                                        // 40
    {u"DebugPort", TextToNodeDebugPort},                              // 41
    {u"MAC", TextToNodeMAC},                                          // 42
    {u"IPv4", TextToNodeIPv4},                                        // 43
    {u"IPv6", TextToNodeIPv6},                                        // 44
    {u"Uart", TextToNodeUart},                                        // 45
    {u"UsbClass", TextToNodeUsbClass},                                // 46
    {u"UsbAudio", TextToNodeUsbAudio},                                // 47
    {u"UsbCDCControl", TextToNodeUsbCDCControl},                      // 48
    {u"UsbHID", TextToNodeUsbHID},                                    // 49
    {u"UsbImage", TextToNodeUsbImage},                                // 50
    {u"UsbPrinter", TextToNodeUsbPrinter},                            // 51
    {u"UsbMassStorage", TextToNodeUsbMassStorage},                    // 52
    {u"UsbHub", TextToNodeUsbHub},                                    // 53
    {u"UsbCDCData", TextToNodeUsbCDCData},                            // 54
    {u"UsbSmartCard", TextToNodeUsbSmartCard},                        // 55
    {u"UsbVideo", TextToNodeUsbVideo},                                // 56
    {u"UsbDiagnostic", TextToNodeUsbDiagnostic},                      // 57
    {u"UsbWireless", TextToNodeUsbWireless},                          // 58
    {u"UsbDeviceFirmwareUpdate", TextToNodeUsbDeviceFirmwareUpdate},  // 59
    {u"UsbIrdaBridge", TextToNodeUsbIrdaBridge},                      // 60
    {u"UsbTestAndMeasurement", TextToNodeUsbTestAndMeasurement},      // 61
    {u"UsbWwid", TextToNodeUsbWwid},                                  // 62
    {u"Unit", TextToNodeUnit},                                        // 63
    {u"iSCSI", TextToNodeiSCSI},                                      // 64
    {u"Vlan", TextToNodeVlan},                                        // 65
    {u"Dns", TextToNodeDns},                                          // 66
    {u"Uri", TextToNodeUri},                                          // 67
    {u"Bluetooth", TextToNodeBluetooth},                              // 68
    {u"Wi-Fi", TextToNodeWiFi},                                       // 69
    {u"BluetoothLE", TextToNodeBluetoothLE},                          // 70
    {u"MediaPath", TextToNodeMediaPath},                              // 71
    {u"HD", TextToNodeHD},                                            // 72
    {u"CDROM", TextToNodeCDROM},                                      // 73
    {u"VenMedia", TextToNodeVenMedia},                                // 74
    {u"Media", TextToNodeMedia},                                      // 75
    {u"Fv", TextToNodeFv},                                            // 76
    {u"FvFile", TextToNodeFvFile},                                    // 77
    {u"Offset", TextToNodeOffset},                                    // 78
    {u"RamDisk", TextToNodeRamDisk},                                  // 79
    {u"VirtualDisk", TextToNodeVirtualDisk},                          // 80
    {u"VirtualCD", TextToNodeVirtualCD},                              // 81
    {u"PersistentVirtualDisk", TextToNodePersistentVirtualDisk},      // 82
    {u"PersistentVirtualCD", TextToNodePersistentVirtualCD},          // 83
    {u"BbsPath", TextToNodeBbsPath},                                  // 84
    {u"BBS", TextToNodeBBS},                                          // 85
    {u"Sata", TextToNodeSata},                                        // 86
    {nullptr, nullptr},
};

namespace {

constexpr bool SameName(const CHAR16 *A, const CHAR16 *B) {
  UINTN Index = 0;
  while (A[Index] != 0 && A[Index] == B[Index]) ++Index;
  return A[Index] == B[Index];
}

// Names are looked up exactly, so a repeated name would hide its second row.
constexpr bool NamesAreUnique(const TEXT_TO_NODE_ROW *Rows) {
  for (UINTN First = 0; Rows[First].Name != nullptr; ++First) {
    for (UINTN Second = First + 1; Rows[Second].Name != nullptr; ++Second) {
      if (SameName(Rows[First].Name, Rows[Second].Name)) return false;
    }
  }
  return true;
}

constexpr UINTN RowCount(const TEXT_TO_NODE_ROW *Rows) {
  UINTN Count = 0;
  while (Rows[Count].Name != nullptr) ++Count;
  return Count;
}

static_assert(NamesAreUnique(TextToNodeTable), "a node name repeats");
static_assert(RowCount(TextToNodeTable) == 86, "one row per node name");
static_assert(sizeof TextToNodeTable / sizeof TextToNodeTable[0] == 86 + 1, "rows and terminator");

}  // namespace
