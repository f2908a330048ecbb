#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "devpath/from_text/device_path_from_text.h"
#include "devpath/node_kinds.h"
#include "devpath/to_text/node_to_text_table.h"
#include "node_case_support.h"

namespace {

using namespace node_case;

// The id is PNP0A03 in packed form, which is what makes the node render as PciRoot and not as a
// general Acpi node.
Bytes PciRoot(UINT32 Uid) { return Node(2, 1, {U32(0x0A0341D0), U32(Uid)}); }
// The node stores the function before the device, while the parameters and the text put the device
// first: Pci(0x1F, 2) holds the bytes 02 1F.
Bytes Pci(UINT8 Device, UINT8 Function) { return Node(1, 1, {U8(Function), U8(Device)}); }
Bytes Sata(UINT16 Port) { return Node(3, 18, {U16(Port), U16(0xFFFF), U16(0)}); }
// This node is 8 bytes long, the header and one 32-bit number; the offsets and sizes expected
// below count on that.
Bytes Ctrl(UINT32 Number) { return Node(1, 5, {U32(Number)}); }

struct PathCase {
  const char *Name;
  Bytes Input;
  std::string Expected;
  size_t BytesAfterTheEnd = 0;  // not read, and not counted into the size
};

// In StopsAtEndOfPath the first node and the end node take 8 + 4 = 12 bytes, and the 8 + 2 bytes
// behind them are the 10 not counted, so Size must be 12. The flow control row shows that a node
// with empty text still gets its "/".
const std::vector<PathCase> PathCases = {
    {"OneInstance", Path({PciRoot(0), Pci(0x1F, 2), Sata(0)}),
     "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"},
    {"TwoInstances", Path({PciRoot(0), Pci(1, 0), EndOfInstance(), PciRoot(1), Pci(2, 0)}),
     "PciRoot(0x0)/Pci(0x1,0x0),PciRoot(0x1)/Pci(0x2,0x0)"},
    {"InstanceOfOneNode", Path({Pci(1, 0), EndOfInstance(), Pci(2, 0), EndOfInstance(), Ctrl(3)}),
     "Pci(0x1,0x0),Pci(0x2,0x0),Ctrl(0x3)"},
    {"EndOnlyIsEmptyText", EndOfPath(), ""},
    {"StopsAtEndOfPath", Join({Path({Ctrl(1)}), Ctrl(2), Bytes{0xEE, 0xEE}}), "Ctrl(0x1)", 10},
    {"UnknownSubtype", Path({PciRoot(0), Node(3, 7, {U8(0xAA), U8(0xBB)})}),
     "PciRoot(0x0)/Msg(7,AABB)"},
    {"UnknownTypeWithoutPayload", Path({Node(0x20, 9)}), "Path(32,9,)"},
    {"UnknownTypeWithPayload", Path({Node(0x7E, 1, {U8(0)})}), "Path(126,1,00)"},
    {"GenericEveryNamedType",
     Path({Node(1, 0), Node(2, 0x7F, {U8(1)}), Node(3, 200), Node(4, 10), Node(5, 2)}),
     "HardwarePath(0,)/AcpiPath(127,01)/Msg(200,)/MediaPath(10,)/BbsPath(2,)"},
    // The end-of-instance node alone ends the instance; the next node is first.
    {"LeadingEndOfInstance", Path({EndOfInstance(), Ctrl(1)}), ",Ctrl(0x1)"},
    {"FlowControlWithBothBitsLeavesItsSlotEmpty",
     Path({Ctrl(1), Node(3, 10,
                         {U32(0x37499A9D), U16(0x542F), U16(0x4C89),
                          Bytes{0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4}, U32(3)})}),
     "Ctrl(0x1)/"},
};

class PathText : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathText, RendersEveryNodeWithItsSeparator) {
  // Starts with a wrong reason and with 99 in each number, so that a field the conversion forgets
  // to write, even one that should be 0, fails the test.
  DEVICE_PATH_TEXT_RESULT Result{kDevicePathTextNoInput, 99, 99, 99};
  // Shortcuts are on because the flow control row needs its named form; without them the vendor
  // node would not render as nothing.
  EXPECT_EQ(RenderPath(GetParam().Input, false, true, &Result), GetParam().Expected);
  EXPECT_EQ(Result.Reason, kDevicePathTextConverted);
  EXPECT_EQ(Result.Offset, 0u);
  EXPECT_EQ(Result.Size, GetParam().Input.size() - GetParam().BytesAfterTheEnd)
      << "the whole path, its end node included";
  EXPECT_EQ(Result.NodeLength, 0u);
}

