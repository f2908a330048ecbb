// asf-sim from the command line: golden rows of options, exit status and
// what must appear on stdout and stderr.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "asf/asf_golden.h"
#include "support/tool_run.h"

namespace {

using tool_run::OUTCOME;
using tool_run::ReadFile;

// Runs the asf-sim program through the shell and checks its exit status, its two output streams
// and the files it writes. RunSim assembles the command, sends the streams to files in the work
// directory and returns an OUTCOME. A table of rows covers the options and their error messages,
// while separate tests cover output files, write failures and the search for the driver image. Two
// tests use other forms of the command: one sends standard output to a full device, the other runs
// a copy of the program from another folder.
std::filesystem::path WorkDir() {
  return tool_run::TestDir(std::filesystem::path(KESTO_BINARY_DIR) / "asf-sim-test");
}

// Arguments goes into the command unquoted, so the shell splits it into words and a value with
// blanks must bring its own quotes. Prefix is put in front of the program and needs a trailing
// blank, as in "timeout 20 ".
OUTCOME RunSim(const std::string &Arguments, const std::filesystem::path &Dir,
               const std::string &Prefix = "", const std::string &Program = ASF_SIM_PATH) {
  // Single quotes protect blanks in the paths; a path that itself contained a single quote would
  // break the command.
  const std::string Command = Prefix + "'" + Program + "' " + Arguments + " >'" +
                              (Dir / "out").string() + "' 2>'" + (Dir / "err").string() + "'";
  return tool_run::Run(Command, Dir);
}

// Two digits make a byte. The switch at byte 34 is 0 here, which selects the table without the
// alert record.
const std::string kNoAlert(112, '0');  // 56 zero bytes
// Expected for successful runs and also for failures after the allocation, since the buffer is
// freed either way.
const std::string kCleanPool = "Pool: allocations 1, frees 1, outstanding 0 (0 bytes)";

using ROW = tool_run::CLI_ROW;

// A row holds a name, the arguments, the exit status, and text for standard output and standard
// error. Status 0 means success, 1 that no table was installed, 2 a wrong command line and 3 that
// the driver image could not be loaded. The last record starts at 0x08F or 0x063, and the
// difference of 44 bytes is that between the table sizes, 160 and 116.
std::vector<ROW> Rows() {
  // Short IDs are padded with blanks, so creator ID Q becomes the bytes 51 20 20 20, which read as
  // the little-endian number 0x20202051. Hex errors give two positions: in "abc" the pair "ab" is
  // byte 0, so the lone "c" is byte 1 at text offset 2. SetupWithBlanks puts its blanks after 28
  // digits, between two bytes, and still yields 56 bytes. 0x100000000 is the first number that
  // doesn't fit 32 bits.
  return {
      {"Default", "", 0, "Table header (160 bytes received)", ""},
      {"DefaultAccounting", "", 0, kCleanPool, ""},
      {"DefaultDecodesTheLastRecord", "", 0, "ASF_ADDR record at 0x08F (last record)", ""},
      {"SwitchOff", "--setup " + kNoAlert, 0, "Table header (116 bytes received)", ""},
      {"NoSetup", "--no-setup", 0, "ASF_ADDR record at 0x063 (last record)", ""},
      {"OemIdPadded", "--oem-id AB", 0, "\"AB    \"", ""},
      {"OemTableIdPadded", "--oem-table-id XY", 0, "\"XY      \"", ""},
      {"CreatorId", "--creator-id Q", 0, "\"Q   \"  0x20202051", ""},
      {"OemRevisionHex", "--oem-revision 0xA1B2C3D4", 0, "0xA1B2C3D4", ""},
      {"ThreeSignals", "--signals 3", 0, kCleanPool, ""},
      {"HexFormat", "--format hex", 0, "    0000: 41 53 46 21 A0 00 00 00 20", ""},
      {"AcpidumpFormat", "--format acpidump", 0, "ASF! @ 0x0000000000000000\n    0000: 41",
       kCleanPool},
      {"Help", "--help", 0, "usage: asf-sim", ""},
      {"NoAcpiProtocol", "--no-acpi-protocol", 1, kCleanPool,
       "no table installed: the ACPI table protocol was not found"},
      {"NoPcdProtocol", "--no-pcd-protocol", 1, kCleanPool,
       "no table installed: the configuration database protocol was not found"},
      {"FailAllocation", "--fail-allocation 1", 1,
       "Pool: allocations 0, frees 0, outstanding 0 (0 bytes)", "the table allocation failed"},
      {"OldFirmware", "--firmware-revision 0x1FFFF", 1, "", "returned EFI_UNSUPPORTED"},
      {"NoSignal", "--signals 0", 1, "", "never signalled"},
      {"Version", "--version", 0, "asf-sim 0.", ""},
      {"ValueAfterEquals", "--oem-id=AB --signals=2", 0, "\"AB    \"", ""},
      {"SetupWithBlanks",
       "--setup '" + std::string(56, '0').insert(28, " \t ") + std::string(56, '0') + "'", 0,
       "Table header (116 bytes received)", ""},
      {"DashDashEndsOptions", "-- --help", 2, "", "unexpected operand '--help'"},
      {"UnknownOption", "--bogus", 2, "", "unknown option '--bogus'; try 'asf-sim --help'"},
      {"Operand", "extra", 2, "", "unexpected operand 'extra'"},
      {"AbbreviatedOption", "--nat", 2, "", "unknown option '--nat'"},
      {"ValueToAFlag", "--native=1", 2, "", "option '--native' takes no value"},
      {"OemIdTooLong", "--oem-id SEVENCH", 2, "", "longer than 6 characters"},
      {"OemTableIdTooLong", "--oem-table-id NINECHARS", 2, "", "longer than 8 characters"},
      {"CreatorIdTooLong", "--creator-id FIVEC", 2, "", "longer than 4 characters"},
      {"OddHex", "--setup abc", 2, "",
       "--setup: odd number of hexadecimal digits: byte offset 1 (text offset 2) has only one "
       "digit"},
      {"NotHex", "--setup '00 zz'", 2, "",
       "--setup: character 'z' at text offset 3 (byte offset 1) is not a hexadecimal digit"},
      {"BadNumber", "--oem-revision 12x", 2, "", "not a number"},
      {"NumberTooLarge", "--firmware-revision 0x100000000", 2, "", "larger than"},
      {"MissingValue", "--signals", 2, "", "option '--signals' needs a value"},
      {"BadFormat", "--format xml", 2, "", "--format takes text, hex or acpidump"},
      {"FailAllocationZero", "--fail-allocation 0", 2, "", "counts from 1"},
      {"SetupAndNoSetup", "--setup 00 --no-setup", 2, "", "exclude each other"},
      {"ImageMissing", "--image /nonexistent/asf-driver.efi", 3, "",
       "cannot load the driver image: cannot open '/nonexistent/asf-driver.efi': No such file or "
       "directory; "
       "give --image PATH, or --native"},
      {"ImageIsAFolder", "--image /", 3, "",
       "cannot load the driver image: '/' is not a regular file; give"},
      {"ImageAndNative", "--image x --native", 2, "", "exclude each other"},
  };
}

class AsfSimCommandLine : public testing::TestWithParam<ROW> {};

TEST_P(AsfSimCommandLine, GivesTheExpectedStatusAndText) {
  const ROW &Row = GetParam();
  tool_run::ExpectRow(Row, RunSim(Row.Arguments, WorkDir()));
}

INSTANTIATE_TEST_SUITE_P(Rows, AsfSimCommandLine, testing::ValuesIn(Rows()),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// Checks the file against the table as installed, that is with its checksum completed, not as the
// driver handed it over.
TEST(AsfSimOutput, WritesTheInstalledTableForBothVariants) {
  const auto Dir = WorkDir();
  struct CASE {
    std::string Arguments;
    std::vector<uint8_t> Expected;
  };
  const CASE Cases[] = {{"", golden::Installed(golden::kWithAlert)},
                        {"--setup " + kNoAlert, golden::Installed(golden::kWithoutAlert)}};
  for (const CASE &Case : Cases) {
    const auto File = Dir / "table.dat";
    // Both cases write to the same name. Without the removal, a run that wrote nothing could be
    // judged by the file of the case before it.
    std::filesystem::remove(File);
    const OUTCOME Outcome = RunSim(Case.Arguments + " --output '" + File.string() + "'", Dir);
    ASSERT_EQ(Outcome.Status, 0) << Outcome.Error;
    const std::string Bytes = ReadFile(File);
    // Converting to uint8_t makes the comparison independent of whether char is signed; bytes from
    // 0x80 up would otherwise be negative on some platforms.
    EXPECT_EQ(std::vector<uint8_t>(Bytes.begin(), Bytes.end()), Case.Expected);
  }
}

// The output option must not leave an empty or partial file behind when the run ends without a
// table.
TEST(AsfSimOutput, WritesNoFileWhenNothingWasInstalled) {
  const auto Dir = WorkDir();
  const auto File = Dir / "table.dat";
  const OUTCOME Outcome = RunSim("--no-acpi-protocol --output '" + File.string() + "'", Dir);
  EXPECT_EQ(Outcome.Status, 1);
  EXPECT_FALSE(std::filesystem::exists(File));
}

TEST(AsfSimOutput, AcpidumpFormIsTheTableAlone) {
  const OUTCOME Outcome = RunSim("--format acpidump", WorkDir());
  ASSERT_EQ(Outcome.Status, 0);
  // Header line, ten lines of 16 bytes, a blank line; nothing else.
  EXPECT_EQ(std::count(Outcome.Out.begin(), Outcome.Out.end(), '\n'), 12);
  // In this format the pool accounting goes to standard error, so that standard output can be fed
  // to tools that read acpidump text.
  EXPECT_EQ(Outcome.Out.find("Pool"), std::string::npos);
  // The last line starts at 0x90, or 144, and its 16 bytes end the table at 160. In the text
  // column 5C and 68 appear as a backslash and an h, and the other bytes as dots. The two line
  // ends at the close check the blank line that ends the dump.
  EXPECT_NE(Outcome.Out.find("    0090: 00 11 00 00 0B 5C 68 88 C2 D2 DC A0 A2 A4 A6 C8  "
                             ".....\\h.........\n\n"),
            std::string::npos)
      << Outcome.Out;
}

// With "-" the binary table takes standard output, so the report has to move to standard error; a
// single line of it on standard output would corrupt the table.
TEST(AsfSimOutput, DashPutsTheTableAloneOnStandardOutput) {
  const OUTCOME Outcome = RunSim("--output -", WorkDir());
  ASSERT_EQ(Outcome.Status, 0) << Outcome.Error;
  EXPECT_EQ(std::vector<uint8_t>(Outcome.Out.begin(), Outcome.Out.end()),
            golden::Installed(golden::kWithAlert));
  EXPECT_NE(Outcome.Error.find("Table header (160 bytes received)"), std::string::npos);
  EXPECT_NE(Outcome.Error.find(kCleanPool), std::string::npos);
}

// Opening a FIFO for writing normally blocks until another process opens it for reading, and none
// does here.
TEST(AsfSimOutput, RefusesAFifoWithoutWaitingForAReader) {
  const auto Dir = WorkDir();
  const auto Fifo = Dir / "fifo";
  // mkfifo fails if the name already exists, so the test relies on a work directory without a FIFO
  // from an earlier run.
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  // timeout: a blocking open would hang the test instead of failing it.
  const OUTCOME Outcome = RunSim("--output '" + Fifo.string() + "'", Dir, "timeout 20 ");
  // The timeout command exits with 124 when the time runs out, so status 1 shows that asf-sim gave
  // up by itself.
  EXPECT_EQ(Outcome.Status, 1);
  EXPECT_NE(Outcome.Error.find("asf-sim: cannot open '" + Fifo.string() + "' for writing"),
            std::string::npos)
      << Outcome.Error;
}

TEST(AsfSimOutput, AFailedWriteIsAnError) {
  // On Linux, writes to /dev/full fail with "No space left on device"; systems without the device
  // skip the test.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const auto Dir = WorkDir();
  // These cover the report, the dump, the binary table and a very short output. Short output can
  // sit in a stream buffer until it is flushed, so its failure may not show before the final
  // flush.
  for (const std::string Arguments : {"", "--format acpidump", "--output -", "--version"}) {
    // RunSim can't be used because it sends standard output to a regular file.
    const std::string Command = std::string("'") + ASF_SIM_PATH + "' " + Arguments +
                                " >/dev/full 2>'" + (Dir / "err").string() + "'";
    const int Status = tool_run::Shell(Command);
    ASSERT_NE(Status, -1) << Arguments;
    EXPECT_EQ(Status, 1) << Arguments;
    const std::string Error = ReadFile(Dir / "err");
    EXPECT_NE(Error.find("asf-sim: write error: No space left on device\n"), std::string::npos)
        << Arguments << ": " << Error;
  }
}

// A copy of asf-sim elsewhere finds the image where an installation puts it,
// relative to its own folder, and without one says why and what to do.
TEST(AsfSimImage, FoundBesideItselfOrWhereItIsInstalled) {
  const auto Dir = WorkDir();
  const auto Bin = Dir / "prefix" / "bin";
  std::filesystem::create_directories(Bin);
  std::filesystem::copy_file(ASF_SIM_PATH, Bin / "asf-sim");
  const std::string Copy = (Bin / "asf-sim").string();

  // No image is in place yet, so the first run must fail and name both places it tried: first the
  // program's own folder, then the library folder of the installation.
  OUTCOME Outcome = RunSim("", Dir, "", Copy);
  EXPECT_EQ(Outcome.Status, 3);
  // The second path is joined as text because the message keeps the "/../" as it stands; a
  // normalized path would not match.
  EXPECT_NE(Outcome.Error.find("cannot load the driver image, none found: cannot open '" +
                               (Bin / "asf-driver.efi").string() +
                               "': No such file or directory; cannot open '" + Bin.string() +
                               "/../" + KESTO_INSTALL_LIBDIR +
                               "/kesto/asf-driver.efi': No such file or "
                               "directory; give --image PATH, or --native"),
            std::string::npos)
      << Outcome.Error;

  // KESTO_INSTALL_LIBDIR must be relative: joining an absolute path with / would drop the prefix
  // and point outside the work directory.
  const auto Installed = Dir / "prefix" / KESTO_INSTALL_LIBDIR / "kesto";
  std::filesystem::create_directories(Installed);
  // The image to copy is the one that lies beside the original asf-sim.
  const auto Image = std::filesystem::path(ASF_SIM_PATH).parent_path() / "asf-driver.efi";
  ASSERT_TRUE(std::filesystem::exists(Image));
  std::filesystem::copy_file(Image, Installed / "asf-driver.efi");
  // Between the two runs only the image was added, so success now shows that it was found in the
  // installed place.
  Outcome = RunSim("--format hex", Dir, "", Copy);
  EXPECT_EQ(Outcome.Status, 0) << Outcome.Error;
  EXPECT_NE(Outcome.Out.find("    0000: 41 53 46 21 A0 00 00 00 20"), std::string::npos);
}

}  // namespace
