// The hex reader into a buffer used again line after line: each result holds
// exactly its own bytes, and the messages name the same offsets as DecodeHex.
#include "host/cli/hex_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HexTextTest, DecodingIntoAReusedBufferKeepsNothingOfTheLastInput) {
  std::vector<uint8_t> Bytes(64, 0xEE);
  std::string Error;
  ASSERT_TRUE(DecodeHexInto("7f ff\t04 00", &Bytes, &Error));
  EXPECT_EQ(Bytes, (std::vector<uint8_t>{0x7F, 0xFF, 0x04, 0x00}));
  ASSERT_TRUE(DecodeHexInto("", &Bytes, &Error));
  EXPECT_TRUE(Bytes.empty());
}

TEST(HexTextTest, DecodingIntoABufferRefusesAsDecodeHexDoes) {
  for (const char *Input : {"0102x3", "01 0", "zz"}) {
    std::vector<uint8_t> Bytes;
    std::string IntoError, WholeError;
    EXPECT_FALSE(DecodeHexInto(Input, &Bytes, &IntoError)) << Input;
    EXPECT_FALSE(DecodeHex(Input, &WholeError)) << Input;
    EXPECT_EQ(IntoError, WholeError) << Input;
  }
  std::string Error;
  std::vector<uint8_t> Bytes;
  EXPECT_FALSE(DecodeHexInto("0102x3", &Bytes, &Error));
  EXPECT_EQ(Error, "character 'x' at text offset 4 (byte offset 2) is not a hexadecimal digit");
}

TEST(HexTextTest, AppendingDigitsKeepsWhatIsThere) {
  const uint8_t Bytes[] = {0x00, 0xAB, 0x7F};
  std::string Out = "x";
  AppendHexText(Bytes, sizeof Bytes, &Out);
  EXPECT_EQ(Out, "x00AB7F");
  EXPECT_EQ(HexText(Bytes, sizeof Bytes), "00AB7F");
}

}  // namespace
