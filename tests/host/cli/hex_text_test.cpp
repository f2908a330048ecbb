// The hex reader into a buffer used again line after line: each result holds
// exactly its own bytes, and the messages name the same offsets as DecodeHex.
#include "host/cli/hex_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(HexTextTest, DecodingIntoAReusedBufferKeepsNothingOfTheLastInput) {
  std::vector<uint8_t> Bytes(64, 0xEE);
  ASSERT_TRUE(DecodeHexInto("7f ff\t04 00", &Bytes));
  EXPECT_EQ(Bytes, (std::vector<uint8_t>{0x7F, 0xFF, 0x04, 0x00}));
  ASSERT_TRUE(DecodeHexInto("", &Bytes));
  EXPECT_TRUE(Bytes.empty());
}

TEST(HexTextTest, DecodingIntoABufferRefusesAsDecodeHexDoes) {
  for (const char *Input : {"0102x3", "01 0", "zz"}) {
    std::vector<uint8_t> Bytes;
    const STATUS Into = DecodeHexInto(Input, &Bytes);
    const RESULT<std::vector<uint8_t>> Whole = DecodeHex(Input);
    ASSERT_FALSE(Into) << Input;
    ASSERT_FALSE(Whole) << Input;
    EXPECT_EQ(Into.Error().Message, Whole.Error().Message) << Input;
    EXPECT_EQ(Into.Error().Offset, Whole.Error().Offset) << Input;
  }
  std::vector<uint8_t> Bytes;
  const STATUS Refused = DecodeHexInto("0102x3", &Bytes);
  ASSERT_FALSE(Refused);
  EXPECT_EQ(Refused.Error().Kind, ERROR_KIND::Malformed);
  EXPECT_EQ(Refused.Error().Offset, 4u);
  EXPECT_EQ(Refused.Error().Message,
            "character 'x' at text offset 4 (byte offset 2) is not a hexadecimal digit");
  const STATUS Odd = DecodeHexInto("01 0", &Bytes);
  ASSERT_FALSE(Odd);
  EXPECT_EQ(Odd.Error().Offset, 3u);
}

TEST(HexTextTest, AppendingDigitsKeepsWhatIsThere) {
  const uint8_t Bytes[] = {0x00, 0xAB, 0x7F};
  std::string Out = "x";
  AppendHexText(Bytes, sizeof Bytes, &Out);
  EXPECT_EQ(Out, "x00AB7F");
  EXPECT_EQ(HexText(Bytes, sizeof Bytes), "00AB7F");
}

// A blank or a bad character at every place of a run longer than the eight
// digits read at once: the blank changes nothing, the bad character is
// named at its own offset, and a digit left alone is the odd one.
TEST(HexTextTest, EveryPlaceOfALongRunTakesItsOwnPath) {
  const std::string Digits = "0123456789abcdefFEDCBA98";
  const std::vector<uint8_t> Expected{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB,
                                      0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98};
  std::vector<uint8_t> Bytes;
  for (size_t Place = 0; Place <= Digits.size(); ++Place) {
    const std::string Blank = Digits.substr(0, Place) + " " + Digits.substr(Place);
    ASSERT_TRUE(DecodeHexInto(Blank, &Bytes)) << Place;
    EXPECT_EQ(Bytes, Expected) << Place;
    const std::string Bad = Digits.substr(0, Place) + "g" + Digits.substr(Place);
    const STATUS Refused = DecodeHexInto(Bad, &Bytes);
    ASSERT_FALSE(Refused) << Place;
    EXPECT_EQ(Refused.Error().Offset, Place) << Place;
  }
  for (size_t Length = 1; Length < Digits.size(); Length += 2) {
    const STATUS Odd = DecodeHexInto(Digits.substr(0, Length), &Bytes);
    ASSERT_FALSE(Odd) << Length;
    EXPECT_EQ(Odd.Error().Offset, Length - 1) << Length;
  }
}

// Every length through two 8-digit units and the bytes after them, each
// byte a different value, so a digit out of place or order shows.
TEST(HexTextTest, EveryLengthAroundTheFourByteUnits) {
  std::vector<uint8_t> Bytes;
  std::string Expected;
  for (int Length = 0; Length <= 11; ++Length) {
    std::string Out = "x";
    AppendHexText(Bytes.data(), Bytes.size(), &Out);
    EXPECT_EQ(Out, "x" + Expected) << Length;
    const auto Byte = static_cast<uint8_t>(0x1F * Length + 0x0E);
    Bytes.push_back(Byte);
    Expected += "0123456789ABCDEF"[Byte >> 4];
    Expected += "0123456789ABCDEF"[Byte & 15];
  }
}

}  // namespace

TEST(HexTextTest, WrittenNumbersReadAsTheFormattersWriteThem) {
  const struct {
    const char *Text;
    int Base;
    std::optional<uint64_t> Value;
  } kCases[] = {
      {"0", 10, 0},
      {"42", 10, 42},
      {"0x1F", 10, 0x1F},
      {"0X1f", 10, 0x1F},
      {"1F", 16, 0x1F},
      {"1F", 10, std::nullopt},
      {"18446744073709551615", 10, UINT64_MAX},
      {"18446744073709551616", 10, std::nullopt},
      {"0xFFFFFFFFFFFFFFFF", 10, UINT64_MAX},
      {"0x10000000000000000", 10, std::nullopt},
      {"000000000000000000001", 10, std::nullopt},  // more than 20 digits
      {"", 10, std::nullopt},
      {"0x", 10, std::nullopt},
      {"1.5", 10, std::nullopt},
      {"D", 10, std::nullopt},
      {"-1", 10, std::nullopt},
  };
  for (const auto &Case : kCases) {
    EXPECT_EQ(ReadWrittenNumber(Case.Text, Case.Base), Case.Value) << Case.Text;
  }
}

TEST(HexTextTest, DigitsHaveTheirValueInTheirBaseAndNoOther) {
  const std::string Digits = "0123456789abcdef";
  for (int Code = 0; Code < 256; ++Code) {
    const char C = static_cast<char>(Code);
    const size_t Lower =
        Digits.find(static_cast<char>(Code >= 'A' && Code <= 'F' ? Code | 0x20 : Code));
    const int Value = Lower == std::string::npos || Code == 0 ? -1 : static_cast<int>(Lower);
    for (const int Base : {2, 8, 10, 16}) {
      EXPECT_EQ(DigitValue(C, Base), Value < Base ? Value : -1) << Code << " in base " << Base;
    }
  }
}
