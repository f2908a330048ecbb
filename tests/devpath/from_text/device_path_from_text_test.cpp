// The parsing walker: splitting, the file path fallback, instances and end
// nodes, refusals with their reason and offset, pool failures, and texts
// rendered by the to-text side parsing back to the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devpath/from_text/device_path_from_text.h"
#include "support/node_test_support.h"
#include "devpath/to_text/device_path_to_text.h"
#include "host/firmware/host_pool.h"
#include "memory_pool.h"

namespace {

using node_test::Bytes;
using node_test::Hex;

// The bytes of a built path up to its end-of-path node, read inside the block
// that the pool handed out.
Bytes PathBytes(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN BlockSize) {
  // Each round checks that a 4-byte header fits, then that the node's length is at least 4 and
  // stays inside the block. Without the lower check a length of 0 would loop forever; without the
  // upper one the walk would read past the block.
  const UINT8 *Start = NodeBytes(Path);
  UINTN Offset = 0;
  for (;;) {
    EXPECT_LE(Offset + 4, BlockSize);
    // EXPECT_LE records a failure but carries on, so the condition is tested again to leave before
    // the header is read.
    if (Offset + 4 > BlockSize) return {};
    const UINT16 Length = ReadUnaligned16(Start + Offset + 2);
    EXPECT_GE(Length, 4u);
    if (Length < 4 || Offset + Length > BlockSize) return {};
    Offset += Length;
    // Offset has already moved past the node, so its type and subtype are read back at Offset -
    // Length. An end-of-instance node (7F 01) does not stop the walk; only 7F FF does, and its
    // four bytes are part of the result.
    if (Start[Offset - Length] == 0x7F && Start[Offset - Length + 1] == 0xFF) break;
  }
  return Bytes(Start, Start + Offset);
}

// A file path node: type 4, subtype 4, the UTF-16 text and its NUL.
std::string FilePathHex(const std::u16string &Text) {
  static const char kDigits[] = "0123456789ABCDEF";
  // The + 1 counts the NUL. For "Pci" this gives 4 + 2 * 4 = 12, written low byte first as 0C00.
  const UINTN Length = 4 + 2 * (Text.size() + 1);
  std::string Hex = "0404";
  auto Byte = [&](UINTN Value) {
    Hex += kDigits[(Value >> 4) & 0xF];
    Hex += kDigits[Value & 0xF];
  };
  Byte(Length & 0xFF);
  Byte(Length >> 8);
  for (char16_t C : Text) {
    Byte(C & 0xFF);
    Byte(C >> 8);
  }
  return Hex + "0000";
}

// Nodes as hex: type, subtype, then the length with its low byte first, so 02010C00 is type 2,
// subtype 1, 12 bytes. The two root nodes differ only in their last field, 0 or 1, and kPci1F2
// stores function 02 before device 1F.
const std::string kEnd = "7FFF0400";
const std::string kInstance = "7F010400";
const std::string kPciRoot0 = "02010C00D041030A00000000";
const std::string kPciRoot1 = "02010C00D041030A01000000";
const std::string kPci1F2 = "01010600021F";

struct PATH_CASE {
  const char *Label;
  std::u16string Text;
  Bytes Expected;
};

// A slash separates nodes and a comma separates instances. Empty ones are dropped, so an instance
// end node stands only between two instances that hold nodes: ",PciRoot(0x0),,/,PciRoot(0x1),"
// yields exactly one. Text that is not a known name followed by one closed group reaching to its
// end becomes a file path node holding that text unchanged, as "Pci(0,0)x" and "pci(0,0)" do.
const std::vector<PATH_CASE> &PathCases() {
  static const std::vector<PATH_CASE> Cases = {
      {"Empty", u"", Hex({kEnd})},
      {"OnlySeparators", u"//,/,", Hex({kEnd})},
      {"TwoNodes", u"PciRoot(0x0)/Pci(0x1F,0x2)", Hex({kPciRoot0, kPci1F2, kEnd})},
      {"EmptyNodesSkipped", u"/PciRoot(0x0)//Pci(0x1F,0x2)/", Hex({kPciRoot0, kPci1F2, kEnd})},
      {"TwoInstances", u"PciRoot(0x0)/Pci(0x1F,0x2),PciRoot(0x1)",
       Hex({kPciRoot0, kPci1F2, kInstance, kPciRoot1, kEnd})},
      {"EmptyInstancesSkipped", u",PciRoot(0x0),,/,PciRoot(0x1),",
       Hex({kPciRoot0, kInstance, kPciRoot1, kEnd})},
      // Commas and slashes inside parentheses belong to the node.
      {"SeparatorsInsideParentheses", u"AcpiEx(PNP0A03,PNP0A08,1,A/B,,)/Pci(0x1F,0x2)",
       Hex({"02021600 D041030A 01000000 D041080A 412F4200 00 00", kPci1F2, kEnd})},
      {"FileAfterPartition",
       u"HD(1,GPT,A1B2C3D4-E5F6-4789-ABCD-EF0123456789,0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI",
       Hex({"04012A00 01000000 0008000000000000 0000100000000000",
            "D4C3B2A1F6E58947ABCDEF0123456789 02 02", FilePathHex(u"\\EFI\\BOOT\\BOOTX64.EFI"),
            kEnd})},
      {"UnknownName", u"Foo(1)", Hex({FilePathHex(u"Foo(1)"), kEnd})},
      {"NamesAreCaseSensitive", u"pci(0,0)", Hex({FilePathHex(u"pci(0,0)"), kEnd})},
      {"NameWithoutParentheses", u"Pci", Hex({FilePathHex(u"Pci"), kEnd})},
      {"TextAfterClosingParenthesis", u"Pci(0,0)x", Hex({FilePathHex(u"Pci(0,0)x"), kEnd})},
      {"SecondGroupAfterClose", u"Pci(0)(1)", Hex({FilePathHex(u"Pci(0)(1)"), kEnd})},
      {"UnclosedParenthesisTakesTheRest", u"Pci(0/Pci(1,0)",
       Hex({FilePathHex(u"Pci(0/Pci(1,0)"), kEnd})},
      {"NestedParentheses", u"Ctrl((1))", Hex({"01050800 00000000", kEnd})},
      {"EmptyName", u"(1)", Hex({FilePathHex(u"(1)"), kEnd})},
      {"StrayCloseIgnored", u"a)/Pci(0x1F,0x2)", Hex({FilePathHex(u"a)"), kPci1F2, kEnd})},
      {"NonAsciiFileName", u"\u00C4\u20AC", Hex({FilePathHex(u"\u00C4\u20AC"), kEnd})},
      // The whole name decides between names that are prefixes of others.
      {"PrefixNames", u"Acpi(PNP0A03,0)/AcpiAdr(1)/Fv(12345678-9ABC-DEF0-1122-334455667788)",
       Hex({kPciRoot0, "02030800 01000000", "04071400 78563412BC9AF0DE1122334455667788", kEnd})},
  };
  return Cases;
}

class PathFromText : public ::testing::TestWithParam<PATH_CASE> {};

TEST_P(PathFromText, BuildsThePath) {
  NativePoolScope Scope;
  const PATH_CASE &Case = GetParam();
  const std::u16string Before = Case.Text;
  // The record starts with a refusal and the value 99, so the checks below show that a successful
  // conversion writes Reason and Size itself.
  DEVICE_PATH_FROM_TEXT_RESULT Result{kDevicePathFromTextNodeRefused, 99, 99};
  EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Case.Text.c_str(), &Result);
  ASSERT_NE(Path, nullptr);
  EXPECT_EQ(Result.Reason, kDevicePathFromTextConverted);
  EXPECT_EQ(Result.Size, Case.Expected.size());
  // The path is meant to be the one live block, which the next check confirms, so
  // OutstandingBytes() is that block's size and a proper limit for the walk.
  EXPECT_EQ(PathBytes(Path, Scope.Pool().OutstandingBytes()), Case.Expected);
  EXPECT_EQ(Scope.Pool().Outstanding(), 1u) << "one buffer, nothing else held";
  PoolFree(Path);
  EXPECT_EQ(Case.Text, Before) << "the caller's text is read only";
  EXPECT_TRUE(Scope.Pool().Errors().empty());
}

