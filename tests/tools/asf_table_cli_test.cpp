// asf-table from the command line: every fixture through check (text and
// JSON), decode against asf-sim's own description, the input forms, the
// comparison with the driver's table and the conventions (usage, --version,
// write errors).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/firmware/asf_platform.h"
#include "host/asf_table/asf_table_text.h"
#include "host/kesto_version.h"
#include "support/asf_table_fixtures.h"
#include "support/tool_run.h"

namespace {

using fixtures::BYTES;
using fixtures::DriverTable;
using tool_run::OUTCOME;
using tool_run::ReadFile;

// Truncates, so a test may write the same name again in a loop and the tool sees just the latest
// bytes. ASSERT_TRUE returns from this function alone; the calling test runs on with the failure
// recorded.
void WriteFile(const std::filesystem::path &Path, const std::string &Bytes) {
  std::ofstream File(Path, std::ios::binary | std::ios::trunc);
  File << Bytes;
  ASSERT_TRUE(File.good()) << Path;
}

// Copies by iterator range, so the zero bytes a binary table holds are kept; going through a C
// string would cut the table at the first of them.
std::string Text(const BYTES &Bytes) { return std::string(Bytes.begin(), Bytes.end()); }

std::filesystem::path WorkDir() {
  return tool_run::TestDir(std::filesystem::path(KESTO_BINARY_DIR) / "asf-table-test");
}

// Runs asf-table with Arguments in Dir, standard input from the file "in"
// there when it exists.
OUTCOME RunTool(const std::string &Arguments, const std::filesystem::path &Dir,
                const std::string &Redirect = "") {
  // Standard input is redirected in both cases, so a run that reads it without a file "in" meets
  // end of file at once instead of waiting on a terminal.
  const std::string In = std::filesystem::exists(Dir / "in") ? " <in" : " </dev/null";
  // The command changes to Dir before it starts the program, so a relative path would be looked up
  // from there; KESTO_BINARY_DIR has to be absolute.
  const std::string Program = (std::filesystem::path(KESTO_BINARY_DIR) / "bin/asf-table").string();
  // The shell reads Arguments as they stand, while Dir and Program are quoted and may hold spaces.
  // File names in Arguments, and "in", "out" and "err", are relative to Dir. A Redirect takes the
  // place of " >out" and has to bring its own leading space.
  const std::string Command = "cd '" + Dir.string() + "' && '" + Program + "' " + Arguments + In +
                              (Redirect.empty() ? " >out" : Redirect) + " 2>err";
  return tool_run::Run(Command, Dir);
}

// A table under another signature.
BYTES Renamed(BYTES Table, const char *Signature) {
  // Copies exactly four characters, without a terminating NUL, so Signature must have at least
  // four. Table is a copy and the caller's bytes stay as they were. Completed comes after the
  // change, so that it works on the new signature.
  std::copy(Signature, Signature + 4, Table.begin());
  return fixtures::Completed(Table);
}

std::string RsdpDump() { return AcpidumpText(fixtures::Rsdp()); }

// Adds nothing to the parameter: each test gets one fixture table with the findings expected of
// it, in the order the tool must report them.
class AsfTableCheckFixture : public testing::TestWithParam<fixtures::FIXTURE> {};

// One fixture drives up to four runs: check as text, check as JSON, the JSON check again through
// an acpidump text, and check --strict where the findings are warnings alone. The later runs are
// compared with the earlier ones where they must agree.
TEST_P(AsfTableCheckFixture, ReportsItsFindingsAndStatus) {
  const fixtures::FIXTURE &Fixture = GetParam();
  const auto Dir = WorkDir();
  WriteFile(Dir / "table.dat", Text(Fixture.Bytes));
  // The expected status comes from the expected findings: one error is enough for status 1, while
  // a table with warnings alone, or with no findings, gives 0.
  bool Errors = false;
  for (const fixtures::EXPECTED &Want : Fixture.Findings) {
    Errors = Errors || Want.Severity == ASF_SEVERITY::Error;
  }

  const OUTCOME Plain = RunTool("check table.dat", Dir);
  EXPECT_EQ(Plain.Status, Errors ? 1 : 0) << Plain.Out << Plain.Error;
  // Findings are the command's result and belong on standard output; standard error stays empty
  // even when the table is bad.
  EXPECT_EQ(Plain.Error, "");
  std::vector<std::string> Lines;
  // Cuts the output after each newline. "ab\nc\n" gives "ab" from 0 to 2 and "c" from 3 to 4;
  // Start is then 5, the size, and the loop ends without an empty last line.
  for (size_t Start = 0; Start < Plain.Out.size();) {
    const size_t End = Plain.Out.find('\n', Start);
    Lines.push_back(Plain.Out.substr(Start, End - Start));
    Start = End + 1;
  }
  // One line for each finding and the summary line after them. It is an ASSERT because the loop
  // below indexes Lines by the fixture's count.
  ASSERT_EQ(Lines.size(), Fixture.Findings.size() + 1) << Plain.Out;
  for (size_t Index = 0; Index < Fixture.Findings.size(); ++Index) {
    const fixtures::EXPECTED &Want = Fixture.Findings[Index];
    char Offset[16];
    // At least three upper-case digits, as the tool prints offsets: 4 becomes 0x004 and 143
    // becomes 0x08F. The buffer has room for "0x", 13 digits and the NUL.
    std::snprintf(Offset, sizeof Offset, "0x%03zX", Want.Offset);
    // A finding about a whole record has no field, and then no second space either:
    // "table.dat:0x08F: error: table: " against "table.dat:0x00A: error: header OEM ID: ". The
    // wording after that is left to the command-line rows below.
    const std::string Start = std::string("table.dat:") + Offset + ": " +
                              AsfSeverityName(Want.Severity) + ": " + Want.Record +
                              (Want.Field.empty() ? "" : " " + Want.Field) + ": ";
    // rfind with position 0 can match at the start of the line alone, so a result of 0 means that
    // the line begins with Start.
    EXPECT_EQ(Lines[Index].rfind(Start, 0), 0u) << Lines[Index] << "\nwanted " << Start;
  }

  const OUTCOME Json = RunTool("check --json table.dat", Dir);
  EXPECT_EQ(Json.Status, Plain.Status);
  // Text that is no JSON makes parse throw, which googletest reports as a failure of this test.
  const auto Document = nlohmann::json::parse(Json.Out);
  EXPECT_EQ(Document["valid"], !Errors);
  // Has to stop the test on a mismatch: Document is const, and operator[] on a const array does
  // not check its index.
  ASSERT_EQ(Document["findings"].size(), Fixture.Findings.size()) << Json.Out;
  for (size_t Index = 0; Index < Fixture.Findings.size(); ++Index) {
    const auto &Finding = Document["findings"][Index];
    EXPECT_EQ(Finding["severity"], AsfSeverityName(Fixture.Findings[Index].Severity));
    // JSON gives the offset as a number, so it is compared with the fixture's value directly and
    // not with the hexadecimal text of the plain form.
    EXPECT_EQ(Finding["offset"], Fixture.Findings[Index].Offset);
    EXPECT_EQ(Finding["record"], Fixture.Findings[Index].Record);
    EXPECT_EQ(Finding["field"], Fixture.Findings[Index].Field);
    EXPECT_FALSE(Finding["problem"].get<std::string>().empty());
  }
  // Holds for every fixture, damaged tables included: a reader of the JSON finds an array here
  // whatever the findings are.
  EXPECT_TRUE(Document["records"].is_array());

  // The same table as the last block of a dump that begins with the RSDP:
  // the same findings, word for word.
  if (Fixture.Bytes.size() >= 4 &&
      std::equal(Fixture.Bytes.begin(), Fixture.Bytes.begin() + 4, "ASF!")) {
    // Forty bytes of 0x11 serve as some other table. Replacing the first four characters of the
    // block's text, its signature, turns it into an "APIC" block the tool has to pass over on its
    // way to the ASF! one.
    std::string Other = AcpidumpText(BYTES(40, 0x11));
    WriteFile(Dir / "dump.txt",
              RsdpDump() + Other.replace(0, 4, "APIC") + AcpidumpText(Fixture.Bytes));
    const OUTCOME FromDump = RunTool("check --json dump.txt", Dir);
    EXPECT_EQ(FromDump.Status, Plain.Status);
    const auto DumpDocument = nlohmann::json::parse(FromDump.Out);
    EXPECT_EQ(DumpDocument["form"], "acpidump");
    // The lists can be equal because offsets count from the start of the table, not of the dump,
    // and because the file name is no part of a JSON finding.
    EXPECT_EQ(DumpDocument["findings"], Document["findings"]);
  }

  // Fixtures with an error give status 1 without --strict, and those without findings have nothing
  // to promote, so the option shows its effect on warnings alone.
  if (!Errors && !Fixture.Findings.empty()) {
    EXPECT_EQ(RunTool("check --strict table.dat", Dir).Status, 1) << "warnings count with --strict";
  }
}

// The fixture's Name becomes the end of the test's name, so it must be unique and made of
// characters googletest accepts there.
INSTANTIATE_TEST_SUITE_P(Fixtures, AsfTableCheckFixture, testing::ValuesIn(fixtures::All()),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// decode is asf-sim's description of the table, generalised.
TEST(AsfTableDecode, ShowsWhatAsfSimShowsForOurTables) {
  const auto Dir = WorkDir();
  for (bool WithAlert : {true, false}) {
    const BYTES Table = DriverTable(WithAlert);
    WriteFile(Dir / "table.dat", Text(Table));
    const OUTCOME Outcome = RunTool("decode table.dat", Dir);
    EXPECT_EQ(Outcome.Status, 0) << Outcome.Error;
    // The expected text is computed in this process from the same bytes, so the tool and the
    // library's description cannot drift apart unnoticed.
    EXPECT_EQ(Outcome.Out, DescribeAsfTable(Table));
    // Looks for a text of its own, so that two descriptions that lost their records alike would
    // not pass.
    EXPECT_NE(Outcome.Out.find("ASF_ADDR record at 0x"), std::string::npos);
  }
}

TEST(AsfTableDecode, JsonNamesEveryByteOfOurTableOnce) {
  const auto Dir = WorkDir();
  const BYTES Table = DriverTable(true);
  WriteFile(Dir / "table.dat", Text(Table));
  const OUTCOME Outcome = RunTool("decode --json table.dat", Dir);
  ASSERT_EQ(Outcome.Status, 0) << Outcome.Error;
  const auto Document = nlohmann::json::parse(Outcome.Out);
  EXPECT_EQ(Document["command"], "decode");
  EXPECT_EQ(Document["size"], 160);
  // One counter for each byte of the table. At the end each must be 1: a 0 is a byte no field
  // names, a 2 is a byte two fields claim.
  std::vector<int> Named(Table.size(), 0);
  // Raises the counters a field covers: offset 4 with size 4 raises those of bytes 4 to 7.
  auto Count = [&](const nlohmann::json &Fields) {
    for (const auto &Field : Fields) {
      for (size_t Index = 0; Index < Field["size"].get<size_t>(); ++Index) {
        ++Named[Field["offset"].get<size_t>() + Index];
      }
    }
  };
  Count(Document["header"]);
  ASSERT_EQ(Document["records"].size(), 5u);
  for (const auto &Record : Document["records"]) {
    Count(Record["fields"]);
    // A record's bytes are spread over its fields, the fields of its rows and its data. Leaving
    // out any of the three would show as zeros in Named.
    for (const auto &Row : Record["rows"]) Count(Row["fields"]);
    Count(Record["data"]);
  }
  EXPECT_EQ(Named, std::vector<int>(Table.size(), 1));
  EXPECT_EQ(Document["records"][4]["name"], "ASF_ADDR");
  EXPECT_EQ(Document["records"][4]["last"], true);
  EXPECT_EQ(Document["header"][0]["value"], "ASF!");
}

using ROW = tool_run::CLI_ROW;

// Files in each row's folder: alert.dat and noalert.dat (our tables),
// alert.txt (its acpidump text), two.txt (both tables' texts), other.txt (a
// dump without ASF!), short.dat (35 bytes), in (our table on standard input),
// rsdp.txt (a dump whose first block is the RSDP, the ASF! table last),
// apic.dat (our table signed "APIC"), stray.dat (7 bytes after the record
// marked last).
std::vector<ROW> Rows() {
  // Ends the message when no identity option is given. With --oem-id, as in ExpectIdentity, the
  // message goes straight on to "; valid".
  const std::string Aside = " (OEM fields aside); valid\n";
  // Each row gives a name, the arguments, the exit status and the texts looked for on standard
  // output and standard error. Status 1 is for input that cannot be used or has errors, 2 for a
  // wrong command line. The spans follow from the sizes: the last record starts at 0x08F, 143, and
  // its 17 bytes end the table at 160; the 7 stray bytes from 143 on end at 149, 0x095.
  return {
      {"DecodeDump", "decode alert.txt", 0, "ASF_ADDR record at 0x08F (last record)", ""},
      {"DecodeStandardInput", "decode -", 0, "Table header (116 bytes received)", ""},
      {"DecodeSecondOfTwo", "decode --instance 2 two.txt", 0, "Table header (116 bytes", ""},
      {"DecodeTwoNeedAChoice", "decode two.txt", 1, "", "choose one with --instance 1 to 2"},
      {"DecodeNoAsfInDump", "decode other.txt", 1, "", "holds no ASF! table"},
      {"DecodeShort", "decode short.dat", 1, "The table is shorter than its header.", ""},
      {"DecodeMissingFile", "decode missing.dat", 1, "", "cannot open 'missing.dat'"},
      {"DecodeRsdpFirst", "decode rsdp.txt", 0, "ASF_ADDR record at 0x08F (last record)", ""},
      {"DecodeOtherSignature", "decode apic.dat", 1,
       "  [000] Signature                      \"APIC\"",
       "asf-table: apic.dat: the signature is \"APIC\", not \"ASF!\"; this is no ASF! table\n"},
      {"DecodeHex", "decode --hex alert.dat", 0,
       "Hex dump\n  000-023 header (36 bytes)\n    0000: 41 53 46 21 A0 00 00 00 20", ""},
      {"DecodeHexMarksRecords", "decode --hex alert.dat", 0,
       "  08F-09F ASF_ADDR record (17 bytes)\n    008F: 84 00 11 00 00 0B 5C 68 88 C2 D2 DC A0 A2 "
       "A4 A6  ......\\h........\n    009F: C8",
       ""},
      {"DecodeHexJson", "decode --json --hex alert.dat", 0,
       "\"hex\":[{\"name\":\"header\",\"offset\":0,\"size\":36,\"bytes\":\"41534621A0", ""},
      {"DecodeStrayBytes", "decode --hex stray.dat", 0,
       "7 bytes follow the last record\n  [08F] After the last record          76 20 74 61 62 6C "
       "65\n",
       ""},
      {"DecodeStrayBytesSpan", "decode --hex stray.dat", 0,
       "  08F-095 bytes after the last record (7 bytes)\n    008F: 76 20 74 61 62 6C 65", ""},
      {"CheckRsdpFirst", "check rsdp.txt", 0,
       "rsdp.txt (ASF! table of line 11): 0 errors, 0 warnings in 160 bytes; valid", ""},
      {"CheckStrayBytes", "check stray.dat", 1,
       "stray.dat:0x08F: error: table: 7 bytes follow the last record inside the table's "
       "Length; they are no record\nstray.dat: 1 error, 0 warnings",
       ""},
      {"UsageHexOnCheck", "check --hex alert.dat", 2, "", "--hex"},
      {"CheckValid", "check alert.dat", 0, "alert.dat: 0 errors, 0 warnings in 160 bytes; valid\n",
       ""},
      {"CheckDump", "check alert.txt", 0,
       "alert.txt (ASF! table of line 1): 0 errors, 0 warnings in 160 bytes; valid", ""},
      {"CheckStandardInput", "check -", 0, "standard input: 0 errors", ""},
      {"CheckNoAsfInDump", "check other.txt", 1,
       "other.txt:0x000: error: table: the acpidump text holds no ASF! table; its tables are "
       "\"APIC\"\n",
       ""},
      {"CheckShort", "check short.dat", 1,
       "short.dat:0x000: error: table: 35 bytes are too few for the 36-byte table header\n", ""},
      {"ExpectAlert", "check --expect-alert alert.dat", 0,
       "the same as the table the driver publishes with the alert record" + Aside, ""},
      {"ExpectNoAlert", "check --expect-no-alert noalert.dat", 0,
       "the same as the table the driver publishes without the alert record" + Aside, ""},
      {"ExpectTheOther", "check --expect-no-alert alert.dat", 1,
       "alert.dat:0x004: error: table: has 160 bytes; the driver publishes 116\n", ""},
      {"ExpectIdentity", "check --expect-alert --oem-id KESTO alert.dat", 0,
       "the same as the table the driver publishes with the alert record; valid", ""},
      {"ExpectOtherIdentity", "check --expect-alert --oem-id OTHER --creator-id ABCD alert.dat", 1,
       "alert.dat:0x00A: error: header OEM ID: is \"KESTO \"; the driver publishes \"OTHER \"\n"
       "alert.dat:0x01C: error: header Creator ID: is \"KSTO\"",
       ""},
      {"UsageNoCommand", "", 2, "", "missing command"},
      {"UsageUnknownCommand", "verify alert.dat", 2, "", "unknown command 'verify'"},
      {"UsageUnknownOption", "check --bogus alert.dat", 2, "", "--bogus"},
      {"UsageCheckOptionOnDecode", "decode --strict alert.dat", 2, "", "--strict"},
      {"UsageBothExpectations", "check --expect-alert --expect-no-alert alert.dat", 2, "",
       "exclude each other"},
      {"UsageIdentityAlone", "check --oem-id X alert.dat", 2, "",
       "--oem-id needs --expect-alert or --expect-no-alert"},
      {"UsageLongIdentity", "check --expect-alert --oem-id SEVENCH alert.dat", 2, "",
       "up to 6 characters"},
      {"UsageInstanceZero", "decode --instance 0 two.txt", 2, "", "counts from 1"},
      {"UsageTwoFiles", "check alert.dat noalert.dat", 2, "", "one FILE at most"},
      {"Version", "--version", 0, std::string("asf-table ") + kKestoVersion + "\n", ""},
      {"CommandVersion", "check --version", 0, std::string("asf-table ") + kKestoVersion, ""},
      {"Help", "--help", 0, "Usage: asf-table decode", ""},
  };
}

class AsfTableCommandLine : public testing::TestWithParam<ROW> {};

// Writes all the files for each row, needed or not, so that a row can be run alone and in any
// order.
TEST_P(AsfTableCommandLine, GivesTheExpectedStatusAndText) {
  const ROW &Row = GetParam();
  const auto Dir = WorkDir();
  const BYTES Alert = DriverTable(true), NoAlert = DriverTable(false);
  WriteFile(Dir / "alert.dat", Text(Alert));
  WriteFile(Dir / "noalert.dat", Text(NoAlert));
  WriteFile(Dir / "alert.txt", AcpidumpText(Alert));
  WriteFile(Dir / "two.txt", AcpidumpText(Alert) + AcpidumpText(NoAlert));
  std::string Other = AcpidumpText(BYTES(40, 0x11));
  // replace changes Other itself, not a copy. The dump with the RSDP below uses the renamed block
  // too, so it has to be written after this line.
  WriteFile(Dir / "other.txt", Other.replace(0, 4, "APIC"));
  // One byte less than the 36-byte header, the largest size that is still too short.
  WriteFile(Dir / "short.dat", Text(BYTES(Alert.begin(), Alert.begin() + 35)));
  // RunTool passes a file of this name as standard input to every row; the rows with "-" as FILE
  // read it. It is the table without the alert record, hence the 116 bytes in DecodeStandardInput.
  WriteFile(Dir / "in", Text(NoAlert));
  WriteFile(Dir / "rsdp.txt", RsdpDump() + Other + AcpidumpText(Alert));
  WriteFile(Dir / "apic.dat", Text(Renamed(Alert, "APIC")));
  WriteFile(Dir / "stray.dat", Text(fixtures::Named("StrayBytesAfterAMarkedRecord").Bytes));

  tool_run::ExpectRow(Row, RunTool(Row.Arguments, Dir));
}

INSTANTIATE_TEST_SUITE_P(Rows, AsfTableCommandLine, testing::ValuesIn(Rows()),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// Writing to Linux's /dev/full fails with "no space left". A tool that did not check its output
// would end with status 0 and leave a cut file behind.
TEST(AsfTableOutput, AFailedWriteIsAnError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const auto Dir = WorkDir();
  WriteFile(Dir / "alert.dat", Text(DriverTable(true)));
  for (const char *Arguments : {"decode alert.dat", "check --json alert.dat"}) {
    // Standard output alone goes to the full device; standard error still reaches the file "err",
    // where the message is looked for.
    const OUTCOME Outcome = RunTool(Arguments, Dir, " >/dev/full");
    EXPECT_EQ(Outcome.Status, 1) << Arguments;
    EXPECT_NE(Outcome.Error.find("asf-table: write error"), std::string::npos) << Outcome.Error;
  }
}

}  // namespace
