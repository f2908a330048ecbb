// devpath's input and output at their edges: every command with its standard
// output on a full disk, a FIFO named as a file, lines too long to keep.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using tool_run::OUTCOME;

// One devpath command line. Arguments goes to the shell unquoted, so it may hold several words and
// its own quotes. Name becomes part of the gtest case name and of a temporary file's name, so it
// has to be unique and made of letters and digits.
struct WRITE_CASE {
  const char *Name;
  std::string Arguments;
};
// gtest finds this by argument-dependent lookup and shows the case by name; without it a failure
// would print the struct's raw bytes.
void PrintTo(const WRITE_CASE &Case, std::ostream *Out) { *Out << Case.Name; }

class DevpathWriteError : public testing::TestWithParam<WRITE_CASE> {};

// Writes to /dev/full fail with ENOSPC, so the command learns of the trouble when its output is
// flushed. Standard error is compared whole: a second message would fail the test as surely as a
// missing one.
TEST_P(DevpathWriteError, ExitsOneWithTheReason) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const fs::path Program = fs::path(KESTO_BINARY_DIR) / "bin/devpath";
  // The process id and the case name keep cases that run at the same time from sharing a file.
  const fs::path Err = fs::temp_directory_path() /
                       ("devpath_write_error_" + std::to_string(getpid()) + GetParam().Name);
  const std::string Command = "'" + Program.native() + "' " + GetParam().Arguments +
                              " </dev/null >/dev/full 2>'" + Err.string() + "'";
  const int Status = tool_run::Shell(Command);
  const std::string Error = tool_run::ReadFile(Err);
  // Removed before the assertions, because a failing ASSERT leaves the test at once and would
  // leave the file behind.
  fs::remove(Err);
  ASSERT_NE(Status, -1);
  EXPECT_EQ(Status, 1) << Error;
  EXPECT_EQ(Error, "devpath: write error: No space left on device\n");
}

// Even the smallest output must meet the full disk: 7FFF0400 is a lone end node, whose text is an
// empty line, so to-text has just a newline to write. The load option is attributes, a path length
// of 4 (0400, low byte first), an empty description and that end node.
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
    // The folder is named after the process and the running test, so tests run in parallel keep
    // apart.
    Scratch =
        fs::temp_directory_path() / ("devpath_io_" + std::to_string(getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left a folder under the same name; its files must not leak
    // into this test.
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
  // Nobody opens the other end, so a plain blocking open for reading would wait here until the
  // timeout.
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
  // One refused line is enough for status 1, although the other lines are converted.
  EXPECT_EQ(Result.Status, 1);
  // Pci takes device then function, while the node stores the function byte first: Pci(1,0) ends
  // in 00 01.
  EXPECT_EQ(Result.Out, "0101060000007FFF0400\n0101060000017FFF0400\n");
  EXPECT_EQ(Result.Error,
            "devpath from-text: line 2: text longer than 1000000 characters\n"
            "devpath from-text: line 4: text longer than 1000000 characters\n");
}

// A folder as standard input: read fails at once, and the command says so.
TEST_F(DevpathInput, AStandardInputThatCannotBeReadEndsTheCommand) {
  const fs::path Program = fs::path(KESTO_BINARY_DIR) / "bin/devpath";
  // The shell can open / for reading, and it is the first read that fails, with EISDIR.
  for (const char *Command : {"to-text", "from-text", "load-option"}) {
    const fs::path Err = Scratch / (std::string(Command) + ".err");
    const int Status = tool_run::Shell("'" + Program.native() + "' " + Command +
                                       " </ >/dev/null 2>'" + Err.string() + "'");
    EXPECT_EQ(Status, 1) << Command;
    EXPECT_EQ(tool_run::ReadFile(Err),
              std::string("devpath ") + Command + ": cannot read standard input: Is a directory\n");
  }
}

TEST_F(DevpathInput, AnOverLongHexLineIsRefusedAndTheNextOneRead) {
  const std::string Long(64u << 20, '0');
  const struct {
    const char *Command, *Valid, *Limit;
  } Cases[] = {{"to-text", "7FFF0400", "16777216"},
               {"load-option", "00000000 0400 0000 7FFF0400", "67108864"}};
  for (const auto &[Command, Valid, Limit] : Cases) {
    const OUTCOME Result = Run(Command, Long + "00\n" + Valid + "\n");
    EXPECT_EQ(Result.Status, 1) << Command;
    EXPECT_EQ(Result.Error,
              std::string("devpath ") + Command + ": line 1: longer than " + Limit + " bytes\n")
        << Command;
    EXPECT_FALSE(Result.Out.empty()) << Command << ": line 2 is read all the same";
  }
}

// N generic 4-byte nodes and the end node, as hex: a path of 4 N + 4 bytes
// whose text, 19 characters a node, is longer than its hex.
std::string GenericNodes(size_t Count) {
  std::string Hex;
  // Eight digits for each node and eight for the end node.
  Hex.reserve(8 * Count + 8);
  for (size_t Index = 0; Index < Count; ++Index) Hex += "01FF0400";
  return Hex + "7FFF0400";
}
std::string GenericText(size_t Count) {
  std::string Text;
  // The comma joins both appends into the loop's one statement. Subtype FF without data reads as
  // HardwarePath(255,), 18 characters, and the slash before all but the first makes 19. The end
  // node adds no text.
  for (size_t Index = 0; Index < Count; ++Index)
    Text += Index == 0 ? "" : "/", Text += "HardwarePath(255,)";
  return Text;
}

TEST_F(DevpathInput, APathPastTheLimitIsRefusedAndTheNextOneRead) {
  // 1048575 nodes of 4 bytes are 4194300, and the end node brings them to the limit exactly; one
  // node more gives 4194308 and is refused.
  const size_t Fitting = (4u << 20) / 4 - 1;  // 4194304 bytes with the end node
  const OUTCOME Result = Run("to-text", GenericNodes(Fitting + 1) + "\n" + GenericNodes(Fitting) +
                                            "\n" + GenericNodes(1) + "\n");
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Error, "devpath to-text: line 1: path longer than 4194304 bytes\n");
  EXPECT_EQ(Result.Out, GenericText(Fitting) + "\n" + GenericText(1) + "\n");
}

