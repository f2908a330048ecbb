// The conversions the tools and the C library share, called directly: each
// refusal gives its fault, the offset its message names (bytes of the input,
// UTF-8 bytes of a text) and words that say why; an accepted input gives the
// walker's exact result; nothing is left in the pool either way.
#include "host/devpath/device_path_conversion.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/cli/hex_text.h"
#include "host/firmware/host_pool.h"
#include "support/node_test_support.h"

namespace {

using node_test::Hex;

// Both directions of the conversion are run from tables, bytes to text and text to bytes, where a
// row gives either the expected output or the fault, its offset and a part of its message. The two
// fixtures hold a NativePoolScope and require after each test that no pool allocation is left.
// AppendBytesAsText is called directly, since its effect on text already in the string matters.
// The last test takes every row of the fault table through ToHostError. A null expected output
// marks a refusal, so an empty string still counts as a success.
struct BYTES_CASE {
  const char *Name;
  std::vector<uint8_t> Bytes;
  bool Node;
  const char *Text;  // expected text, or nullptr for a refusal
  DEVICE_PATH_FAULT Fault;
  uint64_t Offset;
  const char *Says;  // part of the message
};

const char kPciRoot[] = "02010C00 D041030A 00000000";
const char kPci[] = "01010600 021F";
const char kEnd[] = "7FFF0400";

// LengthPastEnd has two nodes of 6 bytes, hence the 12-byte input, and FF 00 reads as 255.
// NoEndNode names offset 18, the 12 bytes of the first node plus 6 of the second. With Node set,
// the input must be exactly one node, so a Length of 6 in 10 bytes is a mismatch even though the
// rest is a valid end node.
const BYTES_CASE kBytesCases[] = {
    {"Path", Hex({kPciRoot, kPci, kEnd}), false, "PciRoot(0x0)/Pci(0x1F,0x2)", {}, 0, ""},
    {"Node", Hex({kPci}), true, "Pci(0x1F,0x2)", {}, 0, ""},
    {"EndAlone", Hex({kEnd}), false, "", {}, 0, ""},
    {"Empty", {}, false, nullptr, DEVICE_PATH_FAULT::NoEndNode, 0, "no end-of-path node"},
    {"HeaderTruncated", Hex({kPci, "7FFF"}), false, nullptr, DEVICE_PATH_FAULT::HeaderTruncated, 6,
     "node at byte offset 6: only 2 bytes left, a node header needs 4"},
    {"LengthBelow4", Hex({kPci, "01010200", kEnd}), false, nullptr, DEVICE_PATH_FAULT::LengthBelow4,
     6, "node at byte offset 6: Length 2 is below 4"},
    {"LengthPastEnd", Hex({kPci, "0101FF00 021F"}), false, nullptr,
     DEVICE_PATH_FAULT::LengthPastEnd, 6,
     "node at byte offset 6: Length 255 runs past the end of the 12-byte input"},
    {"NoEndNode", Hex({kPciRoot, kPci}), false, nullptr, DEVICE_PATH_FAULT::NoEndNode, 18,
     "no end-of-path node (7F FF 04 00) before the end of the input at byte offset 18"},
    {"NodeLongerThanInput", Hex({"01010700 021F"}), true, nullptr, DEVICE_PATH_FAULT::LengthPastEnd,
     0, "Length 7 runs past the end of the 6-byte input"},
    {"NodeShorterThanInput", Hex({kPci, kEnd}), true, nullptr, DEVICE_PATH_FAULT::NodeSizeMismatch,
     0, "node at byte offset 0: Length 6 differs from the input size 10"},
};

class BytesToText : public ::testing::TestWithParam<BYTES_CASE> {
 protected:
  // TearDown runs after the test body has returned, also when an ASSERT ended it early, so every
  // row is checked for leftovers.
  void TearDown() override { EXPECT_EQ(Scope.Pool().Outstanding(), 0u); }
  // A member of the fixture, so it exists before the body runs and is still alive when TearDown
  // reads its count.
  NativePoolScope Scope;
};

TEST_P(BytesToText, GivesTheTextOrTheFaultWithItsOffset) {
  const BYTES_CASE &Case = GetParam();
  // An exact-size copy, so a read past the input is the sanitizers' to see.
  const std::vector<uint8_t> Bytes = Case.Bytes;
  // The empty row passes a null pointer with size 0, which must give the ordinary NoEndNode fault.
  const DEVICE_PATH_RESULT<std::string> Converted = ConvertBytesToText(
      Bytes.empty() ? nullptr : Bytes.data(), Bytes.size(), Case.Node, false, false);
  if (Case.Text != nullptr) {
    ASSERT_TRUE(Converted) << Converted.Error().Message;
    EXPECT_EQ(*Converted, Case.Text);
    return;
  }
  ASSERT_FALSE(Converted) << *Converted;
  EXPECT_EQ(Converted.Error().Kind, Case.Fault) << Converted.Error().Message;
  EXPECT_EQ(Converted.Error().Offset, Case.Offset) << Converted.Error().Message;
  EXPECT_NE(Converted.Error().Message.find(Case.Says), std::string::npos)
      << Converted.Error().Message;
}

INSTANTIATE_TEST_SUITE_P(Cases, BytesToText, ::testing::ValuesIn(kBytesCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

struct TEXT_CASE {
  const char *Name;
  // A std::string and not a plain pointer, because one row has a zero byte inside its text, and
  // its length is given explicitly to keep it.
  std::string Text;
  bool Node;
  const char *Hex;  // expected bytes, or nullptr for a refusal
  DEVICE_PATH_FAULT Fault;
  uint64_t Offset;  // kNoOffset where the message names none
  const char *Says;
};

// FilePathTooLong is one byte over: 32765 characters of two bytes are 65530, the terminator adds 2
// and the header 4, which makes 65536. "Pci(0,0)/" is 9 bytes and "PciRoot(0)/" is 11, hence those
// offsets. ED A0 80 would encode the surrogate U+D800, which UTF-8 does not allow. "Dns()" has no
// address, but the comma in "Dns(,)" makes one empty address; its Length 0x15 is 21, a header of
// 4, one flag byte and 16 address bytes.
const TEXT_CASE kTextCases[] = {
    {"Path",
     "PciRoot(0)/Pci(0x1F,2)",
     false,
     "02010C00D041030A0000000001010600021F7FFF0400",
     {},
     0,
     ""},
    {"Node", "Pci(0x1F,2)", true, "01010600021F", {}, 0, ""},
    {"EmptyPath", "", false, "7FFF0400", {}, 0, ""},
    {"EmptyNode", "", true, nullptr, DEVICE_PATH_FAULT::EmptyNode, 0, "empty node text"},
    {"BadUtf8", "Pci(0,0)/\xC3", false, nullptr, DEVICE_PATH_FAULT::BadUtf8, 9,
     "invalid UTF-8 at text offset 9"},
    {"Surrogate", "\xED\xA0\x80", false, nullptr, DEVICE_PATH_FAULT::BadUtf8, 0, "invalid UTF-8"},
    {"Nul", std::string("Pci(0,0)\0x", 10), false, nullptr, DEVICE_PATH_FAULT::NulCharacter, 8,
     "NUL character at text offset 8"},
    {"TooLong", std::string(1000001, 'a'), false, nullptr, DEVICE_PATH_FAULT::TooLong, kNoOffset,
     "text longer than 1000000 characters"},
    {"FilePathTooLong", "Pci(0,0)/" + std::string(32765, '0'), false, nullptr,
     DEVICE_PATH_FAULT::NodeTooLong, 9,
     "node at text offset 9: as a file path node it would be longer than 65535 bytes"},
    {"DnsWithoutAddress", "PciRoot(0)/Dns(),Pci(0,0)", false, nullptr,
     DEVICE_PATH_FAULT::NodeRefused, 11,
     "node at text offset 11: Dns() has no server address, and a DNS node needs one"},
    {"DnsWithoutAddressNode", "Dns()", true, nullptr, DEVICE_PATH_FAULT::NodeRefused, 0,
     "Dns() has no server address"},
    // The offset counts UTF-8 bytes: "Ü" is two.
    {"DnsAfterUtf8", "\xC3\x9C/Dns()", false, nullptr, DEVICE_PATH_FAULT::NodeRefused, 3,
     "node at text offset 3: Dns() has no server address"},
    {"DnsOneEmptyAddress", "Dns(,)", true, "031F15000000000000000000000000000000000000", {}, 0, ""},
    {"ValuesTooLong", "AcpiExp(PNP0A03,0," + std::string(65517, '0') + ")", false, nullptr,
     DEVICE_PATH_FAULT::NodeRefused, 0,
     "node at text offset 0: its values make a node longer than 65535 bytes"},
};

class TextToBytes : public ::testing::TestWithParam<TEXT_CASE> {
 protected:
  // This matters most for the refused rows: a conversion that gives up halfway must still free
  // what it has taken.
  void TearDown() override { EXPECT_EQ(Scope.Pool().Outstanding(), 0u); }
  NativePoolScope Scope;
};

TEST_P(TextToBytes, GivesTheBytesOrTheFaultWithItsOffset) {
  const TEXT_CASE &Case = GetParam();
  const DEVICE_PATH_RESULT<std::vector<uint8_t>> Converted =
      ConvertTextToBytes(Case.Text, Case.Node);
  if (Case.Hex != nullptr) {
    ASSERT_TRUE(Converted) << Converted.Error().Message;
    // HexText writes capital digits without blanks, so the expected column has to be written the
    // same way.
    EXPECT_EQ(HexText(*Converted), Case.Hex);
    return;
  }
  ASSERT_FALSE(Converted) << HexText(*Converted);
  EXPECT_EQ(Converted.Error().Kind, Case.Fault) << Converted.Error().Message;
  EXPECT_EQ(Converted.Error().Offset, Case.Offset) << Converted.Error().Message;
  EXPECT_NE(Converted.Error().Message.find(Case.Says), std::string::npos)
      << Converted.Error().Message;
}

// The names become parts of test names, so within one table they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TextToBytes, ::testing::ValuesIn(kTextCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(AppendBytesAsText, AppendsToWhatIsThereAndKeepsItOnARefusal) {
  NativePoolScope Scope;
  const std::vector<uint8_t> Path = Hex({kPci, kEnd});
  std::string Text = "before ";
  ASSERT_TRUE(AppendBytesAsText(Path.data(), Path.size(), false, false, false, true, &Text));
  EXPECT_EQ(Text, "before Pci(0x1F,0x2)");
  // The node is whole but no end node follows, so the refusal comes only after a node that could
  // have been written out. Text must still be exactly what the first call left.
  const std::vector<uint8_t> Broken = Hex({kPci});
  const DEVICE_PATH_RESULT<void> Refused =
      AppendBytesAsText(Broken.data(), Broken.size(), false, false, false, true, &Text);
  ASSERT_FALSE(Refused);
  EXPECT_EQ(Refused.Error().Kind, DEVICE_PATH_FAULT::NoEndNode);
  EXPECT_EQ(Text, "before Pci(0x1F,0x2)");
  // Checked by hand, as this test has no fixture to do it.
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

TEST(AppendBytesAsText, OneLineReplacesControlCharactersAndTheExactFormKeepsThem) {
  NativePoolScope Scope;
  // A file path node "A\nB".
  const std::vector<uint8_t> Path = Hex({"04040C00 41000A00 42000000", kEnd});
  std::string OneLine;
  std::string Exact;
  // The two calls differ only in the sixth argument. With true the line feed becomes U+FFFD, whose
  // UTF-8 form is EF BF BD, so the text stays on one line.
  ASSERT_TRUE(AppendBytesAsText(Path.data(), Path.size(), false, false, false, true, &OneLine));
  ASSERT_TRUE(AppendBytesAsText(Path.data(), Path.size(), false, false, false, false, &Exact));
  // The literal is split because a hex escape takes as many hex digits as follow, and "\xBDB"
  // would swallow the B.
  EXPECT_EQ(OneLine,
            "A\xEF\xBF\xBD"
            "B");
  EXPECT_EQ(Exact, "A\nB");
}

TEST(DevicePathFault, EveryFaultHasADistinctNameAndAHostKind) {
  std::set<std::string> Names;
  for (const DEVICE_PATH_FAULT_ROW &Row : kDevicePathFaultRows) {
    EXPECT_EQ(DevicePathFaultName(Row.Fault), std::string(Row.Name));
    // insert gives false in second when the name is already in the set, which is how a repeated
    // name shows.
    EXPECT_TRUE(Names.insert(Row.Name).second) << Row.Name << " repeats";
    // The conversion may change only the kind, which comes from the row; the offset and the
    // message are arbitrary values that must pass through as they are.
    const HOST_ERROR Host = ToHostError(MakeError(Row.Fault, "why", 7));
    EXPECT_EQ(Host.Kind, Row.Kind);
    EXPECT_EQ(Host.Offset, 7u);
    EXPECT_EQ(Host.Message, "why");
  }
}

}  // namespace
