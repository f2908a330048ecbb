// The table decoder reads only inside the bytes it is given, whatever they
// claim, and says where a table stops making sense.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asf/asf_golden.h"
#include "host/asf_table/asf_table_text.h"

namespace {

// Describes the 160-byte golden table, whole, cut short or with single bytes changed, and looks
// for phrases in the resulting text. Golden returns a fresh vector, so a test can damage its copy
// without touching the others. The offsets written into the tests are those of the five records:
// 36, 52, 96, 120 and 143. A change to the golden layout therefore means changing these numbers
// too.
std::vector<UINT8> Golden() { return golden::Installed(golden::kWithAlert); }

bool Contains(const std::string &Text, const std::string &Part) {
  return Text.find(Part) != std::string::npos;
}

TEST(DescribeAsfTable, NamesEveryRecordOfAWellFormedTable) {
  const std::string Text = DescribeAsfTable(Golden());
  // The last SMBus address sits on the table's last byte: the list starts 6 bytes into the record
  // at 143, so address 11 is at 143 + 6 + 10 = 159, or 0x09F.
  for (const char *Part :
       {"ASF_INFO record at 0x024", "ASF_ALRT record at 0x034", "ASF_RCTL record at 0x060",
        "ASF_RMCP record at 0x078", "ASF_ADDR record at 0x08F (last record)", "(checksum complete)",
        "[03C] Device address", "[09F] SMBus address 11"}) {
    EXPECT_TRUE(Contains(Text, Part)) << Part << "\n" << Text;
  }
  // A whole table must also draw no complaint, or the phrases looked for in damaged tables would
  // prove nothing.
  EXPECT_FALSE(Contains(Text, "cut off"));
  EXPECT_FALSE(Contains(Text, "follow the last record"));
}

// asf-sim prints this description; it stays as it was, byte for byte.
TEST(DescribeAsfTable, DescribesOurTablesAsItAlwaysHas) {
  const std::string Folder = std::string(KESTO_SOURCE_DIR) + "/tests/fixtures/asf/";
  const std::pair<const char *, std::vector<UINT8>> Cases[] = {
      {"with_alert.txt", golden::Installed(golden::kWithAlert)},
      {"without_alert.txt", golden::Installed(golden::kWithoutAlert)}};
  for (const auto &[Name, Table] : Cases) {
    std::ifstream File(Folder + Name, std::ios::binary);
    // Braces keep this a variable; with parentheses it would declare a function.
    const std::string Expected{std::istreambuf_iterator<char>(File),
                               std::istreambuf_iterator<char>()};
    // A file that cannot be opened reads as empty, and this tells that apart from a changed
    // description.
    ASSERT_FALSE(Expected.empty()) << Name;
    EXPECT_EQ(DescribeAsfTable(Table), Expected) << Name;
  }
}

// Every prefix is an exact-size buffer: a read past its end is a sanitizer
// report, so decoding all of them proves the bounds.
TEST(DescribeAsfTable, EveryTruncationDecodesWithinBounds) {
  const std::vector<UINT8> Full = Golden();
  for (UINTN Size = 0; Size < Full.size(); ++Size) {
    const std::vector<UINT8> Prefix(Full.begin(), Full.begin() + Size);
    const std::string Text = DescribeAsfTable(Prefix);
    // Where the cut falls decides the complaint, so one of the four will do. A cut at 143 leaves
    // four whole records and drops the one with the last-record mark.
    const bool Complaint = Contains(Text, "shorter than its header") ||
                           Contains(Text, "does not fit") || Contains(Text, "too few") ||
                           Contains(Text, "No record carries");
    EXPECT_TRUE(Complaint) << "a table cut to " << Size << " bytes passed as whole:\n" << Text;
  }
}

TEST(DescribeAsfTable, RecordLengthsThatLieStopTheDecode) {
  const UINTN RecordOffsets[] = {36, 52, 96, 120, 143};
  // Lengths 0, 1 and 3 are shorter than the 4-byte record header. 200 is more than the 124 bytes
  // left even after the first offset, 36.
  const UINT16 Lengths[] = {0, 1, 3, 200, 0xFFFF};
  for (UINTN Offset : RecordOffsets) {
    for (UINT16 Length : Lengths) {
      std::vector<UINT8> Table = Golden();
      // The length is stored low byte first: 200 becomes C8 00.
      Table[Offset + 2] = static_cast<UINT8>(Length);
      Table[Offset + 3] = static_cast<UINT8>(Length >> 8);
      const std::string Text = DescribeAsfTable(Table);
      EXPECT_TRUE(Contains(Text, "decoding stops")) << Offset << " " << Length;
    }
  }
}

TEST(DescribeAsfTable, ArrayCountsLargerThanTheRecordAreNotFollowed) {
  std::vector<UINT8> Table = Golden();
  // Three alerts fill bytes 60 to 95, so alert 4 would start at 96, in the next record; control 5
  // would start at 120 in the same way. One description must hold all three complaints, so a bad
  // count in one record does not end the walk.
  Table[52 + 6] = 0xFF;   // alerts
  Table[96 + 4] = 0xFF;   // controls
  Table[143 + 5] = 0xFF;  // SMBus devices
  const std::string Text = DescribeAsfTable(Table);
  EXPECT_TRUE(Contains(Text, "Alert 4 lies outside the record"));
  EXPECT_TRUE(Contains(Text, "Control 5 lies outside the record"));
  EXPECT_TRUE(Contains(Text, "The device list runs past the record"));
}

TEST(DescribeAsfTable, MissingLastMarkAndTrailingBytesAreNamed) {
  std::vector<UINT8> Unmarked = Golden();
  // 0x04 is the record's type with the last-record mark cleared.
  Unmarked[143] = 0x04;
  EXPECT_TRUE(Contains(DescribeAsfTable(Unmarked), "No record carries the last-record mark"));
  std::vector<UINT8> Longer = Golden();
  Longer.push_back(0);
  EXPECT_TRUE(Contains(DescribeAsfTable(Longer), "1 bytes follow the last record"));
}

TEST(AcpidumpText, IsTheSignatureLineDumpLinesAndABlankLine) {
  // Eighteen bytes give a full line and a line of two, whose hex column is padded so that the text
  // column stays aligned. 0x20 is printed as a space, while 0x00, 0x11, 0x7F and 0xFF become dots.
  const std::vector<UINT8> Table = {'A',  'S',  'F',  '!',  0x11, 0x00, 0x7F, 0x20, 0x41,
                                    0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0xFF};
  EXPECT_EQ(AcpidumpText(Table),
            "ASF! @ 0x0000000000000000\n"
            "    0000: 41 53 46 21 11 00 7F 20 41 42 43 44 45 46 47 48  ASF!... ABCDEFGH\n"
            "    0010: 49 FF                                            I.\n"
            "\n");
}

TEST(TableByteSum, IsZeroForACompletedChecksum) {
  EXPECT_EQ(TableByteSum(Golden()), 0);
  std::vector<UINT8> Broken = Golden();
  // Offset 9 is the checksum byte; one more there makes the sum modulo 256 go from 0 to 1.
  ++Broken[9];
  EXPECT_EQ(TableByteSum(Broken), 1);
}

}  // namespace
