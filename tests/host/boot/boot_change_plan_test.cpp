// The boot-change planner called directly on a folder of plain files: each
// command's variables, bytes and order, and the refusals, with the folder
// read but never written.
#include "host/boot/boot_change_plan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/cli/hex_text.h"
#include "host/firmware/host_pool.h"
#include "support/boot_variable_fixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr char kGlobal[] = "-8be4df61-93ca-11d2-aa0d-00e098032b8c";

std::vector<uint8_t> Bytes(const std::string &Digits) { return DecodeHex(Digits).Value(); }

using boot_fixtures::kBoot0000;
using boot_fixtures::kBoot0001;

// One change as the test states it: the variable, whether it existed, and
// what it gets.
struct EXPECTED_CHANGE {
  const char *Variable;
  bool Existed;
  bool Remove;
  uint32_t Attributes;
  const char *Data;
};

struct PLAN_CASE {
  const char *Name;
  BOOT_CHANGE_REQUEST Request;
  std::vector<EXPECTED_CHANGE> Changes;
  std::optional<ERROR_KIND> Refused;  // then Changes is empty
  const char *Words = "";             // in the refusal's message
  uint64_t Offset = kNoOffset;        // the refusal's, where it has one
};

BOOT_CHANGE_REQUEST Command(BOOT_CHANGE_COMMAND Kind, std::vector<std::string> Operands = {}) {
  BOOT_CHANGE_REQUEST Request;
  Request.Command = Kind;
  Request.Operands = std::move(Operands);
  return Request;
}

BOOT_CHANGE_REQUEST Create(const char *Number, bool Last = false) {
  BOOT_CHANGE_REQUEST Request = Command(BOOT_CHANGE_COMMAND::Create);
  Request.Description = "X";
  Request.Path = "PciRoot(0x0)";
  if (Number != nullptr) Request.Number = Number;
  Request.Last = Last;
  return Request;
}

template <typename EDIT>
BOOT_CHANGE_REQUEST With(BOOT_CHANGE_REQUEST Request, EDIT Edit) {
  Edit(Request);
  return Request;
}

// Boot#### "X" booting PciRoot(0x0), active.
constexpr char kNewOption[] =
    "01000000"
    "1000"
    "58000000"
    "02010C00D041030A000000007FFF0400";

