#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devpath/to_text/text_buffer.h"
#include "host/firmware/host_pool.h"
#include "memory_pool.h"

namespace {

std::u16string TextOf(const TEXT_BUFFER &Text) {
  return Text.Buffer == nullptr ? std::u16string()
                                : std::u16string(Text.Buffer, Text.UsedCharacters);
}

class TextBufferTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (Text.Buffer != nullptr) PoolFree(Text.Buffer);
    EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
    EXPECT_TRUE(Scope.Pool().Errors().empty());
  }

  // The invariants that hold after every append.
  void ExpectWellFormed() {
    ASSERT_NE(Text.Buffer, nullptr);
    EXPECT_GE(Text.CapacityBytes, 2 * (Text.UsedCharacters + 1));
    EXPECT_EQ(Text.Buffer[Text.UsedCharacters], 0);
    EXPECT_TRUE(Scope.Pool().IsLive(Text.Buffer));
  }

  NativePoolScope Scope;
  TEXT_BUFFER Text{};
};

// Capacities follow 2 x used + 4 x piece + 4 bytes, only when a piece does not fit.
TEST_F(TextBufferTest, GrowsByTheRuleOnlyWhenThePieceDoesNotFit) {
  TextBufferAppend(&Text, u"Ctrl(0x%x)", 5);
  ExpectWellFormed();
  EXPECT_EQ(TextOf(Text), u"Ctrl(0x5)");
  EXPECT_EQ(Text.UsedCharacters, 9u);
  EXPECT_EQ(Text.CapacityBytes, 40u);
  EXPECT_EQ(Scope.Pool().Allocations(), 1u);

  TextBufferAppend(&Text, u",");
  EXPECT_EQ(TextOf(Text), u"Ctrl(0x5),");
  EXPECT_EQ(Text.CapacityBytes, 40u);
  EXPECT_EQ(Scope.Pool().Allocations(), 1u);

  // 10 + 9 characters and the NUL need exactly 40 bytes: still no growth.
  TextBufferAppend(&Text, u"%a", "012345678");
  ExpectWellFormed();
  EXPECT_EQ(Text.UsedCharacters, 19u);
  EXPECT_EQ(Text.CapacityBytes, 40u);
  EXPECT_EQ(Scope.Pool().Allocations(), 1u);

  // One character more than the room left.
  TextBufferAppend(&Text, u"%c", u'!');
  ExpectWellFormed();
  EXPECT_EQ(TextOf(Text), u"Ctrl(0x5),012345678!");
  EXPECT_EQ(Text.CapacityBytes, 2u * 19 + 4 * 1 + 4);
  EXPECT_EQ(Scope.Pool().Allocations(), 2u);
  EXPECT_EQ(Scope.Pool().Outstanding(), 1u);
}

TEST_F(TextBufferTest, EmptyPieceOnAFreshBufferAllocatesFourBytes) {
  const CHAR16 *Result = TextBufferAppend(&Text, u"%a", "");
  ExpectWellFormed();
  EXPECT_EQ(Result, Text.Buffer);
  EXPECT_EQ(Text.UsedCharacters, 0u);
  EXPECT_EQ(Text.CapacityBytes, 4u);
  EXPECT_EQ(Text.Buffer[0], 0);
}

TEST_F(TextBufferTest, ArgumentsReachBothPasses) {
  const EFI_GUID Guid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  TextBufferAppend(&Text, u"%s:%g:%ld", u"Name", &Guid, -5LL);
  ExpectWellFormed();
  EXPECT_EQ(TextOf(Text), u"Name:12345678-9ABC-DEF0-0102-030405060708:-5");
}

TEST_F(TextBufferTest, ManySmallPiecesKeepTheTextIntact) {
  std::u16string Expected;
  for (int Index = 0; Index < 300; ++Index) {
    TextBufferAppend(&Text, u"%02x", Index & 0xFF);
    const char16_t *Digits = u"0123456789ABCDEF";
    Expected.push_back(Digits[(Index >> 4) & 0xF]);
    Expected.push_back(Digits[Index & 0xF]);
    ExpectWellFormed();
  }
  EXPECT_EQ(TextOf(Text), Expected);
  // Each growth leaves room for one more piece of the same size: every other
  // append allocates, not every one.
  EXPECT_EQ(Scope.Pool().Allocations(), 150u);
}

// The failed state: no text, and a capacity that no live block has.
void ExpectFailed(const TEXT_BUFFER &Text) {
  EXPECT_TRUE(TextBufferFailed(&Text));
  EXPECT_EQ(Text.Buffer, nullptr);
  EXPECT_EQ(Text.UsedCharacters, 0u);
  EXPECT_EQ(Text.CapacityBytes, kTextBufferFailedCapacity);
}

// A failed growth writes nothing, releases the old text and latches.
TEST_F(TextBufferTest, FailedGrowthReleasesTheTextAndLatches) {
  TextBufferAppend(&Text, u"Pci(0x%x,0x%x)", 0x1F, 3);
  ASSERT_EQ(Scope.Pool().Outstanding(), 1u);

  Scope.Pool().FailAllocationNumber(2);
  const CHAR16 *Result = TextBufferAppend(&Text, u"/%a", "a piece that does not fit the room left");
  EXPECT_EQ(Result, nullptr);
  ExpectFailed(Text);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);

  // Latched: even a piece that would fit a fresh buffer is not appended, and
  // nothing is allocated.
  Scope.Pool().ClearFaults();
  const UINTN Attempts = Scope.Pool().Attempts();
  EXPECT_EQ(TextBufferAppend(&Text, u","), nullptr);
  ExpectFailed(Text);
  EXPECT_EQ(Scope.Pool().Attempts(), Attempts);
}