// GoogleTest takes the row's Name as part of the test name, so it must be unique in the table and
// hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Paths, PathText, ::testing::ValuesIn(PathCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(WholePathText, UnalignedNodesRenderTheSame) {
  // A 5-byte node first puts every later field at an odd address.
  const Bytes Odd = Path({Node(1, 2, {U8(0)}), PciRoot(7),
                          Node(3, 16, {U16(1), U16(2), U16(3), Utf16WithNul(u"SN")}),
                          Node(1, 4, {Repeat(0x11, 16)})});
  // The first of the three numbers stored in the UsbWwid node is shown last, so 1, 2, 3 becomes
  // 0x2,0x3,0x1. The NUL after SN is not shown.
  EXPECT_EQ(RenderPath(Odd),
            "PcCard(0x0)/PciRoot(0x7)/UsbWwid(0x2,0x3,0x1,\"SN\")/"
            "VenHw(11111111-1111-1111-1111-111111111111)");
}

// The path's text grows geometrically and each node reuses one buffer, so a
// long path costs a handful of allocations, not one or more per node.
TEST(WholePathText, ManyNodesTakeFewAllocations) {
  // The text comes to 13 + 65535 * 14 = 917503 characters, since every node but the first adds a
  // separator to its 13.
  const size_t Nodes = 65536;
  Bytes Input;
  std::string Expected;
  for (size_t Index = 0; Index < Nodes; ++Index) {
    const Bytes One = Pci(0x1F, 2);
    Input.insert(Input.end(), One.begin(), One.end());
    Expected += Index == 0 ? "Pci(0x1F,0x2)" : "/Pci(0x1F,0x2)";
  }
  // The end node is added once, after all nodes are joined; an end node within the run would stop
  // the conversion early.
  Input = Path({Input});
  NativePoolScope Scope;
  const ExactBlock Block(Input);
  CHAR16 *Text = ConvertDevicePathToText(Block.Get(), Block.Length(), FALSE, FALSE, nullptr);
  ASSERT_NE(Text, nullptr);
  EXPECT_EQ(Narrow(Text), Expected);
  // The text belongs to the caller and comes from the counted pool, so it must be freed before
  // Outstanding is compared with 0.
  PoolFree(Text);
  EXPECT_LT(Scope.Pool().Allocations(), 20u);
  // Growth by doubling ends in a buffer of less than twice the text, and all the buffers together
  // take less than twice that again, hence the factor 4. Growth by a fixed step would go far past
  // it.
  EXPECT_LT(Scope.Pool().BytesAllocated(), 4 * Expected.size() * sizeof(CHAR16));
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

TEST(WholePathText, FlagsReachTheFormatters) {
  const Bytes Input = Path({Node(3, 1, {U8(1), U8(1), U16(2)}),
                            Node(3, 10,
                                 {U32(0xDFA66065), U16(0xB419), U16(0x11D3),
                                  Bytes{0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}})});
  EXPECT_EQ(RenderPath(Input, false, false),
            "Ata(Secondary,Slave,0x2)/VenMsg(DFA66065-B419-11D3-9A2D-0090273FC14D)");
  // DisplayOnly cuts Ata down to its last number, and AllowShortcuts turns the known GUID into its
  // name, so one call shows that both flags arrive.
  EXPECT_EQ(RenderPath(Input, true, true), "Ata(0x2)/VenVt100()");
}

struct RefusalCase {
  const char *Name;
  Bytes Input;
  DEVICE_PATH_TEXT_REASON Reason;
  // Where the refused node starts, or the input's size when the nodes run out before an end node.
  UINTN Offset;
  UINTN NodeLength;  // the refused node's, 0 where its header is cut short
};

// NoEndNode runs out after 8 + 6 = 14 bytes. LengthPastEnd claims 9 bytes at offset 8 where 8 are
// left. HeaderCut has the type bytes of an end node but not the 4 bytes of a header, so it does
// not end the path.
const std::vector<RefusalCase> PathRefusals = {
    {"Empty", {}, kDevicePathTextNoEndNode, 0, 0},
    {"NoEndNode", Join({Ctrl(1), Pci(1, 0)}), kDevicePathTextNoEndNode, 14, 0},
    {"EndOfInstanceIsNoEnd", Join({Ctrl(1), EndOfInstance()}), kDevicePathTextNoEndNode, 12, 0},
    {"HeaderCut", Join({Ctrl(1), Bytes{0x7F, 0xFF}}), kDevicePathTextHeaderTruncated, 8, 0},
    {"LengthZero", Join({Ctrl(1), Bytes{1, 1, 0, 0}, EndOfPath()}), kDevicePathTextLengthTooSmall,
     8, 0},
    {"LengthThree", Join({Bytes{0x7F, 0xFF, 3, 0}}), kDevicePathTextLengthTooSmall, 0, 3},
    {"LengthPastEnd", Join({Ctrl(1), Bytes{1, 1, 9, 0, 0, 0, 0, 0}}), kDevicePathTextLengthPastEnd,
     8, 9},
    {"EndNodeLengthPastEnd", Bytes{0x7F, 0xFF, 5, 0}, kDevicePathTextLengthPastEnd, 0, 5},
};

class PathRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PathRefusal, GivesNoTextAndSaysWhere) {
  NativePoolScope Scope;
  // The block is made inside the scope, so it must not draw on the counted pool, or the check for
  // 0 attempts would fail.
  const ExactBlock Block(GetParam().Input);
  DEVICE_PATH_TEXT_RESULT Result{};
  EXPECT_EQ(ConvertDevicePathToText(Block.Get(), Block.Length(), FALSE, FALSE, &Result), nullptr);
  EXPECT_EQ(Result.Reason, GetParam().Reason);
  EXPECT_EQ(Result.Offset, GetParam().Offset);
  EXPECT_EQ(Result.NodeLength, GetParam().NodeLength);
  EXPECT_EQ(Result.Size, 0u);
  EXPECT_EQ(Scope.Pool().Attempts(), 0u);  // checked before anything is allocated
}

