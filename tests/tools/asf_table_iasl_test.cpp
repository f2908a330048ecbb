// iasl -d and asf-table decode agree on every field of our two tables: each
// value iasl prints, turned back into bytes by its own reading, equals the
// bytes asf-table's value stands for at the same offsets, and both cover
// every byte of the table. A third table carries a manufacturer ID whose four
// bytes differ, so that a byte-order slip on either side shows. The text
// acpidump writes of our tables reads back to them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "host/firmware/asf_platform.h"
#include "support/asf_table_fixtures.h"
#include "support/tool_run.h"

namespace {

using fixtures::BYTES;
using fixtures::DriverTable;
using tool_run::ReadFile;
using tool_run::Shell;
using BYTE_MAP = std::map<size_t, uint8_t>;  // offset -> the byte a decoder says is there

void Put(BYTE_MAP &Map, size_t Offset, const BYTES &Bytes, const std::string &Where) {
  for (size_t Index = 0; Index < Bytes.size(); ++Index) {
    EXPECT_EQ(Map.count(Offset + Index), 0u)
        << Where << " names byte " << Offset + Index << " twice";
    Map[Offset + Index] = Bytes[Index];
  }
}

BYTES Hex(const std::string &Digits) {
  BYTES Bytes;
  for (size_t Index = 0; Index + 1 < Digits.size(); Index += 2) {
    Bytes.push_back(static_cast<uint8_t>(std::stoul(Digits.substr(Index, 2), nullptr, 16)));
  }
  return Bytes;
}

// "[02Ch 0044   4]   Manufacturer ID : 78563412": a number of that many bytes,
// least significant first; a quoted text; or a list of bytes.
BYTE_MAP IaslFields(const std::string &Listing) {
  BYTE_MAP Map;
  const std::regex Line(R"(^\[([0-9A-F]+)h [0-9]+ +([0-9]+)\] +(.*?) : (.*?) *$)");
  std::istringstream Lines(Listing);
  for (std::string Text; std::getline(Lines, Text);) {
    std::smatch Match;
    if (!std::regex_match(Text, Match, Line)) continue;
    const size_t Offset = std::stoul(Match[1], nullptr, 16), Size = std::stoul(Match[2]);
    std::string Value = Match[4];
    BYTES Bytes;
    if (!Value.empty() && Value[0] == '"') {
      const std::string Quoted = Value.substr(1, Value.find('"', 1) - 1);
      Bytes.assign(Quoted.begin(), Quoted.end());
    } else if (std::regex_match(Value, std::regex(R"(([0-9A-F]{2} )+[0-9A-F]{2})"))) {
      Bytes = Hex(std::regex_replace(Value, std::regex(" "), ""));
    } else {
      const std::string Number = Value.substr(0, Value.find(' '));  // "00 [ASF Information]"
      Bytes = Hex(Number);
      std::reverse(Bytes.begin(), Bytes.end());
      EXPECT_EQ(Bytes.size(), Size) << Text;
    }
    Put(Map, Offset, Bytes, "iasl: " + Text);
  }
  return Map;
}

// asf-table's values: numbers by their byte order, texts as their characters,
// byte strings as they are.
BYTE_MAP AsfTableFields(const nlohmann::json &Document) {
  BYTE_MAP Map;
  auto Add = [&](const nlohmann::json &Fields) {
    for (const auto &Field : Fields) {
      const size_t Offset = Field["offset"], Size = Field["size"];
      const auto &Value = Field["value"];
      BYTES Bytes;
      if (Value.is_number()) {
        uint64_t Number = Value;
        for (size_t Index = 0; Index < Size; ++Index, Number >>= 8) Bytes.push_back(Number & 0xFF);
        if (Field.value("big_endian", false)) std::reverse(Bytes.begin(), Bytes.end());
      } else if (Value.is_string()) {
        const std::string Characters = Value;
        Bytes.assign(Characters.begin(), Characters.end());
      } else {
        Bytes = Value.get<BYTES>();
      }
      EXPECT_EQ(Bytes.size(), Size) << Field.dump();
      Put(Map, Offset, Bytes, "asf-table: " + Field.dump());
    }
  };
  Add(Document["header"]);
  for (const auto &Record : Document["records"]) {
    Add(Record["fields"]);
    for (const auto &Row : Record["rows"]) Add(Row["fields"]);
    Add(Record["data"]);
  }
  return Map;
}

// A missing ACPI tool fails in CI and skips on a developer's machine.
#define REQUIRE_TOOL(Tool)                                                    \
  do {                                                                        \
    if (Shell("command -v " Tool " >/dev/null") != 0) {                       \
      const char *Ci = std::getenv("CI");                                     \
      if (Ci != nullptr && std::string(Ci) == "true") {                       \
        FAIL() << Tool " is not installed (run scripts/install-deps.sh)";     \
      }                                                                       \
      GTEST_SKIP() << Tool " is not installed (run scripts/install-deps.sh)"; \
    }                                                                         \
  } while (0)

std::filesystem::path WorkDir(const char *Name) {
  auto Dir = std::filesystem::path(KESTO_BINARY_DIR) / Name;
  std::filesystem::remove_all(Dir);
  std::filesystem::create_directories(Dir);
  return Dir;
}

void WriteTable(const std::filesystem::path &Path, const BYTES &Table) {
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char *>(Table.data()),
             static_cast<std::streamsize>(Table.size()));
}

