/*
 * Runs device path text parsers, picked by the name that precedes the parameters, and compares the
 * binary nodes they build, header included, with bytes written out by hand. One shared row list
 * feeds two parameterised tests: one for contents and allocation count, one for failed
 * allocations. Separate tests cover the USB names that imply a class code, the longest UsbWwid
 * serial that a 16-bit node length can describe, and the marks that splitting leaves in the
 * parameter text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/node_test_support.h"
#include "devpath/from_text/text_to_node_table.h"
#include "host/firmware/host_pool.h"

namespace {

using namespace node_test;

const Bytes kSas = Guid("D487DDB4-008B-11D9-AFDC-001083FFCA4D");
const Bytes kFlow = Guid("37499A9D-542F-4C89-A026-35DA142094E4");
// The VenMsg rows spell this same GUID in their parameter text, so a change here has to be made in
// those rows too.
const Bytes kVendorGuid = Guid("12345678-9ABC-DEF0-1122-334455667788");

// SAS vendor node up to the topology word: header, GUID, Reserved, address, LUN.
Bytes SasHead(const HexPiece &Reserved, const HexPiece &Address, const HexPiece &Lun) {
  // The length field is 0x002C, 44 bytes, but these pieces make only 40: 4 + 16 + 4 + 8 + 8. Each
  // caller has to append two more 16-bit words, the topology word and the one filled from the
  // third text parameter. Reserved comes first in the node although its value is the last
  // parameter of the text.
  return Hex({"030A2C00", kSas, Reserved, Address, Lun});
}

// NOLINTNEXTLINE(readability-function-size): a case table, one case a row
const std::vector<ParseCase> &NodeCases() {
  // Expected bytes begin with type, subtype and a little-endian length, so a row whose data grows
  // needs a new third byte: WwidPlain has 4 + 6 + 4 = 14 bytes, hence 0E00. Numbers too wide for a
  // field keep their low bits: 70000 is 0x11170 and is stored as 70 11. In UsbWwid rows the third
  // parameter comes first in the node, so 1,2,3 becomes 0300 0100 0200.
  static const std::vector<ParseCase> Cases = {
      // ATAPI: keywords are exact and case-sensitive; anything else is a number.
      {"AtaKeywords", u"Ata", u"Secondary,Slave,3", Hex({"03010800", "01 01 0300"})},
      {"AtaLowercaseIsNoKeyword", u"Ata", u"secondary,slave,3", Hex({"03010800", "00 00 0300"})},
      {"AtaPrimaryMaster", u"Ata", u"Primary,Master,0x1234", Hex({"03010800", "00 00 3412"})},
      {"AtaNumbersTruncated", u"Ata", u"2,0x107,70000", Hex({"03010800", "02 07 7011"})},
      {"AtaEmpty", u"Ata", u"", Hex({"03010800", "00 00 0000"})},

      {"Scsi", u"Scsi", u"1,2", Hex({"03020800", "0100 0200"})},
      {"ScsiSurplusIgnored", u"Scsi", u"1,2,3", Hex({"03020800", "0100 0200"})},
      {"ScsiWide", u"Scsi", u"0xFFFF,65536", Hex({"03020800", "FFFF 0000"})},

      // Fibre stores little-endian, FibreEx the same numbers big-endian.
      {"Fibre", u"Fibre", u"0x1122,0", Hex({"03031800", "00000000", "2211000000000000", Zeros(8)})},
      {"FibreFull", u"Fibre", u"0x5006016000000001,18446744073709551615",
       Hex({"03031800", "00000000", "0100000060010650", "FFFFFFFFFFFFFFFF"})},
      {"FibreEx", u"FibreEx", u"0x1122,0",
       Hex({"03151800", "00000000", "0000000000001122", Zeros(8)})},
      {"FibreExRenderedForm", u"FibreEx", u"0x5006016000000001,0x0000000000000001",
       Hex({"03151800", "00000000", "5006016000000001", "0000000000000001"})},

      // 1394 GUID is always hexadecimal.
      {"I1394WithoutPrefix", u"I1394", u"1234", Hex({"03041000", "00000000", "3412000000000000"})},
      {"I1394WithPrefix", u"I1394", u"0x1234", Hex({"03041000", "00000000", "3412000000000000"})},
      {"I1394RenderedForm", u"I1394", u"0000000000001234",
       Hex({"03041000", "00000000", "3412000000000000"})},

      {"UsbDecimal", u"USB", u"10,1", Hex({"03050600", "0A 01"})},
      {"UsbTruncated", u"USB", u"0x1FF,0x0", Hex({"03050600", "FF 00"})},
      {"I2O", u"I2O", u"0x12345678", Hex({"03060800", "78563412"})},

      // Vendor node with GUID and data from the text.
      {"VenMsg", u"VenMsg", u"12345678-9ABC-DEF0-1122-334455667788,0A0B",
       Hex({"030A1600", kVendorGuid, "0A0B"})},
      {"VenMsgNoData", u"VenMsg", u"12345678-9ABC-DEF0-1122-334455667788",
       Hex({"030A1400", kVendorGuid})},

      // Fixed-GUID shortcuts ignore their parameters.
      {"VenPcAnsi", u"VenPcAnsi", u"",
       Hex({"030A1400", Guid("E0C14753-F9BE-11D2-9A0C-0090273FC14D")})},
      {"VenVt100", u"VenVt100", u"anything",
       Hex({"030A1400", Guid("DFA66065-B419-11D3-9A2D-0090273FC14D")})},
      {"VenVt100Plus", u"VenVt100Plus", u"",
       Hex({"030A1400", Guid("7BAEC70B-57E0-4C76-8E87-2F9E28088343")})},
      {"VenUtf8", u"VenUtf8", u"xyz",
       Hex({"030A1400", Guid("AD15A0D6-8BEC-4ACF-A073-D01DE77E2D88")})},
      {"DebugPort", u"DebugPort", u"1,2",
       Hex({"030A1400", Guid("EBA4E8D2-3858-41EC-A281-2647BA9660D0")})},

      {"FlowXonXoff", u"UartFlowCtrl", u"XonXoff", Hex({"030A1800", kFlow, "02000000"})},
      {"FlowHardware", u"UartFlowCtrl", u"Hardware", Hex({"030A1800", kFlow, "01000000"})},
      {"FlowNone", u"UartFlowCtrl", u"None", Hex({"030A1800", kFlow, "00000000"})},
      {"FlowLowercase", u"UartFlowCtrl", u"xonxoff", Hex({"030A1800", kFlow, "00000000"})},
      {"FlowNumberIsNoKeyword", u"UartFlowCtrl", u"2", Hex({"030A1800", kFlow, "00000000"})},

      // SAS: the topology word from device type, location, connection and bay.
      {"SasNoTopology", u"SAS", u"0x12,0,0,NoTopology,External,Expanded,5,0",
       Hex({SasHead("00000000", "1200000000000000", Zeros(8)), "0000", "0000"})},
      {"SasSataBay5", u"SAS", u"0x12,0,0,SATA,External,Expanded,5,0",
       Hex({SasHead("00000000", "1200000000000000", Zeros(8)), "7204", "0000"})},
      {"SasSataBayZero", u"SAS", u"0x12,0,0,SATA,External,Expanded,0,0",
       Hex({SasHead("00000000", "1200000000000000", Zeros(8)), "7100", "0000"})},
      {"SasSataBayEmpty", u"SAS", u"0x12,0,0,SATA,External,Expanded,,0",
       Hex({SasHead("00000000", "1200000000000000", Zeros(8)), "7100", "0000"})},
      {"SasNumericDeviceType", u"SAS", u"0x12,0,0,7,External,Expanded,5,0",
       Hex({SasHead("00000000", "1200000000000000", Zeros(8)), "0700", "0000"})},
      {"SasBay256AndFields", u"SAS", u"0x1122,5,3,SAS,Internal,Direct,256,0x10",
       Hex({SasHead("10000000", "2211000000000000", "0500000000000000"), "02FF", "0300"})},
      {"SasBay257WrapsToBay1", u"SAS", u"0,0,0,SAS,Internal,Direct,257,0",
       Hex({SasHead("00000000", Zeros(8), Zeros(8)), "0200", "0000"})},
      {"SasNumericLocationConnection", u"SAS", u"0,0,0,SAS,3,2,1,0",
       Hex({SasHead("00000000", Zeros(8), Zeros(8)), "A200", "0000"})},
      {"SasLowercaseLocation", u"SAS", u"0,0,0,SATA,external,expanded,1,0",
       Hex({SasHead("00000000", Zeros(8), Zeros(8)), "1200", "0000"})},
      {"SasRenderedUnnamedWord", u"SAS", u"0x0,0x0,0x0,0x83,0,0,0,0x0",
       Hex({SasHead("00000000", Zeros(8), Zeros(8)), "8300", "0000"})},

      // SasEx: big-endian address and LUN, no reserved field.
      {"SasExNoTopology", u"SasEx", u"0x1122,1,0,NoTopology",
       Hex({"03161800", "0000000000001122", "0000000000000001", "0000", "0000"})},
      {"SasExBay2External", u"SasEx", u"0x5000C50012345678,0,0x2,SAS,External,Direct,0x2",
       Hex({"03161800", "5000C50012345678", Zeros(8), "2201", "0200"})},
      {"SasExKind1", u"SasEx", u"0,0,0,SATA,Internal,Direct,0",
       Hex({"03161800", Zeros(16), "1100", "0000"})},

      // NVMe EUI-64: the first group lands in the last byte.
      {"NvmeEui", u"NVMe", u"1,00-11-22-33-44-55-66-77",
       Hex({"03171000", "01000000", "7766554433221100"})},
      {"NvmeOneGroup", u"NVMe", u"1,AB", Hex({"03171000", "01000000", "00000000000000AB"})},
      {"NvmeNinthGroupIgnored", u"NVMe", u"0x10,01-02-03-04-05-06-07-08-09",
       Hex({"03171000", "10000000", "0807060504030201"})},
      {"NvmeWideGroupKeepsLowByte", u"NVMe", u"2,123-4",
       Hex({"03171000", "02000000", "0000000000000423"})},
      {"NvmeEmptyGroups", u"NVMe", u"3,--FF", Hex({"03171000", "03000000", "0000000000FF0000"})},
      {"NvmeEmpty", u"NVMe", u"", Hex({"03171000", Zeros(12)})},

      {"Ufs", u"UFS", u"1,2", Hex({"03190600", "01 02"})},
      {"SdTruncated", u"SD", u"0x1FF", Hex({"031A0500", "FF"})},
      {"Emmc", u"eMMC", u"3", Hex({"031D0500", "03"})},

      // USB class family: empty ids mean "any" (all ones).
      {"UsbClassFull", u"UsbClass", u"0x046D,,3,1,2", Hex({"030F0B00", "6D04 FFFF 03 01 02"})},
      {"UsbClassEmpty", u"UsbClass", u"", Hex({"030F0B00", "FFFF FFFF FF FF FF"})},
      {"UsbClassWide", u"UsbClass", u"0x1046D,0,0x103,0,0",
       Hex({"030F0B00", "6D04 0000 03 00 00"})},
      {"UsbHid", u"UsbHID", u"0x046D,0xC077,1,2", Hex({"030F0B00", "6D04 77C0 03 01 02"})},
      {"UsbHidEmptySubclass", u"UsbHID", u"1,2,,", Hex({"030F0B00", "0100 0200 03 FF FF"})},
      {"UsbDfu", u"UsbDeviceFirmwareUpdate", u"1,2,3", Hex({"030F0B00", "0100 0200 FE 01 03"})},
      {"UsbIrda", u"UsbIrdaBridge", u"1,2,3", Hex({"030F0B00", "0100 0200 FE 02 03"})},
      {"UsbTestAndMeasurement", u"UsbTestAndMeasurement", u"1,2,",
       Hex({"030F0B00", "0100 0200 FE 03 FF"})},

      // WWID: quotes are removed only in pairs.
      {"WwidPlain", u"UsbWwid", u"1,2,3,AB", Hex({"03100E00", "0300 0100 0200", "4100 4200"})},
      {"WwidQuoted", u"UsbWwid", u"1,2,3,\"AB\"", Hex({"03100E00", "0300 0100 0200", "4100 4200"})},
      {"WwidOpeningQuoteOnly", u"UsbWwid", u"1,2,3,\"AB",
       Hex({"03101000", "0300 0100 0200", "2200 4100 4200"})},
      {"WwidClosingQuoteOnly", u"UsbWwid", u"1,2,3,AB\"",
       Hex({"03101000", "0300 0100 0200", "4100 4200 2200"})},
      {"WwidQuotedEmpty", u"UsbWwid", u"1,2,3,\"\"", Hex({"03100A00", "0300 0100 0200"})},
      {"WwidLoneQuote", u"UsbWwid", u"1,2,3,\"", Hex({"03100C00", "0300 0100 0200", "2200"})},
      {"WwidNoSerial", u"UsbWwid", u"0x46D,0xC077,0", Hex({"03100A00", "0000 6D04 77C0"})},
      {"WwidWideCharacter", u"UsbWwid", u"0,0,0,\u00e9\u4e2d",
       Hex({"03100E00", "0000 0000 0000", "E900 2D4E"})},

      {"Unit", u"Unit", u"5", Hex({"03110500", "05"})},
      {"UnitTruncated", u"Unit", u"0x105", Hex({"03110500", "05"})},
  };
  // How the SAS rows get their topology word: SATA adds 0x10, External 0x20 and Expanded 0x40. Bay
  // 0 or an empty bay gives a low digit of 1 and no second byte, so 71 00. Any other bay gives 2
  // and stores the bay minus one, so bay 5 is 72 04, bay 256 is FF and bay 257 wraps to 00. A
  // numeric location keeps one bit and a numeric connection is shifted by six: 3 and 2 give 0x20 +
  // 0x80, which with the 2 is A2.
  return Cases;
}

// Holds no state of its own; it ties the row type to the two tests below, so a row added to
// NodeCases is checked for its bytes and for its failure path.
class MessagingStorageParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MessagingStorageParse, BuildsTheNodeByteForByte) {
  // One request per row is part of the contract: a parser that took a scratch buffer from the pool
  // would fail here even with the right bytes in its node.
  EXPECT_EQ(ExpectParsesByteForByte(GetParam()).Attempts, 1u);
}

TEST_P(MessagingStorageParse, AllocationFailureReturnsNullAndHoldsNothing) {
  ExpectParseAllocationFailuresAreClean(GetParam());
}

// The labels end up in the test names, so gtest needs them to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, MessagingStorageParse, ::testing::ValuesIn(NodeCases()), CaseLabel);

// Each class name fixes the class code of the USB-IF list; the subclass and
// protocol come from the text.
struct NamedClassCase {
  const char16_t *Name;
  // Expected at offset 8 of the node, after the 4-byte header and the two 16-bit ids.
  UINT8 Class;
};

TEST(UsbNamedClass, NameFixesTheClassAndTakesSubclassAndProtocol) {
  const NamedClassCase Cases[] = {
      {u"UsbAudio", 0x01}, {u"UsbCDCControl", 0x02}, {u"UsbHID", 0x03},
      {u"UsbImage", 0x06}, {u"UsbPrinter", 0x07},    {u"UsbMassStorage", 0x08},
      {u"UsbHub", 0x09},   {u"UsbCDCData", 0x0A},    {u"UsbSmartCard", 0x0B},
      {u"UsbVideo", 0x0E}, {u"UsbDiagnostic", 0xDC}, {u"UsbWireless", 0xE0},
  };
  NativePoolScope Scope;
  for (const NamedClassCase &Case : Cases) {
    // Five numbers are passed though a named class uses four. A parser that wrongly took the class
    // from the text, as UsbClass does, would read 0x9A as the class and shift 0xBC and 0xDE into
    // the next two fields, so the mistake would show.
    ParseResult Result = Parse(Case.Name, u"0x1234,0x5678,0x9A,0xBC,0xDE");
    ASSERT_TRUE(Result.Built);
    // The ids are stored low byte first, so 0x1234 reads 34 12. These 8 bytes are the same for
    // every name; the three pushed below complete the 11 (0x0B) that the header announces.
    Bytes Expected = Hex({"030F0B00", "3412 7856"});
    Expected.push_back(Case.Class);
    Expected.push_back(0x9A);
    Expected.push_back(0xBC);
    // The cast makes gtest print the class as a number; a UINT8 would be streamed as a character.
    EXPECT_EQ(Result.Node, Expected) << static_cast<int>(Case.Class);
  }
}

// A serial of 32,762 characters fills the node to 65,534 bytes; one more
// character cannot be stored and is refused before anything is allocated.
class UsbWwidLimit : public ::testing::TestWithParam<LIMIT_CASE> {
 protected:
  // As a fixture member the scope exists before the test body calls Parse and outlives the last
  // look at the pool counters.
  NativePoolScope Scope;
};

TEST_P(UsbWwidLimit, RefusesSerialsPastTheNodeLimit) {
  const LIMIT_CASE &Case = GetParam();
  ParseResult Result = Parse(Case.Name, Case.Text);
  // A Length of 0 in the row stands for a refusal, since a built node has at least its header.
  ASSERT_EQ(Result.Built, Case.Length != 0);
  // Holds on both paths: a built node has been copied into the result and released by now, and a
  // refused one must not have left anything behind.
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
  if (Case.Length == 0) {
    EXPECT_EQ(Result.Attempts, 0u) << "a refused serial must not allocate";
    return;
  }
  ASSERT_EQ(Result.Node.size(), Case.Length);
  // The serial starts at offset 10, after the 4-byte header and three 16-bit numbers. In the
  // quoted rows a quote would be found here if it had not been removed.
  EXPECT_EQ(Result.Node[10], 'S');
  // The last character takes the final two bytes, low byte first, so its S sits at Length - 2. No
  // terminating NUL is stored after it.
  EXPECT_EQ(Result.Node[Case.Length - 2], 'S');
}

std::u16string Serial(size_t Count) { return u"1,2,3," + std::u16string(Count, u'S'); }
std::u16string QuotedSerial(size_t Count) {
  return u"1,2,3,\"" + std::u16string(Count, u'S') + u"\"";
}

// 10 + 2 * 32762 is 65534, while one more character makes 65536, past the 65535 that the length
// field can hold. QuotedLargest passes only if the quotes are taken off before the length is
// judged. FarTooMany would need 400010 bytes, which cut to 16 bits is 6794 and would look like a
// valid length, so the check has to come before any narrowing.
INSTANTIATE_TEST_SUITE_P(
    Lengths, UsbWwidLimit,
    ::testing::Values(LIMIT_CASE{"Largest", u"UsbWwid", Serial(32762), 65534},
                      LIMIT_CASE{"OneTooMany", u"UsbWwid", Serial(32763), 0},
                      LIMIT_CASE{"QuotedLargest", u"UsbWwid", QuotedSerial(32762), 65534},
                      LIMIT_CASE{"QuotedOneTooMany", u"UsbWwid", QuotedSerial(32763), 0},
                      LIMIT_CASE{"FarTooMany", u"UsbWwid", Serial(200000), 0}),
    LimitCaseName);

// The parameter list is split in place; the closing quote of a serial is cut.
TEST(MessagingStorageText, ParsersSplitTheirTextInPlace) {
  NativePoolScope Scope;
  // Of the two marks after AB the first replaces the closing quote and the second the comma. The
  // opening quote stays in the text, as the parser only steps over it, and the surplus x is left
  // alone.
  EXPECT_EQ(Parse(u"UsbWwid", u"1,2,3,\"AB\",x").Text, u"1|2|3|\"AB||x");
  // The groups of the identifier are split in the same way, so the dashes are overwritten as well
  // as the comma.
  EXPECT_EQ(Parse(u"NVMe", u"1,00-11-22").Text, u"1|00|11|22");
  // A fixed-GUID name has no use for its parameters, and its text must come back unchanged, comma
  // included.
  EXPECT_EQ(Parse(u"VenUtf8", u"a,b").Text, u"a,b");
}

}  // namespace
