// The record writer on its own: byte-exact records behind a given header, each
// record cleared by the writer itself, nothing written past the table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "asf/asf_golden.h"
#include "asf/asf_table.h"

namespace {

// Calls AsfWriteRecords on plain buffers, with no firmware or driver around it, and compares the
// result with the golden tables. Each variant pairs the alert flag with the expected bytes and the
// offsets where records start; one test compares the bytes, the other walks the records by their
// own length fields.
struct VARIANT {
  const char *Name;
  BOOLEAN WithAlert;
  std::vector<uint8_t> Golden;
  std::vector<UINTN> RecordOffsets;
};
void PrintTo(const VARIANT &Case, std::ostream *Out) { *Out << Case.Name; }

std::vector<VARIANT> Variants() {
  return {
      {"WithAlert",
       TRUE,
       {golden::kWithAlert.begin(), golden::kWithAlert.end()},
       {36, 52, 96, 120, 143}},
      {"WithoutAlert",
       FALSE,
       {golden::kWithoutAlert.begin(), golden::kWithoutAlert.end()},
       {36, 52, 76, 99}},
  };
}

class RecordWriter : public testing::TestWithParam<VARIANT> {};

TEST_P(RecordWriter, WritesTheGoldenRecordsOverDirtyMemoryAndStopsAtTheEnd) {
  const VARIANT &Variant = GetParam();
  const UINTN Size = Variant.Golden.size();
  // Dirty memory behind the header proves each record clears its own bytes;
  // the guard bytes behind the table prove the writer ends exactly there.
  std::vector<UINT8> Buffer(Size + 16, 0xA5);
  // The writer fills in only what lies behind the header, so the header must be supplied for the
  // whole table to compare equal.
  std::memcpy(Buffer.data(), Variant.Golden.data(), kAcpiHeaderSize);
  AsfWriteRecords(Buffer.data(), Variant.WithAlert);
  EXPECT_EQ(std::vector<UINT8>(Buffer.begin(), Buffer.begin() + Size), Variant.Golden);
  for (UINTN Index = Size; Index < Buffer.size(); ++Index) {
    EXPECT_EQ(Buffer[Index], 0xA5) << "byte " << Index << " behind the table was written";
  }
}

TEST_P(RecordWriter, RecordsFollowBackToBackAndOnlyTheLastCarriesTheMark) {
  const VARIANT &Variant = GetParam();
  std::vector<UINT8> Table(Variant.Golden.size(), 0);
  AsfWriteRecords(Table.data(), Variant.WithAlert);
  std::vector<UINTN> Offsets;
  UINTN Offset = kAcpiHeaderSize;
  // Type and length take the first 4 bytes of a record, so fewer left means the walk is over.
  while (Offset + 4 <= Table.size()) {
    Offsets.push_back(Offset);
    const bool Last = (Table[Offset] & kAsfLastRecord) != 0;
    EXPECT_EQ(Last, Offset == Variant.RecordOffsets.back()) << "record at " << Offset;
    const UINTN Length = Table[Offset + 2] | (Table[Offset + 3] << 8);
    // A length of 0 would keep Offset in place and loop for good.
    ASSERT_GE(Length, 4U);
    Offset += Length;
  }
  EXPECT_EQ(Offsets, Variant.RecordOffsets);
  EXPECT_EQ(Offset, Table.size()) << "record lengths plus the header make the table size";
  // For example 143 or 99, so 16-bit and 32-bit fields there are not naturally aligned.
  EXPECT_EQ(Variant.RecordOffsets.back() % 2, 1U) << "the address record sits at an odd offset";
}

INSTANTIATE_TEST_SUITE_P(Variants, RecordWriter, testing::ValuesIn(Variants()),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(AsfHeaderTemplate, IsSignatureLengthZeroRevisionAndZeros) {
  // The bytes not listed, 9 to 35, are zero-initialized.
  UINT8 Expected[kAcpiHeaderSize] = {'A', 'S', 'F', '!', 0, 0, 0, 0, 0x20};
  EXPECT_EQ(0, std::memcmp(AsfHeaderTemplate, Expected, sizeof Expected));
}

}  // namespace
