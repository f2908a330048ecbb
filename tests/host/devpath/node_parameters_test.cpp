// The node parameter table against the library itself: it names every row of
// TextToNodeTable, in order, and each parameter's offset, width, byte order
// and keywords are those the node's parser uses.
#include "host/devpath/node_parameters.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "devpath/from_text/device_path_from_text.h"
#include "devpath/from_text/text_to_node_table.h"
#include "host/firmware/host_pool.h"
#include "memory_pool.h"

namespace {

using Bytes = std::vector<UINT8>;
using enum NODE_PARAMETER_KIND;

std::string Narrow(std::u16string_view Text) { return std::string(Text.begin(), Text.end()); }

std::u16string Widen(const std::string &Text) { return std::u16string(Text.begin(), Text.end()); }

std::u16string HexNumberText(uint64_t Value) {
  char Digits[24];
  std::snprintf(Digits, sizeof Digits, "0x%llX", static_cast<unsigned long long>(Value));
  return Widen(Digits);
}

// A text of the kind that its parser reads completely, so that it never
// disturbs the parameter under test.
std::u16string Filler(const NODE_PARAMETER &Parameter) {
  switch (Parameter.Kind) {
    case Keyword:
    case KeywordOrNumber:
      return std::u16string(Parameter.Keywords[0].Text);
    case Guid:
      return u"00000000-0000-0000-0000-000000000000";
    case Ipv4Address:
    case DnsAddress:
      return u"0.0.0.0";
    case Ipv6Address:
      return u"::";
    case HexBytes:
      return std::u16string(2 * Parameter.Size, u'0');
    case MacAddress:
      return u"000000000000";
    case EisaId:
      return u"PNP0000";
    case AsciiText:
    case Utf16Text:
      return u"x";
    default:
      return u"0";
  }
}

// A text for Parameter and the bytes its field must hold afterwards.
struct SAMPLE {
  std::u16string Text;
  Bytes Field;
};

Bytes LittleEndian(uint64_t Value, size_t Size) {
  Bytes Out;
  for (size_t Index = 0; Index < Size; ++Index)
    Out.push_back(static_cast<UINT8>(Value >> (8 * Index)));
  return Out;
}

std::optional<SAMPLE> SampleOf(const NODE_PARAMETER &Parameter) {
  switch (Parameter.Kind) {
    case Number:
    case HexNumber: {
      const uint64_t Value = Parameter.Maximum & 0xF1E2D3C4B5A69788ull;
      Bytes Field = LittleEndian(Value, Parameter.Size);
      if (Parameter.BigEndian) Field = Bytes(Field.rbegin(), Field.rend());
      return SAMPLE{HexNumberText(Value), Field};
    }
    case Guid:
      return SAMPLE{u"12345678-9ABC-DEF0-1122-334455667788",
                    {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 0x11, 0x22, 0x33, 0x44, 0x55,
                     0x66, 0x77, 0x88}};
    case Ipv4Address:
    case DnsAddress:
      return SAMPLE{u"192.168.7.9", {0xC0, 0xA8, 0x07, 0x09}};
    case Ipv6Address:
      return SAMPLE{u"1:2:3:4:5:6:7:8", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}};
    case HexBytes:
      if (Parameter.Size == 0) return SAMPLE{u"A1B2", {0xA1, 0xB2}};
      return SAMPLE{u"A1B2C3D4E5F6", {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
    case MacAddress:
      return SAMPLE{u"A1B2C3D4E5F6", {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
    case EisaId:
    case EisaIdOrZero:
      return SAMPLE{u"PNP0A03", {0xD0, 0x41, 0x03, 0x0A}};
    case Eui64:
      return SAMPLE{u"01-02-03-04-05-06-07-08", {8, 7, 6, 5, 4, 3, 2, 1}};
    case HdSignature:  // the filler of signature_type is MBR
      return SAMPLE{u"0x12345678", {0x78, 0x56, 0x34, 0x12}};
    case AsciiText:
      return SAMPLE{u"ab", {'a', 'b'}};
    case Utf16Text:
      return SAMPLE{u"ab", {'a', 0, 'b', 0}};
    default:
      return std::nullopt;
  }
}

class NodeParameterTable : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(Scope.Pool().Outstanding(), 0u); }

  // The node of List's name with parameter Index given as Text and every other
  // parameter as its filler.
  static Bytes Build(const NODE_PARAMETER_LIST &List, size_t Index, const std::u16string &Text) {
    std::u16string NodeText = std::u16string(List.Name) + u"(";
    for (size_t Other = 0; Other < List.Parameters.size(); ++Other) {
      if (Other != 0) NodeText += u",";
      NodeText += Other == Index ? Text : Filler(List.Parameters[Other]);
    }
    NodeText += u")";
    EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(NodeText.c_str(), nullptr);
    EXPECT_NE(Node, nullptr) << Narrow(NodeText);
    if (Node == nullptr) return {};
    Bytes Out(NodeBytes(Node), NodeBytes(Node) + NodeLength(Node));
    PoolFree(Node);
    return Out;
  }

  static Bytes FieldOf(const Bytes &Node, const NODE_PARAMETER &Parameter, size_t Size) {
    if (Parameter.Offset + Size > Node.size()) return {};
    return Bytes(Node.begin() + Parameter.Offset, Node.begin() + Parameter.Offset + Size);
  }

  NativePoolScope Scope;
};

TEST_F(NodeParameterTable, CoversEveryRowOfTextToNodeTableByNameInOrder) {
  const auto Lists = NodeParameterLists();
  size_t Row = 0;
  for (; TextToNodeTable[Row].Name != nullptr; ++Row) {
    ASSERT_LT(Row, Lists.size()) << "no list for " << Narrow(TextToNodeTable[Row].Name);
    EXPECT_EQ(Narrow(Lists[Row].Name), Narrow(TextToNodeTable[Row].Name)) << "row " << Row + 1;
    EXPECT_EQ(FindNodeParameters(TextToNodeTable[Row].Name), &Lists[Row]);
  }
  EXPECT_EQ(Lists.size(), Row) << "a list names no row of TextToNodeTable";
  EXPECT_EQ(FindNodeParameters(u"pci"), nullptr) << "names are compared exactly";
}

TEST_F(NodeParameterTable, NamesAreSnakeCaseAndUniqueWithinANode) {
  for (const NODE_PARAMETER_LIST &List : NodeParameterLists()) {
    std::set<std::string> Seen;
    for (const NODE_PARAMETER &Parameter : List.Parameters) {
      const std::string Name = Parameter.Name;
      EXPECT_TRUE(Seen.insert(Name).second) << Narrow(List.Name) << ": " << Name << " repeats";
      ASSERT_FALSE(Name.empty()) << Narrow(List.Name);
      EXPECT_TRUE(std::islower(static_cast<unsigned char>(Name[0]))) << Name;
      for (char C : Name) {
        EXPECT_TRUE(std::islower(static_cast<unsigned char>(C)) ||
                    std::isdigit(static_cast<unsigned char>(C)) || C == '_')
            << Narrow(List.Name) << ": " << Name;
      }
    }
  }
}

// Each parameter with a field of its own: a sample value lands at its offset,
// in its width and byte order; a number one bit wider than the field changes
// no byte of the node (the parser keeps the field's low bits, nothing more).
TEST_F(NodeParameterTable, SamplesLandInTheirFields) {
  size_t Checked = 0;
  for (const NODE_PARAMETER_LIST &List : NodeParameterLists()) {
    for (size_t Index = 0; Index < List.Parameters.size(); ++Index) {
      const NODE_PARAMETER &Parameter = List.Parameters[Index];
      if (Parameter.Offset == kNoFieldOffset) continue;
      const std::optional<SAMPLE> Sample = SampleOf(Parameter);
      if (!Sample) continue;
      const std::string What = Narrow(List.Name) + "." + Parameter.Name;
      const Bytes Node = Build(List, Index, Sample->Text);
      EXPECT_EQ(FieldOf(Node, Parameter, Sample->Field.size()), Sample->Field) << What;
      ++Checked;
      const bool NumberKind = Parameter.Kind == Number || Parameter.Kind == HexNumber;
      if (NumberKind && Parameter.Maximum != UINT64_MAX) {
        const uint64_t Wider =
            (Parameter.Maximum + 1) | (Parameter.Maximum & 0xF1E2D3C4B5A69788ull);
        EXPECT_EQ(Build(List, Index, HexNumberText(Wider)), Node) << What << " is wider";
      }
    }
  }
  EXPECT_GT(Checked, 150u);
}

// Keywords with a field of their own store their value there; keywords that
// feed a shared word give the node of their value as a number, or, without a
// numeric form, distinct nodes for distinct values.
TEST_F(NodeParameterTable, KeywordsAreThoseTheParsersKnow) {
  for (const NODE_PARAMETER_LIST &List : NodeParameterLists()) {
    for (size_t Index = 0; Index < List.Parameters.size(); ++Index) {
      const NODE_PARAMETER &Parameter = List.Parameters[Index];
      if (Parameter.Kind != Keyword && Parameter.Kind != KeywordOrNumber) {
        EXPECT_TRUE(Parameter.Keywords.empty());
        continue;
      }
      ASSERT_FALSE(Parameter.Keywords.empty()) << Narrow(List.Name) << "." << Parameter.Name;
      for (const NODE_KEYWORD &Word : Parameter.Keywords) {
        const std::string What = Narrow(List.Name) + "." + Parameter.Name + " " + Narrow(Word.Text);
        const Bytes Node = Build(List, Index, std::u16string(Word.Text));
        if (Parameter.Offset != kNoFieldOffset) {
          EXPECT_EQ(FieldOf(Node, Parameter, Parameter.Size),
                    LittleEndian(Word.Value, Parameter.Size))
              << What;
        } else if (Parameter.Kind == KeywordOrNumber) {
          EXPECT_EQ(Node, Build(List, Index, HexNumberText(Word.Value))) << What;
        } else {
          for (const NODE_KEYWORD &Other : Parameter.Keywords) {
            EXPECT_EQ(Node == Build(List, Index, std::u16string(Other.Text)),
                      Word.Value == Other.Value)
                << What << " against " << Narrow(Other.Text);
          }
        }
      }
    }
  }
}

}  // namespace
