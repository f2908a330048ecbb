// devpath boot and load-option on the fake efivarfs folder in
// tests/fixtures/efivars, and the JSON of every command, read back as JSON.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "devpath/round_trip/round_trip_corpus.h"
#include "host/devpath/node_parameters.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tool_run::OUTCOME;

// Tail of a file name in efivarfs, where a variable is stored as its name, a hyphen and its GUID.
// This is the EFI global variable GUID in lower case, and the case matters: the tests below expect
// the same name with an upper-case GUID to be passed over.
constexpr char kGlobal[] = "-8be4df61-93ca-11d2-aa0d-00e098032b8c";
// Points into the source tree and is shared by the tests that use it, so it may only be read. A
// test that has to change the system works on RootCopy() instead.
const fs::path kRoot = fs::path(KESTO_SOURCE_DIR) / "tests/fixtures/root";

// Runs the built devpath binary as a separate process and judges it by exit status, standard
// output and standard error. Each test gets its own scratch folder, so tests can write variables
// without touching the fixtures or each other.
class DevpathProgram : public ::testing::Test {
 protected:
  fs::path Scratch;

  void SetUp() override {
    // The process id and the test name together keep the folder unique when several test processes
    // run side by side.
    Scratch = fs::temp_directory_path() /
              ("devpath_boot_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed never reached TearDown, and process ids come round again.
    // create_directories accepts a folder that exists, so without this removal old files could end
    // up in a new test's listing.
    fs::remove_all(Scratch);
    fs::create_directories(Scratch);
  }
  void TearDown() override { fs::remove_all(Scratch); }

  // Arguments is one string holding the whole command line after the program name, so callers put
  // single quotes round paths themselves. Input is what the program reads on standard input.
  OUTCOME Run(const std::string &Arguments, const std::string &Input = "") {
    return tool_run::RunProgram((fs::path(KESTO_BINARY_DIR) / "bin/devpath").string(), Arguments,
                                Scratch, Input);
  }

  // One document a line, each parsed.
  static std::vector<json> Documents(const OUTCOME &Result) {
    std::vector<json> Parsed;
    std::stringstream Lines(Result.Out);
    for (std::string Line; std::getline(Lines, Line);) {
      // parse throws on anything that is not exactly one document, a blank line included, and the
      // exception fails the test. Stray text in JSON output is therefore caught by every test that
      // comes through here.
      Parsed.push_back(json::parse(Line));
      // Checked here so that no test has to repeat it. An absent key makes at() throw, while a
      // wrong number is recorded and parsing goes on.
      EXPECT_EQ(Parsed.back().at("schema_version"), 2);
    }
    return Parsed;
  }

  // The fixture system, copied with its links so that a test can change it.
  fs::path RootCopy() {
    fs::path Root = Scratch / "root";
    // copy_symlinks keeps links as links. The program finds partitions through links in
    // /dev/disk/by-partuuid, and a plain recursive copy would follow them and put their targets'
    // contents in their place.
    fs::copy(kRoot, Root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return Root;
  }

  // Call it once in a test: the copy has no overwrite option, so a second call would throw on the
  // files already there.
  fs::path FixtureCopy() {
    fs::path Folder = Scratch / "efivars";
    // Without the recursive option only the files directly in the folder are copied, which is
    // enough for a flat folder of variables.
    fs::copy(fs::path(KESTO_SOURCE_DIR) / "tests/fixtures/efivars", Folder);
    fs::remove(Folder / "make.sh");
    return Folder;
  }
};

// Finds the first element of the array Section whose "name" equals Name. The result is a reference
// into Document, so Document must be a named object that outlives it; passing a temporary would
// leave the reference dangling.
const json &Entry(const json &Document, const std::string &Name, const char *Section = "entries") {
  for (const json &Candidate : Document.at(Section)) {
    if (Candidate.at("name") == Name) return Candidate;
  }
  // Static so that the returned reference stays valid after the call. It is a JSON null, on which
  // a caller's at() throws, so a missing entry ends the test with an exception after the failure
  // recorded here.
  static const json kNone;
  ADD_FAILURE() << "no entry " << Name;
  return kNone;
}

// The fixture has one entry for each case: a disk, a network card, HTTP, optional data that is
// text, a malformed path, a name in BootOrder with no variable, and an entry outside BootOrder.
TEST_F(DevpathProgram, BootListsTheFixtureInBootOrderThenTheRest) {
  const OUTCOME Result = Run("boot --json --efivars '" + FixtureCopy().string() + "'");
  ASSERT_EQ(Result.Status, 0) << Result.Error;
  const std::vector<json> Parsed = Documents(Result);
  // Must be an ASSERT, because Parsed[0] below would read past the end of an empty vector.
  ASSERT_EQ(Parsed.size(), 1u);
  const json &Boot = Parsed[0];
  EXPECT_EQ(Boot.at("command"), "boot");
  EXPECT_EQ(Boot.at("boot_current"), "0000");
  EXPECT_EQ(Boot.at("boot_next"), "0001");
  EXPECT_EQ(Boot.at("boot_order"), json({"0003", "0000", "0001", "0002", "0004", "0007"}));

  std::vector<std::string> Names;
  // The entries are an array, so their order is part of the output. Boot0005 comes last although
  // its number is below 0007, because BootOrder does not name it.
  for (const json &Listed : Boot.at("entries")) Names.push_back(Listed.at("name"));
  // Boot0006 is of another vendor's GUID, so no boot option.
  EXPECT_EQ(Names, (std::vector<std::string>{"Boot0003", "Boot0000", "Boot0001", "Boot0002",
                                             "Boot0004", "Boot0007", "Boot0005"}));

  const json &Disk = Entry(Boot, "Boot0000").at("option");
  EXPECT_TRUE(Entry(Boot, "Boot0000").at("current"));
  EXPECT_EQ(Disk.at("description"), "ubuntu");
  EXPECT_EQ(Disk.at("attribute_names"), json({"ACTIVE", "CATEGORY_BOOT"}));
  ASSERT_EQ(Disk.at("paths").size(), 1u);
  EXPECT_EQ(Disk.at("paths")[0].at("text"),
            "HD(1,GPT,5A3C1E2B-7D4F-4A9B-8C6D-1E2F3A4B5C6D,0x800,0x100000)/"
            "\\EFI\\ubuntu\\shimx64.efi");
  EXPECT_TRUE(Disk.at("optional_data").is_null());

  EXPECT_TRUE(Entry(Boot, "Boot0001").at("next"));
  EXPECT_EQ(Entry(Boot, "Boot0001").at("option").at("paths")[0].at("text"),
            "PciRoot(0x0)/Pci(0x3,0x0)/MAC(525400123456,0x1)/"
            "IPv4(0.0.0.0,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)");
  const std::string Http = Entry(Boot, "Boot0002").at("option").at("paths")[0].at("text");
  EXPECT_TRUE(Http.ends_with("/Uri(http://192.0.2.1/boot/bootx64.efi)")) << Http;

  const json &Linux = Entry(Boot, "Boot0003").at("option");
  EXPECT_EQ(Linux.at("optional_data").at("text"), "root=/dev/sda2 ro");
  // The offset counts from the start of the option, without the four attribute bytes efivarfs puts
  // before the value. Header 6 and "Linux" with its terminator 12 make 18, so the path takes the
  // other 68 bytes.
  EXPECT_EQ(Linux.at("optional_data").at("offset"), 86);
  EXPECT_TRUE(Linux.at("complete"));

  // The malformed node: its path's prefix, the reason and the bytes from it on.
  const json &Broken = Entry(Boot, "Boot0004").at("option");
  // A malformed path does not make the entry an error: the option is still there, and "complete"
  // is false both on the option and on the path concerned.
  EXPECT_FALSE(Broken.at("complete"));
  const json &Path = Broken.at("paths")[0];
  EXPECT_EQ(Path.at("text"), "PciRoot(0x0)/Pci(0x1F,0x2)");
  EXPECT_FALSE(Path.at("complete"));
  EXPECT_EQ(Path.at("malformed").at("reason"), "length-below-4");
  // Also counted from the start of the option: header 6, "Broken disk" with its terminator 24, the
  // PciRoot node 12 and the Pci node 6 make 48.
  EXPECT_EQ(Path.at("malformed").at("offset"), 48);
  // The first four bytes are type 03, subtype 12 and the little-endian length 0100, which is 1. A
  // node's length includes its own 4-byte header, so the next node cannot be found and everything
  // from here on, the end node included, is given as raw bytes.
  EXPECT_EQ(Path.at("malformed").at("rest"), "031201000000FFFF00007FFF0400");

  // BootOrder names 0007 but the folder has no such file. The entry is listed all the same, with a
  // null option and the reason, so that a stale order is visible.
  EXPECT_TRUE(Entry(Boot, "Boot0007").at("option").is_null());
  EXPECT_NE(Entry(Boot, "Boot0007").at("error").get<std::string>().find("no variable"),
            std::string::npos);

  const json &Shell = Entry(Boot, "Boot0005");
  EXPECT_FALSE(Shell.at("in_boot_order"));
  EXPECT_TRUE(Shell.at("option").at("hidden"));
  // The attributes are 0x109, as the text output shows: 0x1 is ACTIVE, 0x8 is HIDDEN and 0x100 is
  // CATEGORY_APP.
  EXPECT_EQ(Shell.at("option").at("attribute_names"), json({"ACTIVE", "HIDDEN", "CATEGORY_APP"}));
  EXPECT_EQ(Shell.at("option").at("optional_data").at("hex"), "DEADBEEF01000000");
  // Optional data has no declared type. The hex is there in any case, and the text is null when
  // the bytes do not read as text.
  EXPECT_TRUE(Shell.at("option").at("optional_data").at("text").is_null());
  // These are the attributes of the variable, taken from the first four bytes of the file, and not
  // those of the load option inside it.
  EXPECT_EQ(Shell.at("variable_attributes"), 7);
}

TEST_F(DevpathProgram, BootTextShowsEachBlockAndTheMalformedRest) {
  const OUTCOME Result = Run("boot --efivars '" + FixtureCopy().string() + "'");
  ASSERT_EQ(Result.Status, 0) << Result.Error;
  // The warning about 0007 is part of the listing on standard output. Standard error stays empty
  // and the status stays 0.
  EXPECT_EQ(Result.Error, "");
  const std::string &Text = Result.Out;
  // starts_with fixes the whole head of the output: the order of the lines, the place of the
  // warning, and the blank line before the first entry.
  EXPECT_TRUE(
      Text.starts_with("BootCurrent: 0000\nBootNext: 0001\nTimeout: 5 seconds\n"
                       "BootOrder: 0003,0000,0001,0002,0004,0007\n"
                       "Warning: BootOrder names 0007, which has no Boot0007\n\nBoot0003\n"))
      << Text;
  EXPECT_NE(Text.find("\nBoot0004\n  Description: Broken disk\n"
                      "  Attributes: 0x00000001 ACTIVE CATEGORY_BOOT\n"
                      "  Path: PciRoot(0x0)/Pci(0x1F,0x2) [malformed: node at byte offset 48: "
                      "Length 1 is below 4] rest 031201000000FFFF00007FFF0400\n"),
            std::string::npos)
      << Text;
  EXPECT_NE(Text.find("\nBoot0000 [current]\n"), std::string::npos);
  EXPECT_NE(Text.find("  Optional data text: root=/dev/sda2 ro\n"), std::string::npos);
  EXPECT_NE(Text.find("\nBoot0005 [not in BootOrder]\n  Description: EFI Shell\n"
                      "  Attributes: 0x00000109 ACTIVE HIDDEN CATEGORY_APP\n"),
            std::string::npos)
      << Text;
  EXPECT_NE(Text.find("  Optional data: DEADBEEF01000000\n"), std::string::npos);
  // EF is the first byte of U+FFFD in UTF-8. Binary optional data must not be printed as a text
  // line that opens with a replacement character.
  EXPECT_EQ(Text.find("Optional data text: \xEF"), std::string::npos);
}

TEST_F(DevpathProgram, BootReadsOnlyRegularFilesNamedInTheFolder) {
  const fs::path Folder = FixtureCopy();
  // An outside file holding a well-formed option, reached by links that must not be followed.
  const fs::path Outside = Scratch / "outside";
  // The content is a valid option on purpose, so that if an entry is refused below, it is for the
  // kind of file and not for its bytes.
  fs::copy_file(Folder / (std::string("Boot0000") + kGlobal), Outside);
  // BootOrder names 0007, so this entry has to be listed, with an error that speaks of the link.
  // The other three names are not in BootOrder and must not show up at all.
  fs::create_symlink(Outside, Folder / (std::string("Boot0007") + kGlobal));  // in BootOrder
  fs::create_symlink(Outside, Folder / (std::string("Boot0009") + kGlobal));
  fs::create_directory(Folder / (std::string("Boot000A") + kGlobal));
  // Opening a FIFO for reading blocks until a writer comes, and none does here. A program that
  // opened files before checking their kind would hang at this one.
  ASSERT_EQ(::mkfifo((Folder / (std::string("Boot000B") + kGlobal)).c_str(), 0600), 0);

  const OUTCOME Result = Run("boot --json --efivars '" + Folder.string() + "'");
  ASSERT_EQ(Result.Status, 0) << Result.Error;
  // Copied by value, because the vector Documents returns is gone at the end of the statement.
  // Entry then hands out references into this copy.
  const json Boot = Documents(Result).at(0);
  std::vector<std::string> Names;
  for (const json &Listed : Boot.at("entries")) Names.push_back(Listed.at("name"));
  EXPECT_EQ(std::count(Names.begin(), Names.end(), "Boot0009"), 0);
  EXPECT_EQ(std::count(Names.begin(), Names.end(), "Boot000A"), 0);
  EXPECT_EQ(std::count(Names.begin(), Names.end(), "Boot000B"), 0);
  const json &Linked = Entry(Boot, "Boot0007");
  EXPECT_TRUE(Linked.at("option").is_null());
  EXPECT_NE(Linked.at("error").get<std::string>().find("link"), std::string::npos);
}

TEST_F(DevpathProgram, BootFailsOnlyWhenNothingCouldBeDecoded) {
  const fs::path Empty = Scratch / "empty";
  fs::create_directory(Empty);
  // The folder can be opened but holds no variables, so this is a different failure from the
  // missing folder below, with a message of its own.
  OUTCOME Result = Run("boot --efivars '" + Empty.string() + "'");
  EXPECT_EQ(Result.Status, 1);
  EXPECT_NE(Result.Error.find("no boot option"), std::string::npos) << Result.Error;

  Result = Run("boot --json --efivars '" + (Scratch / "missing").string() + "'");
  EXPECT_EQ(Result.Status, 1);
  // With --json a failure still gives a document on standard output, with "error" filled in and an
  // empty list of entries, so a reader can parse it in the same way.
  const json Missing = Documents(Result).at(0);
  EXPECT_NE(Missing.at("error").get<std::string>().find("cannot open the folder"),
            std::string::npos);
  EXPECT_TRUE(Missing.at("entries").empty());

  // A BootOrder of an odd size and a BootCurrent of the wrong size are shown, not fatal.
  const fs::path Folder = FixtureCopy();
  // The length 7 is given because the bytes hold zeros, at which a plain C string would end. After
  // the four attribute bytes come 05 00, which is entry 0005, and a lone 01 that makes no pair.
  // The stream is a temporary, so the file is written and closed before the program runs.
  std::ofstream(Folder / (std::string("BootOrder") + kGlobal), std::ios::binary)
      << std::string("\x07\0\0\0\x05\0\x01", 7);
  // One byte of value where two are needed, so there is no number to show and boot_current is
  // null.
  std::ofstream(Folder / (std::string("BootCurrent") + kGlobal), std::ios::binary)
      << std::string("\x07\0\0\0\x05", 5);
  Result = Run("boot --json --efivars '" + Folder.string() + "'");
  EXPECT_EQ(Result.Status, 0) << Result.Error;
  const json Odd = Documents(Result).at(0);
  EXPECT_EQ(Odd.at("boot_order"), json({"0005"}));
  EXPECT_TRUE(Odd.at("boot_current").is_null());
  // One report for BootOrder and one for BootCurrent. The whole pair in BootOrder is still used,
  // so Boot0005 now leads the entries.
  EXPECT_EQ(Odd.at("malformed").size(), 2u);
  EXPECT_EQ(Odd.at("entries")[0].at("name"), "Boot0005");
}

TEST_F(DevpathProgram, LoadOptionReadsAVariableFileByItsName) {
  const fs::path Fixture =
      fs::path(KESTO_SOURCE_DIR) / "tests/fixtures/efivars" / (std::string("Boot0003") + kGlobal);
  OUTCOME Result = Run("load-option --json '" + Fixture.string() + "'");
  ASSERT_EQ(Result.Status, 0) << Result.Error;
  json Document = Documents(Result).at(0);
  // The name alone, a variable name followed by the GUID, tells the program that the file starts
  // with four bytes of variable attributes.
  EXPECT_TRUE(Document.at("efivarfs"));
  EXPECT_EQ(Document.at("variable_attributes"), 7);
  EXPECT_EQ(Document.at("option").at("description"), "Linux");

  // Under another name the file is raw unless --efivarfs says otherwise.
  const fs::path Renamed = Scratch / "linux.var";
  fs::copy_file(Fixture, Renamed);
  Result = Run("load-option --json --efivarfs '" + Renamed.string() + "'");
  EXPECT_EQ(Documents(Result).at(0).at("option").at("description"), "Linux");
  Result = Run("load-option --json '" + Renamed.string() + "'");
  EXPECT_EQ(Result.Status, 0);
  // Read as a raw option, the file is off by four bytes: 07 00 00 00, the variable's attributes,
  // lands in the option's own Attributes field. The status is still 0, so a wrong guess about the
  // format shows in the values and not as a failure.
  EXPECT_EQ(Documents(Result).at(0).at("option").at("attributes"), 7);  // the variable's
}

TEST_F(DevpathProgram, LoadOptionFromHexAndStandardInput) {
  // "A", PciRoot(0x0)/Pci(0x1F,0x2), then UTF-16 "ro".
  const std::string Option =
      "01000000 1600 41000000 02010C00D041030A00000000 01010600021F 7FFF0400 72006F000000";
  // The hex is given with its spaces and must still decode as one option. 01000000 is the
  // attributes, 1600 is a path length of 22 (12 + 6 + 4 for the end node), 41000000 is "A" with
  // its terminator, and what follows the path is optional data.
  OUTCOME Result = Run("load-option --hex " + Option);
  EXPECT_EQ(Result.Status, 0);
  EXPECT_EQ(Result.Out,
            "Description: A\nAttributes: 0x00000001 ACTIVE CATEGORY_BOOT\n"
            "Path: PciRoot(0x0)/Pci(0x1F,0x2)\nOptional data: 72006F000000\n"
            "Optional data text: ro\n");

  // One option a line; a line that cannot be decoded gives its document and status 1.
  Result = Run("load-option --json", Option + "\n0100\nzz\n");
  // A bad line fails the run as a whole but does not stop it: the line before it and the line
  // after it both get their documents.
  EXPECT_EQ(Result.Status, 1);
  const std::vector<json> Parsed = Documents(Result);
  ASSERT_EQ(Parsed.size(), 3u);
  EXPECT_EQ(Parsed[0].at("option").at("paths")[0].at("text"), "PciRoot(0x0)/Pci(0x1F,0x2)");
  EXPECT_TRUE(Parsed[1].at("option").is_null());
  // 0100 is two bytes, too short for the header of 4 bytes of attributes and 2 of path length.
  EXPECT_NE(Parsed[1].at("error").get<std::string>().find("6-byte header"), std::string::npos);
  EXPECT_NE(Parsed[2].at("error").get<std::string>().find("not a hexadecimal digit"),
            std::string::npos);
  EXPECT_NE(Result.Error.find("line 2: "), std::string::npos) << Result.Error;
}

TEST_F(DevpathProgram, TextFromTheVariableCannotForgeLines) {
  // Description "A\nPath: x": the newline is shown as U+FFFD in the text and kept in JSON.
  const std::string Option = "00000000 0000 41000A0050006100740068003A0020007800 0000";
  OUTCOME Result = Run("load-option --hex " + Option);
  // The description comes from firmware variables, so its characters cannot be chosen by the
  // program. Printed raw, its newline would start a line that looks like the program's own Path
  // line.
  EXPECT_EQ(Result.Out.find("\nPath: x"), std::string::npos) << Result.Out;
  EXPECT_NE(Result.Out.find("Description: A\xEF\xBF\xBDPath: x\n"), std::string::npos);
  Result = Run("load-option --json --hex " + Option);
  // JSON writes the newline as an escape inside the string, so the value can be kept exactly and
  // the document still takes a single line, which Documents relies on.
  EXPECT_EQ(Documents(Result).at(0).at("option").at("description"), "A\nPath: x");
}

TEST_F(DevpathProgram, ToTextAndFromTextJsonCarryTheResultOrTheError) {
  OUTCOME Result = Run("to-text --json", "02010C00D041030A000000007FFF0400\n01010200\n");
  EXPECT_EQ(Result.Status, 1);
  std::vector<json> Parsed = Documents(Result);
  ASSERT_EQ(Parsed.size(), 2u);
  EXPECT_EQ(Parsed[0].at("text"), "PciRoot(0x0)");
  EXPECT_TRUE(Parsed[0].at("error").is_null());
  EXPECT_TRUE(Parsed[1].at("text").is_null());
  // Here "error" is an object with a reason and an offset, whereas boot and load-option give a
  // plain string. The length field 0200 is 2, less than the header itself, and the node starts at
  // byte 0.
  EXPECT_EQ(Parsed[1].at("error").at("reason"), "length-below-4");
  EXPECT_EQ(Parsed[1].at("error").at("offset"), 0);

  // The same Pci node as above but without 7FFF0400. A path must be closed by an end node, even
  // when its last node is whole.
  Result = Run("to-text --json 01010600021F");
  EXPECT_EQ(Documents(Result).at(0).at("error").at("reason"), "no-end-node");

  Result = Run("from-text --json", "PciRoot(0x0)\nPci(0,0)/\xC3\n");
  EXPECT_EQ(Result.Status, 1);
  Parsed = Documents(Result);
  ASSERT_EQ(Parsed.size(), 2u);
  EXPECT_EQ(Parsed[0].at("command"), "from-text");
  // from-text adds the end node 7FFF0400 itself, so its output can go straight back into to-text.
  EXPECT_EQ(Parsed[0].at("hex"), "02010C00D041030A000000007FFF0400");
  EXPECT_TRUE(Parsed[0].at("error").is_null());
  EXPECT_TRUE(Parsed[1].at("hex").is_null());
  EXPECT_EQ(Parsed[1].at("error").at("reason"), "bad-utf8");
  // The offset counts bytes from 0: "Pci(0,0)/" takes bytes 0 to 8, so the stray C3 is byte 9. C3
  // opens a two-byte sequence, and no second byte follows it.
  EXPECT_EQ(Parsed[1].at("error").at("offset"), 9);
  // JSON has to be valid UTF-8, and parse would throw on the raw byte, so the echoed input carries
  // U+FFFD instead.
  EXPECT_EQ(Parsed[1].at("input"), "Pci(0,0)/\xEF\xBF\xBD");  // the bad byte replaced

  Result = Run("from-text --json --node ''");
  EXPECT_EQ(Documents(Result).at(0).at("error").at("reason"), "empty-node");
}

// Gives the "resolved" object of an entry's first path. As with Entry, the result points into
// Document, which must outlive it.
const json &FirstResolved(const json &Document, const std::string &Name,
                          const char *Section = "entries") {
  return Entry(Document, Name, Section).at("option").at("paths").at(0).at("resolved");
}

TEST_F(DevpathProgram, BootResolvesEveryKindOfEntryOnTheFixtureSystem) {
  const OUTCOME Result = Run("boot --json --root '" + kRoot.string() + "'");
  ASSERT_EQ(Result.Status, 0) << Result.Error;
  const json Boot = Documents(Result).at(0);
  EXPECT_EQ(Boot.at("root"), kRoot.string());
  // With --root and no --efivars, the variables are read from below that root too.
  EXPECT_EQ(Boot.at("efivars"), kRoot.string() + "/sys/firmware/efi/efivars");
  EXPECT_EQ(Boot.at("timeout"), 3);

  // Found through a link, the names matched without regard to case.
  EXPECT_EQ(FirstResolved(Boot, "Boot0000"), json::parse(R"({"device": "/dev/sda1",
              "partuuid": "5a3c1e2b-7d4f-4a9b-8c6d-1e2f3a4b5c6d", "partition": 1,
              "partition_matches": true, "mismatches": [], "mount_point": "/boot/efi",
              "file": "/boot/efi/EFI/Ubuntu/shimx64.EFI", "file_exists": true, "state": "ok",
              "reason": null})"));
  // The partuuid comes from the path itself, so it is known even when no partition has it.
  // Whatever would have to be looked up on the system is null, not false.
  EXPECT_EQ(FirstResolved(Boot, "Boot0001"), json::parse(R"({"device": null,
              "partuuid": "11111111-2222-4333-8444-555555555555", "partition": null,
              "partition_matches": null, "mismatches": [], "mount_point": null, "file": null,
              "file_exists": null, "state": "no-partition", "reason": null})"));
  // The node says 0x200000 blocks; the partition has grown to 0x400000.
  const json &Resized = FirstResolved(Boot, "Boot0002");
  // The path says 2097152 blocks (0x200000) and the system 4194304 (0x400000). The search goes on
  // to the mount point and the file regardless. The file is missing too, yet the state stays
  // partition-mismatch, so the mismatch outranks no-file.
  EXPECT_EQ(Resized.at("state"), "partition-mismatch");
  EXPECT_EQ(Resized.at("partition_matches"), false);
  EXPECT_EQ(Resized.at("mismatches"),
            json::parse(R"([{"field": "size", "path": 2097152, "system": 4194304}])"));
  EXPECT_EQ(Resized.at("mount_point"), "/");
  EXPECT_EQ(Resized.at("file"), "/boot/vmlinuz");
  EXPECT_EQ(Resized.at("file_exists"), false);
  // A 4096-byte-block disk: the node's blocks are sysfs's 512-byte units / 8.
  const json &Data = FirstResolved(Boot, "Boot0003");
  EXPECT_EQ(Data.at("state"), "not-mounted");
  EXPECT_EQ(Data.at("device"), "/dev/nvme0n1p1");
  EXPECT_EQ(Data.at("partition_matches"), true);
  EXPECT_TRUE(Data.at("mount_point").is_null());
  // The partition matches, but a file can only be looked for below a mount point, so without one
  // there is no file name to give.
  EXPECT_TRUE(Data.at("file").is_null());
  const json &Fedora = FirstResolved(Boot, "Boot0004");
  EXPECT_EQ(Fedora.at("state"), "no-file");
  // For a missing file the name is where it would have been, so the user can see what to restore.
  EXPECT_EQ(Fedora.at("file"), "/boot/efi/EFI/fedora/shimx64.efi");
  EXPECT_EQ(Fedora.at("file_exists"), false);
  EXPECT_EQ(FirstResolved(Boot, "Boot0005").at("state"), "not-a-disk-path");
  EXPECT_TRUE(FirstResolved(Boot, "Boot0005").at("device").is_null());
  // MBR: by-partuuid names it by the disk signature and the partition number.
  const json &Usb = FirstResolved(Boot, "Boot0006");
  EXPECT_EQ(Usb.at("state"), "ok");
  // The disk signature 1a2b3c4d, then the partition number in two digits.
  EXPECT_EQ(Usb.at("partuuid"), "1a2b3c4d-01");
  // The mount point has a space in its name and must come out whole.
  EXPECT_EQ(Usb.at("file"), "/media/usb stick/efi/boot/bootx64.efi");

  EXPECT_EQ(Boot.at("driver_order"), json({"0000"}));
  EXPECT_EQ(FirstResolved(Boot, "Driver0000", "driver_entries").at("file"),
            "/boot/efi/EFI/Drivers/NvmeExpress.efi");
  // Driver and SysPrep entries use the key "in_order", while Boot entries use "in_boot_order".
  EXPECT_EQ(Entry(Boot, "Driver0000", "driver_entries").at("in_order"), true);
  EXPECT_EQ(Boot.at("sysprep_order"), json({"0001"}));
  EXPECT_EQ(FirstResolved(Boot, "SysPrep0001", "sysprep_entries").at("state"), "no-file");
  const json &Recovery = Boot.at("platform_recovery_entries");
  ASSERT_EQ(Recovery.size(), 1u);
  EXPECT_EQ(Recovery[0].at("name"), "PlatformRecovery0000");
  // No order variable exists for the PlatformRecovery options, so the question has no answer:
  // null, not false.
  EXPECT_TRUE(Recovery[0].at("in_order").is_null());
  EXPECT_EQ(Recovery[0].at("option").at("paths")[0].at("resolved").at("state"), "ok");
}

TEST_F(DevpathProgram, BootTextHasOneResolvedLineUnderEachPath) {
  const OUTCOME Result = Run("boot --root '" + kRoot.string() + "'");
  ASSERT_EQ(Result.Status, 0) << Result.Error;
  const std::string &Text = Result.Out;
  // In this system all eight names in BootOrder have a variable, so there is no warning, and the
  // blank line comes right after the order.
  EXPECT_TRUE(
      Text.starts_with("BootCurrent: 0000\nTimeout: 3 seconds\n"
                       "BootOrder: 0000,0001,0002,0003,0004,0005,0006,0007\n\n"))
      << Text;
  // Each piece may be anywhere in the output, so their order is not checked here. A leading
  // newline ties a piece to the start of a line, and the four spaces put the resolved line one
  // step below Path.
  for (const char *Line : {
           "\nBoot0000 [current]\n  Description: ubuntu\n"
           "  Attributes: 0x00000001 ACTIVE CATEGORY_BOOT\n"
           "  Path: HD(1,GPT,5A3C1E2B-7D4F-4A9B-8C6D-1E2F3A4B5C6D,0x800,0x100000)/"
           "\\EFI\\ubuntu\\shimx64.efi\n"
           "    On this system: /dev/sda1 (partition 1, matches) mounted at /boot/efi, "
           "file /boot/efi/EFI/Ubuntu/shimx64.EFI exists\n",
           "    On this system: no partition with partuuid 11111111-2222-4333-8444-555555555555"
           " (no such link in /dev/disk/by-partuuid)\n",
           "    On this system: /dev/sda2 (partition 2, differs: size 0x200000 in the path, "
           "0x400000 on the disk) mounted at /, file /boot/vmlinuz is missing\n",
           "    On this system: /dev/nvme0n1p1 (partition 1, matches), not mounted\n",
           "    On this system: /dev/sda1 (partition 1, matches) mounted at /boot/efi, "
           "file /boot/efi/EFI/fedora/shimx64.efi is missing\n",
           "    On this system: not a disk path (no HD() node)\n",
           "\nDriverOrder: 0000\n\nDriver0000\n  Description: NVMe driver\n",
           "\nSysPrepOrder: 0001\n\nSysPrep0001\n",
           "\nPlatformRecovery0000\n  Description: Default loader\n",
       }) {
    EXPECT_NE(Text.find(Line), std::string::npos) << Line << "\n---\n" << Text;
  }

  // Another system's folder, named by --efivars alone, is not resolved.
  const OUTCOME Copy =
      Run("boot --efivars '" + (kRoot / "sys/firmware/efi/efivars").string() + "'");
  EXPECT_EQ(Copy.Status, 0);
  EXPECT_EQ(Copy.Out.find("On this system"), std::string::npos);
  const std::string Unresolved = Run("boot --json --no-resolve --efivars '" +
                                     (kRoot / "sys/firmware/efi/efivars").string() + "'")
                                     .Out;
  // Parsing the whole output at once also proves that it holds a single document, since anything
  // after the first would throw.
  const json Document = json::parse(Unresolved);
  EXPECT_TRUE(Document.at("root").is_null());
  // With resolution off even the partuuid is null, although the path holds one. A root that has no
  // partition links does give the partuuid, as the last test shows.
  EXPECT_EQ(FirstResolved(Document, "Boot0000"),
            json::parse(R"({"device": null, "partuuid": null, "partition": null,
              "partition_matches": null, "mismatches": [], "mount_point": null, "file": null,
              "file_exists": null, "state": "not-resolved", "reason": "resolution is off"})"));
}

TEST_F(DevpathProgram, BootCheckNamesTheActiveEntriesThatNeedAttention) {
  OUTCOME Result = Run("boot --check --brief --root '" + kRoot.string() + "'");
  // The same folder gives status 0 without --check. With it, an active entry in BootOrder that
  // cannot work is enough for status 1.
  EXPECT_EQ(Result.Status, 1);
  // Compared in full, so that silence about the rest is checked as well: Boot0003 is not mounted,
  // Boot0005 is not a disk path and Boot0007 is inactive.
  EXPECT_EQ(Result.Error,
            "devpath boot: Boot0001 (Old install): no-partition: no partition with partuuid "
            "11111111-2222-4333-8444-555555555555 (no such link in /dev/disk/by-partuuid)\n"
            "devpath boot: Boot0002 (Resized): partition-mismatch: /dev/sda2 (partition 2, "
            "differs: size 0x200000 in the path, 0x400000 on the disk) mounted at /, file "
            "/boot/vmlinuz is missing\n"
            "devpath boot: Boot0004 (Fedora): no-file: /dev/sda1 (partition 1, matches) mounted "
            "at /boot/efi, file /boot/efi/EFI/fedora/shimx64.efi is missing\n");

  // Only what BootOrder names counts, and only while active: Boot0007 is
  // inactive and stale, the others are ok, not mounted or not a disk.
  const fs::path Root = RootCopy();
  // Opening for output empties the copied file first. After the attributes come five little-endian
  // pairs, 4 + 5 * 2 = 14 bytes, naming 0000, 0003, 0005, 0006 and 0007. The three entries
  // complained of above are left out.
  std::ofstream(Root / "sys/firmware/efi/efivars" / (std::string("BootOrder") + kGlobal),
                std::ios::binary)
      << std::string("\x07\0\0\0\x00\0\x03\0\x05\0\x06\0\x07\0", 14);
  Result = Run("boot --check --root '" + Root.string() + "'");
  EXPECT_EQ(Result.Status, 0) << Result.Error;
  EXPECT_EQ(Result.Error, "");
  // --check changes what counts, not what is listed: the stale entry is still shown, marked as
  // outside the order.
  EXPECT_NE(Result.Out.find("Boot0001 [not in BootOrder]"), std::string::npos);

  // A stale entry out of BootOrder does not count either; once in it, it does.
  std::ofstream(Root / "sys/firmware/efi/efivars" / (std::string("BootOrder") + kGlobal),
                std::ios::binary)
      << std::string("\x07\0\0\0\x01\0", 6);
  Result = Run("boot --check --root '" + Root.string() + "'");
  EXPECT_EQ(Result.Status, 1);
  EXPECT_NE(Result.Error.find("Boot0001 (Old install): no-partition"), std::string::npos);
}

TEST_F(DevpathProgram, BootMatchesVariableNamesAsEfivarfsWritesThem) {
  const fs::path Folder = FixtureCopy();
  // The names made from this differ from real ones in case alone, so the scratch folder must be on
  // a case-sensitive file system; elsewhere the first copy below would meet an existing file and
  // throw.
  const std::string Upper = "-8BE4DF61-93CA-11D2-AA0D-00E098032B8C";
  // Upper-case duplicates of real variables, and an entry only upper case names.
  fs::copy_file(Folder / (std::string("Boot0001") + kGlobal), Folder / ("Boot0000" + Upper));
  fs::copy_file(Folder / (std::string("Boot0000") + kGlobal), Folder / ("Boot0009" + Upper));
  // If this spelling were read, the order would be 0009 alone.
  std::ofstream(Folder / ("BootOrder" + Upper), std::ios::binary)
      << std::string("\x07\0\0\0\x09\0", 6);
  // A lower-case digit is no option number either.
  fs::copy_file(Folder / (std::string("Boot0000") + kGlobal),
                Folder / (std::string("Boot000a") + kGlobal));
  const OUTCOME Result = Run("boot --json --efivars '" + Folder.string() + "'");
  ASSERT_EQ(Result.Status, 0) << Result.Error;
  const json Boot = Documents(Result).at(0);
  EXPECT_EQ(Boot.at("boot_order"), json({"0003", "0000", "0001", "0002", "0004", "0007"}));
  std::vector<std::string> Names;
  for (const json &Listed : Boot.at("entries")) Names.push_back(Listed.at("name"));
  EXPECT_EQ(Names, (std::vector<std::string>{"Boot0003", "Boot0000", "Boot0001", "Boot0002",
                                             "Boot0004", "Boot0007", "Boot0005"}));
  // The upper-case Boot0000 holds a copy of Boot0001, so this description proves which of the two
  // files was read.
  EXPECT_EQ(Entry(Boot, "Boot0000").at("option").at("description"), "ubuntu");
  EXPECT_EQ(Entry(Boot, "Boot0000").at("file"), std::string("Boot0000") + kGlobal);

  // load-option takes a file for a variable by the same spelling.
  const OUTCOME UpperFile =
      Run("load-option --json '" + (Folder / ("Boot0009" + Upper)).string() + "'");
  // The exact spelling decides here too: under the upper-case name the file is taken for a raw
  // option.
  EXPECT_EQ(Documents(UpperFile).at(0).at("efivarfs"), false);
  const OUTCOME Lower =
      Run("load-option --json '" + (Folder / (std::string("Boot0000") + kGlobal)).string() + "'");
  EXPECT_EQ(Documents(Lower).at(0).at("efivarfs"), true);
}

TEST_F(DevpathProgram, BootExplainsAMissingEfivarsFolder) {
  const fs::path Empty = Scratch / "not-uefi";
  // The root itself must exist, so that the missing efivars folder is what the program reports. A
  // missing root, tried below, has its own message.
  fs::create_directories(Empty / "dev");
  OUTCOME Result = Run("boot --root '" + Empty.string() + "'");
  EXPECT_EQ(Result.Status, 1);
  // Compared whole: the system's reason is followed by the likely causes and by the option that
  // gets round them.
  EXPECT_EQ(Result.Error, "devpath boot: cannot open the folder '" + Empty.string() +
                              "/sys/firmware/efi/efivars': No such file or directory; the "
                              "system was not started through UEFI, or efivarfs is not mounted "
                              "at /sys/firmware/efi/efivars; name a folder of variables with "
                              "--efivars DIR\n");
  Result = Run("boot --root '" + (Scratch / "nowhere").string() + "'");
  EXPECT_EQ(Result.Status, 1);
  EXPECT_NE(Result.Error.find("cannot open the root folder"), std::string::npos) << Result.Error;
}

// An option "A" with the path given in hex, for load-option.
std::string OptionWithPath(const std::string &Path) {
  // Path must be hex without spaces, since its length in digits halved is the length in bytes. The
  // field is little-endian: 22 bytes give "1600" and 300 bytes (0x012C) give "2C01". Above 65535
  // bytes the high part needs more than two digits and the field no longer holds.
  char Length[8];
  std::snprintf(Length, sizeof Length, "%02X%02X", static_cast<unsigned>(Path.size() / 2 & 0xFF),
                static_cast<unsigned>(Path.size() / 2 >> 8));
  // Attributes 4, length 2 and "A" with its terminator 4 make 10, so the first node of the path is
  // at offset 10.
  return std::string("01000000") + Length + "41000000" + Path;
}

TEST_F(DevpathProgram, JsonNodesCarryTheirFieldsByName) {
  struct NODE_CASE {
    const char *Path;  // hex, without the end node
    // Index of the node to check in the first path, because some cases need other nodes round it.
    size_t Node;
    const char *Name;  // null: none
    const char *Fields;
  };
  // Raw node bytes against the fields expected of them. In the first case 0008000000000000 is
  // little-endian 0x800, so start is 2048, and the GUID's first bytes 2B1E3C5A read 5A3C1E2B. In
  // the IPv4 case the node stores the local address before the remote one. The last case picks the
  // node 7F010400 that ends one instance of a path; it has neither a name nor fields.
  const NODE_CASE Cases[] = {
      {"04012A0001000000000800000000000000001000000000002B1E3C5A4F7D9B4A8C6D1E2F3A4B5C6D0202", 0,
       "HD",
       R"({"partition": 1, "signature_type": "GPT",
           "signature": "5A3C1E2B-7D4F-4A9B-8C6D-1E2F3A4B5C6D", "start": 2048, "size": 1048576})"},
      {"04012A00020000003F0000000000000000100000000000007856341200000000000000000000000001 01", 0,
       "HD",
       R"({"partition": 2, "signature_type": "MBR", "signature": "0x12345678", "start": 63,
           "size": 4096})"},
      {"02010C00D041030A000000000101060003 00", 1, "Pci", R"({"device": 0, "function": 3})"},
      {"02010C00D041030A00000000", 0, "PciRoot", R"({"uid": 0})"},
      {"030B2500525400123456000000000000000000000000000000000000000000000000000001", 0, "MAC",
       R"({"address": "525400123456", "if_type": 1})"},
      {"030C1B00C0A80002C0A8000100000000060001C0A800FEFFFFFF00", 0, "IPv4",
       R"({"remote_address": "192.168.0.1", "protocol": "TCP", "address_type": "Static",
           "local_address": "192.168.0.2", "gateway": "192.168.0.254",
           "subnet_mask": "255.255.255.0"})"},
      // A text that holds a comma stays one field.
      {"03180E00687474703A2F2F612C62", 0, "Uri", R"({"uri": "http://a,b"})"},
      {"03180400", 0, "Uri", R"({"uri": ""})"},
      {"03100E0003000100020041004200", 0, "UsbWwid",
       R"({"vendor_id": 1, "product_id": 2, "interface_number": 3, "serial_number": "AB"})"},
      // The last parameter repeats.
      {"031F150001"
       "20010DB8000000000000000000000053"
       "",
       0, "Dns", R"({"server": ["2001:0DB8:0000:0000:0000:0000:0000:0053"]})"},
      {"02031000010000000200000003000000", 0, "AcpiAdr", R"({"adr": [1, 2, 3]})"},
      {"0301080001000000", 0, "Ata", R"({"channel": "Secondary", "drive": "Master", "lun": 0})"},
      // No formatter: the generic form, its bytes as data.
      {"2001050042", 0, "Path", R"({"data": "42"})"},
      {"03070600AABB", 0, "Msg", R"({"data": "AABB"})"},
      {"04040C0041005C0062000000", 0, nullptr, R"({"path": "A\\b"})"},
      {"01010600021F7F01040001010600031F", 1, nullptr, "{}"},
  };
  for (const NODE_CASE &Case : Cases) {
    std::string Path = Case.Path;
    // The spaces must go before OptionWithPath, which would count them as digits and write a wrong
    // path length.
    std::erase(Path, ' ');
    const OUTCOME Result = Run("load-option --json --hex " + OptionWithPath(Path + "7FFF0400"));
    ASSERT_EQ(Result.Status, 0) << Case.Path << "\n" << Result.Error;
    const json Document = Documents(Result).at(0);
    const json &Nodes = Document.at("option").at("paths").at(0).at("nodes");
    // Guards the index below: on a const array, reading past the end is undefined.
    ASSERT_GT(Nodes.size(), Case.Node) << Case.Path;
    const json &Node = Nodes[Case.Node];
    EXPECT_EQ(Node.at("name"), Case.Name ? json(Case.Name) : json(nullptr)) << Case.Path;
    EXPECT_EQ(Node.at("fields"), json::parse(Case.Fields)) << Case.Path << "\n" << Node;
  }

