// The node-name table, which binds each node name of the text notation to its
// parser, and every parser in the table's order. Exported by name from the image.
#pragma once

#include "device_path.h"
#include "uefi_types.h"

// Takes the writable, NUL-terminated parameter list between the parentheses,
// splits it in place, and returns a new pool node, or NULL when pool is out.
typedef EFI_DEVICE_PATH_PROTOCOL *(EFIAPI *NODE_PARSER)(CHAR16 *Parameters);

struct TEXT_TO_NODE_ROW {
  const CHAR16 *Name;
  NODE_PARSER Parser;
};

extern "C" const TEXT_TO_NODE_ROW TextToNodeTable[];

// Builders that several parsers share.
EFI_DEVICE_PATH_PROTOCOL *TextToVendorNode(CHAR16 *Parameters, UINT8 Type, UINT8 SubType);
UINT32 EisaIdTextToUint32(const CHAR16 *Text);
EFI_DEVICE_PATH_PROTOCOL *TextToAcpiShortcutNode(CHAR16 *Parameters, UINT16 ProductNumber);

#define DECLARE_NODE_PARSER(Name) EFI_DEVICE_PATH_PROTOCOL *EFIAPI Name(CHAR16 *Parameters)

// Generic, hardware and ACPI.
DECLARE_NODE_PARSER(TextToNodePath);
DECLARE_NODE_PARSER(TextToNodeHardwarePath);
DECLARE_NODE_PARSER(TextToNodePci);
DECLARE_NODE_PARSER(TextToNodePcCard);
DECLARE_NODE_PARSER(TextToNodeMemoryMapped);
DECLARE_NODE_PARSER(TextToNodeVenHw);
DECLARE_NODE_PARSER(TextToNodeCtrl);
DECLARE_NODE_PARSER(TextToNodeBMC);
DECLARE_NODE_PARSER(TextToNodeAcpiPath);
DECLARE_NODE_PARSER(TextToNodeAcpi);
DECLARE_NODE_PARSER(TextToNodePciRoot);
DECLARE_NODE_PARSER(TextToNodePcieRoot);
DECLARE_NODE_PARSER(TextToNodeFloppy);
DECLARE_NODE_PARSER(TextToNodeKeyboard);
DECLARE_NODE_PARSER(TextToNodeSerial);
DECLARE_NODE_PARSER(TextToNodeParallelPort);
DECLARE_NODE_PARSER(TextToNodeAcpiEx);
DECLARE_NODE_PARSER(TextToNodeAcpiExp);
DECLARE_NODE_PARSER(TextToNodeAcpiAdr);

// Messaging: generic, storage, buses, vendor and MAC.
DECLARE_NODE_PARSER(TextToNodeMsg);
DECLARE_NODE_PARSER(TextToNodeAta);
DECLARE_NODE_PARSER(TextToNodeScsi);
DECLARE_NODE_PARSER(TextToNodeFibre);
DECLARE_NODE_PARSER(TextToNodeFibreEx);
DECLARE_NODE_PARSER(TextToNodeI1394);
DECLARE_NODE_PARSER(TextToNodeUSB);
DECLARE_NODE_PARSER(TextToNodeI2O);
DECLARE_NODE_PARSER(TextToNodeInfiniband);
DECLARE_NODE_PARSER(TextToNodeVenMsg);
DECLARE_NODE_PARSER(TextToNodeVenPcAnsi);
DECLARE_NODE_PARSER(TextToNodeVenVt100);
DECLARE_NODE_PARSER(TextToNodeVenVt100Plus);
DECLARE_NODE_PARSER(TextToNodeVenUtf8);
DECLARE_NODE_PARSER(TextToNodeUartFlowCtrl);
DECLARE_NODE_PARSER(TextToNodeSAS);
DECLARE_NODE_PARSER(TextToNodeSasEx);
DECLARE_NODE_PARSER(TextToNodeNVMe);
DECLARE_NODE_PARSER(TextToNodeUFS);
DECLARE_NODE_PARSER(TextToNodeSD);
DECLARE_NODE_PARSER(TextToNodeeMMC);
DECLARE_NODE_PARSER(TextToNodeDebugPort);
DECLARE_NODE_PARSER(TextToNodeMAC);

// Messaging: network, serial, USB class and wireless.
DECLARE_NODE_PARSER(TextToNodeIPv4);
DECLARE_NODE_PARSER(TextToNodeIPv6);
DECLARE_NODE_PARSER(TextToNodeUart);
DECLARE_NODE_PARSER(TextToNodeUsbClass);
DECLARE_NODE_PARSER(TextToNodeUsbAudio);
DECLARE_NODE_PARSER(TextToNodeUsbCDCControl);
DECLARE_NODE_PARSER(TextToNodeUsbHID);
DECLARE_NODE_PARSER(TextToNodeUsbImage);
DECLARE_NODE_PARSER(TextToNodeUsbPrinter);
DECLARE_NODE_PARSER(TextToNodeUsbMassStorage);
DECLARE_NODE_PARSER(TextToNodeUsbHub);
DECLARE_NODE_PARSER(TextToNodeUsbCDCData);
DECLARE_NODE_PARSER(TextToNodeUsbSmartCard);
DECLARE_NODE_PARSER(TextToNodeUsbVideo);
DECLARE_NODE_PARSER(TextToNodeUsbDiagnostic);
DECLARE_NODE_PARSER(TextToNodeUsbWireless);
DECLARE_NODE_PARSER(TextToNodeUsbDeviceFirmwareUpdate);
DECLARE_NODE_PARSER(TextToNodeUsbIrdaBridge);
DECLARE_NODE_PARSER(TextToNodeUsbTestAndMeasurement);
DECLARE_NODE_PARSER(TextToNodeUsbWwid);
DECLARE_NODE_PARSER(TextToNodeUnit);
DECLARE_NODE_PARSER(TextToNodeiSCSI);
DECLARE_NODE_PARSER(TextToNodeVlan);
DECLARE_NODE_PARSER(TextToNodeDns);
DECLARE_NODE_PARSER(TextToNodeUri);
DECLARE_NODE_PARSER(TextToNodeBluetooth);
DECLARE_NODE_PARSER(TextToNodeWiFi);
DECLARE_NODE_PARSER(TextToNodeBluetoothLE);

// Media, BBS and SATA.
DECLARE_NODE_PARSER(TextToNodeMediaPath);
DECLARE_NODE_PARSER(TextToNodeHD);
DECLARE_NODE_PARSER(TextToNodeCDROM);
DECLARE_NODE_PARSER(TextToNodeVenMedia);
DECLARE_NODE_PARSER(TextToNodeMedia);
DECLARE_NODE_PARSER(TextToNodeFv);
DECLARE_NODE_PARSER(TextToNodeFvFile);
DECLARE_NODE_PARSER(TextToNodeOffset);
DECLARE_NODE_PARSER(TextToNodeRamDisk);
DECLARE_NODE_PARSER(TextToNodeVirtualDisk);
DECLARE_NODE_PARSER(TextToNodeVirtualCD);
DECLARE_NODE_PARSER(TextToNodePersistentVirtualDisk);
DECLARE_NODE_PARSER(TextToNodePersistentVirtualCD);
DECLARE_NODE_PARSER(TextToNodeBbsPath);
DECLARE_NODE_PARSER(TextToNodeBBS);
DECLARE_NODE_PARSER(TextToNodeSata);
