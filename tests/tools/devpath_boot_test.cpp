// devpath boot and load-option on the fake efivarfs folder in
// tests/fixtures/efivars, and the JSON of every command, read back as JSON.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr char kGlobal[] = "-8be4df61-93ca-11d2-aa0d-00e098032b8c";

struct RUN {
  int Status = -1;
  std::string Output, Error;
};

std::string ReadFile(const fs::path &Path) {
  std::ifstream File(Path, std::ios::binary);
  std::stringstream Text;
  Text << File.rdbuf();
  return Text.str();
}

class DevpathProgram : public ::testing::Test {
 protected:
  fs::path Scratch;

  void SetUp() override {
    Scratch = fs::temp_directory_path() /
              ("devpath_boot_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Scratch);
    fs::create_directories(Scratch);
  }
  void TearDown() override { fs::remove_all(Scratch); }

  RUN Run(const std::string &Arguments, const std::string &Input = "") {
    const fs::path Program = fs::path(KESTO_BINARY_DIR) / "bin/devpath";
    const fs::path In = Scratch / "in", Out = Scratch / "out", Err = Scratch / "err";
    std::ofstream(In, std::ios::binary) << Input;
    const std::string Command = "'" + Program.string() + "' " + Arguments + " < '" + In.string() +
                                "' > '" + Out.string() + "' 2> '" + Err.string() + "'";
    const int Raw = std::system(Command.c_str());
    RUN Result;
    if (WIFEXITED(Raw)) Result.Status = WEXITSTATUS(Raw);
    Result.Output = ReadFile(Out);
    Result.Error = ReadFile(Err);
    return Result;
  }

  // One document a line, each parsed.
  static std::vector<json> Documents(const RUN &Result) {
    std::vector<json> Parsed;
    std::stringstream Lines(Result.Output);
    for (std::string Line; std::getline(Lines, Line);) {
      Parsed.push_back(json::parse(Line));
      EXPECT_EQ(Parsed.back().at("schema_version"), 1);
    }
    return Parsed;
  }

  fs::path FixtureCopy() {
    const fs::path Folder = Scratch / "efivars";
    fs::copy(fs::path(KESTO_SOURCE_DIR) / "tests/fixtures/efivars", Folder);
    fs::remove(Folder / "make.sh");
    return Folder;
  }
};

const json &Entry(const json &Document, const std::string &Name) {
  for (const json &Candidate : Document.at("entries")) {
    if (Candidate.at("name") == Name) return Candidate;
  }
  static const json kNone;
  ADD_FAILURE() << "no entry " << Name;
  return kNone;
}

TEST_F(DevpathProgram, BootListsTheFixtureInBootOrderThenTheRest) {
  const RUN Result = Run("boot --json --efivars '" + FixtureCopy().string() + "'");
  ASSERT_EQ(Result.Status, 0) << Result.Error;
  const std::vector<json> Parsed = Documents(Result);
  ASSERT_EQ(Parsed.size(), 1u);
  const json &Boot = Parsed[0];
  EXPECT_EQ(Boot.at("command"), "boot");
  EXPECT_EQ(Boot.at("boot_current"), "0000");
  EXPECT_EQ(Boot.at("boot_next"), "0001");
  EXPECT_EQ(Boot.at("boot_order"), json({"0003", "0000", "0001", "0002", "0004", "0007"}));

  std::vector<std::string> Names;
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
  EXPECT_EQ(Linux.at("optional_data").at("offset"), 86);
  EXPECT_TRUE(Linux.at("complete"));

  // The malformed node: its path's prefix, the reason and the bytes from it on.
  const json &Broken = Entry(Boot, "Boot0004").at("option");
  EXPECT_FALSE(Broken.at("complete"));
  const json &Path = Broken.at("paths")[0];
  EXPECT_EQ(Path.at("text"), "PciRoot(0x0)/Pci(0x1F,0x2)");
  EXPECT_FALSE(Path.at("complete"));
  EXPECT_EQ(Path.at("malformed").at("reason"), "length-below-4");
  EXPECT_EQ(Path.at("malformed").at("offset"), 48);
  EXPECT_EQ(Path.at("malformed").at("rest"), "031201000000FFFF00007FFF0400");

  EXPECT_TRUE(Entry(Boot, "Boot0007").at("option").is_null());
  EXPECT_NE(Entry(Boot, "Boot0007").at("error").get<std::string>().find("no variable"),
            std::string::npos);

  const json &Shell = Entry(Boot, "Boot0005");
  EXPECT_FALSE(Shell.at("in_boot_order"));
  EXPECT_TRUE(Shell.at("option").at("hidden"));
  EXPECT_EQ(Shell.at("option").at("attribute_names"), json({"ACTIVE", "HIDDEN", "CATEGORY_APP"}));
  EXPECT_EQ(Shell.at("option").at("optional_data").at("hex"), "DEADBEEF01000000");
  EXPECT_TRUE(Shell.at("option").at("optional_data").at("text").is_null());
  EXPECT_EQ(Shell.at("variable_attributes"), 7);
}

TEST_F(DevpathProgram, BootTextShowsEachBlockAndTheMalformedRest) {
  const RUN Result = Run("boot --efivars '" + FixtureCopy().string() + "'");
  ASSERT_EQ(Result.Status, 0) << Result.Error;
  EXPECT_EQ(Result.Error, "");
  const std::string &Text = Result.Output;
  EXPECT_TRUE(
      Text.starts_with("BootCurrent: 0000\nBootNext: 0001\n"
                       "BootOrder: 0003,0000,0001,0002,0004,0007\n\nBoot0003\n"))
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
  EXPECT_EQ(Text.find("Optional data text: \xEF"), std::string::npos);
}

TEST_F(DevpathProgram, BootReadsOnlyRegularFilesNamedInTheFolder) {
  const fs::path Folder = FixtureCopy();
  // An outside file holding a well-formed option, reached by links that must not be followed.
  const fs::path Outside = Scratch / "outside";
  fs::copy_file(Folder / (std::string("Boot0000") + kGlobal), Outside);
  fs::create_symlink(Outside, Folder / (std::string("Boot0007") + kGlobal));  // in BootOrder
  fs::create_symlink(Outside, Folder / (std::string("Boot0009") + kGlobal));
  fs::create_directory(Folder / (std::string("Boot000A") + kGlobal));
  ASSERT_EQ(::mkfifo((Folder / (std::string("Boot000B") + kGlobal)).c_str(), 0600), 0);

  const RUN Result = Run("boot --json --efivars '" + Folder.string() + "'");
  ASSERT_EQ(Result.Status, 0) << Result.Error;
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
  RUN Result = Run("boot --efivars '" + Empty.string() + "'");
  EXPECT_EQ(Result.Status, 1);
  EXPECT_NE(Result.Error.find("no boot option"), std::string::npos) << Result.Error;

  Result = Run("boot --json --efivars '" + (Scratch / "missing").string() + "'");
  EXPECT_EQ(Result.Status, 1);
  const json Missing = Documents(Result).at(0);
  EXPECT_NE(Missing.at("error").get<std::string>().find("cannot open the folder"),
            std::string::npos);
  EXPECT_TRUE(Missing.at("entries").empty());

  // A BootOrder of an odd size and a BootCurrent of the wrong size are shown, not fatal.
  const fs::path Folder = FixtureCopy();
  std::ofstream(Folder / (std::string("BootOrder") + kGlobal), std::ios::binary)
      << std::string("\x07\0\0\0\x05\0\x01", 7);
  std::ofstream(Folder / (std::string("BootCurrent") + kGlobal), std::ios::binary)
      << std::string("\x07\0\0\0\x05", 5);
  Result = Run("boot --json --efivars '" + Folder.string() + "'");
  EXPECT_EQ(Result.Status, 0) << Result.Error;
  const json Odd = Documents(Result).at(0);
  EXPECT_EQ(Odd.at("boot_order"), json({"0005"}));
  EXPECT_TRUE(Odd.at("boot_current").is_null());
  EXPECT_EQ(Odd.at("malformed").size(), 2u);
  EXPECT_EQ(Odd.at("entries")[0].at("name"), "Boot0005");
}

TEST_F(DevpathProgram, LoadOptionReadsAVariableFileByItsName) {
  const fs::path Fixture =
      fs::path(KESTO_SOURCE_DIR) / "tests/fixtures/efivars" / (std::string("Boot0003") + kGlobal);
  RUN Result = Run("load-option --json '" + Fixture.string() + "'");
  ASSERT_EQ(Result.Status, 0) << Result.Error;
  json Document = Documents(Result).at(0);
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
  EXPECT_EQ(Documents(Result).at(0).at("option").at("attributes"), 7);  // the variable's
}

TEST_F(DevpathProgram, LoadOptionFromHexAndStandardInput) {
  // "A", PciRoot(0x0)/Pci(0x1F,0x2), then UTF-16 "ro".
  const std::string Option =
      "01000000 1600 41000000 02010C00D041030A00000000 01010600021F 7FFF0400 72006F000000";
  RUN Result = Run("load-option --hex " + Option);
  EXPECT_EQ(Result.Status, 0);
  EXPECT_EQ(Result.Output,
            "Description: A\nAttributes: 0x00000001 ACTIVE CATEGORY_BOOT\n"
            "Path: PciRoot(0x0)/Pci(0x1F,0x2)\nOptional data: 72006F000000\n"
            "Optional data text: ro\n");

  // One option a line; a line that cannot be decoded gives its document and status 1.
  Result = Run("load-option --json", Option + "\n0100\nzz\n");
  EXPECT_EQ(Result.Status, 1);
  const std::vector<json> Parsed = Documents(Result);
  ASSERT_EQ(Parsed.size(), 3u);
  EXPECT_EQ(Parsed[0].at("option").at("paths")[0].at("text"), "PciRoot(0x0)/Pci(0x1F,0x2)");
  EXPECT_TRUE(Parsed[1].at("option").is_null());
  EXPECT_NE(Parsed[1].at("error").get<std::string>().find("6-byte header"), std::string::npos);
  EXPECT_NE(Parsed[2].at("error").get<std::string>().find("not a hexadecimal digit"),
            std::string::npos);
  EXPECT_NE(Result.Error.find("line 2: "), std::string::npos) << Result.Error;
}

TEST_F(DevpathProgram, TextFromTheVariableCannotForgeLines) {
  // Description "A\nPath: x": the newline is shown as U+FFFD in the text and kept in JSON.
  const std::string Option = "00000000 0000 41000A0050006100740068003A0020007800 0000";
  RUN Result = Run("load-option --hex " + Option);
  EXPECT_EQ(Result.Output.find("\nPath: x"), std::string::npos) << Result.Output;
  EXPECT_NE(Result.Output.find("Description: A\xEF\xBF\xBDPath: x\n"), std::string::npos);
  Result = Run("load-option --json --hex " + Option);
  EXPECT_EQ(Documents(Result).at(0).at("option").at("description"), "A\nPath: x");
}

TEST_F(DevpathProgram, ToTextAndFromTextJsonCarryTheResultOrTheError) {
  RUN Result = Run("to-text --json", "02010C00D041030A000000007FFF0400\n01010200\n");
  EXPECT_EQ(Result.Status, 1);
  std::vector<json> Parsed = Documents(Result);
  ASSERT_EQ(Parsed.size(), 2u);
  EXPECT_EQ(Parsed[0].at("text"), "PciRoot(0x0)");
  EXPECT_TRUE(Parsed[0].at("error").is_null());
  EXPECT_TRUE(Parsed[1].at("text").is_null());
  EXPECT_EQ(Parsed[1].at("error").at("reason"), "length-below-4");
  EXPECT_EQ(Parsed[1].at("error").at("offset"), 0);

  Result = Run("to-text --json 01010600021F");
  EXPECT_EQ(Documents(Result).at(0).at("error").at("reason"), "no-end-node");

  Result = Run("from-text --json", "PciRoot(0x0)\nPci(0,0)/\xC3\n");
  EXPECT_EQ(Result.Status, 1);
  Parsed = Documents(Result);
  ASSERT_EQ(Parsed.size(), 2u);
  EXPECT_EQ(Parsed[0].at("command"), "from-text");
  EXPECT_EQ(Parsed[0].at("hex"), "02010C00D041030A000000007FFF0400");
  EXPECT_TRUE(Parsed[0].at("error").is_null());
  EXPECT_TRUE(Parsed[1].at("hex").is_null());
  EXPECT_EQ(Parsed[1].at("error").at("reason"), "bad-utf8");
  EXPECT_EQ(Parsed[1].at("error").at("offset"), 9);
  EXPECT_EQ(Parsed[1].at("input"), "Pci(0,0)/\xEF\xBF\xBD");  // the bad byte replaced

  Result = Run("from-text --json --node ''");
  EXPECT_EQ(Documents(Result).at(0).at("error").at("reason"), "empty-node");
}

}  // namespace
