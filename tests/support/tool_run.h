// Running a tool from a test: its exit status and what it wrote, read back
// from files in a fresh folder the test owns.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

}  // namespace tool_run