const std::string kProgram = (std::filesystem::path(KESTO_BINARY_DIR) / "bin/asf-table").string();

TEST(AsfTableAndIasl, AgreeOnEveryFieldOfOurTables) {
  REQUIRE_TOOL("iasl");
  BYTES Manufacturer = DriverTable(true);
  const BYTES Iana = {0x12, 0x34, 0x56, 0x78};
  std::copy(Iana.begin(), Iana.end(), Manufacturer.begin() + fixtures::kInfo + 8);
  const std::pair<const char *, BYTES> Tables[] = {
      {"alert", DriverTable(true)},
      {"noalert", DriverTable(false)},
      {"manufacturer", fixtures::Completed(Manufacturer)}};
  const auto Dir = WorkDir("asf-table-iasl");
  const std::string &Program = kProgram;
  for (const auto &[Name, Table] : Tables) {
    SCOPED_TRACE(Name);
    const auto Dat = Dir / (std::string(Name) + ".dat");
    WriteTable(Dat, Table);
    ASSERT_EQ(Shell("cd '" + Dir.string() + "' && iasl -d '" + Dat.filename().string() +
                    "' >/dev/null 2>&1"),
              0);
    const std::string Listing = ReadFile(Dir / (std::string(Name) + ".dsl"));
    ASSERT_EQ(Shell("'" + Program + "' decode --json '" + Dat.string() + "' >'" + Dat.string() +
                    ".json'"),
              0);
    const BYTE_MAP Iasl = IaslFields(Listing);
    const BYTE_MAP Ours = AsfTableFields(nlohmann::json::parse(ReadFile(Dat.string() + ".json")));
    EXPECT_EQ(Iasl.size(), Table.size()) << Listing;
    EXPECT_EQ(Ours.size(), Table.size());
    EXPECT_EQ(Iasl, Ours) << Listing;
    // Both read the table right, not merely alike.
    BYTE_MAP Actual;
    for (size_t Offset = 0; Offset < Table.size(); ++Offset) Actual[Offset] = Table[Offset];
    EXPECT_EQ(Ours, Actual);
  }
}

// The text acpidump itself writes of a table file is read back to the table.
TEST(AsfTableAndAcpidump, ReadsTheTextAcpidumpWrites) {
  REQUIRE_TOOL("acpidump");
  const auto Dir = WorkDir("asf-table-acpidump");
  for (bool WithAlert : {true, false}) {
    const BYTES Table = DriverTable(WithAlert);
    const std::string Dat = (Dir / "asf.dat").string(), Text = (Dir / "acpidump.txt").string();
    WriteTable(Dat, Table);
    ASSERT_EQ(Shell("acpidump -f '" + Dat + "' >'" + Text + "' 2>/dev/null"), 0);
    ASSERT_EQ(Shell("'" + kProgram + "' decode --json '" + Text + "' >'" + Text + ".json'"), 0)
        << ReadFile(Text);
    const auto Document = nlohmann::json::parse(ReadFile(Text + ".json"));
    EXPECT_EQ(Document["form"], "acpidump");
    BYTE_MAP Actual;
    for (size_t Offset = 0; Offset < Table.size(); ++Offset) Actual[Offset] = Table[Offset];
    EXPECT_EQ(AsfTableFields(Document), Actual) << ReadFile(Text);
    EXPECT_EQ(
        Shell("'" + kProgram + "' check " + (WithAlert ? "--expect-alert" : "--expect-no-alert") +
              " '" + Text + "' >/dev/null"),
        0);
  }
}

}  // namespace
