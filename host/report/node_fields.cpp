// Each parameter is read where the table says the node keeps it and shown as
// the node's formatter shows it: the formatter's words from its own lists,
// GUIDs, addresses, EISA ids and SAS topologies through the core's renderings.
#include "host/report/node_fields.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "devpath/hardware_acpi_layout.h"
#include "devpath/media_bbs_layout.h"
#include "devpath/messaging_network_layout.h"
#include "devpath/node_kinds.h"
#include "devpath/to_text/network_text.h"
#include "devpath/to_text/node_value_text.h"
#include "host/cli/hex_text.h"
#include "host/devpath/node_parameters.h"
#include "host/support/byte_view.h"
#include "host/text/text_encoding.h"
#include "memory_pool.h"
#include "unaligned.h"

namespace {

using enum NODE_PARAMETER_KIND;

// What a read of a fixed field outside the node gives, as the formatters'
// reads do: zeros.
constexpr UINT8 kZeros[32] = {};

// The node whole, header included, so that the table's offsets index it, and
// one text buffer for the core's renderings of its values.
struct NODE_BYTES {
  std::vector<UINT8> Bytes;
  BYTE_VIEW View{nullptr, 0};
  mutable TEXT_BUFFER Scratch = {};

  NODE_BYTES(const NODE_BYTES &) = delete;
  NODE_BYTES &operator=(const NODE_BYTES &) = delete;
  explicit NODE_BYTES(const DEVICE_PATH_NODE &Node)
      : Bytes(kDevicePathHeaderSize + Node.Data.size()) {
    Bytes[0] = Node.Type;
    Bytes[1] = Node.SubType;
    WriteUnaligned16(Bytes.data() + 2, Node.Length);
    std::copy(Node.Data.begin(), Node.Data.end(), Bytes.begin() + kDevicePathHeaderSize);
    View = BYTE_VIEW(Bytes);
  }
  ~NODE_BYTES() {
    if (Scratch.Buffer != nullptr) PoolFree(Scratch.Buffer);
  }

  uint64_t Number(size_t Offset, size_t Size, bool BigEndian) const {
    return (BigEndian ? View.BigEndian(Offset, Size) : View.LittleEndian(Offset, Size)).value_or(0);
  }
  // The Size bytes of a fixed field (at most 32), or zeros when the node does
  // not hold them all.
  const UINT8 *Field(size_t Offset, size_t Size) const {
    const UINT8 *Found = View.Span(Offset, Size);
    return Found != nullptr || Size > sizeof kZeros ? Found : kZeros;
  }
  size_t BytesFrom(size_t Offset) const { return Offset < View.Size() ? View.Size() - Offset : 0; }
  // Size bytes from Offset as hex digits, as far as the node holds them.
  std::string HeldHex(size_t Offset, size_t Size) const {
    return HexText(Bytes.data() + std::min(Offset, Bytes.size()),
                   std::min(Size, BytesFrom(Offset)));
  }