  // The header and the text of each node, with the flags given.
  const OUTCOME Result =
      Run("load-option --json --display-only --hex " + OptionWithPath("03010800010000007FFF0400"));
  const json Ata = Documents(Result).at(0).at("option").at("paths").at(0).at("nodes").at(0);
  // The flag shortens the text to Ata(0x0), while "fields" still has all three values.
  EXPECT_EQ(Ata, json::parse(R"J({"offset": 10, "type": 3, "subtype": 1, "length": 8,
    "name": "Ata", "text": "Ata(0x0)",
    "fields": {"channel": "Secondary", "drive": "Master", "lun": 0}})J"));
}

// Every node the library renders, from texts of every node name: its name is
// one of the node-name table, its fields are that name's parameters in order,
// and a number parameter is a number.
TEST_F(DevpathProgram, JsonNodesOfEveryKindAreNamedAsTheTable) {
  std::string Texts;
  size_t Count = 0;
  for (const round_trip::TEXT_FAMILY &Family : round_trip::TextFamilies()) {
    for (const std::u16string &Text : round_trip::Sample(Family, 6)) {
      bool Plain = true;
      // Printable ASCII only, for two reasons: a newline inside a text would split it into two
      // inputs, and the conversion below narrows each 16-bit unit to one char.
      for (const char16_t Unit : Text) Plain = Plain && Unit >= 0x20 && Unit < 0x7F;
      if (!Plain) continue;
      Texts += std::string(Text.begin(), Text.end()) + "\n";
      ++Count;
    }
  }
  // A text whose values make no node (longer than 65535 bytes) gives no line.
  const OUTCOME Built = Run("from-text", Texts);
  std::string Options;
  size_t Made = 0;
  std::stringstream Lines(Built.Out);
  // Each line of from-text is a complete path with its end node, so it fits into an option as it
  // is. Made counts the lines that came out, which may be fewer than the texts put in.
  for (std::string Hex; std::getline(Lines, Hex); ++Made) Options += OptionWithPath(Hex) + "\n";
  // Without this the test could pass on almost nothing, because the checks below run just over
  // what from-text accepted.
  EXPECT_GT(Made, Count / 2);
  const OUTCOME Listed = Run("load-option --json", Options);
  ASSERT_EQ(Listed.Status, 0) << Listed.Error;
  const std::vector<json> Parsed = Documents(Listed);
  ASSERT_EQ(Parsed.size(), Made);

  // Names used for nodes without a format of their own. Their bytes come as a single "data"
  // string, so there are no parameters to look up.
  const std::set<std::string> Generic = {"Path", "HardwarePath", "AcpiPath",
                                         "Msg",  "MediaPath",    "BbsPath"};
  for (const json &Document : Parsed) {
    for (const json &Path : Document.at("option").at("paths")) {
      for (const json &Node : Path.at("nodes")) {
        const json &Fields = Node.at("fields");
        if (Node.at("name").is_null()) {
          const bool FilePath = Node.at("type") == 4 && Node.at("subtype") == 4;
          // A node without a name is either a file path, type 4 subtype 4, whose one field repeats
          // its text, or has an empty object of fields.
          EXPECT_EQ(Fields, FilePath ? json({{"path", Node.at("text")}}) : json::object()) << Node;
          continue;
        }
        const std::string Name = Node.at("name");
        if (Generic.count(Name) != 0) {
          EXPECT_EQ(Fields.size(), 1u) << Node;
          EXPECT_TRUE(Fields.at("data").is_string()) << Node;
          continue;
        }
        const NODE_PARAMETER_LIST *List =
            FindNodeParameters(std::u16string(Name.begin(), Name.end()));
        // Must be an ASSERT, since List is dereferenced below.
        ASSERT_NE(List, nullptr) << Node;
        std::vector<std::string> Names, Wanted;
        for (const auto &[Key, Value] : Fields.items()) Names.push_back(Key);
        for (const NODE_PARAMETER &Parameter : List->Parameters) {
          Wanted.push_back(Parameter.Name);
          const json &Value = Fields.at(Parameter.Name);
          if (Parameter.Kind == NODE_PARAMETER_KIND::Number ||
              Parameter.Kind == NODE_PARAMETER_KIND::HexNumber) {
            // The last parameter of some nodes repeats, and its value is then an array. Wrapping a
            // single value in an array lets one loop check both forms; null is accepted in place
            // of a number.
            for (const json &One : Value.is_array() ? Value : json::array({Value})) {
              EXPECT_TRUE(One.is_number() || One.is_null()) << Parameter.Name << " of " << Node;
            }
          }
        }
        std::sort(Wanted.begin(), Wanted.end());  // json keeps its keys sorted
        // Equal lists mean that no parameter is missing and no extra field has slipped in.
        EXPECT_EQ(Names, Wanted) << Node;
      }
    }
  }
}