// Every allocation failed in turn: NULL, nothing held, then the same bytes.
TEST_P(PathFromText, AllocationFailuresLeaveNothing) {
  NativePoolScope Scope;
  const PATH_CASE &Case = GetParam();
  // Each round makes the next allocation fail, until a round gets by with fewer allocations than
  // Failing. A path that needs three allocations fails in rounds 1 to 3 and is built in round 4.
  for (UINTN Failing = 1;; ++Failing) {
    // Every round has to count its allocations from the start again, or Failing would not name the
    // same step and the Attempts() check below would mean nothing.
    Scope.Pool().Reset();
    Scope.Pool().FailAllocationNumber(Failing);
    DEVICE_PATH_FROM_TEXT_RESULT Result{};
    EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Case.Text.c_str(), &Result);
    if (Path != nullptr) {
      EXPECT_EQ(PathBytes(Path, Scope.Pool().OutstandingBytes()), Case.Expected);
      PoolFree(Path);
      EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
      // A path built although allocation number Failing was attempted means that its failure was
      // swallowed somewhere.
      EXPECT_LT(Scope.Pool().Attempts(), Failing) << "a failed allocation went unnoticed";
      break;
    }
    // An allocation failure may be reported under either reason, so kDevicePathFromTextNodeRefused
    // alone does not prove that the text was at fault.
    EXPECT_TRUE(Result.Reason == kDevicePathFromTextOutOfResources ||
                Result.Reason == kDevicePathFromTextNodeRefused)
        << Failing;
    EXPECT_EQ(Scope.Pool().Outstanding(), 0u) << "failing " << Failing;
    EXPECT_TRUE(Scope.Pool().Errors().empty());
    // Ends the loop if the conversion returns NULL in every round; a table entry that needs 64 or
    // more allocations would also stop here.
    ASSERT_LT(Failing, 64u) << "never built";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PathFromText, ::testing::ValuesIn(PathCases()),
                         [](const auto &Info) { return std::string(Info.param.Label); });

