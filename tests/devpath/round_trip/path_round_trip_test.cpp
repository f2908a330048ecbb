// Whole paths of several instances, built from the corpus nodes that round-trip
// alone, give the same bytes through ConvertDevicePathToText and
// ConvertTextToDevicePath: the "/" and "," separators, and the parameters'
// own commas and slashes, lose nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/firmware/host_pool.h"
#include "round_trip_support.h"

namespace {

using namespace round_trip;

constexpr size_t kNodesPerInstance = 4;

// Nodes that no exception covers under either setting and that may stand
// inside a path: an end-of-path node ends the path wherever it stands.
bool FitsInPath(const Bytes &Node) {
  return !IsKind(Node, END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE) &&
         FindException(Node, false) == nullptr && FindException(Node, true) == nullptr;
}

std::vector<Bytes> RoundTrippingNodes(const Texts &Members) {
  std::vector<Bytes> Nodes;
  for (const std::u16string &Text : Members) {
    Bytes Node = ParseNode(Text);
    if (FitsInPath(Node)) Nodes.push_back(std::move(Node));
  }
  return Nodes;
}

// The nodes in instances of PerInstance nodes, then the end of the path.
Bytes PathOf(const std::vector<Bytes> &Nodes, size_t PerInstance) {
  Bytes Path;
  for (size_t Index = 0; Index < Nodes.size(); ++Index) {
    if (Index != 0 && Index % PerInstance == 0) {
      Path.insert(Path.end(), {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, 4, 0});
    }
    Path.insert(Path.end(), Nodes[Index].begin(), Nodes[Index].end());
  }
  Path.insert(Path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  return Path;
}

void ExpectPathRoundTrip(const std::string &What, const Bytes &Path) {
  for (BOOLEAN Shortcuts : {FALSE, TRUE}) {
    DEVICE_PATH_TEXT_RESULT Rendered{};
    CHAR16 *Text =
        ConvertDevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path.data()),
                                Path.size(), FALSE, Shortcuts, &Rendered);
    ASSERT_NE(Text, nullptr) << What << ": reason " << Rendered.Reason;
    const std::u16string Wide = Text;
    PoolFree(Text);
    DEVICE_PATH_FROM_TEXT_RESULT Parsed{};
    EFI_DEVICE_PATH_PROTOCOL *Back = ConvertTextToDevicePath(Wide.c_str(), &Parsed);
    ASSERT_NE(Back, nullptr) << What << ": reason " << Parsed.Reason << " at " << Parsed.Offset;
    // The path is one buffer that ends at its end-of-path node.
    size_t Size = 0;
    const UINT8 *Bytes = NodeBytes(Back);
    while (!(Bytes[Size] == END_DEVICE_PATH_TYPE &&
             Bytes[Size + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE)) {
      Size += ReadUnaligned16(Bytes + Size + 2);
    }
    const round_trip::Bytes Result(Bytes, Bytes + Size + kDevicePathHeaderSize);
    PoolFree(Back);
    size_t Differs = 0;
    while (Differs < Result.size() && Differs < Path.size() && Result[Differs] == Path[Differs])
      ++Differs;
    EXPECT_TRUE(Result == Path) << What << " AllowShortcuts " << int{Shortcuts}
                                << ": bytes differ from offset " << Differs << "\n  text "
                                << Narrow(Wide);
  }
}

class PathRoundTrip : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(Scope.Pool().Outstanding(), 0u) << "a buffer was not released";
    EXPECT_TRUE(Scope.Pool().Errors().empty());
  }
  NativePoolScope Scope;
};

// Each family's nodes, several instances of a few nodes each.
TEST_F(PathRoundTrip, EveryFamilyInInstances) {
  for (const TEXT_FAMILY &Family : TextFamilies()) {
    const std::vector<Bytes> Nodes = RoundTrippingNodes(Family.Members);
    ASSERT_FALSE(Nodes.empty()) << Family.Name;
    ExpectPathRoundTrip(Family.Name, PathOf(Nodes, kNodesPerInstance));
  }
}

// Kinds side by side: the first and last round-tripping node of every family,
// with the byte images that round-trip, in one path; and as one node per
// instance.
TEST_F(PathRoundTrip, AllKindsMixed) {
  std::vector<Bytes> Nodes;
  for (const TEXT_FAMILY &Family : TextFamilies()) {
    const std::vector<Bytes> Members = RoundTrippingNodes(Family.Members);
    Nodes.push_back(Members.front());
    Nodes.push_back(Members.back());
  }
  for (const BYTE_IMAGE &Image : ByteImages()) {
    if (FitsInPath(Image.Node)) Nodes.push_back(Image.Node);
  }
  ExpectPathRoundTrip("all kinds, 5 per instance", PathOf(Nodes, 5));
  ExpectPathRoundTrip("all kinds, 1 per instance", PathOf(Nodes, 1));
  ExpectPathRoundTrip("all kinds, one instance", PathOf(Nodes, Nodes.size()));
}

}  // namespace
