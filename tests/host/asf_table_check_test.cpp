// The checker on our two tables and on variants that each break one rule;
// the comparison with the driver's table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/firmware/asf_platform.h"
#include "host/asf_table/asf_table_check.h"
#include "host/asf_table/asf_table_text.h"
#include "support/asf_table_fixtures.h"

namespace {

using fixtures::BYTES;

// Runs the table checker, the comparison and the input reader on tables held in memory and matches
// their reports against expected findings or text. Show turns findings into one line apiece, so
// several tests compare the whole list as a single string and a failed one prints it in full. The
// two parameterized suites take their rows from fixtures::All and InputCases, while the comparison
// tests get their tables from a run of the driver through DriverTable. No variable is shared
// between tests.
std::string Show(const std::vector<ASF_FINDING> &Findings) {
  std::string Out;
  for (const ASF_FINDING &Finding : Findings) {
    Out += std::string(AsfSeverityName(Finding.Severity)) + " " + std::to_string(Finding.Offset) +
           " " + Finding.Record + " [" + Finding.Field + "] " + Finding.Problem + "\n";
  }
  return Out;
}

class AsfTableFixture : public testing::TestWithParam<fixtures::FIXTURE> {};

TEST_P(AsfTableFixture, GivesExactlyItsFindings) {
  const fixtures::FIXTURE &Fixture = GetParam();
  const std::vector<ASF_FINDING> Findings = CheckAsfTable(BYTE_VIEW(Fixture.Bytes));
  ASSERT_EQ(Findings.size(), Fixture.Findings.size()) << Show(Findings);
  for (size_t Index = 0; Index < Findings.size(); ++Index) {
    const fixtures::EXPECTED &Want = Fixture.Findings[Index];
    EXPECT_EQ(Findings[Index].Severity, Want.Severity) << Show(Findings);
    EXPECT_EQ(Findings[Index].Offset, Want.Offset) << Show(Findings);
    EXPECT_EQ(Findings[Index].Record, Want.Record) << Show(Findings);
    EXPECT_EQ(Findings[Index].Field, Want.Field) << Show(Findings);
    EXPECT_FALSE(Findings[Index].Problem.empty());
  }
}

// An exact-size copy makes any read past the end a sanitizer report.
TEST_P(AsfTableFixture, DecodesInsideItsBytes) {
  const BYTES &Bytes = GetParam().Bytes;
  std::unique_ptr<UINT8[]> Copy(new UINT8[Bytes.size()]);
  std::copy(Bytes.begin(), Bytes.end(), Copy.get());
  const BYTE_VIEW View(Copy.get(), Bytes.size());
  const ASF_TABLE Decoded = DecodeAsfTable(View);
  UINTN Previous = 0;
  for (const ASF_RECORD &Record : Decoded.Records) {
    EXPECT_GE(Record.Offset, Previous);
    EXPECT_LT(Record.Offset, Bytes.size());
    Previous = Record.Offset + 1;
    auto Inside = [&](const std::vector<ASF_FIELD> &Fields) {
      for (const ASF_FIELD &Field : Fields) {
        if (!Field.CutOff) {
          EXPECT_LE(Field.Offset + Field.Size, Bytes.size()) << Field.Name;
        }
        EXPECT_FALSE(AsfFieldText(View, Field).empty());
      }
    };
    Inside(Record.Fields);
    Inside(Record.Data);
    for (const ASF_ROW &Row : Record.Rows) Inside(Row.Fields);
  }
  EXPECT_FALSE(DescribeAsfTable(Bytes).empty());
}

// The lambda makes each fixture's Name part of its test name; googletest needs these to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, AsfTableFixture, testing::ValuesIn(fixtures::All()),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(CheckAsfTable, EveryTruncationOfOurTablesIsAnError) {
  for (const BYTES &Full : {fixtures::WithAlert(), fixtures::WithoutAlert()}) {
    for (size_t Size = 0; Size < Full.size(); ++Size) {
      const BYTES Prefix(Full.begin(), Full.begin() + Size);
      bool Error = false;
      for (const ASF_FINDING &Finding : CheckAsfTable(BYTE_VIEW(Prefix))) {
        Error = Error || Finding.Severity == ASF_SEVERITY::Error;
      }
      EXPECT_TRUE(Error) << "cut to " << Size << " of " << Full.size();
    }
  }
}

TEST(CheckAsfTable, UnknownRecordsAreShownAsBytesAndTheWalkGoesOn) {
  const fixtures::FIXTURE Unknown = fixtures::Named("UnknownType");
  ASSERT_STREQ(Unknown.Name, "UnknownType");
  const std::string Text = DescribeAsfTable(Unknown.Bytes);
  EXPECT_NE(Text.find("Record of unknown type 0x07 at 0x08F\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find("  [093] Data                           DE AD BE EF\n"), std::string::npos)
      << Text;
  EXPECT_NE(Text.find("ASF_ADDR record at 0x097 (last record)"), std::string::npos) << Text;
}

// The driver's own tables, as the comparison takes them.
BYTES DriverTable(bool WithAlert, const std::string &OemId = "KESTO ") {
  // Byte 34 of the 56 setup bytes decides whether the driver publishes the alert record. The OEM
  // ID is copied with its trailing space, which fills the six bytes the ACPI header has for it.
  ASF_PLATFORM Platform = DefaultAsfPlatform();
  Platform.Setup = std::vector<UINT8>(56, 0);
  (*Platform.Setup)[34] = WithAlert ? 1 : 0;
  Platform.OemId = std::vector<UINT8>(OemId.begin(), OemId.end());
  const ASF_RUN_RESULT Run = RunNativeAsfDriver(Platform);
  EXPECT_TRUE(Run.Installed());
  // A failed run gives an empty table, so front() is not called on a list that may be empty.
  return Run.Installed() ? Run.Tables.front().Bytes : BYTES{};
}

TEST(CompareAsfTable, FindsWhatDiffersFromTheDriversTable) {
  const BYTES Alert = DriverTable(true), NoAlert = DriverTable(false);
  EXPECT_EQ(Show(CompareAsfTable(BYTE_VIEW(Alert), BYTE_VIEW(Alert), true)), "");
  EXPECT_EQ(Show(CompareAsfTable(BYTE_VIEW(NoAlert), BYTE_VIEW(NoAlert), true)), "");
  EXPECT_EQ(Show(CompareAsfTable(BYTE_VIEW(NoAlert), BYTE_VIEW(Alert), false)),
            "error 4 table [] has 116 bytes; the driver publishes 160\n");

  const BYTES OtherOem = DriverTable(true, "OTHER ");
  EXPECT_EQ(Show(CompareAsfTable(BYTE_VIEW(OtherOem), BYTE_VIEW(Alert), false)), "");
  const std::vector<ASF_FINDING> Identity =
      CompareAsfTable(BYTE_VIEW(OtherOem), BYTE_VIEW(Alert), true);
  ASSERT_EQ(Identity.size(), 2u) << Show(Identity);
  EXPECT_EQ(Identity[0].Field, "Checksum");
  EXPECT_EQ(Identity[1].Field, "OEM ID");
  EXPECT_EQ(Identity[1].Problem, "is \"OTHER \"; the driver publishes \"KESTO \"");

  BYTES Severity = Alert;
  Severity[fixtures::kAlert + 8 + 8] = 0x10;
  EXPECT_EQ(
      Show(CompareAsfTable(BYTE_VIEW(fixtures::Completed(Severity)), BYTE_VIEW(Alert), false)),
      "error 68 ASF_ALRT [Alert 1 Event severity] is 0x10; the driver publishes 0x08\n");
}

}  // namespace
