// The rendering walker. Every node is checked here, in one place, before its
// formatter runs; a node its formatter could not read from inside itself is
// written in the generic form, which parses back to the same bytes.
#include "devpath/to_text/device_path_to_text.h"

#include "devpath/to_text/node_to_text_table.h"
#include "devpath/to_text/node_formatters.h"
#include "devpath/messaging_storage_layout.h"
#include "memory_pool.h"

namespace {

// The length rules, from the same rows as NodeToTextTable and so in its order.
constexpr NODE_TEXT_RULE NodeTextRules[] = {
#define NODE_KIND(Kind, Type, SubType, Formatter, Minimum, DisplayOnlyMinimum, Check, Count, At) \
  {Type, SubType, Minimum, DisplayOnlyMinimum, kNodeText##Check, Count, At},
#include "devpath/node_kinds.def"
};

constexpr UINTN kRuleCount = sizeof(NodeTextRules) / sizeof(NodeTextRules[0]);
static_assert(kRuleCount == kNodeKindCount);

constexpr bool RuleKeysAreUnique() {
  for (UINTN A = 0; A < kRuleCount; ++A) {
    for (UINTN B = A + 1; B < kRuleCount; ++B) {
      if (NodeTextRules[A].Type == NodeTextRules[B].Type &&
          NodeTextRules[A].SubType == NodeTextRules[B].SubType) {
        return false;
      }
    }
  }
  return true;
}
static_assert(RuleKeysAreUnique());

// The bytes of one node whose Length is known to lie inside the input: the
// only place that decides whether a read stays inside the node.
struct NODE_VIEW {
  const UINT8 *Bytes;
  UINTN Length;

  bool Holds(UINTN Offset, UINTN Size) const { return Offset <= Length && Size <= Length - Offset; }

  // The offset just past the NUL of the ASCII text at Offset, or 0 when the
  // text does not end inside the node.
  UINTN AsciiTextEnd(UINTN Offset) const {
    for (UINTN Index = Offset; Holds(Index, 1); ++Index) {
      if (Bytes[Index] == 0) return Index + 1;
    }
    return 0;
  }

  bool HasUtf16Nul(UINTN Offset) const {
    for (UINTN Index = Offset; Holds(Index, sizeof(CHAR16)); Index += sizeof(CHAR16)) {
      if (ReadUnaligned16(Bytes + Index) == 0) return true;
    }
    return false;
  }

  bool GuidIs(UINTN Offset, const EFI_GUID &Guid) const {
    return Holds(Offset, sizeof(EFI_GUID)) && GuidEquals(ReadUnalignedGuid(Bytes + Offset), Guid);
  }
};

NODE_RENDERING ChooseRendering(const NODE_TEXT_RULE &Rule, const NODE_VIEW &Node,
                               BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  const UINTN Minimum = DisplayOnly ? Rule.DisplayOnlyMinimumLength : Rule.MinimumLength;
  if (!Node.Holds(0, Minimum)) return kRenderGeneric;
  switch (Rule.Check) {
    case kNodeTextLengthOnly:
      return kRenderFormatter;
    case kNodeTextAsciiStrings: {
      UINTN Offset = Rule.StringOffset;
      for (UINTN Index = 0; Index < Rule.StringCount; ++Index) {
        Offset = Node.AsciiTextEnd(Offset);
        if (Offset == 0) return kRenderGeneric;
      }
      return kRenderFormatter;
    }
    case kNodeTextUtf16String:
      return Node.HasUtf16Nul(Rule.StringOffset) ? kRenderFormatter : kRenderGeneric;
    case kNodeTextMessagingVendor:
      if (!AllowShortcuts) return kRenderFormatter;
      if (Node.GuidIs(4, kUartFlowControlGuid) && !Node.Holds(0, kUartFlowControlNodeLength)) {
        return kRenderWithoutShortcuts;
      }
      if (Node.GuidIs(4, kSasGuid) && !Node.Holds(0, kSasVendorNodeLength)) {
        return kRenderWithoutShortcuts;
      }
      return kRenderFormatter;
  }
  return kRenderGeneric;
}

const CHAR16 *NodeTypeName(UINT8 Type) {
  for (const NODE_TYPE_NAME_ROW *Row = NodeTypeNameTable; Row->Name != nullptr; ++Row) {
    if (Row->Type == Type) return Row->Name;
  }
  return nullptr;
}

// "Name(SubType,data)" for types 1 to 5, "Path(Type,SubType,data)" otherwise;
// the data is every payload byte as two digits, in stored order.
VOID AppendGenericNode(TEXT_BUFFER *Text, const NODE_VIEW &Node) {
  const UINT8 Type = Node.Bytes[0];
  const UINT8 SubType = Node.Bytes[1];
  if (const CHAR16 *Name = NodeTypeName(Type)) {
    TextBufferAppend(Text, u"%s(%d,", Name, SubType);
  } else {
    TextBufferAppend(Text, u"Path(%d,%d,", Type, SubType);
  }
  TextBufferAppendHexBytes(Text, Node.Bytes + kDevicePathHeaderSize,
                           Node.Length - kDevicePathHeaderSize);
  TextBufferAppend(Text, u")");
}

VOID AppendNode(TEXT_BUFFER *Text, const NODE_VIEW &Node, BOOLEAN DisplayOnly,
                BOOLEAN AllowShortcuts) {
  const auto *Header = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node.Bytes);
  switch (ChooseNodeRendering(Header, DisplayOnly, AllowShortcuts)) {
    case kRenderFormatter:
      FindNodeToTextRow(Header->Type, Header->SubType)
          ->Formatter(Text, Header, DisplayOnly, AllowShortcuts);
      return;
    case kRenderWithoutShortcuts:
      FindNodeToTextRow(Header->Type, Header->SubType)->Formatter(Text, Header, DisplayOnly, FALSE);
      return;
    case kRenderGeneric:
      AppendGenericNode(Text, Node);
      return;
  }
}

CHAR16 *Refuse(DEVICE_PATH_TEXT_RESULT *Result, DEVICE_PATH_TEXT_REASON Reason, UINTN Offset) {
  if (Result != nullptr) *Result = {Reason, Offset};
  return nullptr;
}

// Checks the node header at Offset against the input size; on success sets
// the node's Length.
DEVICE_PATH_TEXT_REASON CheckNodeAt(const UINT8 *Input, UINTN Size, UINTN Offset, UINTN *Length) {
  if (Size - Offset < kDevicePathHeaderSize) return kDevicePathTextHeaderTruncated;
  const UINTN NodeSize = ReadUnaligned16(Input + Offset + 2);
  if (NodeSize < kDevicePathHeaderSize) return kDevicePathTextLengthTooSmall;
  if (NodeSize > Size - Offset) return kDevicePathTextLengthPastEnd;
  *Length = NodeSize;
  return kDevicePathTextConverted;
}

bool IsEndOfPath(const UINT8 *Node) {
  return Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}
bool IsEndOfInstance(const UINT8 *Node) {
  return Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_INSTANCE_DEVICE_PATH_SUBTYPE;
}

// Hands the finished text over, or releases it when anything went missing.
CHAR16 *FinishText(TEXT_BUFFER *Text, DEVICE_PATH_TEXT_RESULT *Result) {
  // A path or node with no text still gives an empty, NUL-terminated text.
  if (Text->Buffer == nullptr) TextBufferAppend(Text, u"");
  // A failed append has already released the text.
  if (Text->Buffer == nullptr) return Refuse(Result, kDevicePathTextOutOfResources, 0);
  if (Result != nullptr) *Result = {kDevicePathTextConverted, 0};
  return Text->Buffer;
}

}  // namespace

