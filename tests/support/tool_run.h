// Running a tool from a test: its exit status and what it wrote, read back
// from files in a fresh folder the test owns.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

namespace tool_run {

struct OUTCOME {
  int Status = -1;
  std::string Out, Error;
};

inline std::string ReadFile(const std::filesystem::path &Path) {
  std::ifstream File(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

// The exit status of Command, or -1 when a signal ended it.
inline int Shell(const std::string &Command) {
  const int Raw = std::system(Command.c_str());
  return WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
}

// Command must send its stdout to Dir/out and its stderr to Dir/err.
inline OUTCOME Run(const std::string &Command, const std::filesystem::path &Dir) {
  OUTCOME Outcome;
  Outcome.Status = Shell(Command);
  Outcome.Out = ReadFile(Dir / "out");
  Outcome.Error = ReadFile(Dir / "err");
  return Outcome;
}

// Runs Program with Input on its standard input, through the file Dir/in.
// Prefix comes first in the command: a timeout, the program's variables.
inline OUTCOME RunProgram(const std::string &Program, const std::string &Arguments,
                          const std::filesystem::path &Dir, const std::string &Input,
                          const std::string &Prefix = "") {
  std::ofstream(Dir / "in", std::ios::binary) << Input;
  const std::string Command = Prefix + "'" + Program + "' " + Arguments + " <'" +
                              (Dir / "in").string() + "' >'" + (Dir / "out").string() + "' 2>'" +
                              (Dir / "err").string() + "'";
  return Run(Command, Dir);
}

// An empty folder under Parent named after the running test, so that no test
// reads what another left.
inline std::filesystem::path TestDir(const std::filesystem::path &Parent) {
  const auto *Info = testing::UnitTest::GetInstance()->current_test_info();
  std::string Name = std::string(Info->test_suite_name()) + "." + Info->name();
  for (char &C : Name) {
    if (C == '/') C = '_';
  }
  auto Dir = Parent / Name;
  std::filesystem::remove_all(Dir);
  std::filesystem::create_directories(Dir);
  return Dir;
}

// One command-line case: the arguments, the exit status, and texts that must
// appear on standard output and standard error ("" for no such demand).
struct CLI_ROW {
  const char *Name;
  std::string Arguments;
  int Status;
  std::string InOut;
  std::string InError;
};
inline void PrintTo(const CLI_ROW &Row, std::ostream *Out) { *Out << Row.Name; }

// The status and texts of the row. Every tool keeps the same conventions: a
// usage error (2) prints its one line on standard error and nothing else; a
// row that names nothing for standard error wants it empty.
inline void ExpectRow(const CLI_ROW &Row, const OUTCOME &Outcome) {
  EXPECT_EQ(Outcome.Status, Row.Status) << Outcome.Out << Outcome.Error;
  if (!Row.InOut.empty()) {
    EXPECT_NE(Outcome.Out.find(Row.InOut), std::string::npos) << Outcome.Out;
  }
  if (!Row.InError.empty()) {
    EXPECT_NE(Outcome.Error.find(Row.InError), std::string::npos) << Outcome.Error;
  }
  if (Row.Status == 2) {
    EXPECT_EQ(Outcome.Out, "") << "a usage error prints only its message";
    EXPECT_EQ(std::count(Outcome.Error.begin(), Outcome.Error.end(), '\n'), 1)
        << "one line: " << Outcome.Error;
  } else if (Row.InError.empty()) {
    EXPECT_EQ(Outcome.Error, "");
  }
}

}  // namespace tool_run