struct REFUSAL_CASE {
  const char *Label;
  std::u16string Text;
  bool Node;  // ConvertTextToDeviceNode instead of the path
  DEVICE_PATH_FROM_TEXT_REASON Reason;
  // Counted in UTF-16 units from the start of the whole text, not of the instance. For a refused
  // node it is where that node begins: "Pci(0,0)/" is 9 units long, so the node after it is
  // reported at 9.
  UINTN Offset;
};

// The length field has 16 bits, so the header, the text and its NUL must fit in 65,535 bytes.
// (65,535 - 4) / 2 rounds down to 32,765 units, and one of them goes to the NUL, leaving 32,764.
const UINTN kLongestFileText = (0xFFFF - 4) / 2 - 1;  // 4 + 2 × (32,764 + 1) = 65,534

// A text over the whole limit is refused with the limit as its offset, while a single bad node is
// refused at its own start. The VenHw case carries 65,535 data bytes after a 20-byte header and
// GUID, too much for a 16-bit length; its offset is 18 because "Pci(0,0),Pci(1,0)/" comes before
// it.
const std::vector<REFUSAL_CASE> &RefusalCases() {
  static const std::vector<REFUSAL_CASE> Cases = {
      {"PathTooLong", std::u16string(kMaximumTextLength + 1, u'/'), false,
       kDevicePathFromTextTooLong, kMaximumTextLength},
      {"NodeTooLong", std::u16string(kMaximumTextLength + 1, u'a'), true,
       kDevicePathFromTextTooLong, kMaximumTextLength},
      {"FileNodeTooLong", u"Pci(0,0)/" + std::u16string(kLongestFileText + 1, u'f'), false,
       kDevicePathFromTextNodeTooLong, 9},
      {"FileNodeTooLongAsNode", std::u16string(kLongestFileText + 1, u'f'), true,
       kDevicePathFromTextNodeTooLong, 0},
      {"ParserRefusesInSecondInstance",
       u"Pci(0,0),Pci(1,0)/VenHw(12345678-9ABC-DEF0-1122-334455667788," +
           std::u16string(2 * 0xFFFF, u'0') + u")/Pci(2,0)",
       false, kDevicePathFromTextNodeRefused, 18},
      {"EmptyNode", u"", true, kDevicePathFromTextEmptyNode, 0},
  };
  return Cases;
}

