#include <gtest/gtest.h>

#include "devpath/messaging_storage_layout.h"
#include "node_case_support.h"

namespace {

using namespace node_case;

const Bytes kWorldWideName = {0x50, 0x06, 0x01, 0x60, 0x00, 0x00, 0x00, 0x01};
const Bytes kLun = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
const Bytes kSasAddress = {0x50, 0x00, 0xC5, 0x00, 0xAA, 0xBB, 0xCC, 0xDD};

Bytes SasExNode(UINT16 Topology) { return Node(3, 22, {kSasAddress, kLun, U16(Topology), U16(1)}); }
// The last field, 1, is stored after the topology but printed before it, so the prefix already
// holds 0x1 and each case adds only the topology part.
const std::string kSasExPrefix = "SasEx(0x5000C500AABBCCDD,0x0001020304050607,0x1,";

Bytes UsbClassNode(UINT8 Class, UINT8 SubClass, UINT8 Protocol = 2) {
  return Node(3, 15, {U16(0x046D), U16(0xC077), U8(Class), U8(SubClass), U8(Protocol)});
}

// Serial is appended as it is, with no NUL added and no rounding to whole characters, so cases can
// pass terminated, unterminated, odd-sized and empty serials.
Bytes UsbWwidNode(const Bytes &Serial) {
  return Node(3, 16, {U16(1), U16(0x0781), U16(0x5581), Serial});
}

const std::vector<RENDER_CASE> StorageCases = {
    {"AtaSecondaryMaster", Node(3, 1, {U8(1), U8(0), U16(0)}), false, "Ata(Secondary,Master,0x0)"},
    {"AtaDisplayOnlyShowsLun", Node(3, 1, {U8(1), U8(0), U16(0x12)}), true, "Ata(0x12)"},
    {"AtaOtherValuesArePrimaryMaster", Node(3, 1, {U8(2), U8(2), U16(3)}), false,
     "Ata(Primary,Master,0x3)"},
    {"AtaSlave", Node(3, 1, {U8(0), U8(1), U16(0)}), false, "Ata(Primary,Slave,0x0)"},
    {"Scsi", Node(3, 2, {U16(1), U16(0xFFFF)}), false, "Scsi(0x1,0xFFFF)"},
    {"Fibre", Node(3, 3, {U32(7), U64(0x5006016000000001), U64(0x2)}), false,
     "Fibre(0x5006016000000001,0x2)"},
    {"FibreExStoredOrder", Node(3, 21, {U32(7), kWorldWideName, kLun}), false,
     "FibreEx(0x5006016000000001,0x0001020304050607)"},
    {"SasExNoTopology", SasExNode(0), false, kSasExPrefix + "NoTopology,0,0,0)"},
    {"SasExBay", SasExNode(0x0122), false, kSasExPrefix + "SAS,External,Direct,0x2)"},
    {"SasExWithoutBay", SasExNode(0x0051), false, kSasExPrefix + "SATA,Internal,Expanded,0)"},
    {"SasExUnnamed", SasExNode(0x0083), false, kSasExPrefix + "0x83,0,0,0)"},
    {"NvmeEuiReversed", Node(3, 23, {U32(1), kLun}), false, "NVMe(0x1,07-06-05-04-03-02-01-00)"},
    {"Ufs", Node(3, 25, {U8(0), U8(1)}), false, "UFS(0x0,0x1)"},
    {"Sd", Node(3, 26, {U8(2)}), false, "SD(0x2)"},
    {"Emmc", Node(3, 29, {U8(0)}), false, "eMMC(0x0)"},
    {"Sata", Node(3, 18, {U16(0), U16(0xFFFF), U16(0)}), false, "Sata(0x0,0xFFFF,0x0)"},
};

const std::vector<RENDER_CASE> BusCases = {
    {"I1394SixteenDigits", Node(3, 4, {U32(0), U64(0x1234)}), false, "I1394(0000000000001234)"},
    {"Usb", Node(3, 5, {U8(2), U8(0)}), false, "USB(0x2,0x0)"},
    {"Unit", Node(3, 17, {U8(0x10)}), false, "Unit(0x10)"},
    {"I2O", Node(3, 6, {U32(0x12)}), false, "I2O(0x12)"},
    {"UsbWwidTerminatedInPlace", UsbWwidNode(Utf16WithNul(u"AB")), false,
     "UsbWwid(0x781,0x5581,0x1,\"AB\")"},
    {"UsbWwidUnterminatedCopy", UsbWwidNode({'A', 0, 'B', 0}), false,
     "UsbWwid(0x781,0x5581,0x1,\"AB\")"},
    {"UsbWwidOddTailByteIgnored", UsbWwidNode({'A', 0, 'B', 0, 'C'}), false,
     "UsbWwid(0x781,0x5581,0x1,\"AB\")"},
    {"UsbWwidStopsAtFirstNul", UsbWwidNode({'A', 0, 0, 0, 'B', 0, 0, 0}), false,
     "UsbWwid(0x781,0x5581,0x1,\"A\")"},
    {"UsbWwidNoSerial", UsbWwidNode({}), false, "UsbWwid(0x781,0x5581,0x1,\"\")"},
    {"UsbClassNamed", UsbClassNode(3, 1), false, "UsbHID(0x46D,0xC077,0x1,0x2)"},
    {"UsbClassFirmwareUpdate", UsbClassNode(254, 1, 3), false,
     "UsbDeviceFirmwareUpdate(0x46D,0xC077,0x3)"},
    {"UsbClassIrdaBridge", UsbClassNode(254, 2, 0), false, "UsbIrdaBridge(0x46D,0xC077,0x0)"},
    {"UsbClassTestAndMeasurement", UsbClassNode(254, 3, 1), false,
     "UsbTestAndMeasurement(0x46D,0xC077,0x1)"},
    {"UsbClassApplicationOtherSubclass", UsbClassNode(254, 4, 3), false,
     "UsbClass(0x46D,0xC077,0xFE,0x4,0x3)"},
    {"UsbClassUnnamed", UsbClassNode(5, 0, 0), false, "UsbClass(0x46D,0xC077,0x5,0x0,0x0)"},
    {"UsbClassVendorSpecific", UsbClassNode(255, 255, 255), false,
     "UsbClass(0x46D,0xC077,0xFF,0xFF,0xFF)"},
};

class MessagingStorageText : public ::testing::TestWithParam<RENDER_CASE> {};

TEST_P(MessagingStorageText, RendersThroughItsRow) {
  const RENDER_CASE &Case = GetParam();
  EXPECT_EQ(RenderNode(Case.Node, Case.DisplayOnly, Case.AllowShortcuts), Case.Expected);
}

// Lengths run from 4, the bare header, to one byte short of the full node, so the eight-byte Scsi
// node is tried at 4 to 7. A case whose type and subtype have no rule fails here.
TEST_P(MessagingStorageText, TruncatedNodeIsNeverReadPast) {
  ExpectTruncationsStayInside(GetParam());
}

TEST_P(MessagingStorageText, EveryAllocationFailureIsReported) {
  ExpectRenderAllocationFailuresAreReported(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Storage, MessagingStorageText, ::testing::ValuesIn(StorageCases),
                         RenderCaseName);
INSTANTIATE_TEST_SUITE_P(Buses, MessagingStorageText, ::testing::ValuesIn(BusCases),
                         RenderCaseName);

// Walks the real table, so a row added there is covered at once. Subclass 9 and protocol 8 differ,
// which would expose the two being swapped in the text.
TEST(UsbClassText, EveryNamedClassTakesItsName) {
  for (const NODE_VALUE_NAME &Row : UsbClassNames) {
    const std::string Name = Narrow(Row.Name);
    EXPECT_EQ(RenderNode(UsbClassNode(static_cast<UINT8>(Row.Value), 9, 8), false, false),
              Name + "(0x46D,0xC077,0x9,0x8)");
  }
}

TEST(UsbWwidText, UnterminatedSerialWithoutPoolGivesNoText) {
  NativePoolScope Scope;
  const ExactBlock Block(UsbWwidNode({'A', 0, 'B', 0}));
  Scope.Pool().FailAllocationsFrom(1);
  EXPECT_EQ(ConvertDeviceNodeToText(Block.Get(), Block.Length(), FALSE, FALSE, nullptr), nullptr);
  Scope.Pool().ClearFaults();
  // Only the serial copy fails: the text would lack the serial, so none is given.
  for (UINTN Attempt = 1;; ++Attempt) {
    // Each run starts from a reset pool, so Attempt numbers the allocations of one conversion. If
    // a conversion needs N allocations, runs 1 to N must return null with nothing outstanding, and
    // run N+1 gives the text and ends the loop.
    Scope.Pool().Reset();
    Scope.Pool().FailAllocationNumber(Attempt);
    CHAR16 *Text = ConvertDeviceNodeToText(Block.Get(), Block.Length(), FALSE, FALSE, nullptr);
    const UINTN Attempts = Scope.Pool().Attempts();
    if (Text != nullptr) {
      EXPECT_GT(Attempt, Attempts);  // only a run with no failure may give text
      PoolFree(Text);
      EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
      break;
    }
    EXPECT_EQ(Scope.Pool().Outstanding(), 0u) << "failing allocation " << Attempt;
  }
}

}  // namespace
