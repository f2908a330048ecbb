// The data of EFI variables as efivarfs shows them: an order variable's
// numbers, and a file split into its attributes and data.
#include "host/boot/efi_variables.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(OptionNumberList, ReadsWholeLittleEndianNumbersAndNoOddLastByte) {
  const struct {
    std::vector<uint8_t> Data;
    std::vector<uint16_t> Numbers;
  } Cases[] = {
      {{}, {}},
      {{0x01}, {}},
      {{0x01, 0x00, 0x00, 0x10}, {0x0001, 0x1000}},
      {{0x01, 0x00, 0xFF, 0xFF, 0x07}, {0x0001, 0xFFFF}},
  };
  for (const auto &Case : Cases) {
    EXPECT_EQ(OptionNumberList(BYTE_VIEW(Case.Data)), Case.Numbers) << Case.Data.size();
  }
}

TEST(SplitEfivarfsFile, TakesTheAttributesOffTheFront) {
  const RESULT<EFIVARFS_VARIABLE> Split = SplitEfivarfsFile({0x07, 0x00, 0x00, 0x00, 0xAB});
  ASSERT_TRUE(Split);
  EXPECT_EQ(Split->Attributes, 7u);
  EXPECT_EQ(Split->Data, std::vector<uint8_t>{0xAB});
  const RESULT<EFIVARFS_VARIABLE> Short = SplitEfivarfsFile({0x07, 0x00, 0x00});
  ASSERT_FALSE(Short);
  EXPECT_EQ(Short.Error().Kind, ERROR_KIND::Malformed);
}

}  // namespace
