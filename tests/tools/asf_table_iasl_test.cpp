// iasl -d and asf-table decode agree on every field of our two tables: each
// value iasl prints, turned back into bytes by its own reading, equals the
// bytes asf-table's value stands for at the same offsets, and both cover
// every byte of the table. A third table carries a manufacturer ID whose four
// bytes differ, so that a byte-order slip on either side shows.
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

#include "host/asf_platform.h"
#include "support/asf_table_fixtures.h"

namespace {

using fixtures::BYTES;
using BYTE_MAP = std::map<size_t, uint8_t>;  // offset -> the byte a decoder says is there

std::string ReadFile(const std::filesystem::path &Path) {
  std::ifstream File(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

int Shell(const std::string &Command) {
  const int Raw = std::system(Command.c_str());
  return WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
}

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

BYTES DriverTable(bool WithAlert) {
  ASF_PLATFORM Platform = DefaultAsfPlatform();
  Platform.Setup = std::vector<UINT8>(56, 0);
  (*Platform.Setup)[34] = WithAlert ? 1 : 0;
  const ASF_RUN_RESULT Run = RunNativeAsfDriver(Platform);
  return Run.Installed() ? Run.Tables.front().Bytes : BYTES{};
}

TEST(AsfTableAndIasl, AgreeOnEveryFieldOfOurTables) {
  if (Shell("command -v iasl >/dev/null") != 0) {
    if (const char *Ci = std::getenv("CI"); Ci != nullptr && std::string(Ci) == "true") {
      FAIL() << "iasl is not installed (run scripts/install-deps.sh)";
    }
    GTEST_SKIP() << "iasl is not installed (run scripts/install-deps.sh)";
  }
  BYTES Manufacturer = DriverTable(true);
  const BYTES Iana = {0x12, 0x34, 0x56, 0x78};
  std::copy(Iana.begin(), Iana.end(), Manufacturer.begin() + fixtures::kInfo + 8);
  const std::pair<const char *, BYTES> Tables[] = {
      {"alert", DriverTable(true)},
      {"noalert", DriverTable(false)},
      {"manufacturer", fixtures::Completed(Manufacturer)}};
  const auto Dir = std::filesystem::path(KESTO_BINARY_DIR) / "asf-table-iasl";
  std::filesystem::remove_all(Dir);
  std::filesystem::create_directories(Dir);
  const std::string Program = (std::filesystem::path(KESTO_BINARY_DIR) / "bin/asf-table").string();
  for (const auto &[Name, Table] : Tables) {
    SCOPED_TRACE(Name);
    const auto Dat = Dir / (std::string(Name) + ".dat");
    std::ofstream(Dat, std::ios::binary)
        .write(reinterpret_cast<const char *>(Table.data()),
               static_cast<std::streamsize>(Table.size()));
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

}  // namespace
