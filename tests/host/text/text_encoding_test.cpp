// One line per input: every control and invisible format character shown as
// U+FFFD, the exact text kept for JSON.
#include "host/text/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each hidden range is probed at its edges, and the list of shown characters below holds the
// neighbours just outside. U+001F is hidden and U+0020 is not; U+009F is hidden and U+00A0 is not;
// U+E0001 and U+E007F are hidden while U+E0000 and U+E0080 are shown. A range that is one too wide
// or too narrow fails on one side.
TEST(HiddenCharacterTest, CoversControlFormatAndSeparatorCharacters) {
  const char32_t Hidden[] = {0x00,   0x0A,   0x1B,    0x1F,    0x7F,    0x80,    0x85,
                             0x9F,   0xAD,   0x061C,  0x200B,  0x200E,  0x200F,  0x2028,
                             0x2029, 0x202A, 0x202E,  0x2060,  0x2066,  0x2069,  0xFEFF,
                             0xFFF9, 0xFFFB, 0x110BD, 0x1D173, 0xE0001, 0xE0041, 0xE007F};
  for (const char32_t Code : Hidden)
    EXPECT_TRUE(IsHiddenCharacter(Code)) << std::hex << static_cast<uint32_t>(Code);
  // U+2065 lies between the hidden U+2060 and U+2066, so one range drawn across both would fail
  // here.
  const char32_t Shown[] = {0x20,   0x7E,   0xA0,    0xAE,    0x200A,  0x2030,  0x2065,
                            0xFEFE, 0xFFFD, 0x1F600, 0xE0000, 0xE0080, 0x10FFFF};
  for (const char32_t Code : Shown)
    EXPECT_FALSE(IsHiddenCharacter(Code)) << std::hex << static_cast<uint32_t>(Code);
}

// Text is the UTF-16 input and Exact its plain UTF-8 form. Exact doubles as the input of
// OneLineText, so both routes to OneLine are checked from one row.
struct ONE_LINE_CASE {
  const char *Name;
  std::u16string Text;
  std::string Exact, OneLine;
};

