// The JSON fields of a node are read from its bytes; here they are held
// against what its full text says, split at commas as a reader of the text
// would. The split lives only here: it is the independent view of the
// formatter's output that catches a field reader and a formatter that drift
// apart, for every node name, over the round-trip corpus and random nodes of
// every node kind.
#include "host/report/node_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "devpath/from_text/device_path_from_text.h"
#include "devpath/messaging_storage_layout.h"
#include "devpath/node_kinds.h"
#include "devpath/round_trip/round_trip_corpus.h"
#include "host/cli/hex_text.h"
#include "host/devpath/device_path_listing.h"
#include "host/devpath/node_parameters.h"
#include "host/firmware/host_pool.h"
#include "host/report/path_output.h"
#include "host/text/text_encoding.h"
#include "memory_pool.h"

namespace {

using Bytes = std::vector<UINT8>;
using enum NODE_PARAMETER_KIND;

JSON TextValue(const NODE_PARAMETER &Parameter, const std::string &Text) {
  switch (Parameter.Kind) {
    case Number:
    case Keyword:
    case KeywordOrNumber:
    case HexNumber:
      if (auto Value = ReadWrittenNumber(Text, Parameter.Kind == HexNumber ? 16 : 10)) {
        return *Value;
      }
      return Text;
    case Utf16Text:  // written between quotes
      return Text.size() >= 2 ? Text.substr(1, Text.size() - 2) : Text;
    default:
      return Text;
  }
}

// The fields as the text shows them, or nothing when a text parameter's
// commas make the split ambiguous (more than one text parameter).
std::optional<JSON> FieldsFromText(const NODE_PARAMETER_LIST &List, const std::string &Inside) {
  if (List.Parameters.empty()) return JSON::object();
  std::vector<std::string> Values;
  for (size_t Start = 0;;) {
    const size_t Comma = Inside.find(',', Start);
    Values.push_back(Inside.substr(Start, Comma - Start));
    if (Comma == std::string::npos) break;
    Start = Comma + 1;
  }
  const size_t Count = List.Parameters.size();
  if (!List.LastRepeats && Values.size() > Count) {
    size_t Text = Count;
    for (size_t Index = 0; Index < Count; ++Index) {
      const NODE_PARAMETER_KIND Kind = List.Parameters[Index].Kind;
      if (Kind != AsciiText && Kind != Utf16Text) continue;
      if (Text != Count) return std::nullopt;
      Text = Index;
    }
    if (Text == Count) return std::nullopt;
    const size_t Extra = Values.size() - Count;
    for (size_t Index = 1; Index <= Extra; ++Index) Values[Text] += "," + Values[Text + Index];
    Values.erase(Values.begin() + Text + 1, Values.begin() + Text + 1 + Extra);
  }
  JSON Fields = JSON::object();
  for (size_t Index = 0; Index < Count; ++Index) {
    const NODE_PARAMETER &Parameter = List.Parameters[Index];
    if (List.LastRepeats && Index + 1 == Count) {
      JSON Repeated = JSON::array();
      // Nothing between the parentheses is a list of none, not one empty value.
      const bool None = Index == 0 && Values.size() == 1 && Values[0].empty();
      for (size_t At = Index; At < Values.size() && !None; ++At) {
        Repeated.push_back(TextValue(Parameter, Values[At]));
      }
      Fields[Parameter.Name] = Repeated;
    } else {
      Fields[Parameter.Name] =
          Index < Values.size() ? TextValue(Parameter, Values[Index]) : nullptr;
    }
  }
  return Fields;
}

struct KIND_ROW {
  UINT8 Type, SubType;
  UINT16 Minimum;
};
constexpr KIND_ROW kKindRows[] = {
#define NODE_KIND(Kind, Type, SubType, Formatter, Minimum, ...) {Type, SubType, Minimum},
#include "devpath/node_kinds.def"
};

class NodeFields : public ::testing::Test {
 protected:
  // Every node of Path, with and without shortcuts: its fields against its
  // full text. Notes the names seen, on named and on generic nodes.
  void Compare(const Bytes &Path, const std::string &What) {
    for (const bool Shortcuts : {false, true}) {
      const std::vector<DEVICE_PATH_NODE> Nodes =
          ListDeviceNodes(Path.data(), Path.size(), 0, false, Shortcuts);
      const JSON Listed = NodesJson(Nodes);
      ASSERT_EQ(Listed.size(), Nodes.size());
      for (size_t Index = 0; Index < Nodes.size(); ++Index) {
        const JSON &Node = Listed[Index];
        if (Node["name"].is_null()) continue;
        const std::string Name = Node["name"];
        if (Nodes[Index].Generic) {
          GenericNames.insert(Name);
          EXPECT_EQ(Node["fields"], JSON({{"data", HexText(Nodes[Index].Data)}})) << What;
          continue;
        }
        const NODE_PARAMETER_LIST *List =
            FindNodeParameters(std::u16string(Name.begin(), Name.end()));
        ASSERT_NE(List, nullptr) << What << ": " << Name;
        const std::string Full = Utf16ToUtf8(Nodes[Index].FullText);
        const std::string Inside = Full.substr(Name.size() + 1, Full.size() - Name.size() - 2);
        const std::optional<JSON> FromText = FieldsFromText(*List, Inside);
        if (!FromText) continue;
        NamedNames.insert(Name);
        EXPECT_EQ(Node["fields"], *FromText) << What << ": " << Full;
      }
    }
  }