TEST_F(TextBufferTest, FailedFirstAllocationLeavesTheBufferEmpty) {
  Scope.Pool().FailAllocationNumber(1);
  EXPECT_EQ(TextBufferAppend(&Text, u"Ctrl(0x%x)", 5), nullptr);
  ExpectFailed(Text);
}

// A formatter that gives up releases what the record holds.
TEST_F(TextBufferTest, FailReleasesTheTextAndLatches) {
  TextBufferAppend(&Text, u"Ctrl(0x%x)", 5);
  TextBufferFail(&Text);
  ExpectFailed(Text);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
  TextBufferFail(&Text);
  ExpectFailed(Text);
}

// Failing each allocation of a sequence in turn: the text is either whole or
// released with the record failed, and nothing leaks.
TEST(TextBufferSweep, EveryAllocationFailureIsLatched) {
  const std::u16string Whole = u"Ctrl(0x5)/Pci(0x1F,0x3)/0001020304050607";
  for (UINTN Failing = 1;; ++Failing) {
    NativePoolScope Scope;
    Scope.Pool().FailAllocationNumber(Failing);
    TEXT_BUFFER Text{};
    TextBufferAppend(&Text, u"Ctrl(0x%x)", 5);
    TextBufferAppend(&Text, u"/Pci(0x%x,0x%x)/", 0x1F, 3);
    for (int Byte = 0; Byte < 8; ++Byte) TextBufferAppend(&Text, u"%02x", Byte);
    const bool Failed = Scope.Pool().Attempts() >= Failing;
    EXPECT_EQ(TextBufferFailed(&Text), Failed) << Failing;
    if (Failed) {
      ExpectFailed(Text);
    } else {
      EXPECT_EQ(TextOf(Text), Whole);
      EXPECT_EQ(Text.Buffer[Text.UsedCharacters], 0);
      PoolFree(Text.Buffer);
    }
    EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
    if (!Failed) break;
  }
}

// The print pass takes at most kFormatMaximumSize cells. A piece it could not
// print whole is refused rather than counted into the text unwritten.
TEST_F(TextBufferTest, PieceTheEngineCannotPrintIsRefused) {
  TextBufferAppend(&Text, u"ab");
  TextBufferAppend(&Text, u"%*a", kFormatMaximumSize, "");
  ExpectFailed(Text);
  EXPECT_EQ(Scope.Pool().Allocations(), 1u);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

// A piece of more than half the print limit makes the room handed to the
// print exceed what one print may be given; the piece must still land.
TEST_F(TextBufferTest, RoomAboveThePrintLimitStillPrints) {
  const UINTN Large = 600000;
  TextBufferAppend(&Text, u"ab");
  TextBufferAppend(&Text, u"%*c", Large, u'x');
  ASSERT_FALSE(TextBufferFailed(&Text));
  ExpectWellFormed();
  EXPECT_EQ(Text.UsedCharacters, Large + 2);
  EXPECT_EQ(Text.Buffer[2], u' ');
  EXPECT_EQ(Text.Buffer[Large + 1], u'x');
  TextBufferAppend(&Text, u"y");
  EXPECT_EQ(Text.Buffer[Large + 2], u'y');
  EXPECT_EQ(Scope.Pool().Allocations(), 2u);
}

// The format is measured once for both passes: one at the engine's limit is
// printed, one a character longer (or none) gives an empty piece and leaves
// the record usable.
TEST_F(TextBufferTest, FormatLengthLimitIsTheEngines) {
  // "ab", empty fields, "cd": kMaximumTextLength characters that print "abcd".
  std::u16string AtLimit = u"ab";
  for (UINTN Field = 0; Field < (kMaximumTextLength - 4) / 4; ++Field) AtLimit += u"%.0a";
  AtLimit += u"cd";
  ASSERT_EQ(AtLimit.size(), kMaximumTextLength);
  const std::u16string OverLimit = AtLimit + u"e";

  TextBufferAppend(&Text, OverLimit.c_str());
  ExpectWellFormed();
  EXPECT_EQ(TextOf(Text), u"");
  TextBufferAppend(&Text, static_cast<const CHAR16 *>(nullptr));
  ExpectWellFormed();
  EXPECT_EQ(TextOf(Text), u"");
  TextBufferAppend(&Text, AtLimit.c_str());
  ExpectWellFormed();
  EXPECT_EQ(TextOf(Text), u"abcd");
  TextBufferAppend(&Text, OverLimit.c_str());
  TextBufferAppend(&Text, u"%x", 0x1Fu);
  ExpectWellFormed();
  EXPECT_EQ(TextOf(Text), u"abcd1F");
}

TEST(TextBufferNull, NullRecordIsIgnored) { EXPECT_EQ(TextBufferAppend(nullptr, u"x"), nullptr); }

}  // namespace