class TextRefusal : public ::testing::TestWithParam<REFUSAL_CASE> {};

TEST_P(TextRefusal, NullWithReasonAndOffset) {
  NativePoolScope Scope;
  const REFUSAL_CASE &Case = GetParam();
  DEVICE_PATH_FROM_TEXT_RESULT Result{};
  EFI_DEVICE_PATH_PROTOCOL *Built = Case.Node ? ConvertTextToDeviceNode(Case.Text.c_str(), &Result)
                                              : ConvertTextToDevicePath(Case.Text.c_str(), &Result);
  EXPECT_EQ(Built, nullptr);
  EXPECT_EQ(Result.Reason, Case.Reason);
  EXPECT_EQ(Result.Offset, Case.Offset);
  // The refusal cases with earlier nodes, such as the second-instance one, also show that what was
  // built before the bad node is released.
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
  // Without a result record the refusal is the same.
  EXPECT_EQ(Case.Node ? ConvertTextToDeviceNode(Case.Text.c_str(), nullptr)
                      : ConvertTextToDevicePath(Case.Text.c_str(), nullptr),
            nullptr);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextRefusal, ::testing::ValuesIn(RefusalCases()),
                         [](const auto &Info) { return std::string(Info.param.Label); });

TEST(TextLimits, NoInputAndLargestAccepted) {
  NativePoolScope Scope;
  DEVICE_PATH_FROM_TEXT_RESULT Result{};
  // A null text has a reason of its own. It differs from an empty text, which as a path gives a
  // lone end node and as a node is refused with kDevicePathFromTextEmptyNode.
  EXPECT_EQ(ConvertTextToDevicePath(nullptr, &Result), nullptr);
  EXPECT_EQ(Result.Reason, kDevicePathFromTextNoInput);
  EXPECT_EQ(ConvertTextToDeviceNode(nullptr, &Result), nullptr);
  EXPECT_EQ(Result.Reason, kDevicePathFromTextNoInput);

  // A text of exactly the limit is read.
  const std::u16string Separators(kMaximumTextLength, u'/');
  EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Separators.c_str(), &Result);
  ASSERT_NE(Path, nullptr);
  EXPECT_EQ(PathBytes(Path, Scope.Pool().OutstandingBytes()), Hex({kEnd}));
  PoolFree(Path);

  // The longest file path node fits in 65,534 bytes.
  const std::u16string File(kLongestFileText, u'f');
  EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(File.c_str(), &Result);
  ASSERT_NE(Node, nullptr);
  // 0xFFFE is 4 + 2 * 32,765. One more unit would make it 0x10000, which no longer fits the 16-bit
  // length field.
  EXPECT_EQ(NodeLength(Node), 0xFFFEu);
  EXPECT_EQ(Scope.Pool().OutstandingBytes(), 0xFFFEu);
  PoolFree(Node);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

struct NODE_CASE {
  const char *Label;
  std::u16string Text;
  Bytes Expected;
};

// Here the text is one node from start to end. "Pci(0,0)/Pci(1,0)" therefore has text after its
// first closing parenthesis and becomes a file path node, where the path converter would build two
// PCI nodes. Empty parameters are accepted: "AcpiAdr()" gives one 4-byte value of zero.
const std::vector<NODE_CASE> &NodeCases() {
  static const std::vector<NODE_CASE> Cases = {
      {"Pci", u"Pci(0x1F,3)", Hex({"01010600 031F"})},
      {"EmptyParameters", u"AcpiAdr()", Hex({"02030800 00000000"})},
      {"FilePath", u"\\EFI", Hex({FilePathHex(u"\\EFI")})},
      // A node text is not split.
      {"SlashInsideNodeText", u"Pci(0,0)/Pci(1,0)", Hex({FilePathHex(u"Pci(0,0)/Pci(1,0)")})},
      {"CommaInsideNodeText", u"a,b", Hex({FilePathHex(u"a,b")})},
  };
  return Cases;
}

class NodeTextToNode : public ::testing::TestWithParam<NODE_CASE> {};

