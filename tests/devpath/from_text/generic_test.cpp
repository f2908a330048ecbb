// The six generic node forms: type (or the fixed type), subtype, payload hex.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/node_test_support.h"
#include "host/firmware/host_pool.h"

namespace {

using namespace node_test;

// Expected bytes start with type, subtype and a 16-bit length, low byte first, that counts the
// header too. PathTypeLowByte: 0x17F keeps 7F, 0xFF stays FF, and with no data the length is 4.
// Two digits make one byte, so the odd 3 in 7,123 is lost, while a bad digit, as in AAZB, leaves
// the whole data zero.
const std::vector<ParseCase> &GenericCases() {
  static const std::vector<ParseCase> Cases = {
      // Three spellings of the same PCI node.
      {"PathOfPci", u"Path", u"1,1,0002", Hex({"01010600", "0002"})},
      {"HardwarePathOfPci", u"HardwarePath", u"1,0002", Hex({"01010600", "0002"})},
      {"PciItself", u"Pci", u"2,0", Hex({"01010600", "0002"})},
      {"PathTypeLowByte", u"Path", u"0x17F,0xFF,", Hex({"7FFF0400"})},
      {"PathHexType", u"Path", u"0x20,1,42", Hex({"20010500", "42"})},
      {"PathEmpty", u"Path", u"", Hex({"00000400"})},
      {"HardwarePathOddDigitDropped", u"HardwarePath", u"7,123", Hex({"01070500", "12"})},
      {"AcpiPath", u"AcpiPath", u"3,01000000", Hex({"02030800", "01000000"})},
      {"MsgBadDigit", u"Msg", u"7,AAZB", Hex({"03070600", "0000"})},
      {"MsgLowerCase", u"Msg", u"0x7,aabb", Hex({"03070600", "AABB"})},
      {"MediaPath", u"MediaPath", u"4,4100", Hex({"04040600", "4100"})},
      {"BbsPath", u"BbsPath", u"1,", Hex({"05010400"})},
      {"BbsPathBlankData", u"BbsPath", u"1, AB", Hex({"05010500", "00"})},
  };
  return Cases;
}

class GenericParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(GenericParse, BuildsTheNode) { ExpectParsesByteForByte(GetParam()); }

TEST_P(GenericParse, AllocationFailuresLeaveNothing) {
  ExpectParseAllocationFailuresAreClean(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, GenericParse, ::testing::ValuesIn(GenericCases()), CaseLabel);

// Path's first parameter is the type; the data limit is the same as the others'.
TEST(GenericParseLimit, PathDataPastTheNodeLimitIsRefused) {
  NativePoolScope Scope;
  // Two digits make one byte and the header takes 4, so this is 65,531 data bytes in a node of
  // 65,535, the most a 16-bit length can hold.
  const std::u16string Largest = u"4,1," + std::u16string(2 * (0xFFFF - 4), u'0');
  const ParseResult Fits = Parse(u"Path", Largest);
  ASSERT_TRUE(Fits.Built);
  EXPECT_EQ(Fits.Node.size(), 0xFFFFu);
  EXPECT_FALSE(Parse(u"Path", Largest + u"00").Built);
  // Fits is still alive here, so its Node bytes must live outside the pool.
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

}  // namespace
