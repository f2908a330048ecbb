// The driver built with a manufacturer ID whose four bytes differ: the table
// carries it most significant byte first.
#include <gtest/gtest.h>

#include <vector>

#include "asf/asf_golden.h"
#include "asf/asf_table.h"
#include "host/firmware/asf_platform.h"

namespace {

// Checks that the manufacturer ID from the build reaches the table in network byte order, first in
// the bare records and then in published tables of both variants. The ID needs four different
// bytes, or a wrong order could go unnoticed.
static_assert(KESTO_EXPECTED_IANA == 0x12345678, "this program checks a distinct-byte number");

TEST(AsfIanaManufacturerId, TakesTheBuildSetting) { EXPECT_EQ(AsfIanaManufacturerId, 0x12345678U); }

TEST(AsfIanaManufacturerId, IsStoredInNetworkByteOrder) {
  std::vector<UINT8> Table(kAsfTableSizeWithoutAlert, 0);
  AsfWriteRecords(Table.data(), FALSE);
  // The field lies 8 bytes into the first record, behind the 36-byte header, at bytes 44 to 47.
  // Little-endian storage would give 78 56 34 12.
  const std::vector<UINT8> Field(Table.begin() + 36 + 8, Table.begin() + 36 + 12);
  EXPECT_EQ(Field, (std::vector<UINT8>{0x12, 0x34, 0x56, 0x78}));
}

TEST(AsfIanaManufacturerId, PublishedTablesCarryItInBothVariants) {
  ASF_PLATFORM Platform = DefaultAsfPlatform();
  const ASF_RUN_RESULT With = RunNativeAsfDriver(Platform);
  Platform.Setup.reset();
  const ASF_RUN_RESULT Without = RunNativeAsfDriver(Platform);
  ASSERT_EQ(With.Tables.size(), 1U);
  ASSERT_EQ(Without.Tables.size(), 1U);
  EXPECT_EQ(With.Tables[0].Bytes, golden::Installed(golden::kWithAlert));
  EXPECT_EQ(Without.Tables[0].Bytes, golden::Installed(golden::kWithoutAlert));
}

}  // namespace
