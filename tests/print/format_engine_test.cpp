/*
 * Checks what the print engine writes for each conversion, in two ways. Conversions shared with C
 * run over a list of boundary values and are compared with snprintf, while the engine's own
 * conversions are compared with literal expected texts. Both tables go through Render, which
 * expands a format in the four pairings of format and output width and holds the measured count
 * against the printed one. The remaining tests cover status names, argument lists, wide
 * characters, unaligned data and stray flags, calling FormatToBufferVarArgs directly where
 * argument types, flags or high bytes matter.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "format.h"
#include "print/format_support.h"

namespace {

using format_test::Render;
using format_test::Slots;

// Where a conversion means what it means in C, the engine must agree with the
// C library. Hexadecimal is compared with C's upper-case "%X" forms.
struct CCase {
  const char *Name;
  const char *Format;   // ours
  const char *CFormat;  // the C library's equivalent
  bool Long;            // 64-bit argument
  // Together with Long this picks the cast in the test body, so both must match what CFormat
  // reads: snprintf given an argument of another size has undefined behaviour.
  bool Unsigned;
};

// The C side of a 64-bit row is spelled with ll even where ours has a single l, because C's long
// is only 32 bits on some platforms while the engine's l takes the whole slot. The closing bar in
// some formats marks where the field ends, which makes trailing blanks visible in a failure
// message.
const CCase kCCases[] = {
    {"Plain", "%d", "%d", false, false},
    {"Width", "%5d", "%5d", false, false},
    {"LeftAligned", "%-5d|", "%-5d|", false, false},
    {"ZeroFill", "%05d", "%05d", false, false},
    {"Plus", "%+d", "%+d", false, false},
    {"Space", "% d", "% d", false, false},
    {"Precision", "%.3d", "%.3d", false, false},
    {"PlusPrecision", "%+.3d", "%+.3d", false, false},
    {"WidthPrecision", "%8.3d", "%8.3d", false, false},
    {"ZeroIgnoredWithPrecision", "%08.3d", "%08.3d", false, false},
    {"ZeroIgnoredWhenLeft", "%-08d|", "%-08d|", false, false},
    {"LeftPlus", "%-+8d|", "%-+8d|", false, false},
    {"SpaceZero", "% 06d", "% 06d", false, false},
    {"PlusZero", "%+012d", "%+012d", false, false},
    {"ZeroPrecisionWidth", "%5.0d|", "%5.0d|", false, false},
    {"Unsigned", "%u", "%u", false, true},
    {"UnsignedWidth", "%12u", "%12u", false, true},
    {"UnsignedZero", "%012u", "%012u", false, true},
    {"Hex", "%x", "%X", false, true},
    {"HexWidth", "%9x|", "%9X|", false, true},
    {"HexLeft", "%-9x|", "%-9X|", false, true},
    {"HexZero", "%08x", "%08X", false, true},
    {"HexPrecision", "%.4x", "%.4X", false, true},
    {"Long", "%ld", "%lld", true, false},
    {"LongLong", "%lld", "%lld", true, false},
    {"LongWidth", "%22lld|", "%22lld|", true, false},
    {"LongLeft", "%-22lld|", "%-22lld|", true, false},
    {"LongZero", "%022lld", "%022lld", true, false},
    {"LongPlus", "%+lld", "%+lld", true, false},
    {"LongPrecision", "%.21lld", "%.21lld", true, false},
    {"LongUnsigned", "%llu", "%llu", true, true},
    {"LongHex", "%lx", "%llX", true, true},
    {"LongHexZero", "%016lx", "%016llX", true, true},
};

// Each row of kCCases meets each of these values whatever its argument size, so the 32-bit rows
// also receive numbers that do not fit. Under %d, UINT32_MAX must print -1, UINT32_MAX + 1 must
// print 0 and -0x100000005 must print -5.
const INT64 kValues[] = {0,
                         1,
                         -1,
                         42,
                         -42,
                         999,
                         1000,
                         1234567,
                         INT32_MAX,
                         INT32_MIN,
                         static_cast<INT64>(UINT32_MAX),
                         static_cast<INT64>(UINT32_MAX) + 1,
                         0x100000005LL,  // a 32-bit conversion sees only the low half
                         -0x100000005LL,
                         INT64_MAX,
                         INT64_MIN,
                         -1234567890123LL};

class AgreesWithCLibrary : public ::testing::TestWithParam<CCase> {};

TEST_P(AgreesWithCLibrary, ForEveryBoundaryValue) {
  const CCase &Case = GetParam();
  for (INT64 Value : kValues) {
    // The longest expansion in the table is 23 characters, a 22-column field and its bar, so
    // snprintf never truncates here.
    char Expected[128];
    if (Case.Long && Case.Unsigned) {
      std::snprintf(Expected, sizeof Expected, Case.CFormat,
                    static_cast<unsigned long long>(Value));
    } else if (Case.Long) {
      std::snprintf(Expected, sizeof Expected, Case.CFormat, static_cast<long long>(Value));
    } else if (Case.Unsigned) {
      std::snprintf(Expected, sizeof Expected, Case.CFormat, static_cast<unsigned>(Value));
    } else {
      std::snprintf(Expected, sizeof Expected, Case.CFormat, static_cast<int>(Value));
    }
    // The engine is handed the full 64-bit value and has to narrow it by itself, whereas the C
    // side was already narrowed by the cast.
    EXPECT_EQ(Render(Case.Format, Slots(Value)), Expected) << Case.Format << " of " << Value;
  }
}

// GoogleTest wants parameter names that are unique and free of punctuation, so the Name of a new
// row has to be a plain word not used by another row.
INSTANTIATE_TEST_SUITE_P(Conversions, AgreesWithCLibrary, ::testing::ValuesIn(kCCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// Conversions whose meaning is the engine's own.
struct DefinedCase {
  const char *Name;
  const char *Format;
  // A slot holds a pointer as a plain number and keeps nothing alive, so whatever a row points at
  // must last as long as the table, as literals and the constants below do.
  std::vector<UINT64> Arguments;
  const char *Expected;
};

// The first three fields print as numbers and the last eight bytes in stored order, with a dash
// after the second of them: 87A8-A8D8DEE50D2B.
const EFI_GUID kGuid = {
    0x7CE88FB3, 0x4BD7, 0x4679, {0x87, 0xA8, 0xA8, 0xD8, 0xDE, 0xE5, 0x0D, 0x2B}};
// Year 2024 (little-endian), month 3, day 7, 9:05, then the rest of the record.
const UINT8 kTime[16] = {0xE8, 0x07, 3, 7, 9, 5, 59, 0};
// Holds the largest value of each printed field, to show that fields are neither range-checked nor
// cut to their usual two or four digits.
const UINT8 kLargeTime[16] = {0xFF, 0xFF, 255, 255, 255, 255};
const char16_t kWide[] = u"wide";
// The top bit of a 64-bit status marks an error and the low bits carry its code, so kError | 14 is
// error 14 while a bare 4 is warning 4.
constexpr UINT64 kError = 1ULL << 63;

// Star arguments come before the value they shape, width first: in StarBoth, 6 is the width, 3 the
// precision and 7 the number. A line feed always leaves as a carriage return and line feed pair,
// and the pair counts as two columns, so a width of 3 adds just one blank. A status without a name
// falls back to the low 32 bits in hexadecimal, which drops the error bit. Arguments that are
// missing read as 0, hence as a null pointer for %a.
const DefinedCase kDefinedCases[] = {
    {"ThousandsPositive", "%,d", Slots(1234567), "1,234,567"},
    {"ThousandsNegative", "%,d", Slots(-1234), "-1,234"},
    {"ThousandsShort", "%,d", Slots(999), "999"},
    {"ThousandsLong", "%,ld", Slots(INT64_MIN), "-9,223,372,036,854,775,808"},
    {"ThousandsDropsZeroFill", "%0,10d", Slots(1234), "     1,234"},
    {"ThousandsResetsPrecision", "%,.6d", Slots(12), "12"},
    {"ThousandsIgnoredForHex", "%,x", Slots(1234), "4D2"},
    {"HexUpperCase", "%x", Slots(0xabcdef), "ABCDEF"},
    {"HexMinusOne", "%x", Slots(-1), "FFFFFFFF"},
    {"LongHexMinusOne", "%lx", Slots(-1), "FFFFFFFFFFFFFFFF"},
    {"BigXWithoutWidth", "%X", Slots(255), "FF"},
    {"BigXWithWidth", "%4X", Slots(255), "00FF"},
    {"BigXZeroWidth", "%08X", Slots(255), "000000FF"},
    {"PlusKeptForHex", "%+x", Slots(31), "+1F"},
    {"UnsignedMinusOne", "%u", Slots(-1), "4294967295"},
    {"UnsignedDropsPlus", "%+u", Slots(5), "5"},
    {"UnsignedKeepsSpace", "% u", Slots(5), " 5"},
    {"WidthSmallerThanField", "%2x", Slots(0x12345), "12345"},
    {"ZeroPrecisionOfZero", "%.0d", Slots(0), ""},
    {"ZeroPrecisionOfZeroWithSign", "%+.0d", Slots(0), "+"},
    {"ZeroOfZero", "%d", Slots(0), "0"},
    {"ZeroFlagAloneOfZero", "%0d", Slots(0), "0"},
    {"PointerIsZeroPaddedHexWithoutWidth", "%p", Slots(UINT64{0x1234}), "1234"},
    {"PointerWithWidth", "%6p", Slots(UINT64{0x1234}), "001234"},
    {"PointerDropsSigns", "%+ p", Slots(UINT64{0xAB}), "AB"},
    {"PointerIs64Bit", "%p", Slots(UINT64{0x123456789A}), "123456789A"},
    {"StarWidth", "%*d|", Slots(6, 42), "    42|"},
    {"StarPrecision", "%.*d", Slots(4, 42), "0042"},
    {"StarBoth", "%-*.*d|", Slots(6, 3, 7), "007   |"},
    {"AsciiText", "%a", Slots("abc"), "abc"},
    {"AsciiTextCut", "%.5a", Slots("abcdefg"), "abcde"},
    {"AsciiTextShortPrecisionPads", "%.5a", Slots("ab"), "   ab"},
    {"AsciiTextWidth", "%8a", Slots("ab"), "      ab"},
    {"AsciiTextLeft", "%-6a|", Slots("ab"), "ab    |"},
    {"AsciiTextStarPrecision", "%.*a", Slots(2, "abcdef"), "ab"},
    {"AsciiTextZeroPrecision", "%.0a|", Slots("abc"), "|"},
    {"WideText", "%s", Slots(kWide), "wide"},
    {"WideTextBigS", "%S", Slots(kWide), "wide"},
    {"WideTextCut", "%.2s", Slots(kWide), "wi"},
    {"NullAsciiText", "%a", Slots(nullptr), "<null string>"},
    {"NullWideText", "%s", Slots(nullptr), "<null string>"},
    {"NullTextCut", "%.5s", Slots(nullptr), "<null"},
    {"NullGuid", "%g", Slots(nullptr), "<null guid>"},
    {"NullTime", "%t", Slots(nullptr), "<null time>"},
    {"Character", "%c", Slots(u'Z'), "Z"},
    {"CharacterZeroIsOneBlank", "%c|", Slots(0), " |"},
    {"CharacterWidth", "%3c", Slots(u'Z'), "  Z"},
    {"CharacterLowTwoBytes", "%c", Slots(UINT64{0x12340041}), "A"},
    {"Guid", "%g", Slots(&kGuid), "7CE88FB3-4BD7-4679-87A8-A8D8DEE50D2B"},
    {"GuidLeftWidth", "%-40g|", Slots(&kGuid), "7CE88FB3-4BD7-4679-87A8-A8D8DEE50D2B    |"},
    {"Time", "%t", Slots(kTime), "03/07/2024  09:05"},
    {"TimeLargestFields", "%t", Slots(kLargeTime), "255/255/65535  255:255"},
    {"StatusSuccess", "%r", Slots(0), "Success"},
    {"StatusWarning", "%r", Slots(4), "Warning Buffer Too Small"},
    {"StatusError", "%r", Slots(kError | 14), "Not Found"},
    {"StatusFirstError", "%r", Slots(kError | 1), "Load Error"},
    {"StatusLastError", "%r", Slots(kError | 33), "Compromised Data"},
    {"StatusUnnamedWarning", "%r", Slots(6), "00000006"},
    {"StatusUnnamedError", "%r", Slots(kError | 35), "00000023"},
    {"StatusErrorZero", "%r", Slots(kError), "00000000"},
    {"StatusHighBitsOnlyLow32Shown", "%r", Slots(UINT64{0x123456789}), "23456789"},
    {"StatusWidth", "%10r|", Slots(0), "   Success|"},
    {"Percent", "%%", Slots(), "%"},
    {"PercentWidth", "%3%", Slots(), "  %"},
    {"UnknownConversion", "%q%w", Slots(), "qw"},
    {"TrailingPercent", "ab%", Slots(), "ab"},
    {"TrailingModifiers", "ab%-08.", Slots(), "ab"},
    {"ModifiersRepeat", "%--5d|", Slots(1), "1    |"},
    {"LineFeed", "a\nb", Slots(), "a\r\nb"},
    {"LineFeedCarriageReturn", "a\n\rb", Slots(), "a\r\nb"},
    {"CarriageReturnLineFeed", "a\r\nb", Slots(), "a\r\nb"},
    {"LoneCarriageReturn", "a\rb", Slots(), "a\rb"},
    {"LineFeedConversion", "%3\n|", Slots(), " \r\n|"},
    {"LineFeedConversionConsumesCarriageReturn", "%\n\r|", Slots(), "\r\n|"},
    {"CarriageReturnConversion", "%-3\r|", Slots(), "\r  |"},
    {"CarriageReturnLineFeedConversion", "%\r\n|", Slots(), "\r\n|"},
    {"MissingArgumentsReadZero", "%d %x %a", Slots(5), "5 0 <null string>"},
    {"MixedLiterals", "Pci(0x%x,0x%x)", Slots(0x1F, 3), "Pci(0x1F,0x3)"},
};

class DefinedConversion : public ::testing::TestWithParam<DefinedCase> {};

TEST_P(DefinedConversion, RendersItsText) {
  const DefinedCase &Case = GetParam();
  EXPECT_EQ(Render(Case.Format, Case.Arguments), Case.Expected);
}

INSTANTIATE_TEST_SUITE_P(Conversions, DefinedConversion, ::testing::ValuesIn(kDefinedCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// The table keeps success and the warnings in rows 0 to 5 and the errors directly after them, so
// error 1 sits in row 6 and error 33 in row 38.
TEST(StatusNames, EveryRowIsReachable) {
  for (UINTN Code = 0; Code <= 5; ++Code) {
    EXPECT_EQ(Render("%r", Slots(Code)), StatusNameTable[Code]);
  }
  for (UINTN Code = 1; Code <= 33; ++Code) {
    EXPECT_EQ(Render("%r", Slots(kError | Code)), StatusNameTable[Code + 5]);
  }
  // The loops compare the table with itself through the engine and would not notice wrong
  // contents. These fixed names pin rows 22 and 34, which are errors 17 and 29.
  EXPECT_STREQ(StatusNameTable[22], "No mapping");
  EXPECT_STREQ(StatusNameTable[34], "Reserved (29)");
  EXPECT_STREQ(HexDigits, "0123456789ABCDEF");
}

// Expanding a list must leave its slots unchanged, because callers measure first and then print
// from the same values, as Render does in the opposite order.
TEST(Arguments, AListCanBeHandedTwice) {
  const std::vector<UINT64> Values = Slots(7, "x", -3);
  EXPECT_EQ(Render("%d%a%d", Values), "7x-3");
  EXPECT_EQ(Render("%d%a%d", Values), "7x-3");
}

// The 3 is consumed as the width, leaving 1 and 2 for the two numbers; a star that took no slot or
// two would shift what follows.
TEST(Arguments, StarTakesOneSlot) { EXPECT_EQ(Render("%*d,%d", Slots(3, 1, 2)), "  1,2"); }

// Narrow arguments have to be extended by their own signedness when they become slots. The byte
// 0xFE stays 254, while the INT16 -2 must fill all 64 bits, since %ld reads the whole slot and %x
// its low half.
TEST(Arguments, VariadicFrontEndPassesEveryArgumentInItsOwnSlot) {
  char Buffer[64];
  const UINT8 Byte = 0xFE;
  const INT16 Negative = -2;
  EXPECT_EQ(FormatToBufferVarArgs(Buffer, sizeof Buffer, 0, "%d %ld %x %u", Byte, Negative,
                                  Negative, 0xFFFFFFFFu),
            26u);
  EXPECT_STREQ(Buffer, "254 -2 FFFFFFFE 4294967295");
}

// Each unit is cut to its low byte, not replaced or refused: 0x0141 becomes 0x41, an A, and 0x2042
// becomes 0x42, a B.
TEST(Texts, WideTextIntoAsciiOutputKeepsLowBytes) {
  const char16_t Text[] = {0x0141, 0x2042, 0};
  char Buffer[8];
  EXPECT_EQ(FormatToBufferVarArgs(Buffer, sizeof Buffer, 0, "%s", Text), 2u);
  EXPECT_STREQ(Buffer, "AB");
}

// The byte 0xE9 is negative where char is signed, so widening has to go through an unsigned value;
// sign extension would store 0xFFE9 instead of 0x00E9.
TEST(Texts, AsciiTextIntoWideOutputIsWidened) {
  const char Text[] = "\xE9z";
  char16_t Buffer[8];
  // The size counts output units, not bytes, so 8 covers the whole char16_t array.
  EXPECT_EQ(FormatToBufferVarArgs(Buffer, 8, FMT_OUTPUT_UTF16 | FMT_FORMAT_UTF16, u"%a", Text), 2u);
  EXPECT_EQ(std::u16string(Buffer), std::u16string({0x00E9, u'z'}));
}

// Wide units reach the output by three routes, the format's own literals, %c and %s, and each is
// tried with a character outside ASCII.
TEST(Texts, WideLiteralsAndCharactersKeepTheirHighByte) {
  char16_t Buffer[8];
  EXPECT_EQ(FormatToBufferVarArgs(Buffer, 8, FMT_OUTPUT_UTF16 | FMT_FORMAT_UTF16, u"\u20AC%c%s",
                                  char16_t{0x263A}, u"\u00DF"),
            3u);
  EXPECT_EQ(std::u16string(Buffer), u"\u20AC\u263A\u00DF");
}

// Starting one byte into an even-aligned array guarantees an odd address. Read from there as
// little-endian pairs, the bytes are o, k and a zero unit.
TEST(Texts, WideTextNeedNotBeAligned) {
  alignas(2) UINT8 Bytes[8] = {0, 'o', 0, 'k', 0, 0, 0, 0};
  char Buffer[8];
  EXPECT_EQ(FormatToBufferVarArgs(Buffer, sizeof Buffer, 0, "%s", Bytes + 1), 2u);
  EXPECT_STREQ(Buffer, "ok");
}

TEST(Texts, GuidNeedNotBeAligned) {
  alignas(4) UINT8 Bytes[20] = {};
  // The copy is done bytewise because storing through an EFI_GUID pointer at this address would
  // itself be a misaligned access.
  __builtin_memcpy(Bytes + 1, &kGuid, sizeof kGuid);
  EXPECT_EQ(Render("%g", Slots(static_cast<const VOID *>(Bytes + 1))),
            "7CE88FB3-4BD7-4679-87A8-A8D8DEE50D2B");
}

// Flags that the engine derives from a conversion must not leak in from the caller: a stray
// FMT_HEX would turn 10 into A, and FMT_SIGN_PLUS would give +10.
TEST(Flags, BitsACallerMustNotSetAreIgnored) {
  char Buffer[16];
  const UINTN Stray = FMT_LEFT_ALIGN | FMT_SIGN_PLUS | FMT_ZERO_FILL | FMT_HAS_WIDTH | FMT_HEX |
                      FMT_LONG | FMT_TEXT_REVERSED | FMT_UNSIGNED;
  // The low 32 bits of -1LL << 40 are 0, so %5d prints a lone 0 after four blanks unless the stray
  // FMT_LONG gets through.
  EXPECT_EQ(FormatToBufferVarArgs(Buffer, sizeof Buffer, Stray, "%d|%5d", 10, -1LL << 40), 8u);
  EXPECT_STREQ(Buffer, "10|    0");
}

}  // namespace