TEST_P(NodeTextToNode, BuildsOneNodeWithoutEnd) {
  NativePoolScope Scope;
  const NODE_CASE &Case = GetParam();
  DEVICE_PATH_FROM_TEXT_RESULT Result{};
  EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Case.Text.c_str(), &Result);
  ASSERT_NE(Node, nullptr);
  EXPECT_EQ(Result.Reason, kDevicePathFromTextConverted);
  EXPECT_EQ(Bytes(NodeBytes(Node), NodeBytes(Node) + NodeLength(Node)), Case.Expected);
  // The block is exactly as large as the node, with no end node behind it. A caller who wants a
  // path has to add one.
  EXPECT_EQ(Scope.Pool().OutstandingBytes(), Case.Expected.size());
  PoolFree(Node);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, NodeTextToNode, ::testing::ValuesIn(NodeCases()),
                         [](const auto &Info) { return std::string(Info.param.Label); });

// --- parse(render(node)) ---------------------------------------------------

std::u16string Render(const Bytes &Node) {
  CHAR16 *Text =
      ConvertDeviceNodeToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node.data()),
                              Node.size(), FALSE, FALSE, nullptr);
  EXPECT_NE(Text, nullptr);
  // EXPECT_NE does not leave the function, and ASSERT_NE works only in functions returning void,
  // so the helper returns an empty value itself. ParseNode does the same.
  if (Text == nullptr) return u"";
  // The copy lets the pool buffer be freed here, so Render leaves nothing behind and the
  // Outstanding() checks in its callers stay meaningful.
  std::u16string Out(Text);
  PoolFree(Text);
  return Out;
}

Bytes ParseNode(const std::u16string &Text) {
  EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Text.c_str(), nullptr);
  EXPECT_NE(Node, nullptr);
  if (Node == nullptr) return {};
  Bytes Out(NodeBytes(Node), NodeBytes(Node) + NodeLength(Node));
  PoolFree(Node);
  return Out;
}

struct ROUND_TRIP_CASE {
  const char *Label;
  Bytes Node;
};

// The comparison is by bytes, not by meaning, so an entry must have the very form the parser
// builds. Its length field has to match its bytes too: AcpiAdrThree has 0x10, which is 4 + 3 * 4.
// A node whose text reads back differently does not belong in this table.
const std::vector<ROUND_TRIP_CASE> &RoundTripCases() {
  static const std::vector<ROUND_TRIP_CASE> Cases = {
      {"Pci", Hex({"01010600 031F"})},
      {"PcCard", Hex({"01020500 0A"})},
      {"MemoryMapped", Hex({"01031800 0B000000 0010000000000000 FF1F000000000000"})},
      {"VenHw", Hex({"01041600 78563412BC9AF0DE1122334455667788 00AB"})},
      {"VenHwNoData", Hex({"01041400 78563412BC9AF0DE1122334455667788"})},
      {"Ctrl", Hex({"01050800 10000000"})},
      {"Bmc", Hex({"01060D00 01 0010000000000000"})},
      {"PciRoot", Hex({"02010C00 D041030A 05000000"})},
      {"PcieRoot", Hex({"02010C00 D041080A 00000000"})},
      {"Floppy", Hex({"02010C00 D0410406 00000000"})},
      {"Keyboard", Hex({"02010C00 D0410103 00000000"})},
      {"Serial", Hex({"02010C00 D0410105 01000000"})},
      {"ParallelPort", Hex({"02010C00 D0410104 00000000"})},
      {"AcpiOtherPnp", Hex({"02010C00 D041020C 01000000"})},
      {"AcpiEx", Hex({"02021600 D041030A 01000000 D041080A 4100 4300 4200"})},
      {"AcpiExp", Hex({"02021600 D041080A 00000000 D041030A 00 41424300 00"})},
      {"AcpiExpNoCid", Hex({"02021600 D041030A 00000000 00000000 00 58595A00 00"})},
      {"AcpiAdrOne", Hex({"02030800 00010180"})},
      {"AcpiAdrThree", Hex({"02031000 01000000 02000000 03000000"})},
      {"GenericHardware", Hex({"01070500 12"})},
      {"GenericAcpi", Hex({"02090600 ABCD"})},
      {"GenericMessaging", Hex({"03070600 AABB"})},
      {"GenericUnknownType", Hex({"20010500 42"})},
      {"FilePath", Hex({FilePathHex(u"\\EFI\\BOOT\\BOOTX64.EFI")})},
  };
  return Cases;
}