  // What the core's Append writes, as UTF-8; the buffer is kept for the next.
  template <typename APPEND>
  std::string CoreText(APPEND Append) const {
    if (Scratch.Buffer != nullptr) Scratch.UsedCharacters = 0;
    Append(&Scratch);
    if (Scratch.Buffer == nullptr) {
      Scratch = {};  // failed: the next starts afresh
      return {};
    }
    return Utf16ToUtf8(std::u16string_view(Scratch.Buffer, Scratch.UsedCharacters));
  }
};

std::string GuidText(const NODE_BYTES &Node, size_t Offset) {
  const EFI_GUID Guid = ReadUnalignedGuid(Node.Field(Offset, sizeof(EFI_GUID)));
  return Node.CoreText([&](TEXT_BUFFER *Text) { TextBufferAppend(Text, u"%g", &Guid); });
}

std::string Ipv4Text(const NODE_BYTES &Node, size_t Offset) {
  const UINT8 *Address = Node.Field(Offset, 4);
  return Node.CoreText([&](TEXT_BUFFER *Text) { TextBufferAppendIpv4(Text, Address); });
}

std::string Ipv6Text(const NODE_BYTES &Node, size_t Offset) {
  const UINT8 *Address = Node.Field(Offset, 16);
  return Node.CoreText([&](TEXT_BUFFER *Text) { TextBufferAppendIpv6(Text, Address); });
}

std::string EisaIdText(uint32_t EisaId) {
  CHAR16 Text[kHidTextBytes / sizeof(CHAR16)];
  EisaIdToText(EisaId, Text);
  return Utf16ToUtf8(Text);
}

std::string HexWord(uint32_t Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%08X", Value);
  return Text;
}

// A word that reads as a number (UART stop bits "1" and "2", the SAS
// topology's "0" and "0x4") has always been shown as that number.
JSON WordJson(const std::string &Word) {
  if (const std::optional<uint64_t> Value = ReadWrittenNumber(Word)) return *Value;
  return Word;
}

uint64_t Picked(const NODE_VALUE_SHOWN &Shown, uint64_t Stored) {
  switch (Shown.Pick) {
    case NODE_WORD_PICK::IsOne:
      return Stored == 1 ? 1 : 0;
    case NODE_WORD_PICK::NonZero:
      return Stored != 0 ? 1 : 0;
    case NODE_WORD_PICK::AtMost:
      return Stored < Shown.Operand ? Stored : Shown.Operand;
    case NODE_WORD_PICK::Masked:
      return Stored & Shown.Operand;
    case NODE_WORD_PICK::FirstFlag:
      for (const NODE_VALUE_NAME &Row : Shown.Words) {
        if (Row.Value != 0 && (Stored & Row.Value) == Row.Value) return Row.Value;
      }
      return 0;
    default:
      return Stored;
  }
}

// The SAS topology word's parameter Index, as the core writes the word.
std::string TopologyPiece(const NODE_BYTES &Node, uint16_t Word, uint64_t Index) {
  const std::string Text =
      Node.CoreText([&](TEXT_BUFFER *Buffer) { AppendSasTopology(Buffer, Word); });
  size_t Start = 0;
  for (; Index != 0 && Start != std::string::npos; --Index) {
    Start = Text.find(',', Start);
    if (Start != std::string::npos) ++Start;
  }
  if (Start == std::string::npos) return {};
  return Text.substr(Start, Text.find(',', Start) - Start);
}

// A number kind or keyword: the formatter's word for the value when it has
// one, else the number.
JSON WordOrNumberJson(const NODE_BYTES &Node, const NODE_PARAMETER &Parameter, size_t Offset) {
  const NODE_VALUE_SHOWN &Shown = Parameter.Shown;
  const uint64_t Stored = Shown.WordOffset != kNoFieldOffset
                              ? Node.Number(Shown.WordOffset, 2, false)
                              : Node.Number(Offset, Parameter.Size, Parameter.BigEndian);
  if (Shown.Pick == NODE_WORD_PICK::SasTopology) {
    return WordJson(TopologyPiece(Node, static_cast<uint16_t>(Stored), Shown.Operand));
  }
  const CHAR16 *Word = Shown.Words.Units != nullptr
                           ? FindNodeValueName(Shown.Words, Picked(Shown, Stored))
                           : nullptr;
  if (Word == nullptr) Word = Shown.Otherwise;
  if (Word == nullptr) return Stored;
  return WordJson(Utf16ToUtf8(Word));
}

// One character a byte, to the first NUL, the node's end or Limit bytes.
std::string ReadAsciiText(const NODE_BYTES &Node, size_t Offset, size_t Limit) {
  std::u16string Text;
  const size_t Held = Node.BytesFrom(Offset);
  for (size_t Index = 0; Index < Held && (Limit == 0 || Index < Limit); ++Index) {
    const UINT8 Byte = Node.Bytes[Offset + Index];
    if (Byte == 0) break;
    Text += static_cast<char16_t>(Byte);
  }
  return Utf16ToUtf8(Text);
}

// The Index-th NUL-terminated text from Offset, in the node's order.
std::string NulTerminatedText(const NODE_BYTES &Node, size_t Offset, size_t Index) {
  for (; Index != 0 && Offset < Node.View.Size(); --Index) {
    while (Offset < Node.View.Size() && Node.Bytes[Offset] != 0) ++Offset;
    ++Offset;
  }
  return ReadAsciiText(Node, Offset, 0);
}

// CHAR16 text from Offset to its NUL or the node's last whole character.
std::string ReadUtf16Text(const NODE_BYTES &Node, size_t Offset) {
  std::u16string Text;
  for (size_t At = Offset; Node.View.Holds(At, sizeof(CHAR16)); At += sizeof(CHAR16)) {
    const char16_t Unit = ReadUnaligned16(&Node.Bytes[At]);
    if (Unit == 0) break;
    Text += Unit;
  }
  return Utf16ToUtf8(Text);
}

std::string Eui64Text(const UINT8 *Bytes) {
  // Shown most significant byte first, the reverse of storage.
  std::string Text;
  for (size_t Index = 8; Index-- > 0;) {
    Text += HexText(&Bytes[Index], 1);
    if (Index != 0) Text += '-';
  }
  return Text;
}

JSON ValueJson(const NODE_BYTES &Node, const NODE_PARAMETER_LIST &List,
               const NODE_PARAMETER &Parameter, size_t Offset) {
  switch (Parameter.Kind) {
    case Number:
    case HexNumber:
    case Keyword:
    case KeywordOrNumber:
      return WordOrNumberJson(Node, Parameter, Offset);
    case Guid:
      return GuidText(Node, Offset);
    case Ipv4Address:
      return Ipv4Text(Node, Offset);
    case Ipv6Address:
      return Ipv6Text(Node, Offset);
    case DnsAddress:
      return Node.Number(kDnsIsIpv6Offset, 1, false) != 0 ? Ipv6Text(Node, Offset)
                                                          : Ipv4Text(Node, Offset);
    case HexBytes:
      if (Parameter.Size != 0 && Parameter.Size <= sizeof kZeros) {
        return HexText(Node.Field(Offset, Parameter.Size), Parameter.Size);
      }
      // Data the node does not have is no parameter of its text.
      if (Node.BytesFrom(Offset) == 0) return nullptr;
      return Node.HeldHex(Offset, Parameter.Size != 0 ? Parameter.Size : Node.BytesFrom(Offset));
    case MacAddress: {
      const uint64_t IfType = Node.Number(kMacIfTypeOffset, 1, false);
      return Node.HeldHex(Offset,
                          IfType == 0 || IfType == 1 ? kEthernetAddressSize : kMacAddressFieldSize);
    }
    case EisaId:
    case EisaIdOrZero: {
      const auto Id = static_cast<uint32_t>(Node.Number(Offset, 4, false));
      if (Parameter.Kind == EisaIdOrZero && Id == 0) return "0";
      if (Parameter.Shown.HexUnlessPnp && (Id & 0xFFFF) != kPnpVendorHalf) return HexWord(Id);
      return EisaIdText(Id);
    }
    case Eui64:
      return Eui64Text(Node.Field(Offset, 8));
    case HdSignature: {
      const uint64_t Type = Node.Number(kHdSignatureTypeOffset, 1, false);
      if (Type == kHdSignatureTypeMbr) {
        return HexWord(static_cast<uint32_t>(Node.Number(Offset, 4, false)));
      }
      if (Type == kHdSignatureTypeGuid) return GuidText(Node, Offset);
      return "0";
    }
    case AsciiText:
      if (List.TextsOffset != 0)
        return NulTerminatedText(Node, List.TextsOffset, Parameter.TextIndex);
      return ReadAsciiText(Node, Offset, Parameter.Size);
    case Utf16Text:
      return ReadUtf16Text(Node, Offset);
  }
  return nullptr;
}

JSON NamedFieldsJson(const NODE_BYTES &Node, const NODE_PARAMETER_LIST &List) {
  JSON Fields = JSON::object();
  for (const NODE_PARAMETER &Parameter : List.Parameters) {
    if (Parameter.Shown.OnlyAtLength != 0 && Node.View.Size() != Parameter.Shown.OnlyAtLength) {
      Fields[Parameter.Name] = nullptr;
    } else if (List.LastRepeats && &Parameter == &List.Parameters.back()) {
      JSON Repeated = JSON::array();
      const size_t Count = Node.BytesFrom(Parameter.Offset) / List.Stride;
      for (size_t Index = 0; Index < Count; ++Index) {
        Repeated.push_back(
            ValueJson(Node, List, Parameter, Parameter.Offset + Index * List.Stride));
      }
      Fields[Parameter.Name] = Repeated;
    } else {
      Fields[Parameter.Name] = ValueJson(Node, List, Parameter, Parameter.Offset);
    }
  }
  return Fields;
}

}  // namespace

JSON NodeFieldsJson(const DEVICE_PATH_NODE &Node, std::u16string_view Name) {
  if (Node.Generic) return {{"data", HexText(Node.Data)}};
  const NODE_BYTES Bytes(Node);
  if (Node.Type == MEDIA_DEVICE_PATH && Node.SubType == kSubTypeFilePath) {
    return {{"path", ReadUtf16Text(Bytes, kFilePathNameOffset)}};
  }
  const NODE_PARAMETER_LIST *List = Name.empty() ? nullptr : FindNodeParameters(Name);
  if (List == nullptr) return JSON::object();
  return NamedFieldsJson(Bytes, *List);
}
