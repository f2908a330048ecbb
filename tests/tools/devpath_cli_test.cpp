// Runs the devpath converter on every row of devpath_cli_cases.txt and checks
// its standard output, exit status and standard error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/tool_run.h"

namespace {

// One row of the table, built by LoadCases before the first test starts and read by MatchesItsRow.
// A row without exactly five fields is kept with Status -1, so it shows up as a failing test under
// its own line number instead of silently dropping out.
struct CliCase {
  std::string Where;  // file:line
  std::string Arguments;
  std::string Input;
  int Status = 0;
  // A leading "~" asks for the rest to occur somewhere in standard output; without it the whole
  // output must be equal.
  std::string Output;
  std::string ErrorPart;  // "-": standard error stays empty
};

// Undoes the text notation: "\n", "\r", "\t" and "\xHH" become one byte each, a backslash before
// any other character gives that character, and one at the very end stays. So "a\x0Ab" gives three
// bytes, with a line feed in the middle. LoadCases trims before it calls this, so "\x20" can put a
// blank at the edge of a field.
std::string Unescape(const std::string &Field) {
  std::string Out;
  for (size_t Index = 0; Index < Field.size(); ++Index) {
    if (Field[Index] == '\\' && Index + 1 < Field.size()) {
      const char Next = Field[++Index];
      if (Next == 'x' && Index + 2 < Field.size()) {
        Out += static_cast<char>(std::stoi(Field.substr(Index + 1, 2), nullptr, 16));
        Index += 2;
        continue;
      }
      Out += Next == 'n' ? '\n' : Next == 'r' ? '\r' : Next == 't' ? '\t' : Next;
    } else {
      Out += Field[Index];
    }
  }
  return Out;
}

std::string Trim(const std::string &Field) {
  const size_t First = Field.find_first_not_of(' ');
  if (First == std::string::npos) return "";
  return Field.substr(First, Field.find_last_not_of(' ') - First + 1);
}

std::vector<CliCase> LoadCases() {
  const std::string Path = std::string(KESTO_SOURCE_DIR) + "/tests/tools/devpath_cli_cases.txt";
  std::ifstream File(Path);
  std::vector<CliCase> Cases;
  std::string Line;
  // Comments and blank lines are counted too, so Number is the line an editor shows for the row.
  for (int Number = 1; std::getline(File, Line); ++Number) {
    if (Trim(Line).empty() || Trim(Line)[0] == '#') continue;
    // Fields are split at every "|", which neither hex nor the text notation uses.
    std::vector<std::string> Fields;
    std::stringstream Row(Line);
    for (std::string Field; std::getline(Row, Field, '|');) Fields.push_back(Trim(Field));
    // getline gives no field after a closing "|": "a|b|0|c|" yields four, and this adds the empty
    // fifth. With blanks after the last "|" the loop has already pushed that field.
    if (!Line.empty() && Line.back() == '|') Fields.push_back("");
    CliCase Case;
    Case.Where = "devpath_cli_cases.txt:" + std::to_string(Number);
    if (Fields.size() != 5) {
      Case.Status = -1;  // reported as a failure of the row
    } else {
      Case.Arguments = Fields[0];
      Case.Input = Unescape(Fields[1]);
      Case.Status = std::atoi(Fields[2].c_str());
      Case.Output = Unescape(Fields[3]);
      Case.ErrorPart = Unescape(Fields[4]);
    }
    Cases.push_back(Case);
  }
  return Cases;
}

class DevpathCli : public ::testing::TestWithParam<CliCase> {};

TEST_P(DevpathCli, MatchesItsRow) {
  const CliCase &Case = GetParam();
  // Rows name the fixtures as "$KESTO_FIXTURES/...".
  ::setenv("KESTO_FIXTURES", KESTO_SOURCE_DIR "/tests/fixtures", 1);
  // Stops a malformed row here, before the program is started with empty arguments.
  ASSERT_NE(Case.Status, -1) << Case.Where << ": a row has five fields separated by \"|\"";
  const std::filesystem::path Program = std::filesystem::path(KESTO_BINARY_DIR) / "bin/devpath";
  ASSERT_TRUE(std::filesystem::exists(Program)) << Program << " is not built";

  // The process id and the row's line number keep runs and rows that execute at the same time out
  // of each other's directory.
  const std::filesystem::path Directory =
      std::filesystem::temp_directory_path() / ("devpath_cli_" + std::to_string(::getpid()) + "_" +
                                                Case.Where.substr(Case.Where.find(':') + 1));
  std::filesystem::create_directories(Directory);
  const tool_run::OUTCOME Outcome =
      tool_run::RunProgram(Program.string(), Case.Arguments, Directory, Case.Input);
  // Done before the checks, because a failing ASSERT returns from the test at once and would leave
  // the directory behind.
  std::filesystem::remove_all(Directory);
  // -1: a signal ended it.
  ASSERT_NE(Outcome.Status, -1) << Case.Where;
  const std::string &Output = Outcome.Out, &Error = Outcome.Error;

  EXPECT_EQ(Outcome.Status, Case.Status) << Case.Where << "\nstderr: " << Error;
  if (!Case.Output.empty() && Case.Output[0] == '~') {
    EXPECT_NE(Output.find(Case.Output.substr(1)), std::string::npos)
        << Case.Where << "\nstdout: " << Output;
  } else {
    EXPECT_EQ(Output, Case.Output) << Case.Where;
  }
  if (Case.ErrorPart == "-") {
    EXPECT_EQ(Error, "") << Case.Where;
  } else {
    EXPECT_NE(Error.find(Case.ErrorPart), std::string::npos)
        << Case.Where << "\nstderr: " << Error << "\nwanted: " << Case.ErrorPart;
    // One line per failed input.
    EXPECT_EQ(Error.back(), '\n') << Case.Where;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, DevpathCli, ::testing::ValuesIn(LoadCases()), [](const auto &Info) {
  return "Line" + Info.param.Where.substr(Info.param.Where.find(':') + 1);
});

}  // namespace
