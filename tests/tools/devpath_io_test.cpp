// devpath's input and output at their edges: every command with its standard
// output on a full disk, a FIFO named as a file, lines too long to keep.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using tool_run::OUTCOME;

struct WRITE_CASE {
  const char *Name;
  std::string Arguments;
};
void PrintTo(const WRITE_CASE &Case, std::ostream *Out) { *Out << Case.Name; }

class DevpathWriteError : public testing::TestWithParam<WRITE_CASE> {};

TEST_P(DevpathWriteError, ExitsOneWithTheReason) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const fs::path Program = fs::path(KESTO_BINARY_DIR) / "bin/devpath";
  const fs::path Err = fs::temp_directory_path() /
                       ("devpath_write_error_" + std::to_string(getpid()) + GetParam().Name);
  const std::string Command = "'" + Program.native() + "' " + GetParam().Arguments +
                              " </dev/null >/dev/full 2>'" + Err.string() + "'";
  const int Status = tool_run::Shell(Command);
  const std::string Error = tool_run::ReadFile(Err);
  fs::remove(Err);
  ASSERT_NE(Status, -1);
  EXPECT_EQ(Status, 1) << Error;
  EXPECT_EQ(Error, "devpath: write error: No space left on device\n");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DevpathWriteError,
    testing::Values(WRITE_CASE{"Help", "--help"}, WRITE_CASE{"Version", "--version"},
                    WRITE_CASE{"ToText", "to-text 7FFF0400"},
                    WRITE_CASE{"ToTextJson", "to-text --json 7FFF0400"},
                    WRITE_CASE{"FromText", "from-text 'Pci(0,0)'"},
                    WRITE_CASE{"LoadOption", "load-option --hex 01000000 0400 0000 7FFF0400"},
                    WRITE_CASE{"Boot",
                               "boot --efivars '" KESTO_SOURCE_DIR "/tests/fixtures/efivars'"}),
    [](const auto &Info) { return std::string(Info.param.Name); });

class DevpathInput : public testing::Test {
 protected:
  void SetUp() override {
    Scratch =
        fs::temp_directory_path() / ("devpath_io_" + std::to_string(getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Scratch);
    fs::create_directories(Scratch);
  }
  void TearDown() override { fs::remove_all(Scratch); }

  // timeout: a command that blocks fails the test instead of hanging it.
  OUTCOME Run(const std::string &Arguments, const std::string &Input) {
    return tool_run::RunProgram((fs::path(KESTO_BINARY_DIR) / "bin/devpath").string(), Arguments,
                                Scratch, Input, "timeout 60 ");
  }

  fs::path Scratch;
};

TEST_F(DevpathInput, AFifoNamedAsAFileIsRefusedWithoutWaitingForAWriter) {
  const fs::path Fifo = Scratch / "Boot0001-8be4df61-93ca-11d2-aa0d-00e098032b8c";
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  const OUTCOME Result = Run("load-option '" + Fifo.string() + "'", "");
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Out, "");
  EXPECT_EQ(Result.Error, "devpath load-option: '" + Fifo.string() +
                              "' is not a regular file (give - to read standard input)\n");
}

TEST_F(DevpathInput, AnOverLongTextLineIsRefusedAndTheNextOneRead) {
  // Far past the library's limit: refused as it would refuse it, line by line.
  const OUTCOME Result = Run("from-text", "Pci(0,0)\n" + std::string(5000000, 'a') +
                                              "\r\nPci(1,0)\n" + std::string(1000001, 'b') + "\n");
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Out, "0101060000007FFF0400\n0101060000017FFF0400\n");
  EXPECT_EQ(Result.Error,
            "devpath from-text: line 2: text longer than 1000000 characters\n"
            "devpath from-text: line 4: text longer than 1000000 characters\n");
}

TEST_F(DevpathInput, AnOverLongHexLineIsRefusedAndTheNextOneRead) {
  const std::string Long(64u << 20, '0');
  const std::pair<const char *, const char *> Cases[] = {
      {"to-text", "7FFF0400"}, {"load-option", "00000000 0400 0000 7FFF0400"}};
  for (const auto &[Command, Valid] : Cases) {
    const OUTCOME Result = Run(Command, Long + "00\n" + Valid + "\n");
    EXPECT_EQ(Result.Status, 1) << Command;
    EXPECT_EQ(Result.Error,
              std::string("devpath ") + Command + ": line 1: longer than 67108864 bytes\n")
        << Command;
    EXPECT_FALSE(Result.Out.empty()) << Command << ": line 2 is read all the same";
  }
}

}  // namespace
