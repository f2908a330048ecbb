// The C library against the devpath converter: over the round-trip corpus (every
// node name and node kind), each conversion in both directions, as a node and
// as a path, under every flag setting, gives the converter's bytes, and a
// refused input the converter's refusal and offset. The same conversions run
// from several threads at once give the same results. Then the refusals that
// only the C interface has.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "devpath/round_trip/round_trip_corpus.h"
#include "host/kesto_version.h"
#include "host/text/text_encoding.h"
#include "kesto/devpath.h"
#include "support/tool_run.h"

namespace {

using JSON = nlohmann::json;

// The converter's refusal reasons, by the status the library gives for them.
const std::map<std::string, kesto_devpath_status> kStatusOfReason = {
    {"header-truncated", KESTO_DEVPATH_MALFORMED},
    {"length-below-4", KESTO_DEVPATH_MALFORMED},
    {"length-past-end", KESTO_DEVPATH_MALFORMED},
    {"no-end-node", KESTO_DEVPATH_MALFORMED},
    {"node-size-mismatch", KESTO_DEVPATH_MALFORMED},
    {"bad-utf8", KESTO_DEVPATH_BAD_TEXT},
    {"empty-node", KESTO_DEVPATH_BAD_TEXT},
    {"node-refused", KESTO_DEVPATH_BAD_TEXT},
    {"too-long", KESTO_DEVPATH_TOO_LONG},
    {"node-too-long", KESTO_DEVPATH_TOO_LONG},
    {"out-of-memory", KESTO_DEVPATH_NO_MEMORY},
};

struct RESULT {
  kesto_devpath_status Status = KESTO_DEVPATH_OK;
  std::string Output;  // the text, or the binary as hex
  size_t Offset = KESTO_DEVPATH_NO_OFFSET;