TEST_F(DevpathProgram, LoadOptionResolvesOnTheSystemItIsGiven) {
  const std::string File =
      (kRoot / "sys/firmware/efi/efivars" / (std::string("Boot0000") + kGlobal)).string();
  OUTCOME Result = Run("load-option --root '" + kRoot.string() + "' '" + File + "'");
  EXPECT_EQ(Result.Status, 0) << Result.Error;
  EXPECT_NE(Result.Out.find("\n  On this system: /dev/sda1 (partition 1, matches) mounted at "
                            "/boot/efi, file /boot/efi/EFI/Ubuntu/shimx64.EFI exists\n"),
            std::string::npos)
      << Result.Out;
  // Without --root a file that is not this system's variable is not resolved.
  Result = Run("load-option '" + File + "'");
  EXPECT_EQ(Result.Out.find("On this system"), std::string::npos) << Result.Out;
  Result = Run("load-option --json '" + File + "'");
  // The JSON keeps the "resolved" object and says so in its state, where the text output leaves
  // the line out.
  EXPECT_EQ(Documents(Result).at(0).at("option").at("paths").at(0).at("resolved").at("state"),
            "not-resolved");
  // A system that says nothing about its partitions.
  Result = Run("load-option --json --root '" + (kRoot / "media").string() + "' '" + File + "'");
  // The fixture's media folder serves as a root without a dev folder, so there is nothing to
  // compare the path with. That gives not-resolved with a reason, and not no-partition, which
  // would claim that the partition is gone.
  const json Silent = Documents(Result).at(0).at("option").at("paths").at(0).at("resolved");
  EXPECT_EQ(Silent.at("state"), "not-resolved");
  EXPECT_EQ(Silent.at("reason"), "no /dev/disk/by-partuuid on this system");
  EXPECT_EQ(Silent.at("partuuid"), "5a3c1e2b-7d4f-4a9b-8c6d-1e2f3a4b5c6d");
}

}  // namespace