TEST_F(DevpathInput, ALongTextWrittenAsItIsMadeIsTheSameText) {
  // Far past the piece size the text is written in, in both forms.
  const size_t Count = 100000;
  const std::string Text = GenericText(Count);
  const OUTCOME Fine = Run("to-text", GenericNodes(Count) + "\n" + "7FFF0400\n");
  EXPECT_EQ(Fine.Status, 0) << Fine.Error;
  EXPECT_EQ(Fine.Out, Text + "\n\n");
  // The trailing blank and tab must not disturb the path, yet have to come back unchanged in
  // "input".
  const OUTCOME Json = Run("to-text --json", GenericNodes(Count) + " \t\n");
  EXPECT_EQ(Json.Status, 0) << Json.Error;
  ASSERT_FALSE(Json.Out.empty());
  ASSERT_EQ(Json.Out.back(), '\n');
  const std::string Line = Json.Out.substr(0, Json.Out.size() - 1);
  // ordered_json keeps the keys in the order read. The plain json type sorts them, and the dump
  // below could then differ from the line.
  const auto Document = nlohmann::ordered_json::parse(Line);
  EXPECT_EQ(Document["text"], Text);
  EXPECT_EQ(Document["input"], GenericNodes(Count) + " \t");
  EXPECT_EQ(Document.dump(), Line) << "the document, byte for byte, as the library writes it";
}

// The peak resident size of the program on Input, in bytes.
long PeakBytes(const fs::path &Program, const std::string &Arguments, const fs::path &Input) {
  const pid_t Child = fork();
  if (Child == 0) {
    // exec replaces the shell with the program, so the process waited for is the one to be
    // measured.
    const std::string Command =
        "exec '" + Program.string() + "' " + Arguments + " <'" + Input.string() + "' >/dev/null";
    execl("/bin/sh", "sh", "-c", Command.c_str(), static_cast<char *>(nullptr));
    // _exit skips the exit handlers and stream buffers copied from the test process, which are the
    // parent's to run and flush.
    _exit(127);
  }
  int Status = 0;
  rusage Usage{};
  // -1 stands for no measurement: a failed fork or wait, a signal, or a status other than 0.
  if (Child < 0 || wait4(Child, &Status, 0, &Usage) != Child) return -1;
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) return -1;
  // Linux counts ru_maxrss in units of 1024 bytes.
  return Usage.ru_maxrss * 1024L;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
