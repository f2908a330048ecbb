// The readers, the parameter splitter, node allocation and the generic node,
// case by case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/node_test_support.h"
#include "devpath/from_text/text_scan.h"
#include "host/firmware/host_pool.h"
#include "memory_pool.h"

namespace {

using node_test::Bytes;
using node_test::Hex;

// The value readers give on overflow. It is also the largest legal number, so only the status
// tells 18446744073709551615 from 18446744073709551616.
constexpr UINTN kAllOnes = ~static_cast<UINTN>(0);
// Preset for outputs before a call. No case in the tables expects this value, so finding it
// afterwards means that the reader did not write.
constexpr UINTN kUntouched = 0x5A5A5A5A5A5A5A5AULL;

std::string Label(const char *Name) { return Name; }

// --- numbers ---------------------------------------------------------------

enum READER { kDecimal, kHex };

// One row for the readers that report a status. Value and EndIndex are checked for failing rows as
// well, because an overflow still sets both outputs.
struct STATUS_CASE {
  const char *Name;
  READER Reader;
  std::u16string Text;
  EFI_STATUS Status;
  UINTN Value;
  // Counted from the start of the text, with skipped blanks, zeros and prefix included: two
  // blanks, a tab and 0012 give 7.
  ptrdiff_t EndIndex;  // where the end pointer points, in characters
};

// On overflow the end stays at the digit that no longer fits: 19 digits of 18446744073709551616
// are taken, so the index is 19, and in the hexadecimal row it is 18, the prefix plus 16 digits.
// Leading zeros never cause an overflow. An x without a zero before it is no number at all, and
// the end then goes back to the start, even before a skipped blank, while a text of blanks alone
// ends after them.
const STATUS_CASE StatusCases[] = {
    {"DecimalLargest", kDecimal, u"18446744073709551615", EFI_SUCCESS, kAllOnes, 20},
    {"DecimalOnePastLargest", kDecimal, u"18446744073709551616", EFI_UNSUPPORTED, kAllOnes, 19},
    {"DecimalFarPastLargest", kDecimal, u"99999999999999999999999", EFI_UNSUPPORTED, kAllOnes, 19},
    {"DecimalLeadingZerosDoNotCount", kDecimal, u"00018446744073709551615", EFI_SUCCESS, kAllOnes,
     23},
    {"DecimalNoSign", kDecimal, u"-5", EFI_SUCCESS, 0, 0},
    {"DecimalBlanksTabsZeros", kDecimal, u"  \t0012a", EFI_SUCCESS, 12, 7},
    {"DecimalEmpty", kDecimal, u"", EFI_SUCCESS, 0, 0},
    {"DecimalOnlyBlanks", kDecimal, u"  ", EFI_SUCCESS, 0, 2},
    {"DecimalStopsAtHexDigit", kDecimal, u"1F", EFI_SUCCESS, 1, 1},
    {"DecimalStopsAtX", kDecimal, u"0x10", EFI_SUCCESS, 0, 1},
    {"HexPrefixNoDigits", kHex, u"0x", EFI_SUCCESS, 0, 2},
    {"HexXWithoutZero", kHex, u"x5", EFI_SUCCESS, 0, 0},
    {"HexBlankThenX", kHex, u" x5", EFI_SUCCESS, 0, 0},
    {"HexZerosBeforeUpperX", kHex, u"00X1F", EFI_SUCCESS, 0x1F, 5},
    {"HexWithoutPrefix", kHex, u"1f", EFI_SUCCESS, 0x1F, 2},
    {"HexBlanksAndTabs", kHex, u" \t0xAbC,", EFI_SUCCESS, 0xABC, 7},
    {"HexLargest", kHex, u"0xFFFFFFFFFFFFFFFF", EFI_SUCCESS, kAllOnes, 18},
    {"HexOnePastLargest", kHex, u"0x10000000000000000", EFI_UNSUPPORTED, kAllOnes, 18},
    {"HexLeadingZerosDoNotCount", kHex, u"0x0000FFFFFFFFFFFFFFFF", EFI_SUCCESS, kAllOnes, 22},
    {"HexSecondXStops", kHex, u"0x0x5", EFI_SUCCESS, 0, 3},
    {"HexEmpty", kHex, u"", EFI_SUCCESS, 0, 0},
};

class StatusReader : public ::testing::TestWithParam<STATUS_CASE> {};

TEST_P(StatusReader, ValueStatusAndEnd) {
  const STATUS_CASE &Case = GetParam();
  // Starting from the marker proves that a result of 0 was really stored, as for the empty text.
  UINTN Value = kUntouched;
  const CHAR16 *End = nullptr;
  const EFI_STATUS Status = Case.Reader == kDecimal
                                ? DecimalTextToUintn(Case.Text.c_str(), &End, &Value)
                                : HexTextToUintn(Case.Text.c_str(), &End, &Value);
  EXPECT_EQ(Status, Case.Status);
  EXPECT_EQ(Value, Case.Value);
  // Subtracting is valid because GetParam returns a reference to the stored row, so both pointers
  // lie in the same text.
  EXPECT_EQ(End - Case.Text.c_str(), Case.EndIndex);
  // Without an end pointer the same value comes back.
  UINTN Again = kUntouched;
  if (Case.Reader == kDecimal) {
    EXPECT_EQ(DecimalTextToUintn(Case.Text.c_str(), nullptr, &Again), Case.Status);
  } else {
    EXPECT_EQ(HexTextToUintn(Case.Text.c_str(), nullptr, &Again), Case.Status);
    // This reader has no status to return, so an overflow can be seen only as all ones, the same
    // value that the other reader stores.
    EXPECT_EQ(HexTextToUint64(Case.Text.c_str()), Case.Value);
  }
  EXPECT_EQ(Again, Case.Value);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusReader, ::testing::ValuesIn(StatusCases),
                         [](const auto &Info) { return Label(Info.param.Name); });

TEST(StatusReaderRefusals, NullAndOverlongLeaveOutputsAlone) {
  // One character over the limit and made of ones, so a reader that started converting before it
  // measured the text would overflow and return EFI_UNSUPPORTED instead.
  std::u16string Long(kMaximumTextLength + 1, u'1');
  // Zeros fill the limit without overflowing, which leaves the length as the only thing under
  // test.
  const std::u16string Limit(kMaximumTextLength, u'0');
  for (auto Reader : {DecimalTextToUintn, HexTextToUintn}) {
    UINTN Value = kUntouched;
    const CHAR16 *End = u"sentinel";
    // Keeps the address itself, since the question is whether End was moved and not what it points
    // to.
    const CHAR16 *const Sentinel = End;
    EXPECT_EQ(Reader(nullptr, &End, &Value), EFI_INVALID_PARAMETER);
    EXPECT_EQ(Reader(u"12", &End, nullptr), EFI_INVALID_PARAMETER);
    EXPECT_EQ(Reader(Long.c_str(), &End, &Value), EFI_INVALID_PARAMETER);
    // Looked at once after all three refusals, so a write by an earlier one is noticed too.
    EXPECT_EQ(Value, kUntouched);
    EXPECT_EQ(End, Sentinel);
    // Exactly at the limit the text is read.
    EXPECT_EQ(Reader(Limit.c_str(), &End, &Value), EFI_SUCCESS);
    EXPECT_EQ(Value, 0u);
    // The end is the terminating NUL, so every one of the zeros was consumed.
    EXPECT_EQ(End, Limit.c_str() + Limit.size());
  }
  // The readers without a status answer 0 for a null or overlong text, so their callers cannot
  // tell a refusal from a real zero.
  EXPECT_EQ(HexTextToUint64(nullptr), 0u);
  EXPECT_EQ(TextToUintn(nullptr), 0u);
  EXPECT_EQ(TextToUintn(Long.c_str()), 0u);
  UINT64 Value = kUntouched;
  // Unlike the status readers, this one does write its output when refusing: the marker must be
  // replaced by 0.
  TextToUint64(nullptr, &Value);
  EXPECT_EQ(Value, 0u);
}

struct VALUE_CASE {
  const char *Name;
  std::u16string Text;
  // A tab before 0x10 makes the reader choose decimal; decimal reading then skips the tab, takes
  // the 0 and stops at the x, which gives 0 and not 16. With 000x10 the zeros are passed over, the
  // x is found and the result is 16.
  UINT64 Value;
};

// The base choice looks past blanks and zeros only: a tab keeps it decimal.
const VALUE_CASE ValueCases[] = {
    {"HexPrefix", u"0x1F", 31},
    {"BlanksThenLowerHex", u"  0x1f", 31},
    {"UpperPrefix", u"0X1f", 31},
    {"ZerosThenPrefix", u"000x10", 16},
    {"XWithoutZero", u"x1F", 0},
    {"DecimalStopsAtHexDigit", u"1F", 1},
    {"LeadingZerosDecimal", u"007", 7},
    {"Empty", u"", 0},
    {"TabHidesPrefix", u"\t0x10", 0},
    {"BlankTabDecimal", u" \t12", 12},
    {"BlanksTabBlankHidesPrefix", u"  \t 0x10", 0},
    {"BlankTabBlanksZerosDecimal", u" \t  0012x", 12},
    {"DecimalLargest", u"18446744073709551615", ~0ULL},
    {"DecimalOverflowAllOnes", u"18446744073709551616", ~0ULL},
    {"HexOverflowAllOnes", u"0x10000000000000000", ~0ULL},
    {"Garbage", u"zz", 0},
};

class ValueReader : public ::testing::TestWithParam<VALUE_CASE> {};

TEST_P(ValueReader, BothReadersAgree) {
  const VALUE_CASE &Case = GetParam();
  // No cast or limit is needed for the comparison as long as UINTN is 64 bits wide, which the
  // all-ones rows rely on.
  EXPECT_EQ(TextToUintn(Case.Text.c_str()), Case.Value);
  UINT64 Value = kUntouched;
  TextToUint64(Case.Text.c_str(), &Value);
  EXPECT_EQ(Value, Case.Value);
}

INSTANTIATE_TEST_SUITE_P(Cases, ValueReader, ::testing::ValuesIn(ValueCases),
                         [](const auto &Info) { return Label(Info.param.Name); });

TEST(HexDigitValue, EveryHexDigit) {
  const std::u16string Digits = u"0123456789ABCDEFabcdef";
  // The last six entries repeat 10 to 15 for the lowercase letters. Only valid digits are passed,
  // so this table sets no rule for other characters.
  const UINTN Expected[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                            11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
  for (size_t Index = 0; Index < Digits.size(); ++Index) {
    EXPECT_EQ(HexDigitValue(Digits[Index]), Expected[Index]) << Index;
  }
}

// --- hexadecimal bytes -----------------------------------------------------

struct BYTES_CASE {
  const char *Name;
  std::u16string Text;
  // Number of digits to convert, not the length of the text: it may stop short of the text or run
  // past its NUL, and an odd count is refused.
  UINTN Count;
  // Room in bytes that the reader is told about, to be compared with Count / 2.
  UINTN Size;
  EFI_STATUS Status;
  Bytes Expected;  // the whole 4-byte buffer afterwards
};

// CountPastLimit announces unlimited room, so a lack of space cannot be the reason for its
// refusal. NulInsideCount asks for four digits of a two-digit text, and the NUL counts as a bad
// digit. With a count of zero even zz succeeds, because no character is looked at.
const BYTES_CASE BytesCases[] = {
    {"MixedCase", u"1A2b", 4, 4, EFI_SUCCESS, Hex({"1A2B EEEE"})},
    {"CountShorterThanText", u"1A2B3C", 2, 4, EFI_SUCCESS, Hex({"1AEE EEEE"})},
    {"ExactFit", u"01020304", 8, 4, EFI_SUCCESS, Hex({"0102 0304"})},
    {"OneByteTooSmall", u"01020304", 8, 3, EFI_BUFFER_TOO_SMALL, Hex({"EEEE EEEE"})},
    {"OddCount", u"123", 3, 4, EFI_INVALID_PARAMETER, Hex({"EEEE EEEE"})},
    {"CountPastLimit", u"12", kMaximumTextLength + 2, ~0ULL, EFI_INVALID_PARAMETER,
     Hex({"EEEE EEEE"})},
    {"BadDigitLast", u"123G", 4, 4, EFI_UNSUPPORTED, Hex({"EEEE EEEE"})},
    {"NulInsideCount", u"12", 4, 4, EFI_UNSUPPORTED, Hex({"EEEE EEEE"})},
    {"ZeroCount", u"zz", 0, 0, EFI_SUCCESS, Hex({"EEEE EEEE"})},
};

class HexBytes : public ::testing::TestWithParam<BYTES_CASE> {};

TEST_P(HexBytes, WritesAllOrNothing) {
  const BYTES_CASE &Case = GetParam();
  // Always 4 bytes, whatever Case.Size says. The row with unlimited room therefore depends on the
  // reader refusing before it writes.
  Bytes Buffer(4, 0xEE);
  EXPECT_EQ(HexTextToBytes(Case.Text.c_str(), Case.Count, Buffer.data(), Case.Size), Case.Status);
  EXPECT_EQ(Buffer, Case.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, HexBytes, ::testing::ValuesIn(BytesCases),
                         [](const auto &Info) { return Label(Info.param.Name); });

// Either side of the longest run converted through a local image (64 bytes):
// all of it is stored, or nothing when its last digit, or its NUL, is bad.
TEST(HexBytesLongRuns, AllOrNothingEitherSideOfTheLocalImage) {
  // These counts make 63, 64, 65 and 256 bytes: just below, at and just above the local image, and
  // far beyond it.
  for (const UINTN Count : {UINTN{126}, UINTN{128}, UINTN{130}, UINTN{512}}) {
    std::u16string Text;
    Bytes Expected;
    for (UINTN Index = 0; Index < Count / 2; ++Index) {
      // 37 is odd, so the 256 bytes of the longest run take each value exactly once, and a byte
      // stored in the wrong place cannot go unnoticed. The first two are 05 and 2A.
      const UINT8 Byte = static_cast<UINT8>(Index * 37 + 5);
      constexpr char16_t kDigits[] = u"0123456789aBcDeF";
      Text += kDigits[Byte >> 4];
      Text += kDigits[Byte & 15];
      Expected.push_back(Byte);
    }
    // One byte more than the reader is told about; it must still be 0xEE afterwards, which shows
    // that the run does not write past its end.
    Bytes Buffer(Count / 2 + 1, 0xEE);
    Expected.push_back(0xEE);
    EXPECT_EQ(HexTextToBytes(Text.c_str(), Count, Buffer.data(), Count / 2), EFI_SUCCESS) << Count;
    EXPECT_EQ(Buffer, Expected) << Count;
    // Three ways to spoil a run: a bad last digit, a NUL where the last digit is due, and a bad
    // first digit. With the first two, a reader that stored bytes as it went would already have
    // written Count / 2 - 1 of them.
    for (const std::u16string &Bad :
         {Text.substr(0, Count - 1) + u"g", Text.substr(0, Count - 1), u"g" + Text.substr(1)}) {
      Bytes Untouched(Count / 2, 0xEE);
      EXPECT_EQ(HexTextToBytes(Bad.c_str(), Count, Untouched.data(), Count / 2), EFI_UNSUPPORTED)
          << Count;
      EXPECT_EQ(Untouched, Bytes(Count / 2, 0xEE)) << Count;
    }
  }
}

TEST(HexBytesRefusals, NullArguments) {
  UINT8 Buffer[2] = {};
  EXPECT_EQ(HexTextToBytes(nullptr, 2, Buffer, 2), EFI_INVALID_PARAMETER);
  EXPECT_EQ(HexTextToBytes(u"12", 2, nullptr, 2), EFI_INVALID_PARAMETER);
}

// --- GUIDs -----------------------------------------------------------------

struct GUID_CASE {
  const char *Name;
  std::u16string Text;
  bool Accepted;
};

// The reader takes exactly 36 characters from the start: what follows them is ignored, but a blank
// or brace in front shifts every place and is refused. MissingDash still has 36 characters; it
// fails because a digit stands where the fourth dash is due.
const GUID_CASE GuidCases[] = {
    {"Plain", u"12345678-9ABC-DEF0-1122-334455667788", true},
    {"LowerCase", u"12345678-9abc-def0-1122-334455667788", true},
    {"TrailingBraceIgnored", u"12345678-9ABC-DEF0-1122-334455667788}", true},
    {"LeadingBlank", u" 12345678-9ABC-DEF0-1122-334455667788", false},
    {"Braces", u"{12345678-9ABC-DEF0-1122-334455667788}", false},
    {"ShortLastGroup", u"12345678-9ABC-DEF0-1122-33445566778", false},
    {"MissingDash", u"12345678-9ABC-DEF0-11223-34455667788", false},
    {"NoDashes", u"123456789ABCDEF01122334455667788", false},
    {"CutAfterFirstGroup", u"12345678", false},
    {"BadDigit", u"12345678-9ABC-DEF0-1122-33445566778G", false},
    {"Empty", u"", false},
};

class GuidReader : public ::testing::TestWithParam<GUID_CASE> {};

TEST_P(GuidReader, StoresFirstGroupsLittleEndianOrNothing) {
  const GUID_CASE &Case = GetParam();
  EFI_GUID Guid;
  MemZero(&Guid, sizeof Guid);
  // Marks the field that is filled from the first group, so storing that group before the later
  // ones have been checked would be caught.
  Guid.Data1 = 0xEEEEEEEE;
  const EFI_GUID Before = Guid;
  const EFI_STATUS Status = TextToGuid(Case.Text.c_str(), &Guid);
  if (!Case.Accepted) {
    EXPECT_EQ(Status, EFI_UNSUPPORTED);
    EXPECT_TRUE(GuidEquals(Guid, Before));
    return;
  }
  EXPECT_EQ(Status, EFI_SUCCESS);
  UINT8 Stored[16];
  // Copied out to compare the order in memory: 12345678 is stored as 78 56 34 12 and the next two
  // groups are reversed likewise, while the last two keep the order of the text.
  MemCopy(Stored, &Guid, sizeof Stored);
  EXPECT_EQ(Bytes(Stored, Stored + 16), Hex({"78563412 BC9A F0DE 1122 334455667788"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, GuidReader, ::testing::ValuesIn(GuidCases),
                         [](const auto &Info) { return Label(Info.param.Name); });

// Each of the 36 places spoiled in turn (a digit where a "-" is due, a "g" or
// a "-" where a digit is), and the text cut at each place: refused, nothing
// written.
TEST(GuidReaderRefusals, EveryPlaceSpoiledOrCut) {
  const std::u16string Good = u"12345678-9ABC-DEF0-1122-334455667788";
  for (size_t Place = 0; Place < Good.size(); ++Place) {
    // The text cut before this place; for place 0 that is the empty string.
    std::vector<std::u16string> Spoiled{Good.substr(0, Place)};
    if (Good[Place] == u'-') {
      Spoiled.push_back(Good.substr(0, Place) + u"0" + Good.substr(Place + 1));
    } else {
      Spoiled.push_back(Good.substr(0, Place) + u"g" + Good.substr(Place + 1));
      // A dash is a legal character in a GUID, so this catches a reader that checks the characters
      // but not their positions.
      Spoiled.push_back(Good.substr(0, Place) + u"-" + Good.substr(Place + 1));
    }
    for (const std::u16string &Text : Spoiled) {
      EFI_GUID Guid;
      MemZero(&Guid, sizeof Guid);
      // Marks the last byte, where the table test above marks the first field. The other fields
      // are zero, and as no group of the good text is zero, a group stored too early would show as
      // well.
      Guid.Data4[7] = 0xEE;
      EXPECT_EQ(TextToGuid(Text.c_str(), &Guid), EFI_UNSUPPORTED) << Place;
      EFI_GUID Before;
      MemZero(&Before, sizeof Before);
      Before.Data4[7] = 0xEE;
      EXPECT_TRUE(GuidEquals(Guid, Before)) << Place;
    }
  }
}

TEST(GuidReaderRefusals, NullArguments) {
  EFI_GUID Guid{};
  EXPECT_EQ(TextToGuid(nullptr, &Guid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TextToGuid(u"12345678-9ABC-DEF0-1122-334455667788", nullptr), EFI_INVALID_PARAMETER);
}

// --- addresses -------------------------------------------------------------

struct ADDRESS_CASE {
  const char *Name;
  std::u16string Text;
  bool Accepted;
  // Left empty in refused rows, where the buffer is compared with its fill instead.
  Bytes Expected;
};

// A prefix is checked but not stored: /24 and /32 give the same four bytes as no prefix, /33 is
// refused, and a second prefix is held to the same limit. A slash without digits is accepted here,
// unlike in the IPv6 table. The Overflow row ends in 2 to the power of 64, which would pass as 0
// if it wrapped.
const ADDRESS_CASE Ipv4Cases[] = {
    {"Plain", u"192.168.0.1", true, Hex({"C0A80001"})},
    {"LeadingZeros", u"192.168.000.001", true, Hex({"C0A80001"})},
    {"Largest", u"255.255.255.255", true, Hex({"FFFFFFFF"})},
    {"TrailingTextIgnored", u"10.0.0.1:80", true, Hex({"0A000001"})},
    {"Prefix", u"1.2.3.4/24", true, Hex({"01020304"})},
    {"PrefixLimit", u"1.2.3.4/32", true, Hex({"01020304"})},
    {"EmptyPrefix", u"1.2.3.4/", true, Hex({"01020304"})},
    {"PrefixNonDigit", u"1.2.3.4/x", true, Hex({"01020304"})},
    {"TwoPrefixes", u"1.2.3.4/24/8", true, Hex({"01020304"})},
    {"SecondPrefixTooLarge", u"1.2.3.4/24/33", false, {}},
    {"PrefixTooLarge", u"1.2.3.4/33", false, {}},
    {"ThreeBytes", u"1.2.3", false, {}},
    {"TrailingDot", u"1.2.3.", false, {}},
    {"ByteTooLarge", u"1.2.3.256", false, {}},
    {"LeadingBlank", u" 1.2.3.4", false, {}},
    {"BlankAfterDot", u"1. 2.3.4", false, {}},
    {"WrongSeparator", u"1,2.3.4", false, {}},
    {"Overflow", u"1.2.3.18446744073709551616", false, {}},
    {"Empty", u"", false, {}},
};

// The gap fills up to eight groups: 2001:db8::ff00:42:8329 has five, so three zero groups go in
// the middle. It may stand for a single group but not for none, hence the refusal beside eight
// groups. Group size is counted in characters: 0xAB has four and is read as AB, while 00001 has
// five and is refused despite its small value.
const ADDRESS_CASE Ipv6Cases[] = {
    {"AllGap", u"::", true, Hex({"00000000000000000000000000000000"})},
    {"GapThenOne", u"::1", true, Hex({"00000000000000000000000000000001"})},
    {"OneThenGap", u"1::", true, Hex({"00010000000000000000000000000000"})},
    {"LinkLocalWithPrefix", u"fe80::1/64", true, Hex({"FE80000000000000000000000000 0001"})},
    {"EightGroups", u"1:2:3:4:5:6:7:8", true, Hex({"00010002000300040005000600070008"})},
    {"NinthGroupIgnored", u"1:2:3:4:5:6:7:8:9", true, Hex({"00010002000300040005000600070008"})},
    {"EightGroupsPrefix", u"1:2:3:4:5:6:7:8/128", true, Hex({"00010002000300040005000600070008"})},
    {"GapInMiddle", u"2001:db8::ff00:42:8329", true, Hex({"20010DB8000000000000FF0000428329"})},
    {"SevenGroupsAndGap", u"1:2:3:4:5:6:7::", true, Hex({"00010002000300040005000600070000"})},
    {"GapPrefix", u"::/0", true, Hex({"00000000000000000000000000000000"})},
    {"FourDigitGroup", u"FFFF::0xAB", true, Hex({"FFFF00000000000000000000000000AB"})},
    {"EndsAtComma", u"1::2,3", true, Hex({"00010000000000000000000000000002"})},
    {"TwoGaps", u"1::2::3", false, {}},
    {"SingleColonStart", u":1::", false, {}},
    {"SingleColonEnd", u"1:", false, {}},
    {"GapPrefixNoDigits", u"::/", false, {}},
    {"GapWithEightGroups", u"1:2:3:4:5:6:7::8", false, {}},
    {"FiveCharacterGroup", u"00001::", false, {}},
    {"PrefixTooLarge", u"1:2:3:4:5:6:7:8/129", false, {}},
    {"SevenGroupsNoGap", u"1:2:3:4:5:6:7", false, {}},
    {"SlashAfterColon", u"1:/64", false, {}},
    {"PrefixHexDigit", u"::/a", false, {}},
    {"Empty", u"", false, {}},
    {"Blank", u" ::1", false, {}},
};

class Ipv4Reader : public ::testing::TestWithParam<ADDRESS_CASE> {};
// A separate fixture although the row type is the same, so that each table runs only against its
// own reader.
class Ipv6Reader : public ::testing::TestWithParam<ADDRESS_CASE> {};

// Address has to be a reference: the callers run the reader in the same argument list, and a copy
// could be made before the reader has written.
void ExpectAddress(const ADDRESS_CASE &Case, EFI_STATUS Status, const Bytes &Address, UINT8 Fill) {
  if (Case.Accepted) {
    EXPECT_EQ(Status, EFI_SUCCESS);
    EXPECT_EQ(Address, Case.Expected);
  } else {
    EXPECT_EQ(Status, EFI_UNSUPPORTED);
    // The size is taken from the buffer, so one check serves both 4-byte and 16-byte addresses.
    EXPECT_EQ(Address, Bytes(Address.size(), Fill));
  }
}

TEST_P(Ipv4Reader, AcceptsOrLeavesOutputAlone) {
  Bytes Address(4, 0xEE);
  ExpectAddress(GetParam(), TextToIpv4Address(GetParam().Text.c_str(), Address.data()), Address,
                0xEE);
}

TEST_P(Ipv6Reader, AcceptsOrLeavesOutputAlone) {
  Bytes Address(16, 0xEE);
  ExpectAddress(GetParam(), TextToIpv6Address(GetParam().Text.c_str(), Address.data()), Address,
                0xEE);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ipv4Reader, ::testing::ValuesIn(Ipv4Cases),
                         [](const auto &Info) { return Label(Info.param.Name); });
INSTANTIATE_TEST_SUITE_P(Cases, Ipv6Reader, ::testing::ValuesIn(Ipv6Cases),
                         [](const auto &Info) { return Label(Info.param.Name); });

TEST(AddressReaderRefusals, NullArguments) {
  UINT8 Address[16] = {};
  EXPECT_EQ(TextToIpv4Address(nullptr, Address), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TextToIpv4Address(u"1.2.3.4", nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TextToIpv6Address(nullptr, Address), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TextToIpv6Address(u"::", nullptr), EFI_INVALID_PARAMETER);
}

// --- splitting and nodes ---------------------------------------------------

TEST(NextParameterSplit, EmptyParametersAndExhaustion) {
  std::u16string Text = u"a,,b";
  // Position is moved by each call: past the comma that was cut, or onto the final NUL when there
  // is none left.
  CHAR16 *Position = Text.data();
  EXPECT_EQ(std::u16string(NextParameter(&Position)), u"a");
  EXPECT_EQ(std::u16string(NextParameter(&Position)), u"");
  EXPECT_EQ(std::u16string(NextParameter(&Position)), u"b");
  // After the third parameter Position rests on the NUL of the text, and further calls must return
  // that same spot without moving on, so asking for too many parameters stays inside the buffer.
  CHAR16 *const End = Position;
  EXPECT_EQ(*End, 0);
  for (int Call = 0; Call < 3; ++Call) {
    EXPECT_EQ(NextParameter(&Position), End);
    EXPECT_EQ(Position, End);
  }
  // The commas became NULs, nothing else changed.
  EXPECT_EQ(Text, std::u16string(u"a\0\0b", 4));
}

TEST(NextParameterSplit, BlanksStayAndTrailingCommaGivesEmpty) {
  std::u16string Text = u" x ,";
  CHAR16 *Position = Text.data();
  EXPECT_EQ(std::u16string(NextParameter(&Position)), u" x ");
  // A trailing comma gives an empty parameter, just as an exhausted list does, so a caller cannot
  // tell the two apart.
  EXPECT_EQ(std::u16string(NextParameter(&Position)), u"");
  std::u16string Empty;
  // Even an empty string has a NUL to point to, and the split must neither step over it nor return
  // null.
  Position = Empty.data();
  CHAR16 *const Start = Position;
  EXPECT_EQ(NextParameter(&Position), Start);
  EXPECT_EQ(Position, Start);
}

// The characters either side of "," and the NUL end nothing but a "," does.
TEST(NextParameterSplit, CharactersNextToTheCommaStayInTheParameter) {
  // The comma is 0x2C; plus and dash, 0x2B and 0x2D, are its neighbours, and star and dot lie one
  // step further out.
  std::u16string Text = u"+-\t,*.";
  CHAR16 *Position = Text.data();
  EXPECT_EQ(std::u16string(NextParameter(&Position)), u"+-\t");
  EXPECT_EQ(std::u16string(NextParameter(&Position)), u"*.");
  EXPECT_EQ(*Position, 0);
}

TEST(NewDeviceNodeAllocation, LengthsAndPool) {
  NativePoolScope Scope;
  // A length of 3 cannot hold the 4-byte header, and the refusal must come before the pool is
  // asked, as the next line checks.
  EXPECT_EQ(NewDeviceNode(1, 1, 3), nullptr);
  EXPECT_EQ(Scope.Pool().Attempts(), 0u);
  // The bare header, a small node, and the largest value that the 16-bit length can hold.
  for (UINT16 Length : {UINT16(4), UINT16(6), UINT16(0xFFFF)}) {
    EFI_DEVICE_PATH_PROTOCOL *Node = NewDeviceNode(0x7F, 0xFF, Length);
    ASSERT_NE(Node, nullptr);
    EXPECT_EQ(Scope.Pool().OutstandingBytes(), Length);
    EXPECT_EQ(Node->Type, 0x7F);
    EXPECT_EQ(Node->SubType, 0xFF);
    EXPECT_EQ(NodeLength(Node), Length);
    // The body must arrive zeroed: a generic node with a bad digit in its data relies on this.
    // ASSERT stops at the first wrong byte instead of reporting thousands.
    for (UINTN Index = 4; Index < Length; ++Index) ASSERT_EQ(NodeBytes(Node)[Index], 0) << Index;
    PoolFree(Node);
  }
  // Allocations are numbered from the start of the pool's count, so the next one is the current
  // number of attempts plus one.
  Scope.Pool().FailAllocationNumber(Scope.Pool().Attempts() + 1);
  EXPECT_EQ(NewDeviceNode(1, 1, 8), nullptr);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

struct GENERIC_CASE {
  const char *Name;
  // Handed to the parser as an argument; the text supplies only the subtype and the data.
  UINT8 Type;
  std::u16string Text;
  Bytes Expected;
};

// The node is sized from the digit count before the digits are read. 0A0B0 has five digits, so two
// bytes and a length of 6, and the last digit is dropped. 0A0G gets the same size, but its
// conversion stores nothing and the zeros of the new node remain.
const GENERIC_CASE GenericCases[] = {
    {"OddDigitDropped", 3, u"2,0A0B0", Hex({"03020600 0A0B"})},
    {"BadDigitLeavesZeros", 3, u"2,0A0G", Hex({"03020600 0000"})},
    {"NoData", 4, u"0x10", Hex({"04100400"})},
    {"Empty", 1, u"", Hex({"01000400"})},
    {"SubTypeLowByte", 2, u"0x1FF,AB", Hex({"02FF0500 AB"})},
    {"SurplusIgnored", 5, u"1,CD,EF", Hex({"05010500 CD"})},
};

class GenericNode : public ::testing::TestWithParam<GENERIC_CASE> {};

TEST_P(GenericNode, Bytes) {
  const GENERIC_CASE &Case = GetParam();
  NativePoolScope Scope;
  // The parser gets a writable copy, since splitting overwrites commas and the row itself is
  // const.
  std::u16string Text = Case.Text;
  EFI_DEVICE_PATH_PROTOCOL *Node = TextToGenericNode(Case.Type, Text.data());
  ASSERT_NE(Node, nullptr);
  EXPECT_EQ(Bytes(NodeBytes(Node), NodeBytes(Node) + NodeLength(Node)), Case.Expected);
  // The pool handed out exactly the node's length, with no spare bytes.
  EXPECT_EQ(Scope.Pool().OutstandingBytes(), Case.Expected.size());
  PoolFree(Node);
}

INSTANTIATE_TEST_SUITE_P(Cases, GenericNode, ::testing::ValuesIn(GenericCases),
                         [](const auto &Info) { return Label(Info.param.Name); });

TEST(GenericNodeLimits, LargestDataFitsOneMoreIsRefused) {
  NativePoolScope Scope;
  constexpr UINTN kLargest = kMaximumNodeLength - kDevicePathHeaderSize;
  // An odd last digit adds no byte, so the first two counts both give the largest node; the third
  // asks for one byte more.
  for (UINTN Digits : {2 * kLargest, 2 * kLargest + 1, 2 * kLargest + 2}) {
    std::u16string Text = u"1," + std::u16string(Digits, u'A');
    EFI_DEVICE_PATH_PROTOCOL *Node = TextToGenericNode(4, Text.data());
    if (Digits / 2 <= kLargest) {
      ASSERT_NE(Node, nullptr) << Digits;
      EXPECT_EQ(NodeLength(Node), kMaximumNodeLength);
      // Two A digits make 0xAA, so finding it in the last byte shows that the data was converted
      // up to the very end and not left zero.
      EXPECT_EQ(NodeBytes(Node)[kMaximumNodeLength - 1], 0xAA);
      PoolFree(Node);
    } else {
      EXPECT_EQ(Node, nullptr) << Digits;
    }
  }
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

TEST(GenericNodeLimits, AllocationFailureGivesNull) {
  NativePoolScope Scope;
  // Set on a scope that has not allocated yet, so number 1 is the node itself.
  Scope.Pool().FailAllocationNumber(1);
  std::u16string Text = u"1,AB";
  EXPECT_EQ(TextToGenericNode(4, Text.data()), nullptr);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

}  // namespace
