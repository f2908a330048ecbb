// Input and output files of the host tools: lines read in bounded memory,
// what is not a regular file refused without blocking, and failed writes
// reported with their reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/cli/input.h"
#include "host/cli/output.h"

namespace {

// Real pipes, FIFOs, folders and files drive LINE_READER, ReadInputFile and OUTPUT_FILE, so that
// the system's own errors and blocking rules are part of the test. ReadLines passes text through a
// pipe and records each line or failure; the file tests work in the folder WorkDir makes. That
// folder is named by process and test, so parallel runs stay apart, and it is emptied on every
// call, so a second call within one test would delete what the first one holds. It needs a running
// test, as current_test_info() is null outside one.
std::filesystem::path WorkDir() {
  const auto *Info = testing::UnitTest::GetInstance()->current_test_info();
  auto Dir = std::filesystem::temp_directory_path() /
             ("kesto_cli_" + std::to_string(getpid()) + "_" + Info->name());
  std::filesystem::remove_all(Dir);
  std::filesystem::create_directories(Dir);
  return Dir;
}

// Line is filled for a failure too: after TooLarge it holds the beginning of the line that was too
// long.
struct READ_LINE {
  std::optional<ERROR_KIND> Failure;  // none: a line read whole
  uint64_t Offset;                    // of the failure
  std::string Line;
  uint64_t Number;
};

// Feeds Input through a pipe in small writes, so lines cross every read.
std::vector<READ_LINE> ReadLines(const std::string &Input, size_t Limit) {
  int Pipe[2];
  EXPECT_EQ(pipe(Pipe), 0);
  // The writer needs its own thread: a pipe holds a limited amount, and writing a large input
  // before anyone reads would block for ever.
  std::thread Writer([&] {
    for (size_t Offset = 0; Offset < Input.size(); Offset += 1000) {
      const size_t Count = std::min<size_t>(1000, Input.size() - Offset);
      EXPECT_EQ(write(Pipe[1], Input.data() + Offset, Count), static_cast<ssize_t>(Count));
    }
    // The reader sees the end of the input only once the write end is closed; without this the
    // last Next would wait for ever.
    close(Pipe[1]);
  });
  std::vector<READ_LINE> Lines;
  {
    LINE_READER Reader(Limit, Pipe[0]);
    std::string Line;
    for (;;) {
      const RESULT<bool> Read = Reader.Next(&Line);
      // Success with false means the end of the input, success with true means a line, and an
      // error is handled below.
      if (Read && !*Read) break;
      if (Read) {
        Lines.push_back({std::nullopt, kNoOffset, Line, Reader.LineNumber()});
        continue;
      }
      Lines.push_back({Read.Error().Kind, Read.Error().Offset, Line, Reader.LineNumber()});
      // After TooLarge the reader goes on with the next line. Other failures are reported again on
      // each call, so continuing would never end the loop.
      if (Read.Error().Kind != ERROR_KIND::TooLarge) break;
    }
  }
  // Joined before the read end is closed, since a write to a pipe without a reader raises SIGPIPE.
  Writer.join();
  close(Pipe[0]);
  return Lines;
}

TEST(LineReaderTest, SplitsAtLineFeedsAndKeepsALastLineWithoutOne) {
  const auto Lines = ReadLines("a\n\nb\r\nc", 10);
  ASSERT_EQ(Lines.size(), 4u);
  EXPECT_EQ(Lines[0].Line, "a");
  EXPECT_EQ(Lines[1].Line, "");
  EXPECT_EQ(Lines[2].Line, "b\r");
  EXPECT_EQ(Lines[3].Line, "c");
  EXPECT_EQ(Lines[3].Number, 4u);
  for (const READ_LINE &Read : Lines) EXPECT_FALSE(Read.Failure) << Read.Line;
  EXPECT_TRUE(ReadLines("", 10).empty());
  // A feed ends its line and does not begin another, so "x\n" is one line and not two.
  EXPECT_EQ(ReadLines("x\n", 10).size(), 1u);
}

TEST(LineReaderTest, SkipsAnOverLongLineAndReadsOnAfterIt) {
  const size_t Limit = 100000;  // larger than one read
  const std::string Kept(Limit, 'k');
  // The kept line takes bytes 0 to 99999 and its feed byte 100000, so the second line starts at
  // 100001, which is Limit + 1. The last line starts at 200008, the input's 500008 bytes less its
  // own 300000.
  const std::string Input =
      Kept + "\n" + std::string(Limit + 1, 'x') + "\nnext\n" + std::string(3 * Limit, 'y');
  const auto Lines = ReadLines(Input, Limit);
  ASSERT_EQ(Lines.size(), 4u);
  EXPECT_FALSE(Lines[0].Failure);
  EXPECT_EQ(Lines[0].Line, Kept) << "exactly the limit is kept";
  EXPECT_EQ(Lines[1].Failure, ERROR_KIND::TooLarge);
  EXPECT_EQ(Lines[1].Offset, Limit + 1) << "the line's own offset";
  EXPECT_EQ(Lines[1].Line, std::string(Limit, 'x')) << "its first Limit bytes";
  EXPECT_FALSE(Lines[2].Failure);
  EXPECT_EQ(Lines[2].Line, "next");
  EXPECT_EQ(Lines[2].Number, 3u);
  EXPECT_EQ(Lines[3].Failure, ERROR_KIND::TooLarge) << "a last line without a feed";
  EXPECT_EQ(Lines[3].Offset, Input.size() - 3 * Limit);
  EXPECT_EQ(Lines[3].Number, 4u);
}

TEST(LineReaderTest, ReportsAReadFailureAndKeepsReportingIt) {
  // A folder can be opened for reading, but read() on it fails with EISDIR, which gives a read
  // failure on demand.
  const int Folder = open("/", O_RDONLY | O_DIRECTORY);
  LINE_READER Reader(10, Folder);
  std::string Line;
  for (int Call = 0; Call < 2; ++Call) {
    const RESULT<bool> Read = Reader.Next(&Line);
    ASSERT_FALSE(Read);
    EXPECT_EQ(Read.Error().Kind, ERROR_KIND::System);
    EXPECT_EQ(Read.Error().Offset, 0u);
    EXPECT_EQ(Read.Error().Message, "cannot read standard input: Is a directory");
  }
  close(Folder);
}

TEST(ReadInputFileTest, ReadsARegularFileUpToTheLimit) {
  const auto File = WorkDir() / "in";
  std::ofstream(File) << "12345";
  const RESULT<std::vector<uint8_t>> Whole = ReadInputFile(File, 5);
  ASSERT_TRUE(Whole) << Whole.Error().Message;
  EXPECT_EQ(*Whole, (std::vector<uint8_t>{'1', '2', '3', '4', '5'}));
  // The limit is inclusive: the same five bytes pass with 5 and are refused with 4.
  const RESULT<std::vector<uint8_t>> Over = ReadInputFile(File, 4);
  ASSERT_FALSE(Over);
  EXPECT_EQ(Over.Error().Kind, ERROR_KIND::TooLarge);
  EXPECT_NE(Over.Error().Message.find("is larger than 4 bytes"), std::string::npos)
      << Over.Error().Message;
}

TEST(ReadInputFileTest, RefusesWhatIsNoRegularFileWithoutBlocking) {
  const auto Dir = WorkDir();
  const auto Fifo = Dir / "fifo";
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  // A FIFO without a writer would block a plain open for ever.
  const struct {
    std::filesystem::path Path;
    ERROR_KIND Kind;
    const char *Says;
  } kRefusals[] = {
      {Fifo, ERROR_KIND::Refused, "is not a regular file (give - to read standard input)"},
      {Dir, ERROR_KIND::Refused, "is a folder"},
      {Dir / "missing", ERROR_KIND::NotFound, "No such file or directory"},
  };
  for (const auto &Refusal : kRefusals) {
    const RESULT<std::vector<uint8_t>> Read = ReadInputFile(Refusal.Path, 100);
    ASSERT_FALSE(Read) << Refusal.Path;
    EXPECT_EQ(Read.Error().Kind, Refusal.Kind) << Refusal.Path;
    EXPECT_NE(Read.Error().Message.find(Refusal.Says), std::string::npos) << Read.Error().Message;
  }
}

TEST(OutputFileTest, CreatesAndEmptiesARegularFile) {
  const auto File = WorkDir() / "out";
  // The temporary stream is closed at the end of the statement. The old text is longer than the
  // new one, so a file that was not emptied would read "new contents, longer".
  std::ofstream(File) << "old contents, longer";
  OUTPUT_FILE Output;
  const STATUS Opened = Output.Open(File);
  ASSERT_TRUE(Opened) << Opened.Error().Message;
  Output.Stream() << "new";
  // The file is read back only after Close has succeeded, as a stream may hold text in its buffer
  // until then.
  const STATUS Closed = Output.Close();
  ASSERT_TRUE(Closed) << Closed.Error().Message;
  std::ifstream Read(File);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(Read), {}), "new");
}