class RenderedTextParsesBack : public ::testing::TestWithParam<ROUND_TRIP_CASE> {};

TEST_P(RenderedTextParsesBack, SameBytes) {
  NativePoolScope Scope;
  const ROUND_TRIP_CASE &Case = GetParam();
  const std::u16string Text = Render(Case.Node);
  // Both helpers return something empty on failure, and no node in the table is empty, so a failed
  // step cannot pass as equal. The message narrows each UTF-16 unit to a char, which is enough for
  // reading ASCII text in a failure report.
  EXPECT_EQ(ParseNode(Text), Case.Node) << std::string(Text.begin(), Text.end());
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Nodes, RenderedTextParsesBack, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto &Info) { return std::string(Info.param.Label); });

TEST(RenderedTextParsesBackPath, MultiInstanceWithFile) {
  NativePoolScope Scope;
  const Bytes Path = Hex(
      {kPciRoot0, kPci1F2, kInstance, kPciRoot1, FilePathHex(u"\\EFI\\BOOT\\BOOTX64.EFI"), kEnd});
  CHAR16 *Text =
      ConvertDevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path.data()),
                              Path.size(), FALSE, FALSE, nullptr);
  ASSERT_NE(Text, nullptr);
  EFI_DEVICE_PATH_PROTOCOL *Parsed = ConvertTextToDevicePath(Text, nullptr);
  // Freed before the walk below, so that Parsed is the one live block and OutstandingBytes() is
  // its size, not the sum of two blocks.
  PoolFree(Text);
  ASSERT_NE(Parsed, nullptr);
  EXPECT_EQ(PathBytes(Parsed, Scope.Pool().OutstandingBytes()), Path);
  PoolFree(Parsed);
}

