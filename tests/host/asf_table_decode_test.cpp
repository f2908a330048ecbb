// The decoder on its own: where the walk stops, what the value→name lists
// say about a field, how strings, byte pairs and the table's stretches are
// shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/asf_table/asf_table_decode.h"
#include "support/asf_table_fixtures.h"

namespace {

using fixtures::BYTES;
using fixtures::kAddress;
using fixtures::kAlert;
using fixtures::kRmcp;

// The first field of that name, in the header, a record or an array entry.
const ASF_FIELD *Find(const ASF_TABLE &Decoded, const std::string &Name) {
  for (const ASF_FIELD &Field : Decoded.Header) {
    if (Field.Name == Name) return &Field;
  }
  for (const ASF_RECORD &Record : Decoded.Records) {
    for (const ASF_FIELD &Field : Record.Fields) {
      if (Field.Name == Name) return &Field;
    }
    for (const ASF_ROW &Row : Record.Rows) {
      for (const ASF_FIELD &Field : Row.Fields) {
        if (Row.Name + " " + Field.Name == Name) return &Field;
      }
    }
  }
  return nullptr;
}

TEST(DecodeAsfTable, StopsAtTheRecordMarkedLast) {
  const BYTES Stray = fixtures::Named("StrayBytesAfterAMarkedRecord").Bytes;
  ASSERT_EQ(Stray.size(), kAddress + 7);
  const ASF_TABLE Decoded = DecodeAsfTable(BYTE_VIEW(Stray));
  ASSERT_EQ(Decoded.Records.size(), 4u);
  EXPECT_TRUE(Decoded.Records.back().Last());
  EXPECT_EQ(Decoded.End, kAddress);
  EXPECT_EQ(Decoded.AfterLastSize, 7u);
  ASSERT_EQ(Decoded.AfterLast.size(), 1u);
  EXPECT_EQ(Decoded.AfterLast[0].Offset, kAddress);
  EXPECT_EQ(Decoded.AfterLast[0].Size, 7u);
  EXPECT_EQ(AsfFieldText(BYTE_VIEW(Stray), Decoded.AfterLast[0]), "76 20 74 61 62 6C 65");
  EXPECT_FALSE(Decoded.Walked());
}

TEST(DecodeAsfTable, WithoutALastMarkWalksToTheEnd) {
  BYTES Unmarked = fixtures::WithAlert();
  Unmarked[kAddress] = kAsfRecordAddress;
  const ASF_TABLE Decoded = DecodeAsfTable(BYTE_VIEW(Unmarked));
  EXPECT_EQ(Decoded.Records.size(), 5u);
  EXPECT_TRUE(Decoded.Walked());
  EXPECT_EQ(Decoded.AfterLastSize, 0u);
  EXPECT_TRUE(Decoded.AfterLast.empty());
}

struct NAME_CASE {
  const char *Name;
  size_t Offset;  // where Bytes go in our table with the alert record
  BYTES Bytes;
  std::string Field;
  std::vector<std::string> Names;
};
void PrintTo(const NAME_CASE &Case, std::ostream *Out) { *Out << Case.Name; }

constexpr size_t kEntry = kAlert + 8;  // the first alert entry

std::vector<NAME_CASE> NameCases() {
  return {
      {"OurSensorType", 0, {}, "Alert 1 Event sensor type", {"physical security"}},
      {"OurEventOffset", 0, {}, "Alert 1 Event offset", {"general chassis intrusion"}},
      {"OurSeverity", 0, {}, "Alert 1 Event severity", {"non-critical"}},
      {"ProcessorThermalTrip",
       kEntry + 4,
       {0x07, 0x6F, 0x01},
       "Alert 1 Event offset",
       {"thermal trip"}},
      {"ThresholdOffset",
       kEntry + 4,
       {0x01, 0x01, 0x09},
       "Alert 1 Event offset",
       {"upper critical, going high"}},
      {"ThresholdType", kEntry + 4, {0x01, 0x01}, "Alert 1 Event type", {"threshold"}},
      {"OemEventType", kEntry + 5, {0x75}, "Alert 1 Event type", {"OEM"}},
      {"OemSensorTypeHasNoName", kEntry + 4, {0xC0}, "Alert 1 Event sensor type", {}},
      {"OffsetWithoutAName", kEntry + 4, {0x19, 0x6F, 0x00}, "Alert 1 Event offset", {}},
      {"CriticalSeverity", kEntry + 8, {0x10}, "Alert 1 Event severity", {"critical"}},
      {"SeverityWithoutAName", kEntry + 8, {0x03}, "Alert 1 Event severity", {}},
      {"SmbusAddress", 0, {}, "SMBus address 1", {"7-bit 0x2E"}},
      {"SmbusAddressOddByte", kAddress + 6, {0xFF}, "SMBus address 1", {"7-bit 0x7F"}},
      {"OneCommand",
       kRmcp + 4,
       {0, 0, 0, 0, 0, 0, 0x80},
       "Remote control capabilities",
       {"command: power-cycle reset"}},
      {"UnnamedCapabilityBit",
       kRmcp + 4,
       {0, 0, 0, 0, 0x01, 0, 0},
       "Remote control capabilities",
       {"byte 4 bit 0"}},
      {"NoCapabilities", kRmcp + 4, {0, 0, 0, 0, 0, 0, 0}, "Remote control capabilities", {}},
      {"BootOptions",
       kRmcp + 19,
       {0x02, 0x80},
       "Boot options",
       {"lock power button", "configuration data reset"}},
      {"SpecialCommandUnderAsf",
       kRmcp + 12,
       {0x00, 0x00, 0x11, 0xBE, 0x01},
       "Special command",
       {"force PXE boot"}},
      {"SpecialCommandUnderAnotherIana",
       kRmcp + 12,
       {0x00, 0x00, 0x01, 0x57, 0x01},
       "Special command",
       {}},
  };
}

class AsfFieldNames : public testing::TestWithParam<NAME_CASE> {};

TEST_P(AsfFieldNames, SayWhatTheValueMeans) {
  const NAME_CASE &Case = GetParam();
  const BYTES Table = fixtures::Patched(fixtures::WithAlert(), Case.Offset, Case.Bytes);
  const ASF_TABLE Decoded = DecodeAsfTable(BYTE_VIEW(Table));
  const ASF_FIELD *Field = Find(Decoded, Case.Field);
  ASSERT_NE(Field, nullptr) << Case.Field;
  EXPECT_EQ(::AsfFieldNames(BYTE_VIEW(Table), *Field), Case.Names);
}

INSTANTIATE_TEST_SUITE_P(Cases, AsfFieldNames, testing::ValuesIn(NameCases()),
                         [](const auto &Info) { return std::string(Info.param.Name); });

struct TEXT_CASE {
  const char *Name;
  size_t Offset;
  BYTES Bytes;
  std::string Field;
  std::string Text;
};
void PrintTo(const TEXT_CASE &Case, std::ostream *Out) { *Out << Case.Name; }

std::vector<TEXT_CASE> TextCases() {
  return {
      {"OurOemId", 0, {}, "OEM ID", "\"KESTO \""},
      {"OemIdWithNuls", 10, {'A', 'B', 0, 0, 0, 0}, "OEM ID", "\"AB\" 00 00 00 00"},
      {"NulFirst", 10, {0, 'A', 'B', 0, 0, 0}, "OEM ID", "\"\" 00 41 42 00 00 00"},
      {"TableIdWithANul",
       16,
       {'K', 0, 'E', 'S', 'T', 'O', 'A', 'S'},
       "OEM table ID",
       "\"K\" 00 45 53 54 4F 41 53  0x53414F545345004B"},
      {"BootOptionsAsTwoBytes", kRmcp + 19, {0x02, 0x80}, "Boot options", "02 80"},
      {"SpecialParameterAsTwoBytes",
       kRmcp + 17,
       {0x12, 0x34},
       "Special command parameter",
       "12 34"},
      {"OemParametersAsTwoBytes", kRmcp + 21, {0xAB, 0xCD}, "OEM parameters", "AB CD"},
  };
}

class AsfFieldText : public testing::TestWithParam<TEXT_CASE> {};

TEST_P(AsfFieldText, ShowsTheBytesAsTheStandardDefinesThem) {
  const TEXT_CASE &Case = GetParam();
  const BYTES Table = fixtures::Patched(fixtures::WithAlert(), Case.Offset, Case.Bytes);
  const ASF_TABLE Decoded = DecodeAsfTable(BYTE_VIEW(Table));
  const ASF_FIELD *Field = Find(Decoded, Case.Field);
  ASSERT_NE(Field, nullptr) << Case.Field;
  EXPECT_EQ(::AsfFieldText(BYTE_VIEW(Table), *Field), Case.Text);
}

INSTANTIATE_TEST_SUITE_P(Cases, AsfFieldText, testing::ValuesIn(TextCases()),
                         [](const auto &Info) { return std::string(Info.param.Name); });

std::string Show(const std::vector<ASF_SPAN> &Spans) {
  std::string Out;
  for (const ASF_SPAN &Span : Spans) {
    Out += Span.Name + " " + std::to_string(Span.Offset) + "+" + std::to_string(Span.Size) + "\n";
  }
  return Out;
}

TEST(AsfTableSpans, MarkEachRecordAndWhatFollowsTheLast) {
  EXPECT_EQ(Show(AsfTableSpans(DecodeAsfTable(BYTE_VIEW(fixtures::WithAlert())))),
            "header 0+36\nASF_INFO record 36+16\nASF_ALRT record 52+44\nASF_RCTL record 96+24\n"
            "ASF_RMCP record 120+23\nASF_ADDR record 143+17\n");
  EXPECT_EQ(Show(AsfTableSpans(
                DecodeAsfTable(BYTE_VIEW(fixtures::Named("StrayBytesAfterAMarkedRecord").Bytes)))),
            "header 0+36\nASF_INFO record 36+16\nASF_ALRT record 52+44\nASF_RCTL record 96+24\n"
            "ASF_RMCP record 120+23\nbytes after the last record 143+7\n");
  EXPECT_EQ(
      Show(AsfTableSpans(DecodeAsfTable(BYTE_VIEW(fixtures::Named("RecordPastTheTable").Bytes)))),
      "header 0+36\nASF_INFO record 36+16\nASF_ALRT record 52+44\nASF_RCTL record 96+24\n"
      "ASF_RMCP record, its record length not fitting 120+40\n");
  EXPECT_EQ(Show(AsfTableSpans(
                DecodeAsfTable(BYTE_VIEW(fixtures::Named("StrayBytesAfterTheLastRecord").Bytes)))),
            "header 0+36\nASF_INFO record 36+16\nASF_ALRT record 52+44\nASF_RCTL record 96+24\n"
            "ASF_RMCP record 120+23\nASF_ADDR record 143+17\nbytes after the last record 160+2\n");
  EXPECT_EQ(Show(AsfTableSpans(DecodeAsfTable(BYTE_VIEW(BYTES(20, 0x41))))), "header 0+20\n");
  EXPECT_EQ(Show(AsfTableSpans(DecodeAsfTable(BYTE_VIEW(BYTES())))), "");
}

}  // namespace