  bool operator==(const RESULT &) const = default;
};

std::ostream &operator<<(std::ostream &Out, const RESULT &Result) {
  return Out << "status " << Result.Status << " \"" << Result.Output << "\" offset "
             << static_cast<long long>(Result.Offset);
}

std::string Hex(const uint8_t *Bytes, size_t Size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string Out;
  for (size_t Index = 0; Index < Size; ++Index) {
    Out += kDigits[Bytes[Index] >> 4];
    Out += kDigits[Bytes[Index] & 0xF];
  }
  return Out;
}

std::vector<uint8_t> FromHex(const std::string &Digits) {
  std::vector<uint8_t> Bytes;
  for (size_t Index = 0; Index + 1 < Digits.size(); Index += 2) {
    Bytes.push_back(static_cast<uint8_t>(std::stoi(Digits.substr(Index, 2), nullptr, 16)));
  }
  return Bytes;
}

// The library, given an exact-size heap copy, so a read past size is reported.
RESULT ApiToText(const std::vector<uint8_t> &Bytes, bool Node, unsigned Flags) {
  const std::unique_ptr<uint8_t[]> Copy(new uint8_t[Bytes.size() + (Bytes.empty() ? 1 : 0)]);
  if (!Bytes.empty()) std::memcpy(Copy.get(), Bytes.data(), Bytes.size());
  RESULT Result;
  char *Text = nullptr;
  Result.Status =
      Node ? kesto_devpath_node_to_text(Copy.get(), Bytes.size(), Flags, &Text, &Result.Offset)
           : kesto_devpath_to_text(Copy.get(), Bytes.size(), Flags, &Text, &Result.Offset);
  EXPECT_EQ(Text != nullptr, Result.Status == KESTO_DEVPATH_OK);
  if (Text != nullptr) Result.Output = Text;
  kesto_devpath_free(Text);
  return Result;
}

RESULT ApiFromText(const std::string &Text, bool Node) {
  RESULT Result;
  void *Path = nullptr;
  size_t Size = 0;
  Result.Status = Node ? kesto_devpath_node_from_text(Text.c_str(), &Path, &Size, &Result.Offset)
                       : kesto_devpath_from_text(Text.c_str(), &Path, &Size, &Result.Offset);
  EXPECT_EQ(Path != nullptr, Result.Status == KESTO_DEVPATH_OK);
  if (Path != nullptr) Result.Output = Hex(static_cast<const uint8_t *>(Path), Size);
  kesto_devpath_free(Path);
  return Result;
}

// One run of the converter with --json over Lines, one result a line.
std::vector<RESULT> RunConverter(const std::string &Arguments,
                                 const std::vector<std::string> &Lines, const char *OutputField) {
  const std::filesystem::path Directory =
      std::filesystem::temp_directory_path() / ("capi_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(Directory);
  const auto In = Directory / "in", Out = Directory / "out";
  {
    std::ofstream File(In, std::ios::binary);
    for (const std::string &Line : Lines) File << Line << '\n';
  }
  const std::string Command = "'" DEVPATH_PATH "' " + Arguments + " --json < '" + In.string() +
                              "' > '" + Out.string() + "' 2> /dev/null";
  EXPECT_NE(tool_run::Shell(Command), -1) << Command;
  std::vector<RESULT> Results;
  std::ifstream File(Out, std::ios::binary);
  for (std::string Line; std::getline(File, Line);) {
    const JSON Document = JSON::parse(Line);
    RESULT Result;
    if (Document["error"].is_null()) {
      Result.Output = Document[OutputField].get<std::string>();
    } else {
      const std::string Reason = Document["error"]["reason"].get<std::string>();
      const auto Status = kStatusOfReason.find(Reason);
      EXPECT_NE(Status, kStatusOfReason.end()) << "no status for the reason " << Reason;
      Result.Status = Status == kStatusOfReason.end() ? KESTO_DEVPATH_BAD_ARGUMENT : Status->second;
      if (!Document["error"]["offset"].is_null()) {
        Result.Offset = Document["error"]["offset"].get<size_t>();
      }
    }
    Results.push_back(Result);
  }
  std::filesystem::remove_all(Directory);
  EXPECT_EQ(Results.size(), Lines.size()) << Command;
  return Results;
}

// Every corpus text that fits on one line, and texts that are refused.
std::vector<std::string> CorpusTexts() {
  std::vector<std::string> Texts;
  for (const round_trip::TEXT_FAMILY &Family : round_trip::TextFamilies()) {
    for (const std::u16string &Member : Family.Members) {
      if (Member.find_first_of(u"\n\r", 0) != std::u16string::npos ||
          Member.find(u'\0') != std::u16string::npos) {
        continue;
      }
      Texts.push_back(Utf16ToUtf8(Member));
    }
  }
  for (const std::string Refused :
       {"Pci(0x1F,\xFF)", "\xC0\x80", "Pci(1,2)/\xE2\x82", "\xED\xA0\x80", "\xF4\x90\x80\x80", "",
        "/", "Pci(0x1F,0x3),,Ata(0)"}) {
    Texts.push_back(Refused);
  }
  Texts.push_back("PciRoot(0)/" + std::string(33000, 'A'));        // a file path node too long
  Texts.push_back(std::string(1000001, 'B'));                      // a text too long
  Texts.push_back("Uri(" + std::string(70000, 'u') + ")/Ata(0)");  // a node its parser refuses
  return Texts;
}

struct CORPUS {
  std::vector<std::string> Texts;
  std::vector<std::string> PathHex, NodeHex;  // binary inputs, as hex lines
};

// The binary inputs: what the converter built from the texts, the byte images
// no parser builds, and every prefix of some paths (so each node and end node
// lies partly past the size once).
CORPUS BuildCorpus(const std::vector<RESULT> &Paths, const std::vector<RESULT> &Nodes) {
  CORPUS Corpus;
  Corpus.Texts = CorpusTexts();
  for (size_t Index = 0; Index < Paths.size(); ++Index) {
    if (Paths[Index].Status != KESTO_DEVPATH_OK) continue;
    const std::string &Hex = Paths[Index].Output;
    Corpus.PathHex.push_back(Hex);
    if (Index % 97 == 0) {
      for (size_t Cut = 0; Cut < Hex.size(); Cut += 2) Corpus.PathHex.push_back(Hex.substr(0, Cut));
    }
  }
  for (const RESULT &Node : Nodes) {
    if (Node.Status != KESTO_DEVPATH_OK) continue;
    Corpus.NodeHex.push_back(Node.Output);
    Corpus.NodeHex.push_back(Node.Output + "00");  // Length below the size
  }
  for (const round_trip::BYTE_IMAGE &Image : round_trip::ByteImages()) {
    const std::string Node = Hex(Image.Node.data(), Image.Node.size());
    Corpus.NodeHex.push_back(Node);
    Corpus.NodeHex.push_back(Node.substr(0, Node.size() - 2));  // Length past the size
    Corpus.PathHex.push_back(Node + "7FFF0400");
    Corpus.PathHex.push_back(Node);
  }
  for (const char *Malformed : {"01010300", "7FFF0300", "7FFF04", "0101060003", "7FFF0500"}) {
    Corpus.PathHex.push_back(Malformed);
    Corpus.NodeHex.push_back(Malformed);
  }
  return Corpus;
}

constexpr unsigned kFlagSettings[] = {0, KESTO_DEVPATH_DISPLAY_ONLY, KESTO_DEVPATH_SHORTCUTS,
                                      KESTO_DEVPATH_DISPLAY_ONLY | KESTO_DEVPATH_SHORTCUTS};

std::string FlagOptions(unsigned Flags) {
  std::string Options;
  if ((Flags & KESTO_DEVPATH_DISPLAY_ONLY) != 0) Options += " --display-only";
  if ((Flags & KESTO_DEVPATH_SHORTCUTS) != 0) Options += " --shortcuts";
  return Options;
}

// One conversion of the library with what the converter gave for it.
struct CASE {
  enum { kToText, kFromText } Direction;
  bool Node;
  unsigned Flags;
  std::string Input;  // hex for to-text
  RESULT Expected;

  RESULT Run() const {
    return Direction == kFromText ? ApiFromText(Input, Node)
                                  : ApiToText(FromHex(Input), Node, Flags);
  }
};

std::ostream &operator<<(std::ostream &Out, const CASE &Case) {
  return Out << (Case.Direction == CASE::kFromText ? "from-text" : "to-text")
             << (Case.Node ? " --node" : "") << FlagOptions(Case.Flags) << " "
             << Case.Input.substr(0, 200);
}

// Every case, with the converter's results: made once, as it runs the converter.
const std::vector<CASE> &Cases() {
  static const std::vector<CASE> All = [] {
    std::vector<CASE> Made;
    const std::vector<std::string> Texts = CorpusTexts();
    const std::vector<RESULT> Paths = RunConverter("from-text", Texts, "hex");
    const std::vector<RESULT> Nodes = RunConverter("from-text --node", Texts, "hex");
    for (size_t Index = 0; Index < Texts.size() && Index < Paths.size() && Index < Nodes.size();
         ++Index) {
      Made.push_back({CASE::kFromText, false, 0, Texts[Index], Paths[Index]});
      Made.push_back({CASE::kFromText, true, 0, Texts[Index], Nodes[Index]});
    }
    const CORPUS Corpus = BuildCorpus(Paths, Nodes);
    for (const unsigned Flags : kFlagSettings) {
      for (const bool Node : {false, true}) {
        const std::vector<std::string> &Inputs = Node ? Corpus.NodeHex : Corpus.PathHex;
        const std::vector<RESULT> Results = RunConverter(
            std::string("to-text") + (Node ? " --node" : "") + FlagOptions(Flags), Inputs, "text");
        for (size_t Index = 0; Index < Inputs.size() && Index < Results.size(); ++Index) {
          Made.push_back({CASE::kToText, Node, Flags, Inputs[Index], Results[Index]});
        }
      }
    }
    return Made;
  }();
  return All;
}

TEST(DevpathLibrary, GivesTheConvertersResultsForTheWholeCorpus) {
  size_t Refused = 0, Failures = 0;
  for (const CASE &Case : Cases()) {
    const RESULT Got = Case.Run();
    if (Got.Status != KESTO_DEVPATH_OK) ++Refused;
    if (Got != Case.Expected && ++Failures <= 20) {
      ADD_FAILURE() << Case << "\n  library:   " << Got << "\n  converter: " << Case.Expected;
    }
  }
  EXPECT_EQ(Failures, 0u);
  // Both kinds of result were compared.
  EXPECT_GT(Refused, 0u);
  EXPECT_LT(Refused, Cases().size());
}

TEST(DevpathLibrary, GivesTheSameResultsFromSeveralThreadsAtOnce) {
  const std::vector<CASE> &All = Cases();
  constexpr size_t kThreads = 8;  // each takes every eighth case, all at once
  std::vector<size_t> Failures(kThreads, 0);
  std::vector<std::thread> Threads;
  for (size_t Number = 0; Number < kThreads; ++Number) {
    Threads.emplace_back([&, Number] {
      for (size_t Index = Number; Index < All.size(); Index += kThreads) {
        if (All[Index].Run() != All[Index].Expected) ++Failures[Number];
      }
    });
  }
  for (std::thread &Thread : Threads) Thread.join();
  for (size_t Number = 0; Number < kThreads; ++Number) {
    EXPECT_EQ(Failures[Number], 0u) << "thread " << Number;
  }
}

TEST(DevpathLibrary, RefusesMissingPointersAndUnknownFlagsAndClearsItsResults) {
  const uint8_t End[] = {0x7F, 0xFF, 0x04, 0x00};
  char *Text = reinterpret_cast<char *>(1);
  size_t Offset = 0;
  EXPECT_EQ(kesto_devpath_to_text(End, sizeof End, 0, nullptr, &Offset),
            KESTO_DEVPATH_BAD_ARGUMENT);
  EXPECT_EQ(kesto_devpath_to_text(nullptr, 4, 0, &Text, &Offset), KESTO_DEVPATH_BAD_ARGUMENT);
  EXPECT_EQ(Text, nullptr);
  EXPECT_EQ(Offset, KESTO_DEVPATH_NO_OFFSET);
  Text = reinterpret_cast<char *>(1);
  EXPECT_EQ(kesto_devpath_node_to_text(End, sizeof End, 4, &Text, nullptr),
            KESTO_DEVPATH_BAD_ARGUMENT);
  EXPECT_EQ(Text, nullptr);
  // No bytes at all is the converter's empty input: no room for a header.
  EXPECT_EQ(kesto_devpath_to_text(nullptr, 0, 0, &Text, &Offset), KESTO_DEVPATH_MALFORMED);
  EXPECT_EQ(Offset, 0u);

  void *Path = reinterpret_cast<void *>(1);
  size_t Size = 99;
  EXPECT_EQ(kesto_devpath_from_text(nullptr, &Path, &Size, &Offset), KESTO_DEVPATH_BAD_ARGUMENT);
  EXPECT_EQ(Path, nullptr);
  EXPECT_EQ(Size, 0u);
  EXPECT_EQ(kesto_devpath_from_text("Pci(0,0)", nullptr, &Size, nullptr),
            KESTO_DEVPATH_BAD_ARGUMENT);
  EXPECT_EQ(kesto_devpath_node_from_text("Pci(0,0)", &Path, nullptr, nullptr),
            KESTO_DEVPATH_BAD_ARGUMENT);
  EXPECT_EQ(Path, nullptr);
  kesto_devpath_free(nullptr);
}

// A path whose end node, or any node, lies partly past the size is refused at
// that node, however the bytes after the size read.
TEST(DevpathLibrary, ReadsNothingPastTheSize) {
  const std::vector<uint8_t> Path = {0x01, 0x01, 0x06, 0x00, 0x03, 0x1F, 0x7F, 0xFF, 0x04, 0x00};
  EXPECT_EQ(ApiToText(Path, false, 0), (RESULT{KESTO_DEVPATH_OK, "Pci(0x1F,0x3)"}));
  for (size_t Size = 0; Size < Path.size(); ++Size) {
    const RESULT Got = ApiToText({Path.begin(), Path.begin() + Size}, false, 0);
    EXPECT_EQ(Got.Status, KESTO_DEVPATH_MALFORMED) << "size " << Size;
    EXPECT_EQ(Got.Offset, Size < 6 ? 0u : 6u) << "size " << Size;
  }
}

TEST(DevpathLibrary, NamesItsStatusesAndVersion) {
  const char *Unknown = kesto_devpath_status_text(-1);
  ASSERT_NE(Unknown, nullptr);
  for (const kesto_devpath_status Status :
       {KESTO_DEVPATH_OK, KESTO_DEVPATH_MALFORMED, KESTO_DEVPATH_BAD_TEXT, KESTO_DEVPATH_TOO_LONG,
        KESTO_DEVPATH_NO_MEMORY, KESTO_DEVPATH_BAD_ARGUMENT}) {
    const char *Text = kesto_devpath_status_text(Status);
    ASSERT_NE(Text, nullptr);
    EXPECT_GT(std::strlen(Text), 0u);
    EXPECT_STRNE(Text, Unknown) << Status;
  }
  // Any int, not only the enum's values: a caller may pass what it stored.
  for (const int Status : {6, 7, 8, 255, -1, INT_MIN, INT_MAX}) {
    EXPECT_STREQ(kesto_devpath_status_text(Status), "unknown status") << Status;
  }
  EXPECT_STRNE(kesto_devpath_status_text(KESTO_DEVPATH_MALFORMED),
               kesto_devpath_status_text(KESTO_DEVPATH_BAD_TEXT));
  EXPECT_STREQ(kesto_devpath_version(), kKestoVersion);
}

}  // namespace
