// The one command-line parser: both value forms, "--", operands in order,
// help and version, and the messages that name what was wrong.
#include "host/cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Argument lines are fed to ParseArguments together with one fixed option list, and what comes
// back is compared in full: flags, values, operands, help and version, or the exact error text and
// its kind. Parses and Refused build the rows of a table, Cases gathers them, and the
// parameterized test runs once for each row. Two plain tests cover what a row cannot express, an
// environment variable and repeated calls. The last two tests check ParseNumber against its limit
// and the shape of VersionText.
struct PARSE_CASE {
  const char *Name;
  std::vector<std::string> Arguments;
  std::string Error;  // "" when the line parses
  std::vector<std::string> Flags, Operands;
  std::vector<std::pair<std::string, std::string>> Values;
  bool Help = false, Version = false;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PARSE_CASE; without it a failing row would be printed as raw bytes.
void PrintTo(const PARSE_CASE &Case, std::ostream *Out) { *Out << Case.Name; }

// The bool says whether the option takes a value. The names overlap on purpose of the table: "--e"
// begins two others and must still match as itself, "--efiv" fits two and "--js" fits just one,
// yet both are refused.
const std::vector<ARGUMENT_OPTION> kKnown = {
    {"--json", false}, {"--efivars", true}, {"--efivarfs", false}, {"--e", true}};

using WORDS = std::vector<std::string>;
using VALUES = std::vector<std::pair<std::string, std::string>>;

// The braces fill PARSE_CASE by position, so a member added or moved there must be added or moved
// here and in Refused. The empty Error is what marks the row as accepted.
PARSE_CASE Parses(const char *Name, WORDS Arguments, WORDS Flags, WORDS Operands, VALUES Values,
                  bool Help = false, bool Version = false) {
  return {Name,
          std::move(Arguments),
          "",
          std::move(Flags),
          std::move(Operands),
          std::move(Values),
          Help,
          Version};
}
// The expected lists stay empty because the test returns after checking the error and does not
// look at them.
PARSE_CASE Refused(const char *Name, WORDS Arguments, std::string Error) {
  return {Name, std::move(Arguments), std::move(Error), {}, {}, {}, false, false};
}

std::vector<PARSE_CASE> Cases() {
  // A joined value is split at the first "=", so "--efivars=DIR=2" gives "DIR=2". A value given
  // apart is the next word whatever it looks like, so "--json" after "--efivars" is no flag. A
  // lone "-" is an operand.
  return {
      Parses("ValueApart", {"--efivars", "DIR"}, {}, {}, {{"--efivars", "DIR"}}),
      Parses("ValueJoined", {"--efivars=DIR=2"}, {}, {}, {{"--efivars", "DIR=2"}}),
      Parses("EmptyValue", {"--efivars="}, {}, {}, {{"--efivars", ""}}),
      Parses("ValueThatLooksLikeAnOption", {"--efivars", "--json"}, {}, {},
             {{"--efivars", "--json"}}),
      Parses("RepeatsKept", {"--e", "1", "--e=2"}, {}, {}, {{"--e", "1"}, {"--e", "2"}}),
      Parses("OperandsInOrderAroundOptions", {"b", "--json", "a", "-"}, {"--json"}, {"b", "a", "-"},
             {}),
      Parses("DashDashEndsOptions", {"--json", "--", "--efivars", "-h"}, {"--json"},
             {"--efivars", "-h"}, {}),
      Parses("HelpBothForms", {"-h", "--help"}, {}, {}, {}, true),
      Parses("Version", {"--version"}, {}, {}, {}, false, true),
      Refused("Unknown", {"--bogus"}, "unknown option '--bogus'"),
      Refused("UnknownWithValue", {"--bogus=1"}, "unknown option '--bogus'"),
      Refused("UnknownShort", {"-x"}, "unknown option '-x'"),
      Refused("AbbreviationRefused", {"--js"}, "unknown option '--js'"),
      Refused("AmbiguousAbbreviation", {"--efiv"}, "unknown option '--efiv'"),
      Refused("AbbreviationWithValueRefused", {"--efivar", "DIR"}, "unknown option '--efivar'"),
      Refused("MissingValue", {"--efivars"}, "option '--efivars' needs a value"),
      Refused("ValueToAFlag", {"--json=yes"}, "option '--json' takes no value"),
      Refused("ValueToHelp", {"--help=1"}, "option '--help' takes no value"),
  };
}

class ParseArgumentsTest : public testing::TestWithParam<PARSE_CASE> {};

TEST_P(ParseArgumentsTest, ParsesAsGnuToolsDo) {
  const PARSE_CASE &Case = GetParam();
  const RESULT<PARSED_ARGUMENTS> Given = ParseArguments(Case.Arguments, kKnown);
  // This must be an ASSERT: on a mismatch the code below would read a result or an error that is
  // not there.
  ASSERT_EQ(Given.HasValue(), Case.Error.empty()) << (Given ? "" : Given.Error().Message);
  if (!Given) {
    EXPECT_EQ(Given.Error().Message, Case.Error);
    EXPECT_EQ(Given.Error().Kind, ERROR_KIND::Usage);
    return;
  }
  const PARSED_ARGUMENTS &Parsed = *Given;
  EXPECT_EQ(Parsed.Flags, Case.Flags);
  EXPECT_EQ(Parsed.Values, Case.Values);
  EXPECT_EQ(Parsed.Operands, Case.Operands);
  EXPECT_EQ(Parsed.Help, Case.Help);
  EXPECT_EQ(Parsed.Version, Case.Version);
}

INSTANTIATE_TEST_SUITE_P(Lines, ParseArgumentsTest, testing::ValuesIn(Cases()),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(ParseArgumentsTest, IgnoresPosixlyCorrect) {
  // With POSIXLY_CORRECT a plain getopt_long stops at the first operand.
  setenv("POSIXLY_CORRECT", "1", 1);
  const RESULT<PARSED_ARGUMENTS> Given = ParseArguments({"a", "--json"}, kKnown);
  // Unset before the first ASSERT, which returns from the test on failure and would leave the
  // variable set for later tests in this process.
  unsetenv("POSIXLY_CORRECT");
  ASSERT_TRUE(Given) << Given.Error().Message;
  const PARSED_ARGUMENTS &Parsed = *Given;
  EXPECT_EQ(Parsed.Flags, std::vector<std::string>{"--json"});
  EXPECT_EQ(Parsed.Operands, std::vector<std::string>{"a"});
}

// Parsing state kept between calls, such as the position getopt holds in globals, would show in
// the second round.
TEST(ParseArgumentsTest, EachCallStartsAfresh) {
  for (int Round = 0; Round < 2; ++Round) {
    const RESULT<PARSED_ARGUMENTS> Given = ParseArguments({"--efivars", "D", "x"}, kKnown);
    ASSERT_TRUE(Given) << Given.Error().Message;
    const PARSED_ARGUMENTS &Parsed = *Given;
    EXPECT_EQ(Parsed.Value("--efivars"), "D");
    EXPECT_EQ(Parsed.Operands, std::vector<std::string>{"x"});
  }
}

// Error is looked up as a part of the message, and "" is found in every string, so accepted rows
// pass that check without a branch.
struct NUMBER_CASE {
  const char *Text;
  uint64_t Maximum;
  std::optional<uint64_t> Value;
  const char *Error;
};

TEST(ParseNumberTest, ReadsDecimalAndHexWithinTheLimit) {
  // The limit itself is accepted and one more is refused. 18446744073709551616 is 2^64, which no
  // uint64_t holds, and it must be reported as too large instead of wrapping to 0. Hex digits need
  // the prefix, so "1A" is not a number.
  const NUMBER_CASE Cases[] = {
      {"0", 10, 0, ""},
      {"0x1F", 31, 31, ""},
      {"0X1f", 31, 31, ""},
      {"4294967295", 0xFFFFFFFF, 0xFFFFFFFF, ""},
      {"4294967296", 0xFFFFFFFF, std::nullopt, "--n: 4294967296 is larger than 4294967295"},
      {"0x", 9, std::nullopt, "--n: \"0x\" is not a number"},
      {"", 9, std::nullopt, "--n: \"\" is not a number"},
      {"12x", 99, std::nullopt, "--n: \"12x\" is not a number"},
      {"1A", 99, std::nullopt, "--n: \"1A\" is not a number"},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX, ""},
      {"18446744073709551616", UINT64_MAX, std::nullopt, "is larger than"},
  };
  for (const NUMBER_CASE &Case : Cases) {
    const RESULT<uint64_t> Number = ParseNumber("--n", Case.Text, Case.Maximum);
    EXPECT_EQ(Number ? std::optional<uint64_t>(*Number) : std::nullopt, Case.Value) << Case.Text;
    const std::string Error = Number ? "" : Number.Error().Message;
    EXPECT_NE(Error.find(Case.Error), std::string::npos) << Case.Text << ": " << Error;
    if (!Number) {
      EXPECT_EQ(Number.Error().Kind, ERROR_KIND::Usage) << Case.Text;
    }
  }
}

TEST(VersionTextTest, IsToolAndProjectVersion) {
  const std::string Text = VersionText("devpath");
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(Text.rfind("devpath ", 0), 0u);
  EXPECT_EQ(Text.back(), '\n');
  EXPECT_NE(Text.find('.'), std::string::npos);
}

}  // namespace
