// The listing's order problems from the numbers alone: each duplicate once,
// each number with no entry once, BootNext last.
#include "host/boot/boot_listing_facts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct ORDER_CASE {
  const char *Name;
  std::optional<std::vector<uint16_t>> Order;
  std::optional<uint16_t> Next;
  std::vector<std::string> Problems;
};

const ORDER_CASE kCases[] = {
    {"NothingWrong", std::vector<uint16_t>{0, 1}, uint16_t{1}, {}},
    {"NoOrderNoNext", std::nullopt, std::nullopt, {}},
    {"ADuplicateOnceHoweverOftenItRepeats",
     std::vector<uint16_t>{0, 1, 0, 0},
     std::nullopt,
     {"BootOrder names 0000 more than once"}},
    {"AMissingEntryOnceThoughNamedTwice",
     std::vector<uint16_t>{7, 0, 7},
     std::nullopt,
     {"BootOrder names 0007 more than once", "BootOrder names 0007, which has no Boot0007"}},
    {"BootNextNamingNothing",
     std::vector<uint16_t>{0},
     uint16_t{9},
     {"BootNext names 0009, which has no Boot0009"}},
};

class OrderProblems : public ::testing::TestWithParam<ORDER_CASE> {};

TEST_P(OrderProblems, AreNamedOnceEach) {
  const std::set<uint16_t> Entries = {0, 1};
  const std::vector<ORDER_PROBLEM> Found =
      FindOrderProblems(GetParam().Order, GetParam().Next,
                        [&](uint16_t Number) { return Entries.count(Number) > 0; });
  std::vector<std::string> Texts;
  Texts.reserve(Found.size());
  for (const ORDER_PROBLEM &Problem : Found) Texts.push_back(OrderProblemText(Problem));
  EXPECT_EQ(Texts, GetParam().Problems);
}

INSTANTIATE_TEST_SUITE_P(Cases, OrderProblems, ::testing::ValuesIn(kCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

}  // namespace