INSTANTIATE_TEST_SUITE_P(Paths, PathRefusal, ::testing::ValuesIn(PathRefusals),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(NodeText, RendersOneNodeOnlyAndRefusesBadLengths) {
  // Bytes past the node's Length are not part of it.
  EXPECT_EQ(RenderNode(Join({Ctrl(1), Bytes{0xEE}}), false, false), "Ctrl(0x1)");
  EXPECT_EQ(RenderNode(EndOfInstance(), false, false), ",");
  // A whole path ends silently at this node, but a single-node conversion has to write it; no
  // table row covers it, so it takes the generic form.
  EXPECT_EQ(RenderNode(EndOfPath(), false, false), "Path(127,255,)");

  NativePoolScope Scope;
  DEVICE_PATH_TEXT_RESULT Result{};
  const struct {
    Bytes Input;
    DEVICE_PATH_TEXT_REASON Reason;
    UINTN NodeLength;
  } Refusals[] = {
      {Bytes{1, 1, 6}, kDevicePathTextHeaderTruncated, 0},
      {Bytes{1, 1, 2, 0, 0, 0}, kDevicePathTextLengthTooSmall, 2},
      {Bytes{1, 1, 7, 0, 0, 0}, kDevicePathTextLengthPastEnd, 7},
  };
  // One Result serves all rows and the calls after them, so each conversion must overwrite what
  // the one before it left.
  for (const auto &Refusal : Refusals) {
    const ExactBlock Block(Refusal.Input);
    EXPECT_EQ(ConvertDeviceNodeToText(Block.Get(), Block.Length(), FALSE, FALSE, &Result), nullptr);
    EXPECT_EQ(Result.Reason, Refusal.Reason);
    EXPECT_EQ(Result.Offset, 0u);
    EXPECT_EQ(Result.NodeLength, Refusal.NodeLength);
  }
  // The size a node conversion reports is its Length, not the input's size.
  const ExactBlock Longer(Join({Ctrl(1), Bytes{0xEE, 0xEE}}));
  CHAR16 *Text = ConvertDeviceNodeToText(Longer.Get(), Longer.Length(), FALSE, FALSE, &Result);
  ASSERT_NE(Text, nullptr);
  PoolFree(Text);
  EXPECT_EQ(Result.Reason, kDevicePathTextConverted);
  // The input is 10 bytes, the node's Length 8.
  EXPECT_EQ(Result.Size, 8u);
  EXPECT_EQ(ConvertDeviceNodeToText(nullptr, 4, FALSE, FALSE, &Result), nullptr);
  EXPECT_EQ(Result.Reason, kDevicePathTextNoInput);
  // Result may be null; the refusal must not write through it.
  EXPECT_EQ(ConvertDevicePathToText(nullptr, 4, FALSE, FALSE, nullptr), nullptr);
}

// The kinds whose minimum depends on the DisplayOnly flag in use.
TEST(NodeText, DisplayOnlyMinimumIsTheOneInUse) {
  // Header and two addresses only: too short for the full text, which goes on past the addresses,
  // but enough for DisplayOnly. The IPv6 node below is the same case with 4 + 32 bytes.
  const Bytes Ipv4 = Node(3, 12, {Bytes{10, 0, 0, 2}, Bytes{192, 168, 0, 1}});  // Length 12
  EXPECT_EQ(RenderNode(Ipv4, false, false), GenericText(Ipv4));
  EXPECT_NE(RenderNode(Ipv4, true, false), GenericText(Ipv4));
  const Bytes Ipv6 = Node(3, 13, {Repeat(0, 32)});  // Length 36
  EXPECT_EQ(RenderNode(Ipv6, false, false), GenericText(Ipv6));
  EXPECT_NE(RenderNode(Ipv6, true, false), GenericText(Ipv6));
}

// Texts that other kinds' formatters read: a node without the NUL inside it
// is written in the generic form.
TEST(NodeText, UnterminatedTextsGiveTheGenericForm) {
  const Bytes Unterminated[] = {
      Node(4, 4, {Bytes{'A', 0, 'B', 0}}),                                        // file path
      Node(4, 4, {Bytes{'A', 0, 'B', 0, 0}}),                                     // NUL cut in half
      Node(5, 1, {U16(2), U16(0), Bytes{'D', 'i', 's', 'k'}}),                    // BBS
      Node(3, 19, {U16(0), U16(0), Repeat(0, 8), U16(1), Bytes{'i', 'q', 'n'}}),  // iSCSI
  };
  for (const Bytes &Input : Unterminated) {
    // A formatter reads such a text up to its NUL, and without one inside the node it would read
    // past the node's end.
    EXPECT_EQ(RenderNode(Input, false, false), GenericText(Input));
  }
}

// Widens character by character, which is right for ASCII only.
std::u16string Wide(const std::string &Text) { return std::u16string(Text.begin(), Text.end()); }

Bytes ParseNode(const std::string &Text) {
  NativePoolScope Scope;
  const std::u16string Source = Wide(Text);
  EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Source.c_str(), nullptr);
  if (Node == nullptr) return {};
  Bytes Out(NodeBytes(Node), NodeBytes(Node) + NodeLength(Node));
  PoolFree(Node);
  return Out;
}

