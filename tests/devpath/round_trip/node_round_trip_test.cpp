// parse(render(N)) == N for every node N that a corpus text parses to, and for
// node byte images, under both AllowShortcuts settings; the one-way forms are
// those of RoundTripExceptions, and each of them is shown to be one.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "devpath/from_text/text_to_node_table.h"
#include "devpath/node_kinds.h"
#include "devpath/to_text/node_to_text_table.h"
#include "host/firmware/host_pool.h"
#include "round_trip_support.h"

namespace {

using namespace round_trip;

std::u16string NameOf(const std::u16string &Text) { return Text.substr(0, Text.find(u'(')); }

class NodeRoundTrip : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(Scope.Pool().Outstanding(), 0u) << "a buffer was not released";
    EXPECT_TRUE(Scope.Pool().Errors().empty());
  }
  NativePoolScope Scope;
};

class TextFamilyRoundTrip : public NodeRoundTrip,
                            public ::testing::WithParamInterface<TEXT_FAMILY> {};

TEST_P(TextFamilyRoundTrip, ParsedNodesRenderAndParseBack) {
  for (const std::u16string &Text : GetParam().Members) {
    ExpectRoundTrip(Narrow(Text), ParseNode(Text));
  }
}

INSTANTIATE_TEST_SUITE_P(Families, TextFamilyRoundTrip, ::testing::ValuesIn(TextFamilies()),
                         [](const auto &Info) {
                           std::string Name;
                           for (const char *C = Info.param.Name; *C != 0; ++C) {
                             if (*C != '-') Name += *C;
                           }
                           return Name;
                         });

class ByteImageRoundTrip : public NodeRoundTrip,
                           public ::testing::WithParamInterface<BYTE_IMAGE> {};

TEST_P(ByteImageRoundTrip, RendersAndParsesBack) {
  ExpectRoundTrip(GetParam().Label, GetParam().Node);
}

INSTANTIATE_TEST_SUITE_P(Images, ByteImageRoundTrip, ::testing::ValuesIn(ByteImages()),
                         [](const auto &Info) { return std::string(Info.param.Label); });

// The exception list cannot rot: every entry covers some corpus node, and the
// family and image tests above show that every node it covers breaks.
TEST_F(NodeRoundTrip, EveryExceptionOccursInTheCorpus) {
  std::map<std::string, size_t> Hits;
  auto Count = [&](const Bytes &Node) {
    for (bool Shortcuts : {false, true}) {
      for (const ROUND_TRIP_EXCEPTION &Exception : RoundTripExceptions()) {
        if (Exception.Matches(Node, Shortcuts)) ++Hits[Exception.Label];
      }
    }
  };
  for (const TEXT_FAMILY &Family : TextFamilies()) {
    for (const std::u16string &Text : Family.Members) Count(ParseNode(Text));
  }
  for (const BYTE_IMAGE &Image : ByteImages()) Count(Image.Node);
  for (const ROUND_TRIP_EXCEPTION &Exception : RoundTripExceptions()) {
    EXPECT_GT(Hits[Exception.Label], 0u)
        << Exception.Label << " (" << Exception.Reason << ") covers no corpus node";
  }
}

// Every node name has a family of several texts, each family's texts carry its
// name, and every formatter row is reached by a parsed text or a byte image.
TEST_F(NodeRoundTrip, CorpusCoversEveryNameAndEveryFormatter) {
  std::set<std::u16string> Names;
  std::set<std::pair<UINT8, UINT8>> Kinds;
  for (const TEXT_FAMILY &Family : TextFamilies()) {
    EXPECT_GE(Family.Members.size(), 3u) << Family.Name;
    const std::string Expected = Family.Name;
    for (const std::u16string &Text : Family.Members) {
      if (Expected != "FilePath") {
        EXPECT_EQ(Narrow(NameOf(Text)), Expected) << Narrow(Text);
      }
      Names.insert(NameOf(Text));
      const Bytes Node = ParseNode(Text);
      if (!Node.empty()) Kinds.insert({Node[0], Node[1]});
    }
  }
  for (const BYTE_IMAGE &Image : ByteImages()) Kinds.insert({Image.Node[0], Image.Node[1]});
  size_t Rows = 0;
  for (const TEXT_TO_NODE_ROW *Row = TextToNodeTable; Row->Name != nullptr; ++Row, ++Rows) {
    EXPECT_TRUE(Names.count(Row->Name)) << "no texts for " << Narrow(Row->Name);
  }
  EXPECT_EQ(Rows, kNodeNameCount);
  for (const NODE_TO_TEXT_ROW *Row = NodeToTextTable; Row->Formatter != nullptr; ++Row) {
    EXPECT_TRUE(Kinds.count({Row->Type, Row->SubType}))
        << "no node of type " << int{Row->Type} << ", subtype " << int{Row->SubType};
  }
}

}  // namespace