const NODE_TEXT_RULE *FindNodeTextRule(UINT8 Type, UINT8 SubType) {
  for (const NODE_TEXT_RULE &Rule : NodeTextRules) {
    if (Rule.Type == Type && Rule.SubType == SubType) return &Rule;
  }
  return nullptr;
}

NODE_RENDERING ChooseNodeRendering(const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                                   BOOLEAN AllowShortcuts) {
  const NODE_TO_TEXT_ROW *Row = FindNodeToTextRow(Node->Type, Node->SubType);
  const NODE_TEXT_RULE *Rule = FindNodeTextRule(Node->Type, Node->SubType);
  if (Row == nullptr || Row->Formatter == nullptr || Rule == nullptr) return kRenderGeneric;
  return ChooseRendering(*Rule, NODE_VIEW{NodeBytes(Node), NodeLength(Node)}, DisplayOnly,
                         AllowShortcuts);
}

CHAR16 *EFIAPI ConvertDeviceNodeToText(const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Size,
                                       BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                                       DEVICE_PATH_TEXT_RESULT *Result) {
  if (Node == nullptr) return Refuse(Result, kDevicePathTextNoInput, 0);
  const UINT8 *Input = NodeBytes(Node);
  UINTN Length = 0;
  const DEVICE_PATH_TEXT_REASON Reason = CheckNodeAt(Input, Size, 0, &Length);
  if (Reason != kDevicePathTextConverted) return Refuse(Result, Reason, 0);
  TEXT_BUFFER Text{};
  AppendNode(&Text, NODE_VIEW{Input, Length}, DisplayOnly, AllowShortcuts);
  return FinishText(&Text, Result);
}

CHAR16 *EFIAPI ConvertDevicePathToText(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN Size,
                                       BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                                       DEVICE_PATH_TEXT_RESULT *Result) {
  if (Path == nullptr) return Refuse(Result, kDevicePathTextNoInput, 0);
  const UINT8 *Input = NodeBytes(Path);

  // The whole path is checked before anything is rendered or allocated.
  UINTN Offset = 0;
  for (;;) {
    if (Offset == Size) return Refuse(Result, kDevicePathTextNoEndNode, Size);
    UINTN Length = 0;
    const DEVICE_PATH_TEXT_REASON Reason = CheckNodeAt(Input, Size, Offset, &Length);
    if (Reason != kDevicePathTextConverted) return Refuse(Result, Reason, Offset);
    if (IsEndOfPath(Input + Offset)) break;
    Offset += Length;
  }
  const UINTN EndOffset = Offset;

  TEXT_BUFFER Text{};
  bool FirstOfInstance = true;
  for (Offset = 0; Offset < EndOffset && !TextBufferFailed(&Text);) {
    const UINT8 *Node = Input + Offset;
    const NODE_VIEW View{Node, ReadUnaligned16(Node + 2)};
    const bool EndsInstance = IsEndOfInstance(Node);
    // The end-of-instance formatter writes the "," between instances.
    if (!FirstOfInstance && !EndsInstance) TextBufferAppend(&Text, u"/");
    AppendNode(&Text, View, DisplayOnly, AllowShortcuts);
    FirstOfInstance = EndsInstance;
    Offset += View.Length;
  }
  return FinishText(&Text, Result);
}