// The generic form, whatever made the walker choose it, rebuilds the node.
TEST(NodeText, GenericFormParsesBackToTheSameBytes) {
  // The rows reach the generic form by different ways: a type or subtype without a table row, the
  // end node, a node cut below its minimum (Pci at 5 of 6 bytes, a GUID of 15 bytes), and strings
  // that lack their NUL.
  const Bytes Nodes[] = {
      Node(3, 7, {U8(0xAA), U8(0xBB)}),
      Node(0x20, 1, {U8(0x42)}),
      Node(0x7F, 0xFF),
      Node(1, 0),
      Truncated(Pci(0x1F, 2), 5),
      Node(1, 4, {Repeat(0xAB, 15)}),
      Node(2, 2, {U32(0), U32(0), U32(0), AsciiWithNul("AB"), AsciiWithNul(""), U8('C')}),
      Node(4, 4, {Bytes{'A', 0, 'B', 0}}),
      Node(3, 13, {Repeat(0x01, 32)}),
  };
  for (const Bytes &Input : Nodes) {
    const std::string Text = RenderNode(Input, false, false);
    // Checked before the parse, since a named form could also give the same bytes back and would
    // hide a wrong choice of form.
    EXPECT_EQ(Text, GenericText(Input));
    EXPECT_EQ(ParseNode(Text), Input) << Text;
  }
}