const PLAN_CASE kCases[] = {
    {"CreateWritesTheEntryBeforeBootOrder",
     Create("0005"),
     {{"Boot0005", false, false, 0x7, kNewOption},
      {"BootOrder", true, false, 0x17, "050001000000"}},
     {}},
    {"CreateTakesTheLowestFreeNumberAndGoesLastOnRequest",
     Create(nullptr, true),
     {{"Boot0002", false, false, 0x7, kNewOption},
      {"BootOrder", true, false, 0x17, "010000000200"}},
     {}},
    {"CreateInactiveWithArguments",
     With(Create("0005"),
          [](BOOT_CHANGE_REQUEST &R) {
            R.Inactive = true;
            R.Args = "q";
          }),
     {{"Boot0005", false, false, 0x7,
       "00000000"
       "1000"
       "58000000"
       "02010C00D041030A000000007FFF0400"
       "71000000"},
      {"BootOrder", true, false, 0x17, "050001000000"}},
     {}},
    {"CreateRefusesATakenNumber", Create("0000"), {}, ERROR_KIND::Conflict, "Boot0000"},
    // The offset counts bytes of the text, so the 'Ü' before it counts 2.
    {"CreateRefusesAPathTheLibraryRefuses",
     With(Create("0005"),
          [](BOOT_CHANGE_REQUEST &R) {
            R.Path =
                "\xC3\x9C"
                "/Dns()";
          }),
     {},
     ERROR_KIND::Malformed,
     "--path: node at text offset 3: Dns() has no server address",
     3},
    // The loader is made one node whole, so a refusal is at its start.
    {"CreateRefusesALoaderTheLibraryRefuses",
     With(Create("0005"),
          [](BOOT_CHANGE_REQUEST &R) {
            R.Path.reset();
            R.Root = KESTO_SOURCE_DIR "/tests/fixtures/root";
            R.Disk = "/dev/sda";
            R.Partition = "1";
            R.Loader = "\xC3\x9C" + std::string(40000, 'a');
          }),
     {},
     ERROR_KIND::TooLarge,
     "--loader: node at text offset 0: as a file path node it would be longer than 65535 bytes",
     0},
    {"CreateRefusesBothForms",
     With(Create("0005"), [](BOOT_CHANGE_REQUEST &R) { R.Disk = "/dev/sda"; }),
     {},
     ERROR_KIND::Usage,
     "either --path"},
    {"DeleteTakesTheNumberOutOfBootOrderFirst",
     Command(BOOT_CHANGE_COMMAND::Delete, {"0000"}),
     {{"BootOrder", true, false, 0x17, "0100"}, {"Boot0000", true, true, 0, ""}},
     {}},
    {"DeleteRefusesBootCurrent",
     Command(BOOT_CHANGE_COMMAND::Delete, {"0001"}),
     {},
     ERROR_KIND::Refused,
     "is BootCurrent"},
    {"DeleteForcedTakesBootCurrentToo",
     With(Command(BOOT_CHANGE_COMMAND::Delete, {"0001"}),
          [](BOOT_CHANGE_REQUEST &R) { R.Force = true; }),
     {{"BootOrder", true, false, 0x17, "0000"}, {"Boot0001", true, true, 0, ""}},
     {}},
    {"OrderKeepsBootOrdersAttributes",
     Command(BOOT_CHANGE_COMMAND::Order, {"0000,0001"}),
     {{"BootOrder", true, false, 0x17, "00000100"}},
     {}},
    {"OrderRefusesANumberTwice",
     Command(BOOT_CHANGE_COMMAND::Order, {"0000,0000"}),
     {},
     ERROR_KIND::Usage,
     "named twice"},
    {"OrderRefusesAMissingEntry",
     Command(BOOT_CHANGE_COMMAND::Order, {"0000,0009"}),
     {},
     ERROR_KIND::NotFound,
     "Boot0009"},
    {"OrderRefusesToDropAnEntryBootOrderNames",
     Command(BOOT_CHANGE_COMMAND::Order, {"0001"}),
     {},
     ERROR_KIND::Conflict,
     "leaves out 0000"},
    {"OrderForcedDropsIt",
     With(Command(BOOT_CHANGE_COMMAND::Order, {"0001"}),
          [](BOOT_CHANGE_REQUEST &R) { R.Force = true; }),
     {{"BootOrder", true, false, 0x17, "0100"}},
     {}},
    {"OrderPlannedAgainKeepsWhatAnotherWriterAdded",
     With(Command(BOOT_CHANGE_COMMAND::Order, {"0000"}),
          [](BOOT_CHANGE_REQUEST &R) { R.SeenOrder = std::vector<uint16_t>{0x0000}; }),
     {{"BootOrder", true, false, 0x17, "00000100"}},
     {}},
    {"NextIsANewVariable",
     Command(BOOT_CHANGE_COMMAND::Next, {"0000"}),
     {{"BootNext", false, false, 0x7, "0000"}},
     {}},
    {"TimeoutIsANewVariable",
     Command(BOOT_CHANGE_COMMAND::Timeout, {"0x10"}),
     {{"Timeout", false, false, 0x7, "1000"}},
     {}},
    {"ClearingWhatIsNotThereChangesNothing",
     With(Command(BOOT_CHANGE_COMMAND::Timeout), [](BOOT_CHANGE_REQUEST &R) { R.Clear = true; }),
     {},
     {}},
    {"DeactivateChangesTheAttributesOnly",
     Command(BOOT_CHANGE_COMMAND::Deactivate, {"0000"}),
     {{"Boot0000", true, false, 0x7,
       "00000000"
       "0400"
       "53000000"
       "7FFF0400"}},
     {}},
    {"ActivatingAnActiveEntryChangesNothing",
     Command(BOOT_CHANGE_COMMAND::Activate, {"0000"}),
     {},
     {}},
    {"DescribeKeepsEveryOtherByte",
     With(Command(BOOT_CHANGE_COMMAND::Describe, {"0000"}),
          [](BOOT_CHANGE_REQUEST &R) { R.Description = "Net"; }),
     {{"Boot0000", true, false, 0x7,
       "01000000"
       "0400"
       "4E00650074000000"
       "7FFF0400"}},
     {}},
    {"ANumberOfThreeDigitsIsAUsageError",
     Command(BOOT_CHANGE_COMMAND::Activate, {"000"}),
     {},
     ERROR_KIND::Usage,
     "four hexadecimal digits"},
};