TEST(RenderedTextParsesBackPath, SpellingsThatMeetAndOneThatDoesNot) {
  NativePoolScope Scope;
  // PNP0A03 is the hardware ID that PciRoot stands for, so both spellings give the bytes of
  // kPciRoot0.
  EXPECT_EQ(ParseNode(u"Acpi(PNP0A03,0)"), ParseNode(u"PciRoot(0)"));
  // The letters of an ID may be in either case, unlike node names: "pci(0,0)" becomes a file path.
  EXPECT_EQ(ParseNode(u"Acpi(pnp0a03,0)"), ParseNode(u"PciRoot(0)"));
  // Path spells out type 1, subtype 1 and the data bytes 00 02, which are function 0 and device 2
  // of a PCI node.
  EXPECT_EQ(ParseNode(u"Path(1,1,0002)"), ParseNode(u"Pci(2,0)"));
  // A HID without the PNP letters is rendered as a number, which reads back
  // as letters: the node does not survive the trip.
  const Bytes Numeric = Hex({"02010C00 78563412 02000000"});
  const std::u16string Text = Render(Numeric);
  EXPECT_EQ(Text, u"Acpi(0x12345678,0x2)");
  // This pins the mismatch down on purpose: if the parser came to read the number back as the same
  // ID, this check would fail and the node could move to RoundTripCases.
  EXPECT_NE(ParseNode(Text), Numeric);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

// The walker's split, as the strict check takes it: each node text with its
// first "(" and the ")" closing it (Length where there is none).
struct SplitCase {
  const char *Name;
  std::u16string Text;
  std::vector<PATH_NODE_TEXT> Pieces;
};

const std::vector<SplitCase> SplitCases = {
    {"Empty", u"", {{0, 0, 0, 0, 0}}},
    {"OneNode", u"Pci(1,2)", {{0, 8, 3, 7, 0}}},
    {"CommaInsideStays", u"Pci(1,2)/Sata(0,0,0)", {{0, 8, 3, 7, u'/'}, {9, 11, 4, 10, 0}}},
    {"Instances", u"A(1),B", {{0, 4, 1, 3, u','}, {5, 1, 1, 1, 0}}},
    {"EmptyNodeTexts", u"/,", {{0, 0, 0, 0, u'/'}, {1, 0, 0, 0, u','}, {2, 0, 0, 0, 0}}},
    {"NestedCloseIsTheOuterOne", u"V((a))x", {{0, 7, 1, 5, 0}}},
    {"TextAfterTheClose", u"Pci(1)x/y", {{0, 7, 3, 5, u'/'}, {8, 1, 1, 1, 0}}},
    {"NeverClosedKeepsSeparators", u"a(b/c", {{0, 5, 1, 5, 0}}},
    {"CloseBeforeOpenIsText", u"a)b(c)", {{0, 6, 3, 5, 0}}},
    {"SecondOpenAfterCloseSplitsNothing", u"a(1)(2)", {{0, 7, 1, 3, 0}}},
};

class PathTextSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PathTextSplit, GivesEachNodeTextWithItsParentheses) {
  const std::u16string &Text = GetParam().Text;
  std::vector<PATH_NODE_TEXT> Pieces;
  UINTN Position = 0;
  PATH_NODE_TEXT Piece;
  while (NextPathNodeText(Text.c_str(), Text.size(), &Position, &Piece)) {
    Pieces.push_back(Piece);
    ASSERT_LE(Pieces.size(), Text.size() + 1) << "the split ends";
  }
  ASSERT_EQ(Pieces.size(), GetParam().Pieces.size());
  for (size_t Index = 0; Index < Pieces.size(); ++Index) {
    const PATH_NODE_TEXT &Got = Pieces[Index], &Want = GetParam().Pieces[Index];
    EXPECT_EQ(Got.Start, Want.Start) << Index;
    EXPECT_EQ(Got.Length, Want.Length) << Index;
    EXPECT_EQ(Got.Open, Want.Open) << Index;
    EXPECT_EQ(Got.Close, Want.Close) << Index;
    EXPECT_EQ(Got.Separator, Want.Separator) << Index;
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, PathTextSplit, ::testing::ValuesIn(SplitCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(PathTextSplit, AWholeNodeTextSplitsNothing) {
  const std::u16string Text = u"a(b/c),d)";
  PATH_NODE_TEXT Node;
  WholeNodeText(Text.c_str(), Text.size(), &Node);
  EXPECT_EQ(Node.Start, 0u);
  EXPECT_EQ(Node.Length, Text.size());
  EXPECT_EQ(Node.Open, 1u);
  EXPECT_EQ(Node.Close, 5u);
  EXPECT_FALSE(IsNodeForm(Node));
  WholeNodeText(Text.c_str(), 6, &Node);
  EXPECT_TRUE(IsNodeForm(Node));
}

// A parameter list is copied for its parser to the stack when short and to
// pool when long; either way the node is the same and nothing is left.
TEST(ParameterCopy, ListsEitherSideOfTheStackCopyGiveTheSameNode) {
  for (const size_t Length : {0, 1, 126, 127, 128, 129, 4000}) {
    const std::u16string Text = u"Uri(" + std::u16string(Length, u'a') + u")";
    NativePoolScope Scope;
    DEVICE_PATH_FROM_TEXT_RESULT Result{};
    EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDevicePath(Text.c_str(), &Result);
    ASSERT_NE(Node, nullptr) << Length;
    const UINT8 *Bytes = NodeBytes(Node);
    ASSERT_EQ(Result.Size, 4 + Length + 4) << Length;
    EXPECT_EQ(Bytes[0], 3);
    EXPECT_EQ(Bytes[1], 24);
    EXPECT_EQ(Bytes[2] | Bytes[3] << 8, static_cast<int>(4 + Length));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(Bytes) + 4, Length),
              std::string(Length, 'a'));
    PoolFree(Node);
    EXPECT_EQ(Scope.Pool().Outstanding(), 0u) << Length;
  }
}

// The path is one buffer sized from the text, and short parameter lists need
// no pool: a node costs its own allocation and nothing more.
TEST(PathAllocations, OnePerNodeAndOneForThePath) {
  const std::u16string Text =
      u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/"
      u"HD(1,GPT,0FC63DAF-8483-4772-8E79-3D69D8477DE4,0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI";
  NativePoolScope Scope;
  EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Text.c_str(), nullptr);
  ASSERT_NE(Path, nullptr);
  PoolFree(Path);
  EXPECT_EQ(Scope.Pool().Attempts(), 5u + 1u);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

}  // namespace

