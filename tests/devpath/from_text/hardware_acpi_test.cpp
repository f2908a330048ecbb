// Hardware and ACPI node parsers and the builders they share, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/node_test_support.h"
#include "devpath/from_text/text_to_node_table.h"
#include "host/firmware/host_pool.h"
#include "memory_pool.h"

namespace {

using namespace node_test;

// The bytes of kGuidText as a node stores them, with the first three fields low byte first. Change
// both constants together, since rows put one in the text and the other in the expected bytes.
const Bytes kGuid = Guid("12345678-9ABC-DEF0-1122-334455667788");
const std::u16string kGuidText = u"12345678-9ABC-DEF0-1122-334455667788";

const std::vector<ParseCase> &HardwareAcpiCases() {
  // In the AcpiEx rows the length is 19 plus the characters: 4 header bytes, three 4-byte ids and
  // three NULs, so A, B and C give 22, or 0x16. An id takes the low five bits of its first three
  // characters, which is why a CID of "0" becomes 0x4000: 0x30 gives 0x10, shifted left by 10.
  // VenHwBadGuid has 10 digits in its last group where 12 are needed; the GUID is stored as zeros
  // and the data after it is still parsed.
  static const std::vector<ParseCase> Cases = {
      // The function is stored first although the device is written first.
      {"PciFunctionFirst", u"Pci", u"0x1F,3", Hex({"01010600", "03 1F"})},
      {"PciEmpty", u"Pci", u"", Hex({"01010600", "00 00"})},
      {"PciSurplusIgnored", u"Pci", u"1,2,3", Hex({"01010600", "02 01"})},
      {"PciLowByteKept", u"Pci", u"0x101,256", Hex({"01010600", "00 01"})},
      {"PcCard", u"PcCard", u"0xA", Hex({"01020500", "0A"})},
      {"MemoryMapped", u"MemoryMapped", u"11,0x1000,0x1FFF",
       Hex({"01031800", "0B000000", "0010000000000000", "FF1F000000000000"})},
      {"MemoryMappedFullWidth", u"MemoryMapped", u"0x1,0xFFFFFFFFFFFFFFFF,18446744073709551615",
       Hex({"01031800", "01000000", "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF"})},
      {"MemoryMappedEmpty", u"MemoryMapped", u"", Hex({"01031800", Zeros(20)})},
      {"CtrlDecimal", u"Ctrl", u"1000", Hex({"01050800", "E8030000"})},
      {"CtrlHex", u"Ctrl", u"0x10", Hex({"01050800", "10000000"})},
      // The base address is hexadecimal even without "0x".
      {"BmcAddressAlwaysHex", u"BMC", u"1,1000", Hex({"01060D00", "01", "0010000000000000"})},
      {"BmcAddressPrefixed", u"BMC", u"0x2,0xFEDC000000000001",
       Hex({"01060D00", "02", "010000000000DCFE"})},

      // Vendor data: half the digits rounded up; odd or bad digits leave zeros.
      {"VenHwEvenData", u"VenHw", kGuidText + u",ABCD", Hex({"01041600", kGuid, "ABCD"})},
      {"VenHwOddData", u"VenHw", kGuidText + u",ABC", Hex({"01041600", kGuid, "0000"})},
      {"VenHwBadData", u"VenHw", kGuidText + u",ABCG", Hex({"01041600", kGuid, "0000"})},
      {"VenHwNoData", u"VenHw", kGuidText, Hex({"01041400", kGuid})},
      {"VenHwBadGuid", u"VenHw", u"12345678-9ABC-DEF0-1122-3344556677,01",
       Hex({"01041500", Zeros(16), "01"})},

      // EISA ids: letters are not checked, so case does not matter.
      {"AcpiPnp", u"Acpi", u"PNP0A03,0", Hex({"02010C00", "D041030A", "00000000"})},
      {"AcpiLowerCase", u"Acpi", u"pnp0a03,0", Hex({"02010C00", "D041030A", "00000000"})},
      {"AcpiFourLetterId", u"Acpi", u"ACPI0004,1", Hex({"02010C00", "70040000", "01000000"})},
      {"AcpiNumberIsLetters", u"Acpi", u"0x41D0,0", Hex({"02010C00", "1443D001", "00000000"})},
      {"AcpiPrefixedProduct", u"Acpi", u"PNP0x0A03,0x7", Hex({"02010C00", "D041030A", "07000000"})},
      {"AcpiShortId", u"Acpi", u"PN,2", Hex({"02010C00", "C0410000", "02000000"})},
      {"AcpiEmpty", u"Acpi", u"", Hex({"02010C00", "00000000", "00000000"})},

      {"PciRoot", u"PciRoot", u"0", Hex({"02010C00", "D041030A", "00000000"})},
      {"PcieRoot", u"PcieRoot", u"0x1", Hex({"02010C00", "D041080A", "01000000"})},
      {"Floppy", u"Floppy", u"2", Hex({"02010C00", "D0410406", "02000000"})},
      {"Keyboard", u"Keyboard", u"", Hex({"02010C00", "D0410103", "00000000"})},
      {"Serial", u"Serial", u"1", Hex({"02010C00", "D0410105", "01000000"})},
      {"ParallelPort", u"ParallelPort", u"0", Hex({"02010C00", "D0410104", "00000000"})},

      // The node holds HIDSTR, UIDSTR, CIDSTR; the text lists UIDSTR last.
      {"AcpiExStrings", u"AcpiEx", u"PNP0A03,PNP0A08,1,A,B,C",
       Hex({"02021600", "D041030A", "01000000", "D041080A", "4100 4300 4200"})},
      // Unlike AcpiExp, a CID of "0" is packed as the letter "0".
      {"AcpiExEmptyStrings", u"AcpiEx", u"PNP0A03,0,0x5,,,",
       Hex({"02021300", "D041030A", "05000000", "00400000", "00 00 00"})},
      {"AcpiExWideCharacterLowByte", u"AcpiEx", u"PNP0A03,PNP0A03,0,\u0141,,",
       Hex({"02021400", "D041030A", "00000000", "D041030A", "4100 00 00"})},
      {"AcpiExMissingParameters", u"AcpiEx", u"PNP0A03",
       Hex({"02021300", "D041030A", Zeros(8), "000000"})},
      {"AcpiExpZeroCid", u"AcpiExp", u"PNP0A03,0,XYZ",
       Hex({"02021600", "D041030A", "00000000", "00000000", "00 58595A00 00"})},
      {"AcpiExpEmptyCid", u"AcpiExp", u"PNP0A03,,XYZ",
       Hex({"02021600", "D041030A", "00000000", "00000000", "00 58595A00 00"})},
      {"AcpiExpCid", u"AcpiExp", u"PNP0A08,PNP0A03,ABC",
       Hex({"02021600", "D041080A", "00000000", "D041030A", "00 41424300 00"})},
      {"AcpiExpEmpty", u"AcpiExp", u"", Hex({"02021300", Zeros(12), "000000"})},

      // An empty parameter ends the list, even when more follow.
      {"AcpiAdrNone", u"AcpiAdr", u"", Hex({"02030800", "00000000"})},
      {"AcpiAdrOne", u"AcpiAdr", u"0x80010100", Hex({"02030800", "00010180"})},
      {"AcpiAdrThree", u"AcpiAdr", u"1,2,3", Hex({"02031000", "01000000 02000000 03000000"})},
      {"AcpiAdrStopsAtEmpty", u"AcpiAdr", u"1,,3", Hex({"02030800", "01000000"})},
      {"AcpiAdrEmptyFirst", u"AcpiAdr", u",5", Hex({"02030800", "00000000"})},
  };
  return Cases;
}

class HardwareAcpiParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HardwareAcpiParse, BuildsTheNode) { ExpectParsesByteForByte(GetParam()); }

