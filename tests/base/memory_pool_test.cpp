/*
 * Exercises the memory, pool and bounded text length helpers at their edges: overlapping copies,
 * zero lengths, failed allocations, and texts that end at or beyond a bound. The pool tests open a
 * NativePoolScope first and then ask its pool what the helpers did, such as which buffers are live
 * and which frees were wrong. The length tests use buffers with no spare element, so that a read
 * too far leaves the allocation and a sanitizer can catch it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/firmware/host_pool.h"
#include "memory_pool.h"

namespace {

// Counts from 1 so that no byte is 0 and a cleared byte stands out. This holds up to 255 bytes;
// the next value would wrap to 0.
std::vector<UINT8> Ramp(size_t Size) {
  std::vector<UINT8> Bytes(Size);
  for (size_t Index = 0; Index < Size; ++Index) Bytes[Index] = static_cast<UINT8>(Index + 1);
  return Bytes;
}

struct OverlapCase {
  const char *Name;
  int DestinationOffset;  // relative to the source
  size_t Length;
};

class MemCopyOverlap : public ::testing::TestWithParam<OverlapCase> {};

// With offset 3 and length 16 the source is bytes 20 to 35 and the destination 23 to 38. A plain
// forward copy would overwrite byte 23 before reading it; with offset -3 a backward copy has the
// same trouble.
TEST_P(MemCopyOverlap, DestinationHoldsTheOldSourceBytes) {
  const OverlapCase &Case = GetParam();
  std::vector<UINT8> Area = Ramp(64);
  const size_t SourceOffset = 20;
  // Taken before the copy, because an overlapping copy changes the source itself.
  const std::vector<UINT8> Expected(Area.begin() + SourceOffset,
                                    Area.begin() + SourceOffset + Case.Length);
  UINT8 *Destination = Area.data() + SourceOffset + Case.DestinationOffset;
  EXPECT_EQ(MemCopy(Destination, Area.data() + SourceOffset, Case.Length), Destination);
  EXPECT_EQ(std::vector<UINT8>(Destination, Destination + Case.Length), Expected);
}

INSTANTIATE_TEST_SUITE_P(Overlaps, MemCopyOverlap,
                         ::testing::Values(OverlapCase{"Above", 3, 16},
                                           OverlapCase{"Below", -3, 16},
                                           OverlapCase{"AboveOddLength", 1, 13},
                                           OverlapCase{"Disjoint", 30, 13},
                                           OverlapCase{"Same", 0, 16}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(MemCopy, LengthZeroChangesNothing) {
  std::vector<UINT8> Area = Ramp(8);
  const std::vector<UINT8> Before = Area;
  EXPECT_EQ(MemCopy(Area.data(), Area.data() + 4, 0), Area.data());
  EXPECT_EQ(Area, Before);
}

// Starts at offset 1, so the range is not aligned, and uses lengths below, at and between
// multiples of 8. The bytes on both sides are checked as well.
TEST(MemZero, ClearsExactlyTheRange) {
  for (size_t Length : {0u, 7u, 8u, 13u, 16u}) {
    std::vector<UINT8> Area = Ramp(32);
    EXPECT_EQ(MemZero(Area.data() + 1, Length), Area.data() + 1);
    for (size_t Index = 0; Index < Area.size(); ++Index) {
      const bool Inside = Index >= 1 && Index < 1 + Length;
      EXPECT_EQ(Area[Index], Inside ? 0 : static_cast<UINT8>(Index + 1)) << Length << " " << Index;
    }
  }
}

TEST(PoolReallocate, KeepsThePrefixAndZeroFillsTheRest) {
  NativePoolScope Scope;
  auto *Small = static_cast<UINT8 *>(PoolAllocateCopy(4, "\x01\x02\x03\x04"));
  ASSERT_NE(Small, nullptr);
  // The arguments are the old size, the new size and the buffer. A successful call takes over the
  // old buffer, so the single PoolFree at the end must bring the outstanding count to 0.
  auto *Grown = static_cast<UINT8 *>(PoolReallocate(4, 10, Small));
  ASSERT_NE(Grown, nullptr);
  EXPECT_EQ(std::vector<UINT8>(Grown, Grown + 10),
            (std::vector<UINT8>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0}));
  auto *Shrunk = static_cast<UINT8 *>(PoolReallocate(10, 3, Grown));
  ASSERT_NE(Shrunk, nullptr);
  EXPECT_EQ(std::vector<UINT8>(Shrunk, Shrunk + 3), (std::vector<UINT8>{1, 2, 3}));
  PoolFree(Shrunk);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
  EXPECT_TRUE(Scope.Pool().Errors().empty());
}

TEST(PoolReallocate, FromNullGivesAZeroedBuffer) {
  NativePoolScope Scope;
  auto *Fresh = static_cast<UINT8 *>(PoolReallocate(0, 6, nullptr));
  ASSERT_NE(Fresh, nullptr);
  EXPECT_EQ(std::vector<UINT8>(Fresh, Fresh + 6), std::vector<UINT8>(6, 0));
  PoolFree(Fresh);
}

TEST(PoolReallocate, FailureKeepsTheOldBuffer) {
  NativePoolScope Scope;
  auto *Old = static_cast<UINT8 *>(PoolAllocateCopy(3, "abc"));
  ASSERT_NE(Old, nullptr);
  // Allocations count from 1 and PoolAllocateCopy was the first, so the one inside PoolReallocate
  // fails.
  Scope.Pool().FailAllocationNumber(2);
  // A null result leaves the old buffer with the caller, who must still free it.
  EXPECT_EQ(PoolReallocate(3, 8, Old), nullptr);
  EXPECT_TRUE(Scope.Pool().IsLive(Old));
  EXPECT_EQ(std::memcmp(Old, "abc", 3), 0);
  PoolFree(Old);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

// The second free of Buffer and the free of a stack address are recorded as two errors, and
// neither adds to the count of frees.
TEST(HostPool, CatchesDoubleAndForeignFrees) {
  NativePoolScope Scope;
  VOID *Buffer = PoolAllocate(5);
  ASSERT_NE(Buffer, nullptr);
  PoolFree(Buffer);
  PoolFree(Buffer);
  int Local = 0;
  PoolFree(&Local);
  EXPECT_EQ(Scope.Pool().Errors().size(), 2u);
  EXPECT_EQ(Scope.Pool().Frees(), 1u);
}

TEST(Utf16LengthBounded, StopsAtTheBound) {
  struct Case {
    const CHAR16 *Text;
    UINTN Bound;
    UINTN Expected;
  };
  // The result is the smaller of text length and bound, and 0 for a null text: "abcde" gives 3
  // with bound 3 and 5 with bound 6.
  for (const Case &C : {Case{nullptr, 5, 0}, Case{u"", 5, 0}, Case{u"abcde", 3, 3},
                        Case{u"abcde", 5, 5}, Case{u"abcde", 6, 5}, Case{u"a", 1, 1}}) {
    EXPECT_EQ(Utf16LengthBounded(C.Text, C.Bound), C.Expected);
  }
}

TEST(Utf16LengthBounded, NeverReadsAtTheBound) {
  // Exactly three units, none of them 0: the sanitizer build proves unit 3
  // is never read.
  std::vector<CHAR16> Unterminated{u'a', u'b', u'c'};
  EXPECT_EQ(Utf16LengthBounded(Unterminated.data(), 3), 3u);
}

// The text's NUL and the bound at every place within and around a step of
// the scan; each text is unterminated past its NUL, so the sanitizer build
// proves nothing after the NUL or at the bound is read.
TEST(Utf16LengthBounded, EveryLengthAgainstEveryBound) {
  for (UINTN Length = 0; Length <= 10; ++Length) {
    for (UINTN Bound = 0; Bound <= 11; ++Bound) {
      // Allocates just the units that may be read. Length 3 with bound 6 gives 4 units with the
      // NUL last; length 6 with bound 3 gives 3 units and no NUL. Bound 0 still gets one unit.
      const UINTN Units = Length < Bound ? Length + 1 : (Bound == 0 ? 1 : Bound);
      std::vector<CHAR16> Text(Units, u'a');
      if (Length < Units) Text[Length] = 0;
      const UINTN Expected = Length == 0 ? 0 : (Length < Bound ? Length : Bound);
      EXPECT_EQ(Utf16LengthBounded(Text.data(), Bound), Expected) << Length << " " << Bound;
    }
  }
}

// A text over the limit gives kTextLengthBound, not its true length, so callers must treat that
// value as a refusal.
TEST(AsciiLengthLimited, RefusesAboveTheLimit) {
  EXPECT_EQ(AsciiLengthLimited(nullptr), 0u);
  EXPECT_EQ(AsciiLengthLimited(""), 0u);
  std::string Limit(kMaximumTextLength, 'x');
  EXPECT_EQ(AsciiLengthLimited(Limit.c_str()), kMaximumTextLength);
  std::string Over(kMaximumTextLength + 1, 'x');
  EXPECT_EQ(AsciiLengthLimited(Over.c_str()), kTextLengthBound);
  // One byte past the limit is the last one read, even with no terminator.
  std::vector<CHAR8> Unterminated(kTextLengthBound, 'y');
  EXPECT_EQ(AsciiLengthLimited(Unterminated.data()), kTextLengthBound);
}

}  // namespace
