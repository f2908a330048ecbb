// Finding the ASF! table in what a user hands over: a raw table, or acpidump
// text with the ASF! table in any position among the others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/asf_table/asf_table_input.h"
#include "host/asf_table/asf_table_text.h"
#include "support/asf_table_fixtures.h"

namespace {

using fixtures::BYTES;

struct INPUT_CASE {
  const char *Name;
  std::string Text;
  UINTN Instance;
  BYTES Table;          // expected when Problem is empty
  std::string Problem;  // part of the expected problem
};
void PrintTo(const INPUT_CASE &Case, std::ostream *Out) { *Out << Case.Name; }

std::string Dump(const BYTES &Table) { return AcpidumpText(Table); }

std::string Rsdp() { return Dump(fixtures::Rsdp()); }
std::string Renamed(std::string Text, const char *Signature) {
  return Text.replace(0, 4, Signature);
}

std::vector<INPUT_CASE> InputCases() {
  const BYTES Alert = fixtures::WithAlert(), NoAlert = fixtures::WithoutAlert();
  std::string Crlf;
  for (char C : Dump(NoAlert)) Crlf += C == '\n' ? std::string("\r\n") : std::string(1, C);
  const std::string Other = Renamed(Dump(BYTES(40, 0x11)), "APIC");
  const std::string Limit = "ASF!" + std::string(kAsfTableLimit - 4, '\x11');
  const std::string Longer = Limit + '\x11';
  return {
      {"Raw", std::string(Alert.begin(), Alert.end()), 0, Alert, ""},
      {"RawFirstInstance", std::string(NoAlert.begin(), NoAlert.end()), 1, NoAlert, ""},
      {"RawSecondInstance", std::string(NoAlert.begin(), NoAlert.end()), 2, {}, "no instance 2"},
      {"Dump", Dump(Alert), 0, Alert, ""},
      {"DumpWithCrLf", Crlf, 0, NoAlert, ""},
      {"AmongOtherTables", Other + Dump(NoAlert) + Other, 0, NoAlert, ""},
      {"LeadingBlankLines", "\n\n" + Dump(Alert), 0, Alert, ""},
      {"TwoNeedAChoice", Dump(Alert) + Dump(NoAlert), 0, {}, "holds 2 ASF! tables"},
      {"SecondOfTwo", Dump(Alert) + Dump(NoAlert), 2, NoAlert, ""},
      {"ThirdOfTwo", Dump(Alert) + Dump(NoAlert), 3, {}, "there is no instance 3"},
      {"NoAsfTable", Other, 0, {}, "holds no ASF! table"},
      {"GarbageLine", Dump(Alert).insert(26 + 76, "    0010: zz\n"), 0, {}, "line 3"},
      {"OffsetGap", "ASF! @ 0x0\n    0000: 41 53\n    0004: 46 21\n", 0, {}, "line 3"},
      {"TextOutsideATable", Dump(Alert) + "hello\n", 0, {}, "line 13"},
      {"RawAtTheLimit", Limit, 0, BYTES(Limit.begin(), Limit.end()), ""},
      {"RawPastTheLimit", Limit + "!", 0, {}, "longer than 1048576"},
      {"DumpPastTheLimit",
       Dump(BYTES(Longer.begin(), Longer.end())),
       0,
       {},
       "the ASF! table of line 1 is longer than 1048576 bytes"},
      {"RsdpFirst", Rsdp() + Other + Dump(Alert), 0, Alert, ""},
      {"RsdpLast", Other + Dump(Alert) + Rsdp(), 0, Alert, ""},
      {"RsdpOnly", Rsdp(), 0, {}, "holds no ASF! table; its tables are \"RSD \""},
      {"NoAsfNamesWhatItHolds",
       Rsdp() + Other + Other,
       0,
       {},
       "holds no ASF! table; its tables are \"RSD \", \"APIC\" (2)"},
      {"GarbageBeforeTheDump", "hello\n" + Dump(Alert), 0, {}, "line 1 is neither"},
      {"GarbageInsideAnotherTable", Rsdp().insert(26, "hello\n") + Dump(Alert), 0, Alert, ""},
  };
}

class AsfInput : public testing::TestWithParam<INPUT_CASE> {};

TEST_P(AsfInput, FindsTheTableOrSaysWhyNot) {
  const INPUT_CASE &Case = GetParam();
  const RESULT<ASF_INPUT> Input =
      ReadAsfInput(BYTES(Case.Text.begin(), Case.Text.end()), Case.Instance);
  if (Case.Problem.empty()) {
    ASSERT_TRUE(Input) << Input.Error().Message;
    EXPECT_EQ(Input->Table, Case.Table);
  } else {
    ASSERT_FALSE(Input);
    EXPECT_NE(Input.Error().Message.find(Case.Problem), std::string::npos) << Input.Error().Message;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AsfInput, testing::ValuesIn(InputCases()),
                         [](const auto &Info) { return std::string(Info.param.Name); });

struct FORM_CASE {
  const char *Name;
  std::string Input;
  bool Dump;
};
void PrintTo(const FORM_CASE &Case, std::ostream *Out) { *Out << Case.Name; }

// Told apart by structure alone: whether the rest of a dump parses never
// makes it a raw table.
std::vector<FORM_CASE> FormCases() {
  const BYTES Alert = fixtures::WithAlert();
  const std::string Raw(Alert.begin(), Alert.end());
  return {
      {"RawTable", Raw, false},
      {"Empty", "", false},
      {"Dump", AcpidumpText(Alert), true},
      {"RsdpFirst", Rsdp() + AcpidumpText(Alert), true},
      {"BrokenDump", AcpidumpText(Alert) + "hello\n", true},
      {"TextBeforeTheFirstTable", "hello\n" + AcpidumpText(Alert), true},
      {"RawTableWithATableLineInside", Raw + "\nFACP @ 0x0\n", false},
      {"TextWithoutTableLines", "hello\nworld\n", false},
  };
}

class AsfInputForm : public testing::TestWithParam<FORM_CASE> {};

TEST_P(AsfInputForm, IsToldByStructure) {
  const FORM_CASE &Case = GetParam();
  EXPECT_EQ(IsAcpidumpText(BYTES(Case.Input.begin(), Case.Input.end())), Case.Dump);
}

INSTANTIATE_TEST_SUITE_P(Cases, AsfInputForm, testing::ValuesIn(FormCases()),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(ReadAsfInput, ErrorsCarryTheirKindAndTheLinesOffset) {
  const BYTES Alert = fixtures::WithAlert();
  const std::string Broken = AcpidumpText(Alert) + "hello\n";
  const RESULT<ASF_INPUT> Bad = ReadAsfInput(BYTES(Broken.begin(), Broken.end()), 0);
  ASSERT_FALSE(Bad);
  EXPECT_EQ(Bad.Error().Kind, ERROR_KIND::Malformed);
  EXPECT_EQ(Bad.Error().Offset, AcpidumpText(Alert).size());

  const std::string Other = Rsdp();
  const RESULT<ASF_INPUT> None = ReadAsfInput(BYTES(Other.begin(), Other.end()), 0);
  ASSERT_FALSE(None);
  EXPECT_EQ(None.Error().Kind, ERROR_KIND::NotFound);

  const std::string Two = AcpidumpText(Alert) + AcpidumpText(Alert);
  const RESULT<ASF_INPUT> Choose = ReadAsfInput(BYTES(Two.begin(), Two.end()), 0);
  ASSERT_FALSE(Choose);
  EXPECT_EQ(Choose.Error().Kind, ERROR_KIND::Usage);

  const std::string Rsd = Rsdp() + AcpidumpText(Alert);
  const RESULT<ASF_INPUT> Found = ReadAsfInput(BYTES(Rsd.begin(), Rsd.end()), 0);
  ASSERT_TRUE(Found);
  EXPECT_TRUE(Found->FromDump);
  EXPECT_EQ(Found->Line, 6u);  // after the RSDP's signature line, 3 dump lines and a blank
}

}  // namespace