class BootChangePlan : public ::testing::TestWithParam<PLAN_CASE> {
 protected:
  fs::path Folder;
  PlainPoolScope Pool;

  void SetUp() override {
    Folder = fs::temp_directory_path() / ("boot_change_plan_" + std::to_string(getpid()) + "_" +
                                          std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    Put("Boot0000", kBoot0000);
    Put("Boot0001", kBoot0001);
    Put("BootOrder", boot_fixtures::kOrder);
    Put("BootCurrent", boot_fixtures::kCurrent);
  }
  void TearDown() override { fs::remove_all(Folder); }

  void Put(const std::string &Variable, const std::string &Digits) {
    const std::vector<uint8_t> File = Bytes(Digits);
    std::ofstream(Folder / (Variable + kGlobal), std::ios::binary)
        .write(reinterpret_cast<const char *>(File.data()),
               static_cast<std::streamsize>(File.size()));
  }
  std::vector<uint8_t> Get(const std::string &Variable) {
    std::ifstream In(Folder / (Variable + kGlobal), std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  }
};

TEST_P(BootChangePlan, GivesEachVariableItsBytesInOrder) {
  const PLAN_CASE &Case = GetParam();
  BOOT_CHANGE_FOLDER Variables(Folder.string());
  const RESULT<std::vector<VARIABLE_CHANGE>> Planned = PlanBootChange(Case.Request, Variables);
  if (Case.Refused) {
    ASSERT_FALSE(Planned.HasValue());
    EXPECT_EQ(Planned.Error().Kind, *Case.Refused) << Planned.Error().Message;
    EXPECT_NE(Planned.Error().Message.find(Case.Words), std::string::npos)
        << Planned.Error().Message;
    if (Case.Offset != kNoOffset) {
      EXPECT_EQ(Planned.Error().Offset, Case.Offset);
    }
    return;
  }
  ASSERT_TRUE(Planned.HasValue()) << Planned.Error().Message;
  ASSERT_EQ(Planned->size(), Case.Changes.size());
  for (size_t Index = 0; Index < Case.Changes.size(); ++Index) {
    const EXPECTED_CHANGE &Want = Case.Changes[Index];
    const VARIABLE_CHANGE &Got = (*Planned)[Index];
    SCOPED_TRACE(Want.Variable);
    EXPECT_EQ(Got.Name, Want.Variable + std::string(kGlobal));
    EXPECT_EQ(Got.Remove, Want.Remove);
    ASSERT_EQ(Got.Current.has_value(), Want.Existed);
    // What the plan was made from is what the folder holds: the executor
    // compares with it before it replaces anything.
    if (Want.Existed) {
      EXPECT_EQ(*Got.Current, Get(Want.Variable));
    }
    if (!Want.Remove) {
      EXPECT_EQ(Got.Attributes, Want.Attributes);
      EXPECT_EQ(HexText(Got.Data), Want.Data);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, BootChangePlan, ::testing::ValuesIn(kCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// Every usage error is found before the folder is looked at: a folder that
// is not there does not hide it.
TEST(BootChangePlanUsage, IsFoundBeforeTheFolderIsOpened) {
  BOOT_CHANGE_FOLDER Missing(std::string("/nonexistent/efivars"));
  const RESULT<std::vector<VARIABLE_CHANGE>> Planned =
      PlanBootChange(Command(BOOT_CHANGE_COMMAND::Order, {"0001,zz"}), Missing);
  ASSERT_FALSE(Planned.HasValue());
  EXPECT_EQ(Planned.Error().Kind, ERROR_KIND::Usage);

  const RESULT<std::vector<VARIABLE_CHANGE>> Opened =
      PlanBootChange(Command(BOOT_CHANGE_COMMAND::Order, {"0001"}), Missing);
  ASSERT_FALSE(Opened.HasValue());
  EXPECT_EQ(Opened.Error().Kind, ERROR_KIND::NotFound) << Opened.Error().Message;
}

}  // namespace
