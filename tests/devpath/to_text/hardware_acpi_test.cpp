#include <gtest/gtest.h>

#include "devpath/messaging_storage_layout.h"
#include "node_case_support.h"

namespace {

using namespace node_case;

constexpr EFI_GUID kTestGuid = {
    0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};
// Must stay above VendorCases: namespace-scope strings in one file are initialized top to bottom,
// and that table reads this one while it is being built. The same holds for kSasPrefix.
const std::string kTestGuidText = "11223344-5566-7788-99AA-BBCCDDEEFF00";

// The low half of Hid packs three letters of five bits each, and the high half is the product
// number: 0x41D0 splits into 16, 14, 16, which is PNP, so 0x0A0341D0 reads as PNP0A03.
Bytes AcpiNode(UINT32 Hid, UINT32 Uid) { return Node(2, 1, {U32(Hid), U32(Uid)}); }

// Strings are given in node order: HIDSTR, UIDSTR, CIDSTR.
Bytes AcpiExNode(UINT32 Hid, UINT32 Uid, UINT32 Cid, const char *HidString, const char *UidString,
                 const char *CidString) {
  // Each string brings its own NUL, so an empty one still takes a byte. The rendered text uses
  // another order: HS, US, CS comes out as HS,CS,US.
  return Node(2, 2,
              {U32(Hid), U32(Uid), U32(Cid), AsciiWithNul(HidString), AsciiWithNul(UidString),
               AsciiWithNul(CidString)});
}

Bytes SasNode(UINT16 Topology, UINT32 Reserved = 0) {
  // Header and payload come to 4 + 16 + 4 + 8 + 8 + 2 + 2 = 44 bytes; the malformed case that
  // keeps 43 relies on this to cut the last field in half. The text prints that last field before
  // the topology and puts Reserved at the end.
  return Node(
      3, 10,
      {Guid(kSasGuid), U32(Reserved), U64(0x5000C500AABBCCDD), U64(0), U16(Topology), U16(1)});
}
const std::string kSasPrefix = "SAS(0x5000C500AABBCCDD,0x0,0x1,";

// Only the low two bits of Map choose the text: 0xFFFFFFF2 leaves 2 and gives XonXoff, while 7
// leaves 3, which has no name and gives an empty string.
Bytes FlowControlNode(UINT32 Map) { return Node(3, 10, {Guid(kUartFlowControlGuid), U32(Map)}); }

// "ABC" packed as an EISA id, product number 0x1234 (ACPI 6.5 §6.1.5).
constexpr UINT32 kAbc1234 = 0x12340443;

const std::vector<RENDER_CASE> HardwareCases = {
    {"Pci", Node(1, 1, {U8(3), U8(0x1F)}), false, "Pci(0x1F,0x3)"},
    {"PcCard", Node(1, 2, {U8(5)}), false, "PcCard(0x5)"},
    {"MemoryMapped", Node(1, 3, {U32(11), U64(0xFED00000), U64(0x1FED003FF)}), false,
     "MemoryMapped(0xB,0xFED00000,0x1FED003FF)"},
    {"Ctrl", Node(1, 5, {U32(0xFFFFFFFF)}), false, "Ctrl(0xFFFFFFFF)"},
    {"BmcOddOffsetAddress", Node(1, 6, {U8(1), U64(0x8000000000000CA2)}), false,
     "BMC(0x1,0x8000000000000CA2)"},
};

const std::vector<RENDER_CASE> AcpiCases = {
    {"PciRoot", AcpiNode(0x0A0341D0, 0), false, "PciRoot(0x0)"},
    {"PciRootWithBothFlags", AcpiNode(0x0A0341D0, 0), true, "PciRoot(0x0)", false, true},
    {"PcieRoot", AcpiNode(0x0A0841D0, 2), false, "PcieRoot(0x2)"},
    {"Floppy", AcpiNode(0x060441D0, 0), false, "Floppy(0x0)"},
    {"Keyboard", AcpiNode(0x030141D0, 0), false, "Keyboard(0x0)"},
    {"Serial", AcpiNode(0x050141D0, 1), false, "Serial(0x1)"},
    {"ParallelPort", AcpiNode(0x040141D0, 0), false, "ParallelPort(0x0)"},
    {"PnpWithoutName", AcpiNode(0x0C0241D0, 1), false, "Acpi(PNP0C02,0x1)"},
    {"PnpProductKeepsLeadingZeros", AcpiNode(0x000141D0, 0), false, "Acpi(PNP0001,0x0)"},
    {"NotPnp", AcpiNode(0x12345678, 2), false, "Acpi(0x12345678,0x2)"},
    {"NotPnpPadsEightDigits", AcpiNode(0x00000443, 0), false, "Acpi(0x00000443,0x0)"},
    {"AdrOne", Node(2, 3, {U32(0x80010100)}), false, "AcpiAdr(0x80010100)"},
    {"AdrThree", Node(2, 3, {U32(1), U32(2), U32(3)}), false, "AcpiAdr(0x1,0x2,0x3)"},
    {"AdrIgnoresPartialValue", Node(2, 3, {U32(1), U32(2), U16(0xFFFF)}), false,
     "AcpiAdr(0x1,0x2)"},
};

const std::vector<RENDER_CASE> AcpiExCases = {
    {"PcieRootWinsOverCid", AcpiExNode(0x0A0841D0, 0, 0x0A0341D0, "", "ABC", ""), true,
     "PcieRoot(ABC)"},
    {"ShortExpandedForm", AcpiExNode(0x0A0841D0, 0, 0x0A0341D0, "", "ABC", ""), false,
     "AcpiExp(PNP0A08,PNP0A03,ABC)"},
    {"ShortExpandedFormWithoutCid", AcpiExNode(0x0A0341D0, 0, 0, "", "XY", ""), false,
     "AcpiExp(PNP0A03,0,XY)"},
    {"ShortExpandedFormEvenWhenDisplayOnly", AcpiExNode(kAbc1234, 0, 0, "", "XY", ""), true,
     "AcpiExp(ABC1234,0,XY)"},
    {"AllZero", AcpiExNode(0, 0, 0, "", "", ""), false, "AcpiEx(@@@0000,@@@0000,0x0,,,)"},
    {"AllZeroDisplayOnly", AcpiExNode(0, 0, 0, "", "", ""), true, "AcpiEx(,,)"},
    {"PciRootShortcutNeedsDisplayOnly", AcpiExNode(0x0A0341D0, 5, 0, "", "", ""), false,
     "AcpiEx(PNP0A03,@@@0000,0x5,,,)"},
    {"PciRootShortcutWithUid", AcpiExNode(0x0A0341D0, 5, 0, "", "", ""), true, "PciRoot(0x5)"},
    {"PciRootByCid", AcpiExNode(kAbc1234, 3, 0x0A0341D0, "", "", ""), true, "PciRoot(0x3)"},
    {"PcieRootByCid", AcpiExNode(kAbc1234, 3, 0x0A0841D0, "", "", ""), true, "PcieRoot(0x3)"},
    {"ShortcutComparesProductNumbersOnly", AcpiExNode(0x0A030443, 1, 0, "", "", ""), true,
     "PciRoot(0x1)"},
    {"FullFormOrdersStringsHidCidUid", AcpiExNode(kAbc1234, 7, 0x0C0241D0, "HS", "US", "CS"), false,
     "AcpiEx(ABC1234,PNP0C02,0x7,HS,CS,US)"},
    {"DisplayOnlyNumbers", AcpiExNode(kAbc1234, 7, 0x0C0241D0, "HS", "US", "CS"), true,
     "AcpiEx(ABC1234,PNP0C02,0x7)"},
    {"DisplayOnlyStrings", AcpiExNode(0, 0, 0, "HS", "US", "CS"), true, "AcpiEx(HS,CS,US)"},
};

const std::vector<RENDER_CASE> VendorCases = {
    {"HardwareNoData", Node(1, 4, {Guid(kTestGuid)}), false, "VenHw(" + kTestGuidText + ")"},
    {"HardwareData", Node(1, 4, {Guid(kTestGuid), U8(0x0A), U8(0x0B)}), false,
     "VenHw(" + kTestGuidText + ",0A0B)"},
    {"HardwareNeverShortcut", Node(1, 4, {Guid(kVt100Guid)}), false,
     "VenHw(DFA66065-B419-11D3-9A2D-0090273FC14D)", false, true},
    {"MediaData", Node(4, 3, {Guid(kTestGuid), U8(0xFF)}), false,
     "VenMedia(" + kTestGuidText + ",FF)", false, true},
    {"MessagingUnknownGuid", Node(3, 10, {Guid(kTestGuid)}), false, "VenMsg(" + kTestGuidText + ")",
     false, true},
    {"Vt100", Node(3, 10, {Guid(kVt100Guid)}), false, "VenVt100()", false, true},
    {"Vt100WithoutShortcuts", Node(3, 10, {Guid(kVt100Guid)}), false,
     "VenMsg(DFA66065-B419-11D3-9A2D-0090273FC14D)"},
    {"PcAnsiHidesData", Node(3, 10, {Guid(kPcAnsiGuid), U8(1)}), false, "VenPcAnsi()", false, true},
    {"Vt100Plus", Node(3, 10, {Guid(kVt100PlusGuid)}), false, "VenVt100Plus()", false, true},
    {"Utf8", Node(3, 10, {Guid(kVtUtf8Guid)}), false, "VenUtf8()", false, true},
    {"DebugPort", Node(3, 10, {Guid(kDebugPortGuid)}), false, "DebugPort()", false, true},
    {"FlowControlNone", FlowControlNode(0), false, "UartFlowCtrl(None)", false, true},
    {"FlowControlHardware", FlowControlNode(1), false, "UartFlowCtrl(Hardware)", false, true},
    {"FlowControlXonXoff", FlowControlNode(0xFFFFFFF2), false, "UartFlowCtrl(XonXoff)", false,
     true},
    {"FlowControlBothBitsHasNoText", FlowControlNode(7), false, "", false, true},
    {"FlowControlWithoutShortcuts", FlowControlNode(2), false,
     "VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,02000000)"},
    {"SasNoTopology", SasNode(0x0000), false, kSasPrefix + "NoTopology,0,0,0,0x0)", false, true},
    {"SasBayNumber", SasNode(0x0312), false, kSasPrefix + "SATA,Internal,Direct,0x4,0x0)", false,
     true},
    {"SasHighestBay", SasNode(0xFF02), false, kSasPrefix + "SAS,Internal,Direct,0x100,0x0)", false,
     true},
    {"SasWithoutBay", SasNode(0x0011), false, kSasPrefix + "SATA,Internal,Direct,0,0x0)", false,
     true},
    {"SasExternalExpanded", SasNode(0x0061), false, kSasPrefix + "SAS,External,Expanded,0,0x0)",
     false, true},
    {"SasUnnamedKind", SasNode(0x0083), false, kSasPrefix + "0x83,0,0,0,0x0)", false, true},
    {"SasReservedBitAlone", SasNode(0x0080), false, kSasPrefix + "0x80,0,0,0,0x0)", false, true},
    {"SasNoTopologyIgnoresBits4To6", SasNode(0x0070), false, kSasPrefix + "NoTopology,0,0,0,0x0)",
     false, true},
    {"SasReservedField", SasNode(0, 9), false, kSasPrefix + "NoTopology,0,0,0,0x9)", false, true},
    {"SasWithoutShortcuts", SasNode(0), false,
     "VenMsg(D487DDB4-008B-11D9-AFDC-001083FFCA4D,"
     "00000000DDCCBBAA00C50050000000000000000000000100)"},
};

class HardwareAcpiText : public ::testing::TestWithParam<RENDER_CASE> {};

TEST_P(HardwareAcpiText, RendersThroughItsRow) {
  const RENDER_CASE &Case = GetParam();
  EXPECT_EQ(RenderNode(Case.Node, Case.DisplayOnly, Case.AllowShortcuts), Case.Expected);
}

TEST_P(HardwareAcpiText, TruncatedNodeIsNeverReadPast) { ExpectTruncationsStayInside(GetParam()); }

TEST_P(HardwareAcpiText, EveryAllocationFailureIsReported) {
  ExpectRenderAllocationFailuresAreReported(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Hardware, HardwareAcpiText, ::testing::ValuesIn(HardwareCases),
                         RenderCaseName);
INSTANTIATE_TEST_SUITE_P(Acpi, HardwareAcpiText, ::testing::ValuesIn(AcpiCases), RenderCaseName);
INSTANTIATE_TEST_SUITE_P(AcpiEx, HardwareAcpiText, ::testing::ValuesIn(AcpiExCases),
                         RenderCaseName);
INSTANTIATE_TEST_SUITE_P(Vendor, HardwareAcpiText, ::testing::ValuesIn(VendorCases),
                         RenderCaseName);

// Nodes that their formatter cannot read from inside themselves.
const std::vector<RENDER_CASE> MalformedCases = {
    {"AcpiExUnterminatedCidString", Truncated(AcpiExNode(kAbc1234, 0, 0, "H", "U", "C"), 21), false,
     "AcpiPath(2,4304341200000000000000004800550043)"},
    {"AcpiExThirdStringUnterminated",
     Node(2, 2, {U32(0), U32(0), U32(0), AsciiWithNul("AB"), AsciiWithNul(""), U8('C')}), true,
     "AcpiPath(2,0000000000000000000000004142000043)"},
    {"VendorShorterThanGuid", Node(1, 4, {Repeat(0xAB, 15)}), false,
     "HardwarePath(4,ABABABABABABABABABABABABABABAB)"},
    {"FlowControlWithoutMap", Node(3, 10, {Guid(kUartFlowControlGuid), U16(2)}), false,
     "VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,0200)", false, true},
    {"SasWithoutPort", Truncated(SasNode(0x0312), 43), false,
     "VenMsg(D487DDB4-008B-11D9-AFDC-001083FFCA4D,"
     "00000000DDCCBBAA00C500500000000000000000120301)",
     false, true},
};

class MalformedHardwareAcpiNode : public ::testing::TestWithParam<RENDER_CASE> {};

TEST_P(MalformedHardwareAcpiNode, RendersWithoutReadingOutside) {
  const RENDER_CASE &Case = GetParam();
  EXPECT_EQ(RenderNode(Case.Node, Case.DisplayOnly, Case.AllowShortcuts), Case.Expected);
}

INSTANTIATE_TEST_SUITE_P(Nodes, MalformedHardwareAcpiNode, ::testing::ValuesIn(MalformedCases),
                         RenderCaseName);

}  // namespace
