// Every devpath command with its standard output on a full disk: the failed
// write is reported with its reason and the run fails, instead of exit 0.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Arguments goes into the shell command unquoted, so a case quotes its own values. Name has to be
// unique, because it sets apart both the tests and their error files.
struct WRITE_CASE {
  const char *Name;
  std::string Arguments;
};
// Found by GoogleTest through the argument's namespace, so a failure names the case instead of
// listing bytes.
void PrintTo(const WRITE_CASE &Case, std::ostream *Out) { *Out << Case.Name; }

class DevpathWriteError : public testing::TestWithParam<WRITE_CASE> {};

TEST_P(DevpathWriteError, ExitsOneWithTheReason) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const fs::path Program = fs::path(KESTO_BINARY_DIR) / "bin/devpath";
  const fs::path Err = fs::temp_directory_path() /
                       ("devpath_write_error_" + std::to_string(getpid()) + GetParam().Name);
  const std::string Command = "'" + Program.string() + "' " + GetParam().Arguments +
                              " </dev/null >/dev/full 2>'" + Err.string() + "'";
  // system returns a wait status, not an exit code, so WIFEXITED has to hold before WEXITSTATUS
  // means anything. If a signal kills devpath under the shell, the shell usually reports 128 plus
  // the signal number, which the comparison with 1 catches.
  const int Raw = std::system(Command.c_str());
  std::ifstream File(Err);
  std::stringstream Error;
  Error << File.rdbuf();
  // The text is already in Error, and removing the file ahead of the checks leaves nothing behind
  // when one fails.
  fs::remove(Err);
  ASSERT_TRUE(WIFEXITED(Raw));
  EXPECT_EQ(WEXITSTATUS(Raw), 1) << Error.str();
  EXPECT_EQ(Error.str(), "devpath: write error: No space left on device\n");
}

// The generator turns Name into the last part of the test's name, which must be letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, DevpathWriteError,
    testing::Values(WRITE_CASE{"Help", "--help"}, WRITE_CASE{"Version", "--version"},
                    WRITE_CASE{"ToText", "to-text 7FFF0400"},
                    WRITE_CASE{"ToTextJson", "to-text --json 7FFF0400"},
                    WRITE_CASE{"FromText", "from-text 'Pci(0,0)'"},
                    WRITE_CASE{"LoadOption", "load-option 01000000 0400 0000 7FFF0400"},
                    WRITE_CASE{"Boot",
                               "boot --efivars '" KESTO_SOURCE_DIR "/tests/fixtures/efivars'"}),
    [](const auto &Info) { return std::string(Info.param.Name); });

}  // namespace