TEST(WholePathText, TypicalPathsParseBackToTheSameBytes) {
  const Bytes Paths[] = {
      Path({PciRoot(0), Pci(0x1F, 2), Sata(0)}),
      Path({PciRoot(0), Pci(1, 0), EndOfInstance(), PciRoot(1), Pci(2, 0), Ctrl(3)}),
      Path({PciRoot(0), Node(3, 7, {U8(0xAA), U8(0xBB)}), Node(0x20, 9)}),
  };
  for (const Bytes &Input : Paths) {
    const std::string Text = RenderPath(Input);
    NativePoolScope Scope;
    const std::u16string Source = Wide(Text);
    EFI_DEVICE_PATH_PROTOCOL *Parsed = ConvertTextToDevicePath(Source.c_str(), nullptr);
    ASSERT_NE(Parsed, nullptr) << Text;
    const UINT8 *Start = NodeBytes(Parsed);
    UINTN Size = 0;
    // Adds up node lengths until the end-of-path node. Both bytes are compared because an
    // end-of-instance node has type 0x7F too and must be stepped over.
    while (!(Start[Size] == 0x7F && Start[Size + 1] == 0xFF)) {
      Size += ReadUnaligned16(Start + Size + 2);
    }
    // Size excludes the end node, so its 4 bytes are added. For the first path that is 12 + 6 + 10
    // + 4 = 32 bytes.
    EXPECT_EQ(Bytes(Start, Start + Size + 4), Input) << Text;
    PoolFree(Parsed);
  }
}

TEST(NodeTextRules, CoverExactlyTheTableRowsInOrder) {
  std::vector<std::pair<int, int>> TableKeys;
  for (const NODE_TO_TEXT_ROW *Row = NodeToTextTable; Row->Formatter != nullptr; ++Row) {
    TableKeys.emplace_back(Row->Type, Row->SubType);
    const NODE_TEXT_RULE *Rule = FindNodeTextRule(Row->Type, Row->SubType);
    ASSERT_NE(Rule, nullptr) << int(Row->Type) << "," << int(Row->SubType);
    EXPECT_GE(Rule->MinimumLength, 4u);
    EXPECT_LE(Rule->DisplayOnlyMinimumLength, Rule->MinimumLength);
  }
  EXPECT_EQ(TableKeys.size(), kNodeKindCount);
  const std::set<std::pair<int, int>> Distinct(TableKeys.begin(), TableKeys.end());
  EXPECT_EQ(Distinct.size(), kNodeKindCount);
  EXPECT_EQ(FindNodeTextRule(0x7F, 0xFF), nullptr);
  EXPECT_EQ(FindNodeTextRule(3, 7), nullptr);
}

// Each allocation of a few typical paths fails in turn: never a text, never a
// buffer left behind.
TEST(PathTextAllocation, EveryFailureGivesNullAndLeaksNothing) {
  const Bytes Paths[] = {
      Path({PciRoot(0), Pci(0x1F, 2), Sata(0)}),
      Path({PciRoot(0), Pci(1, 0), EndOfInstance(), PciRoot(1), Node(3, 7, {Repeat(0x5A, 40)})}),
      Path({Node(3, 16, {U16(1), U16(2), U16(3), Bytes{'S', 0, 'N', 0}}),
            Node(1, 4, {Repeat(0x22, 16), Repeat(0x33, 30)})}),
      EndOfPath(),
  };
  for (const Bytes &Input : Paths) {
    NativePoolScope Scope;
    const ExactBlock Block(Input);
    // A run without failures comes first, to learn how many allocations the path takes and to get
    // a text for the messages.
    CHAR16 *Clean = ConvertDevicePathToText(Block.Get(), Block.Length(), FALSE, FALSE, nullptr);
    ASSERT_NE(Clean, nullptr);
    const std::string Expected = Narrow(Clean);
    PoolFree(Clean);
    const UINTN Attempts = Scope.Pool().Attempts();
    // With no attempts the loop below would not run and the test would pass without checking
    // anything. Even the path with only an end node must allocate, for its empty text.
    ASSERT_GT(Attempts, 0u);
    // The count starts at 1, and Attempts was saved before the first Reset, so each allocation of
    // the clean run fails exactly once.
    for (UINTN Failing = 1; Failing <= Attempts; ++Failing) {
      // Reset comes before the failure is armed, so that allocations are numbered afresh for this
      // run.
      Scope.Pool().Reset();
      Scope.Pool().FailAllocationNumber(Failing);
      DEVICE_PATH_TEXT_RESULT Result{};
      EXPECT_EQ(ConvertDevicePathToText(Block.Get(), Block.Length(), FALSE, FALSE, &Result),
                nullptr)
          << Expected << " failing " << Failing;
      EXPECT_EQ(Result.Reason, kDevicePathTextOutOfResources);
      EXPECT_EQ(Scope.Pool().Outstanding(), 0u) << Expected << " failing " << Failing;
      EXPECT_TRUE(Scope.Pool().Errors().empty());
    }
  }
}