TEST(Utf16TextTest, OneLineReplacesWhatTheExactTextKeeps) {
  // Some literals are split in two because a hex escape takes in every hex digit that follows:
  // "\xBDb" would be read as one escape, and so would the surrogate followed by "A".
  const ONE_LINE_CASE Cases[] = {
      {"LineFeed", u"a\nb", "a\nb",
       "a\xEF\xBF\xBD"
       "b"},
      {"Escape", u"\x1B[2J", "\x1B[2J", "\xEF\xBF\xBD[2J"},
      {"BidiOverride", u"x\u202Ey", "x\xE2\x80\xAEy", "x\xEF\xBF\xBDy"},
      {"ZeroWidthAndBom", u"\u200B\uFEFF", "\xE2\x80\x8B\xEF\xBB\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"TagCharacterPair", u"\U000E0041", "\xF3\xA0\x81\x81", "\xEF\xBF\xBD"},
      {"EmojiKept", u"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"LoneSurrogate",
       u"\xD800"
       u"A",
       "\xEF\xBF\xBD"
       "A",
       "\xEF\xBF\xBD"
       "A"},
  };
  // A hidden character gives one U+FFFD however many units it takes: the tag character is a
  // surrogate pair, yet one replacement is expected. The lone surrogate is already U+FFFD in
  // Exact, so its two outputs are equal.
  for (const ONE_LINE_CASE &Case : Cases) {
    EXPECT_EQ(Utf16ToUtf8(Case.Text), Case.Exact) << Case.Name;
    EXPECT_EQ(Utf16ToOneLine(Case.Text), Case.OneLine) << Case.Name;
    EXPECT_EQ(OneLineText(Case.Exact), Case.OneLine) << Case.Name;
  }
}

// Replacement goes byte by byte, not sequence by sequence: the three bytes that would encode the
// surrogate U+D800 give three U+FFFD, and the overlong C0 AF gives two. A lead byte cut off by the
// end of the text gives one.
TEST(Utf8TextTest, OneLineShowsEachInvalidByteAsReplacement) {
  EXPECT_EQ(OneLineText("a\xC3"), "a\xEF\xBF\xBD");
  EXPECT_EQ(OneLineText("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(OneLineText("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8TextTest, ToUtf16KeepsTheByteOffsetOfEachUnit) {
  const UTF8_RESULT<UTF16_TEXT> Text = Utf8ToUtf16("a\xC3\xA9\xF0\x9F\x98\x80z", 100);
  ASSERT_TRUE(Text);
  EXPECT_EQ(Text->Units, u"a\u00E9\U0001F600z");
  // Both halves of the pair carry offset 3, where its four bytes start. The last entry, 8, is the
  // end of the input, so five units have six offsets.
  EXPECT_EQ(Text->ByteOffsets, (std::vector<size_t>{0, 1, 3, 3, 7, 8}));
}

TEST(Utf8TextTest, ToUtf16RefusesWithTheFaultAndItsOffset) {
  struct CASE {
    std::string Text;
    size_t Maximum;
    UTF8_FAULT Fault;
    size_t Offset;
    const char *Message;
  };
  // Offset counts bytes and points at the start of the refused character: the pair after "a" would
  // need units two and three, so with a limit of 2 it is refused whole at byte 1. The NUL case
  // passes its length because a string built from a bare literal would end at the NUL.
  const CASE Cases[] = {
      {"ab\xC3", 10, UTF8_FAULT::BadUtf8, 2, "invalid UTF-8 at text offset 2"},
      {"a\xE0\x80\x80", 10, UTF8_FAULT::BadUtf8, 1, "invalid UTF-8 at text offset 1"},  // overlong
      {"\xF4\x90\x80\x80", 10, UTF8_FAULT::BadUtf8, 0,
       "invalid UTF-8 at text offset 0"},  // past U+10FFFF
      {std::string("ab\0c", 4), 10, UTF8_FAULT::NulCharacter, 2, "NUL character at text offset 2"},
      {"abcd", 3, UTF8_FAULT::TooLong, 3, "longer than 3 characters"},
      {"a\xF0\x9F\x98\x80", 2, UTF8_FAULT::TooLong, 1,
       "longer than 2 characters"},  // a pair is two units
  };
  for (const CASE &Case : Cases) {
    const UTF8_RESULT<UTF16_TEXT> Text = Utf8ToUtf16(Case.Text, Case.Maximum);
    ASSERT_FALSE(Text) << Case.Text;
    EXPECT_EQ(Text.Error().Kind, Case.Fault) << Case.Text;
    EXPECT_EQ(Text.Error().Offset, Case.Offset) << Case.Text;
    EXPECT_EQ(Text.Error().Message, Case.Message);
  }
  EXPECT_TRUE(Utf8ToUtf16("abc", 3)) << "exactly the limit";
}

TEST(Utf8TextTest, ByteOffsetOfAUnitMatchesTheOffsetsUtf8ToUtf16Keeps) {
  const std::string Input = "a\xC3\xA9\xF0\x9F\x98\x80z";
  const UTF8_RESULT<UTF16_TEXT> Text = Utf8ToUtf16(Input, 100);
  ASSERT_TRUE(Text);
  // The loop also covers the entry past the last unit, so unit 5 must give 8, the size of the
  // input. Unit 3, the second half of the pair, must give 3 again.
  for (size_t Unit = 0; Unit < Text->ByteOffsets.size(); ++Unit) {
    EXPECT_EQ(Utf8ByteOffset(Input, Unit), Text->ByteOffsets[Unit]) << Unit;
  }
  EXPECT_EQ(Utf8ByteOffset(Input, 1000), Input.size()) << "past the last unit";
  EXPECT_EQ(Utf8ByteOffset("", 0), 0u);
}

TEST(Utf8TextTest, UnitsIntoAReusedBufferHoldOnlyTheLatestText) {
  // The buffer starts out filled, so a conversion that appended would fail the first comparison,
  // and one that returned early on empty text would fail the second.
  std::u16string Units = u"left over from before";
  ASSERT_TRUE(Utf8ToUtf16Units("x\xF0\x9F\x98\x80", 10, &Units));
  EXPECT_EQ(Units, u"x\U0001F600");
  ASSERT_TRUE(Utf8ToUtf16Units("", 10, &Units));
  EXPECT_EQ(Units, u"");
  const UTF8_RESULT<void> Pair = Utf8ToUtf16Units("\xF0\x9F\x98\x80", 1, &Units);
  ASSERT_FALSE(Pair);
  EXPECT_EQ(Pair.Error().Kind, UTF8_FAULT::TooLong) << "a pair past a limit of one unit";
}

TEST(Utf16TextTest, AppendingKeepsWhatIsThereAndConvertsAsTheWholeTextForms) {
  const std::u16string Text = u"a\u00E9\n\U0001F600\xD800z\u202E";
  std::string Out = "kept:";
  AppendUtf16AsUtf8(Text, false, &Out);
  EXPECT_EQ(Out, "kept:" + Utf16ToUtf8(Text));
  Out = "kept:";
  AppendUtf16AsUtf8(Text, true, &Out);
  EXPECT_EQ(Out, "kept:" + Utf16ToOneLine(Text));
  // Going by way of the exact UTF-8 must give the same line as going straight from UTF-16, even
  // with a lone surrogate, a line feed and a bidi override in the text.
  EXPECT_EQ(Utf16ToOneLine(Text), OneLineText(Utf16ToUtf8(Text)));
}

// UTF-16 goes out four units at a time while all are printable ASCII; the
// characters either side of that range (blank and "~" in, U+001F, U+007F,
// U+0080 out), a non-ASCII letter, a pair and a lone surrogate, at any place
// in or after a block, are converted as they are alone.
TEST(Utf16TextTest, EveryPlaceAroundTheBlocksIsConverted) {
  const std::u16string Ascii = u"PciRoot(0x0)/Pci(0x1F,0x2)";
  for (const std::u16string &Odd :
       {std::u16string(u" "), std::u16string(u"~"), std::u16string(u"\x1F"),
        std::u16string(u"\x7F"), std::u16string(u"\x80"), std::u16string(u"\u00E9"),
        std::u16string(u"\U0001F600"), std::u16string(1, u'\xDC00')}) {
    // Places 0 to 12 put the odd text at every position of the first three blocks of four and
    // directly after them. At place 5, one full block and one further unit come before it.
    for (size_t Place = 0; Place <= 12; ++Place) {
      const std::u16string Head = Ascii.substr(0, Place), Tail = Ascii.substr(Place);
      for (const bool OneLine : {false, true}) {
        // The expected text is joined from pieces converted separately. That holds because the
        // pair stays whole inside Odd, and the ASCII on either side cannot complete the lone
        // surrogate.
        const auto Alone = [&](const std::u16string &Text) {
          return OneLine ? Utf16ToOneLine(Text) : Utf16ToUtf8(Text);
        };
        std::string Out;
        AppendUtf16AsUtf8(Head + Odd + Tail, OneLine, &Out);
        EXPECT_EQ(Out, Alone(Head) + Alone(Odd) + Alone(Tail)) << Place << " " << OneLine;
      }
    }
  }
  // Here the odd unit follows one full block and ends the text, so no later unit can hide a missed
  // tail.
  EXPECT_EQ(Utf16ToOneLine(u"abcd\x7F"), "abcd\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(u"abc ~efg"), "abc ~efg");
}

// The units are taken eight bytes at a time while all are ASCII and none is
// NUL; a byte that is neither, at any place in or after a block, is seen.
TEST(Utf8ToUtf16Units, EveryPlaceAroundTheBlocksIsRead) {
  // Twenty places cover two full blocks of eight and half of the third. At place 7 the two bytes
  // of the letter fall on either side of the first block boundary.
  for (size_t Place = 0; Place < 20; ++Place) {
    const std::string Ascii = "PciRoot(0x0)/Pci(0x1F,0x2)";
    std::string Input = Ascii;
    Input.replace(Place, 1, "\xC3\xA9");
    // One ASCII character gives way to one unit, so the length in units stays the same although
    // the input is a byte longer.
    std::u16string Expected(Ascii.begin(), Ascii.end());
    Expected[Place] = u'\u00E9';
    std::u16string Units;
    ASSERT_TRUE(Utf8ToUtf16Units(Input, 1000, &Units)) << Place;
    EXPECT_EQ(Units, Expected) << Place;
    // 0x80 is a continuation byte with no lead byte. All bytes before it are ASCII, so the
    // reported offset is Place itself.
    for (const char Bad : {'\0', '\x80'}) {
      std::string Wrong = Ascii;
      Wrong[Place] = Bad;
      const UTF8_RESULT<void> Refused = Utf8ToUtf16Units(Wrong, 1000, &Units);
      ASSERT_FALSE(Refused) << Place;
      EXPECT_EQ(Refused.Error().Kind, Bad == '\0' ? UTF8_FAULT::NulCharacter : UTF8_FAULT::BadUtf8)
          << Place;
      EXPECT_EQ(Refused.Error().Offset, Place);
    }
  }
  // The limit holds inside a block too.
  std::u16string Units;
  // A limit of 10 falls two units into the second block of eight, so taking that block whole would
  // overrun it.
  const UTF8_RESULT<void> Long = Utf8ToUtf16Units(std::string(20, 'a'), 10, &Units);
  ASSERT_FALSE(Long);
  EXPECT_EQ(Long.Error().Kind, UTF8_FAULT::TooLong);
  EXPECT_EQ(Long.Error().Offset, 10u);
  EXPECT_TRUE(Utf8ToUtf16Units(std::string(10, 'a'), 10, &Units));
  EXPECT_EQ(Units, std::u16string(10, u'a'));
}

}  // namespace
