// The node walk: which whole nodes it gives, where it ends and why, and that
// it never hands out a node whose Length it has not checked against the bytes.
#include "host/devpath/device_node_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/node_test_support.h"

namespace {

using node_test::Hex;

// Device paths written as hex are walked node by node, and three things are compared: the offsets
// of the nodes given, the reason the walk ended and the offset where it ended. The parameterized
// test loops over the walk, checks every node against the raw bytes, and reads End and Offset
// after the loop. EndOffset is that of the end-of-path node or of the faulty header, or the input
// size when the bytes run out.
struct WALK_CASE {
  const char *Name;
  std::vector<uint8_t> Bytes;
  std::vector<size_t> Offsets;  // of the nodes given
  DEVICE_NODE_WALK_END End;
  size_t EndOffset;
};

// Length is the little-endian pair in bytes 2 and 3: 0C 00 is 12 here and 06 00 is 6 for kPci, so
// the two together put the next node at 18.
const char kPciRoot[] = "02010C00 D041030A 00000000";
const char kPci[] = "01010600 021F";
const char kEndInstance[] = "7F010400";
const char kEnd[] = "7FFF0400";

class DeviceNodeWalkTest : public ::testing::TestWithParam<WALK_CASE> {};

TEST_P(DeviceNodeWalkTest, GivesWholeNodesAndSaysWhereItEnded) {
  const WALK_CASE &Case = GetParam();
  // A copy of exactly the bytes, so a read past them is the sanitizers' to see.
  const std::vector<uint8_t> Bytes = Case.Bytes;
  DEVICE_NODE_WALK Walk(Bytes.data(), Bytes.size());
  std::vector<size_t> Offsets;
  for (const DEVICE_NODE &Node : Walk) {
    Offsets.push_back(Node.Offset);
    // These two assertions come first because the checks below index Bytes with the node's offset.
    ASSERT_GE(Node.Length, kDevicePathHeaderSize);
    ASSERT_LE(Node.Offset + Node.Length, Bytes.size());
    EXPECT_EQ(Node.Type, Bytes[Node.Offset]);
    EXPECT_EQ(Node.SubType, Bytes[Node.Offset + 1]);
    EXPECT_EQ(Node.Bytes.Size(), Node.Length);
    EXPECT_EQ(Node.Data().Size(), Node.Length - kDevicePathHeaderSize);
    EXPECT_EQ(static_cast<const void *>(Node.Protocol()), Bytes.data() + Node.Offset);
  }
  EXPECT_EQ(Offsets, Case.Offsets);
  EXPECT_EQ(Walk.End(), Case.End);
  EXPECT_EQ(Walk.Offset(), Case.EndOffset);
  // Once ended it stays ended.
  EXPECT_FALSE(Walk.Next().has_value());
  EXPECT_EQ(Walk.End(), Case.End);
}

// In LengthPastEnd the node at 6 claims 7 bytes where 6 are left; with Length 6 it ends exactly at
// the end and is given. A Length of 0 must end the walk, or it would never advance. An end of
// instance is given as a node, while an end of path is not.
const WALK_CASE kWalkCases[] = {
    {"Empty", {}, {}, DEVICE_NODE_WALK_END::EndOfBytes, 0},
    {"EndNodeAlone", Hex({kEnd}), {}, DEVICE_NODE_WALK_END::EndOfPath, 0},
    {"TwoNodesThenEnd", Hex({kPciRoot, kPci, kEnd}), {0, 12}, DEVICE_NODE_WALK_END::EndOfPath, 18},
    {"StopsAtEndNotAfter", Hex({kPci, kEnd, kPci}), {0}, DEVICE_NODE_WALK_END::EndOfPath, 6},
    {"EndOfInstanceIsANode",
     Hex({kPci, kEndInstance, kPci, kEnd}),
     {0, 6, 10},
     DEVICE_NODE_WALK_END::EndOfPath,
     16},
    {"NoEndNode", Hex({kPciRoot, kPci}), {0, 12}, DEVICE_NODE_WALK_END::EndOfBytes, 18},
    {"HeaderTruncated", Hex({kPci, "7FFF04"}), {0}, DEVICE_NODE_WALK_END::HeaderTruncated, 6},
    {"LengthBelow4", Hex({kPci, "01010300 00"}), {0}, DEVICE_NODE_WALK_END::LengthBelow4, 6},
    {"LengthZero", Hex({"01010000"}), {}, DEVICE_NODE_WALK_END::LengthBelow4, 0},
    {"LengthPastEnd", Hex({kPci, "01010700 021F"}), {0}, DEVICE_NODE_WALK_END::LengthPastEnd, 6},
    {"LengthExactlyToEnd", Hex({"01010600 021F"}), {0}, DEVICE_NODE_WALK_END::EndOfBytes, 6},
    {"HeaderOnlyNode", Hex({"04060400", kEnd}), {0}, DEVICE_NODE_WALK_END::EndOfPath, 4},
};

INSTANTIATE_TEST_SUITE_P(Cases, DeviceNodeWalkTest, ::testing::ValuesIn(kWalkCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(DeviceNodeWalk, NullBytesWalkNothing) {
  // The size of 16 is there to show that a null pointer ends the walk whatever size comes with it.
  DEVICE_NODE_WALK Walk(nullptr, 16);
  EXPECT_FALSE(Walk.Next().has_value());
  EXPECT_EQ(Walk.End(), DEVICE_NODE_WALK_END::EndOfBytes);
}

TEST(DeviceNodeWalk, NodeDataIsTheBytesAfterTheHeader) {
  const std::vector<uint8_t> Bytes = Hex({kPci, kEnd});
  DEVICE_NODE_WALK Walk{BYTE_VIEW(Bytes)};
  const std::optional<DEVICE_NODE> Node = Walk.Next();
  ASSERT_TRUE(Node.has_value());
  EXPECT_EQ(std::vector<uint8_t>(Node->Data().begin(), Node->Data().end()),
            (std::vector<uint8_t>{0x02, 0x1F}));
  EXPECT_FALSE(Node->EndsInstance());
}

}  // namespace