// The pieces a sink is handed, and a count after which it refuses.
struct PIECES {
  std::u16string Text;
  size_t Calls = 0;
  size_t RefuseAt = SIZE_MAX;
  static BOOLEAN EFIAPI Take(VOID *Context, const CHAR16 *Piece, UINTN Count) {
    auto *Pieces = static_cast<PIECES *>(Context);
    if (++Pieces->Calls >= Pieces->RefuseAt) return FALSE;
    Pieces->Text.append(Piece, Count);
    return TRUE;
  }
};

TEST_P(PathText, ASinkTakesTheSameTextInPieces) {
  NativePoolScope Scope;
  const ExactBlock Block(GetParam().Input);
  PIECES Pieces;
  DEVICE_PATH_TEXT_RESULT Result{};
  ASSERT_TRUE(WriteDevicePathText(Block.Get(), Block.Length(), FALSE, TRUE, &PIECES::Take, &Pieces,
                                  &Result));
  EXPECT_EQ(Narrow(Pieces.Text.c_str()), GetParam().Expected);
  EXPECT_EQ(Result.Reason, kDevicePathTextConverted);
  EXPECT_EQ(Result.Size, GetParam().Input.size() - GetParam().BytesAfterTheEnd);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

TEST_P(PathRefusal, ASinkIsNeverCalled) {
  NativePoolScope Scope;
  const ExactBlock Block(GetParam().Input);
  PIECES Pieces;
  DEVICE_PATH_TEXT_RESULT Result{};
  EXPECT_FALSE(WriteDevicePathText(Block.Get(), Block.Length(), FALSE, FALSE, &PIECES::Take,
                                   &Pieces, &Result));
  EXPECT_EQ(Pieces.Calls, 0u);
  EXPECT_EQ(Result.Reason, GetParam().Reason);
  EXPECT_EQ(Result.Offset, GetParam().Offset);
  EXPECT_EQ(Scope.Pool().Attempts(), 0u);
}

TEST(PathTextSink, ARefusingSinkStopsTheWalkAndLeaksNothing) {
  const Bytes Input = Path({PciRoot(0), Pci(0x1F, 2), EndOfInstance(), Sata(0)});
  // Pieces: "PciRoot(0x0)", "/", "Pci(0x1F,0x2)", ",", "Sata(0x0,0xFFFF,0x0)".
  for (size_t RefuseAt = 1; RefuseAt <= 5; ++RefuseAt) {
    NativePoolScope Scope;
    const ExactBlock Block(Input);
    PIECES Pieces;
    Pieces.RefuseAt = RefuseAt;
    DEVICE_PATH_TEXT_RESULT Result{};
    EXPECT_FALSE(WriteDevicePathText(Block.Get(), Block.Length(), FALSE, FALSE, &PIECES::Take,
                                     &Pieces, &Result))
        << RefuseAt;
    EXPECT_EQ(Pieces.Calls, RefuseAt) << "no piece after the refusal";
    EXPECT_EQ(Result.Reason, kDevicePathTextOutOfResources);
    EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
  }
  DEVICE_PATH_TEXT_RESULT Result{};
  EXPECT_FALSE(WriteDevicePathText(nullptr, 0, FALSE, FALSE, &PIECES::Take, nullptr, &Result));
  EXPECT_EQ(Result.Reason, kDevicePathTextNoInput);
}

}  // namespace
