#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "devpath/node_kinds.h"
#include "devpath/to_text/node_formatters.h"
#include "devpath/to_text/node_to_text_table.h"
#include "host/firmware/host_pool.h"
#include "memory_pool.h"

namespace {

// The rows in their required order, written out independently of the table.
const std::pair<UINT8, UINT8> kRows[] = {
    {1, 1},  {1, 2},  {1, 3},  {1, 4},  {1, 5},  {1, 6},  {2, 1},  {2, 2},  {2, 3},    {3, 1},
    {3, 2},  {3, 3},  {3, 21}, {3, 22}, {3, 23}, {3, 25}, {3, 26}, {3, 29}, {3, 4},    {3, 5},
    {3, 16}, {3, 17}, {3, 15}, {3, 18}, {3, 6},  {3, 11}, {3, 12}, {3, 13}, {3, 9},    {3, 14},
    {3, 10}, {3, 19}, {3, 20}, {3, 31}, {3, 24}, {3, 27}, {3, 28}, {3, 30}, {4, 1},    {4, 2},
    {4, 3},  {4, 5},  {4, 4},  {4, 7},  {4, 6},  {4, 8},  {4, 9},  {5, 1},  {0x7F, 1},
};

// The order is not numeric, for example {3, 29} comes before {3, 4}, so sorting the table would
// fail here. A null Formatter ends the walk.
TEST(NodeToTextTable, RowsAreInOrderAndTerminated) {
  UINTN Index = 0;
  for (; NodeToTextTable[Index].Formatter != nullptr; ++Index) {
    // Stops the test before kRows is read past its end if the table has extra rows. The check
    // after the loop catches a table that is too short.
    ASSERT_LT(Index, std::size(kRows));
    EXPECT_EQ(NodeToTextTable[Index].Type, kRows[Index].first) << "row " << Index + 1;
    EXPECT_EQ(NodeToTextTable[Index].SubType, kRows[Index].second) << "row " << Index + 1;
  }
  EXPECT_EQ(Index, std::size(kRows));
  EXPECT_EQ(NodeToTextTable[Index].Type, 0);
  EXPECT_EQ(NodeToTextTable[Index].SubType, 0);
}

// Rows found by their kind, so that a new row elsewhere moves none of them.
NODE_FORMATTER FormatterOf(UINT8 Type, UINT8 SubType) {
  const NODE_TO_TEXT_ROW *Row = FindNodeToTextRow(Type, SubType);
  return Row == nullptr ? nullptr : Row->Formatter;
}

TEST(NodeToTextTable, SpotRowsNameTheirFormatters) {
  EXPECT_EQ(NodeToTextTable[0].Formatter, &NodeToTextPci);
  EXPECT_EQ(FormatterOf(3, 29), &NodeToTexteMMC);
  EXPECT_EQ(FormatterOf(3, 28), &NodeToTextWiFi);
  EXPECT_EQ(FormatterOf(5, 1), &NodeToTextBBS);
  // The end-of-instance row is the last.
  EXPECT_EQ(NodeToTextTable[kNodeKindCount - 1].Formatter, &NodeToTextEndInstance);
  EXPECT_EQ(FormatterOf(0x7F, 1), &NodeToTextEndInstance);
  // Hardware, messaging and media vendor nodes share one formatter.
  for (const auto &[Type, SubType] : {std::pair<UINT8, UINT8>{1, 4}, {3, 10}, {4, 3}}) {
    EXPECT_EQ(FormatterOf(Type, SubType), &NodeToTextVendor) << int(Type) << "," << int(SubType);
  }
}

TEST(FindNodeToTextRow, FindsEveryListedPair) {
  // Comparing addresses shows that the lookup returns the table's own row, and that no earlier row
  // with the same pair hides it.
  for (UINTN Index = 0; Index < std::size(kRows); ++Index) {
    EXPECT_EQ(FindNodeToTextRow(kRows[Index].first, kRows[Index].second), &NodeToTextTable[Index]);
  }
}

TEST(FindNodeToTextRow, UnlistedPairsHaveNoRow) {
  // {0, 0} equals the type and subtype of the terminating row, so the lookup must not return that
  // row as a match. {0x7F, 0xFF}, the end of the whole path, has no row either, unlike the end of
  // an instance.
  const std::pair<UINT8, UINT8> Unlisted[] = {{3, 7},    {3, 8}, {3, 32}, {3, 0xFF}, {0x7F, 0xFF},
                                              {0x7F, 0}, {0, 0}, {1, 0},  {4, 10},   {6, 1}};
  for (const auto &[Type, SubType] : Unlisted) {
    EXPECT_EQ(FindNodeToTextRow(Type, SubType), nullptr) << int(Type) << "," << int(SubType);
  }
}

TEST(NodeTypeNameTable, NamesTheFiveTypes) {
  const std::pair<UINTN, std::u16string> Expected[] = {
      {1, u"HardwarePath"}, {2, u"AcpiPath"}, {3, u"Msg"}, {4, u"MediaPath"}, {5, u"BbsPath"}};
  UINTN Index = 0;
  // The name, not the type, ends this table, so a row with a null Name would cut the walk short
  // and fail the count below.
  for (; NodeTypeNameTable[Index].Name != nullptr; ++Index) {
    ASSERT_LT(Index, std::size(Expected));
    EXPECT_EQ(NodeTypeNameTable[Index].Type, Expected[Index].first);
    EXPECT_EQ(std::u16string(NodeTypeNameTable[Index].Name), Expected[Index].second);
  }
  EXPECT_EQ(Index, std::size(Expected));
  EXPECT_EQ(NodeTypeNameTable[Index].Type, 0u);
}

TEST(NodeToTextEndInstance, AppendsACommaWhateverTheNodeAndFlags) {
  NativePoolScope Scope;
  TEXT_BUFFER Text{};
  const UINT8 EndInstance[4] = {0x7F, 0x01, 4, 0};
  // A node of another type and length, passed with both flags set, shows that the comma depends on
  // neither the node nor the flags.
  const UINT8 Odd[6] = {0x01, 0x01, 6, 0, 3, 0x1F};
  const auto *First = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(EndInstance);
  const auto *Second = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Odd);
  NodeToTextEndInstance(&Text, First, FALSE, FALSE);
  NodeToTextEndInstance(&Text, Second, TRUE, TRUE);
  FindNodeToTextRow(0x7F, 1)->Formatter(&Text, First, TRUE, FALSE);
  // Must be fatal, since building a string from a null Buffer is undefined.
  ASSERT_NE(Text.Buffer, nullptr);
  EXPECT_EQ(std::u16string(Text.Buffer), u",,,");
  EXPECT_EQ(Text.UsedCharacters, 3u);
  PoolFree(Text.Buffer);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

}  // namespace
