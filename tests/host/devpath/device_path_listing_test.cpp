// The listing of packed device paths and of one path's nodes, called
// directly: offsets from the caller's base, a malformed node that ends the
// listing without losing the bytes from it on, and each node's own texts and
// bytes.
#include "host/devpath/device_path_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cli/hex_text.h"
#include "host/firmware/host_pool.h"
#include "support/node_test_support.h"

namespace {

using node_test::Hex;

// Type 2, subtype 1, then the length 0x000C in little-endian order: a 4-byte header and 8 data
// bytes, 12 in all. With the 4 bytes of kEnd it makes the 16-byte path that the offsets below
// count on.
const char kPciRoot[] = "02010C00 D041030A 00000000";
const char kPci[] = "01010600 021F";
const char kAta[] = "03010800 01000000";  // Ata(Secondary,Master,0x0); display-only Ata(0x0)
const char kEnd[] = "7FFF0400";

class DevicePathListing : public ::testing::Test {
 protected:
  // Runs after the test body's vectors are gone but before Scope is destroyed, so pool memory that
  // a listing did not free still shows here.
  void TearDown() override { EXPECT_EQ(Scope.Pool().Outstanding(), 0u); }
  NativePoolScope Scope;
};

TEST_F(DevicePathListing, PathsFollowOneAnotherAtTheirOffsets) {
  // The first path takes 12 + 4 = 16 bytes and the second 6 + 4 = 10, so with base 100 the second
  // starts at 116. Each Size includes the path's end node.
  const std::vector<uint8_t> List = Hex({kPciRoot, kEnd, kPci, kEnd});
  const std::vector<DEVICE_PATH_LISTING> Paths =
      ListDevicePaths(List.data(), List.size(), 100, false, false);
  ASSERT_EQ(Paths.size(), 2u);
  EXPECT_EQ(Paths[0].Offset, 100u);
  EXPECT_EQ(Paths[0].Size, 16u);
  EXPECT_EQ(Paths[0].Text, u"PciRoot(0x0)");
  EXPECT_TRUE(Paths[0].Complete);
  EXPECT_EQ(Paths[1].Offset, 116u);
  EXPECT_EQ(Paths[1].Size, 10u);
  EXPECT_EQ(Paths[1].Text, u"Pci(0x1F,0x2)");
  EXPECT_TRUE(Paths[1].Fault.empty());
}

TEST_F(DevicePathListing, AMalformedNodeEndsTheListingAndKeepsTheRest) {
  // With base 10 the second path starts at 10 + 16 = 26, and its whole Pci node puts the bad
  // header at 26 + 6 = 32. The 8 bytes from there on are Rest, which gives Size 6 + 8 = 14.
  const std::vector<uint8_t> List = Hex({kPciRoot, kEnd, kPci, "01010300", kEnd});
  const std::vector<DEVICE_PATH_LISTING> Paths =
      ListDevicePaths(List.data(), List.size(), 10, false, false);
  ASSERT_EQ(Paths.size(), 2u);
  const DEVICE_PATH_LISTING &Broken = Paths[1];
  EXPECT_FALSE(Broken.Complete);
  EXPECT_EQ(Broken.Reason, kDevicePathTextLengthTooSmall);
  EXPECT_EQ(Broken.Text, u"Pci(0x1F,0x2)");  // the whole nodes before the fault
  EXPECT_EQ(Broken.Offset, 26u);
  EXPECT_EQ(Broken.Size, 14u);  // to the list's end
  EXPECT_EQ(Broken.FaultOffset, 32u);
  EXPECT_EQ(HexText(Broken.Rest), "010103007FFF0400");
  EXPECT_EQ(Broken.Fault, "node at byte offset 32: Length 3 is below 4");
}

TEST_F(DevicePathListing, NoBytesListNoPath) {
  EXPECT_TRUE(ListDevicePaths(nullptr, 0, 0, false, false).empty());
}

TEST_F(DevicePathListing, NodesCarryBothTextsTheirBytesAndWhetherTheyAreGeneric) {
  // The Ata node is 8 bytes long, so from base 4 the second node is at 12. That one has no text
  // form of its own and comes out as Msg(7,AABB), which is what Generic reports.
  const std::vector<uint8_t> Path = Hex({kAta, "03070600 AABB", kEnd, kPci});
  const std::vector<DEVICE_PATH_NODE> Nodes =
      ListDeviceNodes(Path.data(), Path.size(), 4, true, false);
  ASSERT_EQ(Nodes.size(), 2u);  // nothing after the end-of-path node
  EXPECT_EQ(Nodes[0].Offset, 4u);
  EXPECT_EQ(Nodes[0].Type, 3);
  EXPECT_EQ(Nodes[0].SubType, 1);
  EXPECT_EQ(Nodes[0].Length, 8);
  EXPECT_EQ(Nodes[0].Text, u"Ata(0x0)");
  EXPECT_EQ(Nodes[0].FullText, u"Ata(Secondary,Master,0x0)");
  EXPECT_FALSE(Nodes[0].Generic);
  EXPECT_EQ(HexText(Nodes[0].Data), "01000000");
  EXPECT_EQ(Nodes[1].Offset, 12u);
  EXPECT_TRUE(Nodes[1].Generic);
  EXPECT_EQ(Nodes[1].FullText, u"Msg(7,AABB)");
}

TEST_F(DevicePathListing, NodesStopAtTheFirstLengthThatDoesNotFit) {
  // The second header claims 0xFF = 255 bytes where only 4 + 6 + 4 = 14 remain. The well-formed
  // Pci node behind it must not be listed, since its start cannot be known from a bad length.
  const std::vector<uint8_t> Path = Hex({kPci, "0101FF00", kPci, kEnd});
  const std::vector<DEVICE_PATH_NODE> Nodes =
      ListDeviceNodes(Path.data(), Path.size(), 0, false, false);
  ASSERT_EQ(Nodes.size(), 1u);
  EXPECT_EQ(Nodes[0].Text, u"Pci(0x1F,0x2)");
}

TEST(DevicePathListingMemory, EveryFailedAllocationGivesNoNodesAndLeavesNothing) {
  const std::vector<uint8_t> Path = Hex({kPciRoot, kPci, kAta, kEnd});
  NativePoolScope Scope;
  // Each round makes one later allocation fail. The loop has no fixed bound: it ends in the first
  // round that makes fewer attempts than Failing, where no fault was met and all three nodes must
  // appear.
  for (UINTN Failing = 1;; ++Failing) {
    Scope.Pool().Reset();
    Scope.Pool().FailAllocationNumber(Failing);
    const std::vector<DEVICE_PATH_NODE> Nodes =
        ListDeviceNodes(Path.data(), Path.size(), 0, false, false);
    // Checked while Nodes is still alive, so the result itself may not hold pool memory either.
    EXPECT_EQ(Scope.Pool().Outstanding(), 0u) << "allocation " << Failing;
    if (Scope.Pool().Attempts() < Failing) {
      EXPECT_EQ(Nodes.size(), 3u);
      break;
    }
    EXPECT_TRUE(Nodes.empty()) << "allocation " << Failing;
  }
}

}  // namespace