TEST(OutputFileTest, RefusesAFifoWithOrWithoutAReaderAndLeavesDevicesAlone) {
  const auto Fifo = WorkDir() / "fifo";
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  {
    OUTPUT_FILE Output;
    EXPECT_FALSE(Output.Open(Fifo));  // no reader: would block without O_NONBLOCK
  }
  // O_NONBLOCK lets the reading end open without a writer. With a reader present an open for
  // writing succeeds, so this refusal has to come from the kind of file.
  const int Reader = open(Fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(Reader, 0);
  {
    OUTPUT_FILE Output;
    const STATUS Opened = Output.Open(Fifo);
    ASSERT_FALSE(Opened);
    EXPECT_EQ(Opened.Error().Kind, ERROR_KIND::Refused);
    EXPECT_NE(Opened.Error().Message.find("is not a regular file (give - for standard output)"),
              std::string::npos)
        << Opened.Error().Message;
  }
  close(Reader);
  OUTPUT_FILE Device;
  EXPECT_FALSE(Device.Open("/dev/null"));
}

TEST(OutputFileTest, DashIsStandardOutput) {
  OUTPUT_FILE Output;
  ASSERT_TRUE(Output.Open("-"));
  // Comparing addresses shows that it is std::cout itself and not another stream on the same
  // descriptor.
  EXPECT_EQ(&Output.Stream(), &std::cout);
  EXPECT_TRUE(Output.Close());
}

}  // namespace