// Clang answers through __has_feature, GCC through the macro tested above.
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

TEST_F(DevpathInput, AcceptedLinesTakeAtMostEightTimesTheirSize) {
  // The sanitizer keeps freed blocks and pads live ones.
  if (kSanitized) GTEST_SKIP() << "memory is the sanitizer's";
  const fs::path Program = fs::path(KESTO_BINARY_DIR) / "bin/devpath";
  // The unnamed stream is destroyed at the end of the statement, so the file is complete before
  // the program reads it.
  std::ofstream(Scratch / "small") << "7FFF0400\n";
  // The largest path, of the nodes whose text is longest for their bytes.
  const std::string Line = GenericNodes((4u << 20) / 4 - 1) + "\n";
  std::ofstream(Scratch / "large") << Line;
  for (const char *Arguments : {"to-text", "to-text --json"}) {
    const long Base = PeakBytes(Program, Arguments, Scratch / "small");
    const long Peak = PeakBytes(Program, Arguments, Scratch / "large");
    ASSERT_GT(Base, 0) << Arguments;
    ASSERT_GT(Peak, 0) << Arguments;
    // Subtracting the small run leaves out what the program needs just to start. The line is
    // 8388609 bytes, so the growth may reach 67108872.
    EXPECT_LE(Peak - Base, 8 * static_cast<long>(Line.size())) << Arguments;
  }
}

TEST_F(DevpathInput, BootJsonOfEveryEntryNumberStaysUnderAHundredMegabytes) {
  if (kSanitized) GTEST_SKIP() << "memory is the sanitizer's";
  // 65,536 entries, each a disk, a partition and a file.
  const std::string Guid = "-8be4df61-93ca-11d2-aa0d-00e098032b8c";
  const std::string Hex =
      "02010C00D041030A0000000001010600021F03120A000000FFFF000004012A0001000000000800000000000000"
      "00100000000000D4C3B2A1F6E58947ABCDEF01234567890202040412005C0041002E0045004600490000007FFF"
      "0400";
  std::string Path;
  for (size_t At = 0; At < Hex.size(); At += 2) {
    Path += static_cast<char>(std::stoi(Hex.substr(At, 2), nullptr, 16));
  }
  const fs::path Folder = Scratch / "efivars";
  fs::create_directories(Folder);
  for (unsigned Number = 0; Number < 0x10000; ++Number) {
    // Room for four hex digits and the terminator; the largest number is FFFF.
    char Name[5];
    std::snprintf(Name, sizeof Name, "%04X", Number);
    // The explicit length keeps the zero bytes, at which a plain C string would end. The first
    // four bytes are the variable's attributes, as efivarfs puts them before the data; the load
    // option starts after them.
    std::string Data = std::string("\x07\0\0\0\x01\0\0\0", 8);
    // The path's length as 16 bits, low byte first: 92 bytes give 5C 00.
    Data += static_cast<char>(Path.size() & 0xFF);
    Data += static_cast<char>(Path.size() >> 8);
    Data += std::string("E\0\0\0", 4) + Path;
    std::ofstream(Folder / ("Boot" + std::string(Name) + Guid), std::ios::binary) << Data;
  }
  const fs::path Program = fs::path(KESTO_BINARY_DIR) / "bin/devpath";
  const long Peak =
      PeakBytes(Program, "boot --json --efivars '" + Folder.string() + "'", "/dev/null");
  ASSERT_GT(Peak, 0);
  EXPECT_LT(Peak, 100L << 20);
  // A second run, because PeakBytes throws the output away.
  const OUTCOME Result = Run("boot --json --efivars '" + Folder.string() + "'", "");
  ASSERT_EQ(Result.Status, 0) << Result.Error;
  const auto Document = nlohmann::ordered_json::parse(Result.Out);
  EXPECT_EQ(Document["entries"].size(), 0x10000u);
  EXPECT_EQ(Document.dump() + "\n", Result.Out) << "the document as the library writes it";
}

}  // namespace