TEST_P(HardwareAcpiParse, AllocationFailuresLeaveNothing) {
  ExpectParseAllocationFailuresAreClean(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, HardwareAcpiParse, ::testing::ValuesIn(HardwareAcpiCases()),
                         CaseLabel);

TEST(HardwareAcpiBuilders, EisaIdPacking) {
  // PNP packs as 0x10, 0x0E and 0x10, five bits each: 0x4000 + 0x1C0 + 0x10 = 0x41D0. The
  // hexadecimal number after the third character fills the upper half, giving 0x0A0341D0 for
  // PNP0A03. In ACPI0004 that number would start at the letter I, so it counts as 0. PNP12345
  // keeps only the low 16 bits, 0x2345. PN ends early, so its third letter and its number are 0.
  struct {
    const char16_t *Text;
    UINT32 Id;
  } const Cases[] = {
      {u"PNP0A03", 0x0A0341D0},
      {u"pnp0a03", 0x0A0341D0},
      {u"ACPI0004", 0x470},
      {u"0x41D0", 0x01D04314},
      {u"PNP", 0x41D0},
      {u"PN", 0x41C0},
      {u"", 0},
      {u"PNP 0x1F", 0x001F41D0},
      {u"PNP12345", 0x234541D0},
  };
  for (const auto &Case : Cases)
    EXPECT_EQ(EisaIdTextToUint32(Case.Text), Case.Id) << std::u16string(Case.Text).size();
  // Null stands apart from the table because the loop builds a std::u16string from the text, which
  // a null pointer does not allow.
  EXPECT_EQ(EisaIdTextToUint32(nullptr), 0u);
}

// The data text is read to its NUL and no further, whatever its length.
TEST(HardwareAcpiBuilders, VendorNodeOfAnyTypeAndOddLengths) {
  NativePoolScope Scope;
  std::u16string Text = kGuidText + u",A";
  // Type 4 and subtype 3 go straight into the header. One digit rounds up to one byte, so the
  // length is 4 + 16 + 1 = 21 (0x15), and that byte stays zero because the digit count is odd.
  EFI_DEVICE_PATH_PROTOCOL *Node = TextToVendorNode(Text.data(), 4, 3);
  ASSERT_NE(Node, nullptr);
  EXPECT_EQ(Bytes(NodeBytes(Node), NodeBytes(Node) + NodeLength(Node)),
            Hex({"04031500", kGuid, "00"}));
  // The caller owns the node. It goes back after the comparison has read its bytes and while Scope
  // is still alive.
  PoolFree(Node);
}

std::u16string Repeat(const std::u16string &Piece, UINTN Count) {
  std::u16string Out;
  Out.reserve(Piece.size() * Count);
  for (UINTN Index = 0; Index < Count; ++Index) Out += Piece;
  return Out;
}

// Lengths at the 65,535-byte limit of a node: the largest fits, one more is refused.
const std::vector<LIMIT_CASE> &LimitCases() {
  // Fixed parts: VenHw has 4 + 16 = 20 bytes; AcpiEx and AcpiExp have 4 + 12 + 3 = 19, the 3 being
  // the NULs. One digit past the VenHw limit already rounds up to another byte.
  // AcpiExWrapsSixteenBits needs 19 + 65,520 = 65,539 bytes, which is 3 in 16 bits. AcpiAdr
  // entries take 4 bytes, so its largest node is 65,532 bytes: 1 + 16,380 + 1 = 16,382 entries,
  // and one more would need 65,536.
  static const std::vector<LIMIT_CASE> Cases = {
      {"VenHwLargest", u"VenHw", kGuidText + u"," + std::u16string(2 * (0xFFFF - 20), u'A'), 0xFFFF,
       Hex({"AAAA"})},
      {"VenHwOddLargest", u"VenHw", kGuidText + u"," + std::u16string(2 * (0xFFFF - 20) - 1, u'A'),
       0xFFFF, Hex({"0000"})},
      {"VenHwOneTooMany", u"VenHw", kGuidText + u"," + std::u16string(2 * (0xFFFF - 20) + 1, u'A'),
       0},
      {"AcpiExLargest", u"AcpiEx",
       u"PNP0A03,0,0," + std::u16string(0xFFFF - 19 - 2, u'H') + u",C,U", 0xFFFF,
       Hex({"4800 5500 4300"})},
      {"AcpiExOneTooMany", u"AcpiEx",
       u"PNP0A03,0,0," + std::u16string(0xFFFF - 19 - 1, u'H') + u",C,U", 0},
      // The three lengths would wrap a 16-bit sum to a small node.
      {"AcpiExWrapsSixteenBits", u"AcpiEx",
       u"PNP0A03,0,0," + std::u16string(30000, u'H') + u"," + std::u16string(30000, u'C') + u"," +
           std::u16string(5520, u'U'),
       0},
      {"AcpiExpLargest", u"AcpiExp", u"PNP0A03,0," + std::u16string(0xFFFF - 19, u'U'), 0xFFFF,
       Hex({"5500 00"})},
      {"AcpiExpOneTooMany", u"AcpiExp", u"PNP0A03,0," + std::u16string(0xFFFF - 18, u'U'), 0},
      {"AcpiAdrLargest", u"AcpiAdr", u"1" + Repeat(u",2", 16380) + u",0xDEADBEEF", 4 + 4 * 16382,
       Hex({"02000000 EFBEADDE"})},
      {"AcpiAdrOneTooMany", u"AcpiAdr", u"1" + Repeat(u",2", 16382), 0},
  };
  return Cases;
}

class HardwareAcpiLimit : public ::testing::TestWithParam<LIMIT_CASE> {};

TEST_P(HardwareAcpiLimit, LargestFitsOneMoreIsRefused) {
  NativePoolScope Scope;
  const LIMIT_CASE &Case = GetParam();
  const ParseResult Result = Parse(Case.Name, Case.Text);
  if (Case.Length == 0) {
    EXPECT_FALSE(Result.Built);
  } else {
    ASSERT_TRUE(Result.Built);
    EXPECT_EQ(Result.Node.size(), Case.Length);
    // The pool size must match too, even for AcpiAdr, whose node grows as its entries are read.
    EXPECT_EQ(Result.PoolBytes, Case.Length);
    // A row without a Tail compares two empty arrays and passes.
    EXPECT_EQ(Bytes(Result.Node.end() - Case.Tail.size(), Result.Node.end()), Case.Tail);
  }
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
  EXPECT_TRUE(Scope.Pool().Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Lengths, HardwareAcpiLimit, ::testing::ValuesIn(LimitCases()),
                         LimitCaseName);

TEST(HardwareAcpiAllocation, AcpiAdrGrowthFailureReleasesTheNode) {
  NativePoolScope Scope;
  // The node is enlarged as addresses are read, and this text causes at least four allocations, so
  // each pass has one to fail.
  for (UINTN Failing = 1; Failing <= 4; ++Failing) {
    Scope.Pool().Reset();
    Scope.Pool().FailAllocationNumber(Failing);
    const ParseResult Result = Parse(u"AcpiAdr", u"1,2,3,4");
    EXPECT_FALSE(Result.Built) << Failing;
    // No retry and no further allocation: with Failing at 2, the parser gives up at the second and
    // never asks for a third.
    EXPECT_EQ(Result.Attempts, Failing) << "stops at the failed growth";
    // From the second pass on, a block from an earlier allocation exists when the failure comes,
    // and the parser has to release it.
    EXPECT_EQ(Scope.Pool().Outstanding(), 0u) << Failing;
    EXPECT_TRUE(Scope.Pool().Errors().empty()) << Failing;
  }
}

}  // namespace
