#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format.h"
#include "memory_pool.h"
#include "print/format_support.h"

namespace {

using format_test::List;
using format_test::Slots;

// A call with this flag only counts: it may pass a null buffer and size 0, and its result is not
// cut to the size given.
constexpr UINTN kMeasure = FMT_MEASURE_ONLY;
// The two flags go together here: one makes output cells two bytes wide, the other makes the
// format pointer be read as char16_t text, so the format passed with them must be wide.
constexpr UINTN kWide = FMT_OUTPUT_UTF16 | FMT_FORMAT_UTF16;
constexpr UINT8 kUntouched = 0xA5;

// Start-up refusals: each returns 0 and leaves the buffer as it was.
struct RefusalCase {
  const char *Name;
  // False passes a null buffer. The measuring rows do so too, and are refused for their format or
  // size instead.
  bool GiveBuffer;
  UINTN Size;
  UINTN Flags;
  bool GiveFormat;
};

// Each row breaks one rule in an otherwise valid call, so that rule alone explains the 0. The size
// limit holds in measuring mode as well, although no cell is stored there.
const RefusalCase kRefusals[] = {
    {"NullBufferWithSize", false, 10, 0, true},
    {"NullFormat", true, 10, 0, false},
    {"NullFormatMeasuring", false, 0, kMeasure, false},
    {"NullFormatWide", true, 10, kWide, false},
    {"SizeAboveLimit", true, kFormatMaximumSize + 1, 0, true},
    {"SizeAboveLimitMeasuring", false, kFormatMaximumSize + 1, kMeasure, true},
    {"SizeZeroPrinting", true, 0, 0, true},
    {"SizeZeroPrintingWide", true, 0, kWide, true},
};

class StartUpRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(StartUpRefusal, ReturnsZeroAndWritesNothing) {
  const RefusalCase &Case = GetParam();
  std::vector<UINT8> Buffer(16, kUntouched);
  const char *Format = "abc%d";
  const char16_t *WideFormat = u"abc%d";
  const VOID *Text = Case.GiveFormat ? ((Case.Flags & FMT_FORMAT_UTF16) != 0
                                            ? static_cast<const VOID *>(WideFormat)
                                            : static_cast<const VOID *>(Format))
                                     : nullptr;
  // List copies nothing: it points into this vector, which must stay alive through the call. The
  // slot gives %d its value, so a missing argument cannot be the reason for the 0.
  const std::vector<UINT64> Arguments = Slots(5);
  EXPECT_EQ(FormatToBuffer(Case.GiveBuffer ? Buffer.data() : nullptr, Case.Size, Case.Flags, Text,
                           List(Arguments)),
            0u);
  EXPECT_EQ(Buffer, std::vector<UINT8>(16, kUntouched));
}

// The row's Name becomes part of the test name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Refusals, StartUpRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// Together with the SizeAboveLimit rows this fixes the bound as inclusive: kFormatMaximumSize
// passes, one more is refused.
TEST(StartUp, SizeAtTheLimitIsAccepted) {
  std::vector<char> Buffer(kFormatMaximumSize);
  EXPECT_EQ(FormatToBufferVarArgs(Buffer.data(), kFormatMaximumSize, 0, "ok"), 2u);
  EXPECT_STREQ(Buffer.data(), "ok");
}

TEST(StartUp, MeasureModeIgnoresTheBuffer) {
  std::vector<UINT8> Buffer(8, kUntouched);
  // A size of 4 would cut a printing call to 3 characters; here the count is the full 8 and no
  // terminator is stored.
  EXPECT_EQ(FormatToBufferVarArgs(Buffer.data(), 4, kMeasure, "abcdefgh"), 8u);
  EXPECT_EQ(Buffer, std::vector<UINT8>(8, kUntouched));
}

// Formats of exactly the limit are taken, one more character is refused; the
// texts are heap blocks of their exact size, so a scan past the end is caught.
TEST(StartUp, FormatLengthLimit) {
  for (UINTN Length : {kMaximumTextLength, kMaximumTextLength + 1}) {
    const UINTN Expected = Length <= kMaximumTextLength ? Length : 0;
    std::string Ascii(Length, 'a');
    EXPECT_EQ(FormatToBuffer(nullptr, 0, kMeasure, Ascii.c_str(), {}), Expected);
    std::u16string Wide(Length, u'a');
    EXPECT_EQ(FormatToBuffer(nullptr, 0, kMeasure | kWide, Wide.c_str(), {}), Expected);
    std::vector<char> Buffer(8, 'x');
    // An accepted format fills 7 of the 8 cells and ends with a 0. A refused one leaves the x in
    // place, which tells refusal apart from an empty result, where the first cell would be 0.
    EXPECT_EQ(FormatToBuffer(Buffer.data(), 8, 0, Ascii.c_str(), {}), Expected != 0 ? 7u : 0u);
    EXPECT_EQ(Buffer[0], Expected != 0 ? 'a' : 'x');
  }
}

// Cutting at a full buffer: at most Size - 1 characters, then one 0.
struct CutCase {
  const char *Name;
  const char *Format;
  std::vector<UINT64> Arguments;
  // In cells, not bytes, and the terminator takes one: Size 4 leaves room for 3 characters in
  // either width.
  UINTN Size;
  const char *Stored;
  // Length of the whole expansion without the terminator, whatever Size is.
  UINTN Measured;
};

// In every row the terminator lands in the last cell, so Stored has Size - 1 characters. 1234567
// under %,d expands to 1,234,567, which is 9 characters; Size 6 keeps the first 5. A newline in
// the format becomes a carriage return and a line feed, so the five characters of
// BetweenNewlineHalves measure 6 and the cut can fall between the two.
const CutCase kCuts[] = {
    {"Literal", "abcdef", {}, 4, "abc", 6},
    {"SizeOne", "abcdef", {}, 1, "", 6},
    {"ExactFit", "abcdef", {}, 7, "abcdef", 6},
    {"OneShort", "abcdef", {}, 6, "abcde", 6},
    {"InsidePadding", "%8d", Slots(42), 4, "   ", 8},
    {"InsideDigits", "%d", Slots(123456), 4, "123", 6},
    {"InsideGroupedDigits", "%,d", Slots(1234567), 6, "1,234", 9},
    {"InsideText", "<%a>", Slots("hello"), 4, "<he", 7},
    {"InsideZeros", "%08X", Slots(255), 5, "0000", 8},
    {"InsideTrailingPadding", "%-6c|", Slots('a'), 4, "a  ", 7},
    {"BetweenNewlineHalves", "ab\ncd", {}, 4, "ab\r", 6},
    {"InsideRendering", "%r", Slots(0), 4, "Suc", 7},
};

class CutAtFullBuffer : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutAtFullBuffer, StoresWhatFitsAndTerminates) {
  const CutCase &Case = GetParam();
  // Width is the number of bytes per cell. The wide pass switches format and output together.
  for (UINTN Width : {1u, 2u}) {
    const std::u16string WideFormat = format_test::Widen(Case.Format);
    const UINTN Flags = Width == 2 ? kWide : 0;
    const VOID *Format = Width == 2 ? static_cast<const VOID *>(WideFormat.c_str())
                                    : static_cast<const VOID *>(Case.Format);
    // An exact-size heap block: any write past the last cell is caught by
    // AddressSanitizer, and the canary below catches it without.
    std::vector<UINT8> Buffer((Case.Size + 1) * Width, kUntouched);
    const UINTN Result =
        FormatToBuffer(Buffer.data(), Case.Size, Flags, Format, List(Case.Arguments));
    const std::string Stored = Case.Stored;
    EXPECT_EQ(Result, Stored.size()) << "width " << Width;
    for (UINTN Index = 0; Index < Stored.size(); ++Index) {
      EXPECT_EQ(Buffer[Index * Width], static_cast<UINT8>(Stored[Index])) << Index;
    }
    // The terminator is one whole cell: after 3 stored characters it is byte 3 in the narrow pass
    // and bytes 6 and 7 in the wide one.
    for (UINTN Byte = Stored.size() * Width; Byte < (Stored.size() + 1) * Width; ++Byte) {
      EXPECT_EQ(Buffer[Byte], 0);
    }
    // The buffer has one cell more than the size passed in. For Size 4 in the wide pass that is
    // bytes 8 and 9, which must keep the fill.
    for (UINTN Byte = Case.Size * Width; Byte < Buffer.size(); ++Byte) {
      EXPECT_EQ(Buffer[Byte], kUntouched) << "written past the last cell";
    }
    EXPECT_EQ(FormatToBuffer(nullptr, 0, Flags | kMeasure, Format, List(Case.Arguments)),
              Case.Measured);
  }
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutAtFullBuffer, ::testing::ValuesIn(kCuts),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// A directive with no modifier, or with only a zero fill or an "l" on a
// number, takes a shorter road than the same directive with a modifier that
// changes nothing ("%1x", "%ls", "%.2x" for "%02x"). Both must store and count
// the same at every buffer size, in both widths, cut or whole. The last rows
// are shapes the shorter road must leave to the parser.
struct PlainCase {
  const char *Name;
  const char *Plain;
  const char *Parsed;
  std::vector<UINT64> Arguments;
};

// The slots carry only this array's address, so it must live as long as the table below.
const UINT8 kPlainGuid[16] = {0xB3, 0x8F, 0xE8, 0x7C, 0xD7, 0x4B, 0x79, 0x46,
                              0x87, 0xA8, 0xA8, 0xD8, 0xDE, 0xE5, 0x0D, 0x2B};

// The two forms are checked against each other, not against a fixed text, so a row is useful when
// its argument could make them part ways. The LowHalfOnly rows set bits above the low 32:
// -0x100000005 has the low half 0xFFFFFFFB, which is -5 as a 32-bit number, while the full slot is
// another value. In ZeroFilledDecimal the width counts the sign and the precision does not, so
// %05d pairs with %.4d: both give -0042 for -42.
const PlainCase kPlainCases[] = {
    {"HexZero", "<%x>", "<%1x>", Slots(0)},
    {"Hex", "<%x>", "<%1x>", Slots(0x1F)},
    {"HexAllBits", "<%x>", "<%1x>", Slots(-1)},
    {"HexLowHalfOnly", "<%x>", "<%1x>", Slots(0x1FFFFFFFELL)},
    {"DecimalZero", "<%d>", "<%1d>", Slots(0)},
    {"Decimal", "<%d>", "<%1d>", Slots(1234567)},
    {"DecimalNegative", "<%d>", "<%1d>", Slots(-7)},
    {"DecimalMost", "<%d>", "<%1d>", Slots(INT32_MIN)},
    {"DecimalLowHalfOnly", "<%d>", "<%1d>", Slots(-0x100000005LL)},
    {"Text", "<%s>", "<%ls>", Slots(u"ab\u20ACc")},
    {"TextEmpty", "<%s>", "<%ls>", Slots(u"")},
    {"TextNull", "<%s>", "<%ls>", Slots(nullptr)},
    {"Guid", "<%g>", "<%lg>", Slots(static_cast<const VOID *>(kPlainGuid))},
    {"GuidNull", "<%g>", "<%lg>", Slots(nullptr)},
    {"Several", "%x,%d%s%g%x", "%1x,%1d%ls%lg%1x",
     Slots(0xAB, -12, u"t", static_cast<const VOID *>(kPlainGuid), 0)},
    {"UpperHex", "<%X>", "<%1X>", Slots(0xAB)},
    {"LongHex", "<%lx>", "<%1lx>", Slots(0x123456789ABCDEF0ULL)},
    {"LongUpperHex", "<%lX>", "<%1lX>", Slots(-1)},
    {"ZeroFilledHex", "<%02x>", "<%.2x>", Slots(0x7)},
    {"ZeroFilledHexZero", "<%02x>", "<%.2x>", Slots(0)},
    {"ZeroFilledHexWider", "<%02x>", "<%.2x>", Slots(0x12345)},
    {"ZeroFilledHexLowHalfOnly", "<%08x>", "<%.8x>", Slots(0x1000000FFLL)},
    {"ZeroFilledUpperHex", "<%04X>", "<%.4X>", Slots(0xAB)},
    {"ZeroFilledLongHex", "<%016lx>", "<%.16lx>", Slots(0x1234)},
    {"ZeroFilledWidest", "<%020lx>", "<%.20lx>", Slots(-1)},
    {"ZeroFilledTwice", "<%002x>", "<%.2x>", Slots(0x3)},
    {"ZeroOnly", "<%0x>", "<%1x>", Slots(0x3)},
    {"Unsigned", "<%u>", "<%1u>", Slots(-1)},
    {"UnsignedLowHalfOnly", "<%u>", "<%1u>", Slots(0x1FFFFFFFELL)},
    {"ByteRow", "%02x%02x%02x,0x%x)", "%.2x%.2x%.2x,0x%1x)", Slots(0xA, 0xBC, 0, 1)},
    {"ZeroFilledPastTheWidest", "<%021lx>", "<%.21lx>", Slots(0x1)},
    {"BlankPaddedHex", "<%2x>", "<%2.1x>", Slots(0x5)},
    {"ZeroFilledDecimal", "<%05d>", "<%.4d>", Slots(-42)},
    {"LongDecimal", "<%ld>", "<%1ld>", Slots(INT64_MIN)},
    {"LongUnsigned", "<%lu>", "<%1lu>", Slots(-1)},
    {"LongText", "<%ls>", "<%1s>", Slots(u"ab")},
    {"EndsInside", "<%02", "<%.2", Slots(0x5)},
    {"EndsAfterLong", "<%l", "<%1l", Slots(0x5)},
};

class PlainDirective : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainDirective, StoresAndCountsAsTheParsedForm) {
  const PlainCase &Case = GetParam();
  for (UINTN Width : {1u, 2u}) {
    const std::u16string WidePlain = format_test::Widen(Case.Plain);
    const std::u16string WideParsed = format_test::Widen(Case.Parsed);
    const UINTN Flags = Width == 2 ? kWide : 0;
    const VOID *Plain = Width == 2 ? static_cast<const VOID *>(WidePlain.c_str())
                                   : static_cast<const VOID *>(Case.Plain);
    const VOID *Parsed = Width == 2 ? static_cast<const VOID *>(WideParsed.c_str())
                                    : static_cast<const VOID *>(Case.Parsed);
    // Measured first because it sets the range of sizes tried below.
    const UINTN Measured =
        FormatToBuffer(nullptr, 0, Flags | kMeasure, Plain, List(Case.Arguments));
    EXPECT_EQ(Measured, FormatToBuffer(nullptr, 0, Flags | kMeasure, Parsed, List(Case.Arguments)));
    // Starts at 1 because printing into size 0 is refused. For the Hex row, <1F> measures 4: sizes
    // 1 to 4 cut it, 5 is the exact fit with the terminator, and 6 leaves a spare cell.
    for (UINTN Size = 1; Size <= Measured + 2; ++Size) {
      std::vector<UINT8> PlainBuffer((Size + 1) * Width, kUntouched);
      // Copied before either call writes, so both runs start from the same fill.
      std::vector<UINT8> ParsedBuffer = PlainBuffer;
      const UINTN Stored =
          FormatToBuffer(PlainBuffer.data(), Size, Flags, Plain, List(Case.Arguments));
      EXPECT_EQ(Stored,
                FormatToBuffer(ParsedBuffer.data(), Size, Flags, Parsed, List(Case.Arguments)))
          << "size " << Size << ", width " << Width;
      // Whole buffers are compared, so the cells after the terminator and the extra cell past Size
      // must match too.
      EXPECT_EQ(PlainBuffer, ParsedBuffer) << "size " << Size << ", width " << Width;
      // Ties the count to the smaller of Size - 1 and Measured, since two equal but wrong counts
      // would pass the checks above.
      EXPECT_EQ(Stored, Size - 1 < Measured ? Size - 1 : Measured);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Directives, PlainDirective, ::testing::ValuesIn(kPlainCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(FormatUnicodeBytes, SizeIsInBytesRoundedDown) {
  char16_t Buffer[8];
  for (auto &Unit : Buffer) Unit = 0xA5A5;
  // Nine bytes hold four whole char16_t cells: the first three characters of ABCDxyz and a 0. The
  // odd byte is left out.
  EXPECT_EQ(FormatUnicodeBytes(Buffer, 9, u"%x%a", 0xABCDu, "xyz"), 3u);  // 4 cells
  EXPECT_EQ(std::u16string(Buffer), u"ABC");
  EXPECT_EQ(Buffer[4], 0xA5A5);
  // One byte rounds down to no cell, so not even a terminator is stored and the A from the call
  // before stays.
  EXPECT_EQ(FormatUnicodeBytes(Buffer, 1, u"abc"), 0u);  // no cell at all
  EXPECT_EQ(Buffer[0], u'A');
}

// A text argument is read up to the image's text limit at most, and no further
// than a precision asks for; the texts below have no terminator at all.
TEST(TextBounds, UnterminatedWideTextStopsAtTheLimit) {
  std::unique_ptr<char16_t[]> Text(new char16_t[kMaximumTextLength]);
  for (UINTN Index = 0; Index < kMaximumTextLength; ++Index) Text[Index] = u'x';
  // The format is ASCII and the argument UTF-16: %s reads its text at its own width, whatever the
  // format's.
  EXPECT_EQ(FormatToBufferVarArgs(nullptr, 0, kMeasure, "%s", Text.get()), kMaximumTextLength);
}

// The reverse mix of the test above: a UTF-16 format and output with a one-byte text.
TEST(TextBounds, UnterminatedAsciiTextStopsAtTheLimit) {
  std::unique_ptr<char[]> Text(new char[kMaximumTextLength]);
  for (UINTN Index = 0; Index < kMaximumTextLength; ++Index) Text[Index] = 'x';
  EXPECT_EQ(FormatToBufferVarArgs(nullptr, 0, kMeasure | kWide, u"%a", Text.get()),
            kMaximumTextLength);
}

TEST(TextBounds, PrecisionLimitsTheRead) {
  std::unique_ptr<char16_t[]> Wide(new char16_t[3]{u'a', u'b', u'c'});
  std::unique_ptr<char[]> Ascii(new char[3]{'d', 'e', 'f'});
  char Buffer[16];
  // The second precision comes from the argument list, where the 3 must stand before the text
  // pointer. Each array holds exactly 3 units, so looking for a terminator in a fourth would leave
  // the block.
  EXPECT_EQ(FormatToBufferVarArgs(Buffer, sizeof Buffer, 0, "%.3s%.*a", Wide.get(), 3, Ascii.get()),
            6u);
  EXPECT_STREQ(Buffer, "abcdef");
}

// Widths and precisions beyond any possible output saturate: the engine
// neither loops over them nor wraps its count.
TEST(Limits, HugeWidthSaturates) {
  const UINT64 Huge = ~UINT64{0};
  // All 64 bits set must count as a huge width. Read as -1, it would not pad at all and the count
  // would be 1.
  EXPECT_EQ(FormatToBufferVarArgs(nullptr, 0, kMeasure, "%*d", Huge, 1), kFormatMaximumSize);
  // More digits than 64 bits can hold: the parsed width must stop growing, not wrap round to a
  // small number.
  EXPECT_EQ(FormatToBufferVarArgs(nullptr, 0, kMeasure, "%99999999999999999999999d", 1),
            kFormatMaximumSize);
  EXPECT_EQ(FormatToBufferVarArgs(nullptr, 0, kMeasure, "%.*d", Huge, 1), kFormatMaximumSize);
  char Buffer[6];
  // Left-justified, so the 7 comes first; 4 blanks and the terminator fill the 6 bytes, and the
  // bar after the padding gets no cell.
  EXPECT_EQ(FormatToBufferVarArgs(Buffer, sizeof Buffer, 0, "%-*d|", Huge, 7), 5u);
  EXPECT_STREQ(Buffer, "7    ");
}

struct RepeatCase {
  const char *Name;
  // Counted in characters, while Written is in bytes. Zero or a negative count must write nothing.
  INTN Count;
  UINTN Width;
  UINTN Room;  // bytes between position and end
  UINTN Written;
};

// A cell is written whole or not at all: with 5 bytes of room and 2-byte cells, two cells fit and
// the fifth byte keeps its fill, so Written is 4.
const RepeatCase kRepeats[] = {
    {"Narrow", 3, 1, 8, 3},
    {"Wide", 3, 2, 8, 6},
    {"StopsAtEnd", 10, 1, 4, 4},
    {"WideStopsAtEnd", 10, 2, 4, 4},
    {"WideHalfCellLeft", 10, 2, 5, 4},
    {"Zero", 0, 1, 8, 0},
    {"Negative", -5, 2, 8, 0},
    {"NoRoom", 4, 1, 0, 0},
};

class RepeatCharacterFill : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatCharacterFill, WritesWithinTheEnd) {
  const RepeatCase &Case = GetParam();
  std::vector<UINT8> Area(16, kUntouched);
  // The end lies inside the 16-byte area, so a write just beyond it lands in bytes that are
  // checked below.
  UINT8 *End = Area.data() + Case.Room;
  UINT8 *After = RepeatCharacter(Area.data(), End, Case.Count, 0x1234, Case.Width);
  EXPECT_EQ(static_cast<UINTN>(After - Area.data()), Case.Written);
  for (UINTN Byte = 0; Byte < Area.size(); ++Byte) {
    UINT8 Expected = kUntouched;
    // Low byte first: width 1 keeps just 0x34 of 0x1234, width 2 stores 0x34 at even offsets and
    // 0x12 at odd ones.
    if (Byte < Case.Written) Expected = Case.Width == 1 || Byte % 2 == 0 ? 0x34 : 0x12;
    EXPECT_EQ(Area[Byte], Expected) << Byte;
  }
}

INSTANTIATE_TEST_SUITE_P(Fills, RepeatCharacterFill, ::testing::ValuesIn(kRepeats),
                         [](const auto &Info) { return std::string(Info.param.Name); });

}  // namespace