  static Bytes Ended(Bytes Path) {
    for (const UINT8 Byte : {0x7F, 0xFF, 0x04, 0x00}) Path.push_back(Byte);
    return Path;
  }

  NativePoolScope Scope;
  std::set<std::string> NamedNames, GenericNames;
};

TEST_F(NodeFields, AgreeWithTheFullTextForEveryNodeName) {
  for (const round_trip::TEXT_FAMILY &Family : round_trip::TextFamilies()) {
    for (const std::u16string &Text : Family.Members) {
      EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Text.c_str(), nullptr);
      if (Path == nullptr) continue;  // a text that builds no path, such as Dns()
      Bytes Whole;
      for (const UINT8 *Node = NodeBytes(Path);;) {
        const size_t Length = Node[2] | (Node[3] << 8);
        Whole.insert(Whole.end(), Node, Node + Length);
        if (Node[0] == 0x7F && Node[1] == 0xFF) break;
        Node += Length;
      }
      PoolFree(Path);
      Compare(Whole, Family.Name + (": " + Utf16ToUtf8(Text)));
    }
  }
  for (const round_trip::BYTE_IMAGE &Image : round_trip::ByteImages()) {
    Compare(Ended(Image.Node), Image.Label);
  }
  // Every name of the table is reached, by a node of its own or in the
  // generic form.
  for (const NODE_PARAMETER_LIST &List : NodeParameterLists()) {
    const std::string Name(List.Name.begin(), List.Name.end());
    EXPECT_TRUE(NamedNames.count(Name) + GenericNames.count(Name) != 0) << Name << " not reached";
  }
}

// Random bytes in every node kind, with texts that hold commas, quotes and
// bytes above 0x7F, and the vendor GUIDs that have named forms.
TEST_F(NodeFields, AgreeWithTheFullTextOnRandomNodesOfEveryKind) {
  std::mt19937_64 Random(26);
  const auto Byte = [&]() -> UINT8 {
    const unsigned Pick = Random() % 10;
    return Pick < 4 ? 0 : Pick < 6 ? Random() % 4 : Pick < 7 ? 0xFF : static_cast<UINT8>(Random());
  };
  const std::string Characters("ab,()\"x \x80\xE9\x01\0", 12);
  const EFI_GUID Vendors[] = {kPcAnsiGuid,          kVt100Guid, kVt100PlusGuid, kVtUtf8Guid,
                              kUartFlowControlGuid, kSasGuid,   kDebugPortGuid};
  for (const KIND_ROW &Kind : kKindRows) {
    for (int Sample = 0; Sample < 300; ++Sample) {
      const size_t Length = Kind.Minimum + (Sample % 3 == 0 ? 0 : Random() % 40);
      Bytes Node(Length);
      Node[0] = Kind.Type;
      Node[1] = Kind.SubType;
      Node[2] = static_cast<UINT8>(Length);
      Node[3] = static_cast<UINT8>(Length >> 8);
      for (size_t At = 4; At < Length; ++At) {
        Node[At] = Sample % 2 != 0 ? Characters[Random() % Characters.size()] : Byte();
      }
      if (Sample % 2 != 0) Node[Length - 1] = 0;
      if (Kind.Type == MESSAGING_DEVICE_PATH && Kind.SubType == kSubTypeVenMsg) {
        const EFI_GUID &Guid = Vendors[Random() % std::size(Vendors)];
        std::memcpy(&Node[4], &Guid, sizeof Guid);
      }
      Compare(Ended(Node), "random node " + HexText(Node));
    }
  }
}

TEST_F(NodeFields, AcpiExTextsKeepTheirCommas) {
  // _HIDSTR "a,b", _UIDSTR "u", _CIDSTR "c".
  const Bytes Node = {0x02, 0x02, 0x18, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0x01, 0x00, 0x00, 0x00,
                      0xD0, 0x41, 0x08, 0x0A, 'a',  ',',  'b',  0x00, 'u',  0x00, 'c',  0x00};
  const Bytes Path = Ended(Node);
  const JSON Listed = NodesJson(ListDeviceNodes(Path.data(), Path.size(), 0, false, false));
  ASSERT_EQ(Listed.size(), 1u);
  EXPECT_EQ(Listed[0]["text"], "AcpiEx(PNP0A03,PNP0A08,0x1,a,b,c,u)");
  EXPECT_EQ(Listed[0]["fields"], JSON::parse(R"({"hid":"PNP0A03","cid":"PNP0A08","uid":1,
      "hid_string":"a,b","cid_string":"c","uid_string":"u"})"));
}

TEST_F(NodeFields, ADnsNodeWithoutServersHasAnEmptyList) {
  const Bytes Path = Ended({0x03, 0x1F, 0x05, 0x00, 0x00});  // IPv4, no address
  const JSON Listed = NodesJson(ListDeviceNodes(Path.data(), Path.size(), 0, false, false));
  ASSERT_EQ(Listed.size(), 1u);
  EXPECT_EQ(Listed[0]["text"], "Dns()");
  EXPECT_EQ(Listed[0]["fields"], JSON::parse(R"({"server":[]})"));
}

}  // namespace