namespace {

// Texts of more node texts than the walker splits while it looks for the
// text's end, with an instance break on either side of that count.
TEST(ManyNodeTexts, SameBytesWhereverTheFirstSplitEnds) {
  for (const UINTN Count : {UINTN{15}, UINTN{16}, UINTN{17}, UINTN{40}}) {
    for (const UINTN Break : {UINTN{0}, UINTN{15}, UINTN{16}, UINTN{17}}) {
      std::u16string Text;
      std::string Expected;
      for (UINTN Index = 0; Index < Count; ++Index) {
        if (Index != 0) Text += Index == Break ? u"," : u"/";
        if (Index != 0 && Index == Break) Expected += kInstance;
        Text += u"Pci(0x1F,0x2)";
        Expected += kPci1F2;
      }
      NativePoolScope Scope;
      EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Text.c_str(), nullptr);
      ASSERT_NE(Path, nullptr) << Count << " " << Break;
      EXPECT_EQ(PathBytes(Path, Scope.Pool().OutstandingBytes()), Hex({Expected, kEnd}))
          << Count << " " << Break;
      PoolFree(Path);
      EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
    }
  }
}

// The length past many node texts still decides the refusal before any
// allocation: one character over the limit, wherever the node texts end.
TEST(ManyNodeTexts, TooLongRefusedBeforeAnyAllocation) {
  const std::u16string Nodes = u"Pci(0,0)/Pci(0,0)/Pci(0,0)/Pci(0,0)/Pci(0,0)/Pci(0,0)/";
  for (const UINTN Repeats : {UINTN{1}, UINTN{3}, UINTN{6}}) {
    std::u16string Head;
    for (UINTN Index = 0; Index < Repeats; ++Index) Head += Nodes;
    for (const char16_t Tail : {u'a', u'/'}) {
      std::u16string Text = Head + std::u16string(kMaximumTextLength + 1 - Head.size(), Tail);
      NativePoolScope Scope;
      DEVICE_PATH_FROM_TEXT_RESULT Result{};
      EXPECT_EQ(ConvertTextToDevicePath(Text.c_str(), &Result), nullptr);
      EXPECT_EQ(Result.Reason, kDevicePathFromTextTooLong);
      EXPECT_EQ(Result.Offset, kMaximumTextLength);
      EXPECT_EQ(Scope.Pool().Attempts(), 0u) << Repeats;
      // One character less is read: a run of "a" is then a file path node
      // too long for its 16-bit length.
      Text.pop_back();
      EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Text.c_str(), &Result);
      EXPECT_EQ(Result.Reason,
                Tail == u'/' ? kDevicePathFromTextConverted : kDevicePathFromTextNodeTooLong);
      EXPECT_EQ(Path != nullptr, Tail == u'/') << Repeats;
      if (Path != nullptr) PoolFree(Path);
      EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
    }
  }
}

// The path's buffer past the end node is zero, whether the first buffer held
// it or it grew ("a/" takes 4 bytes a character, past the first buffer).
TEST(PathBuffer, ZeroPastThePath) {
  std::u16string Grown;
  for (int Index = 0; Index < 200; ++Index) Grown += u"a/";
  for (const std::u16string &Text :
       {std::u16string(u"PciRoot(0x0)/Pci(0x1F,0x2)"), std::u16string(u"Pci(0,0),Pci(1,0)"),
        std::u16string(u""), Grown}) {
    NativePoolScope Scope;
    EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Text.c_str(), nullptr);
    ASSERT_NE(Path, nullptr);
    const UINTN Block = Scope.Pool().OutstandingBytes();
    const UINTN Size = PathBytes(Path, Block).size();
    ASSERT_GT(Size, 0u);
    const UINT8 *Bytes = NodeBytes(Path);
    EXPECT_EQ(Bytes + Block, std::find_if(Bytes + Size, Bytes + Block, [](UINT8 B) { return B; }))
        << Text.size();
    PoolFree(Path);
  }
}

}  // namespace
