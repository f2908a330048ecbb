// The rendering walker. Every node is checked here, in one place, before its
// formatter runs; a node its formatter could not read from inside itself is
// written in the generic form, which parses back to the same bytes.
#include "devpath/to_text/device_path_to_text.h"

#include "devpath/to_text/node_to_text_table.h"
#include "devpath/to_text/node_view.h"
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

// A node kind's row, found by its Type and SubType in one step: the rules and
// NodeToTextTable come from the same rows, so one index serves both.
constexpr UINTN kSubTypeSlots = 32;
constexpr UINTN TypeSlot(UINT8 Type) {
  return Type >= HARDWARE_DEVICE_PATH && Type <= BBS_DEVICE_PATH ? Type - 1
         : Type == END_DEVICE_PATH_TYPE                          ? 5
                                                                 : 6;
}
struct KIND_INDEX {
  UINT8 Rows[6][kSubTypeSlots];
};
static_assert(kRuleCount < 0xFF);
constexpr KIND_INDEX MakeKindIndex() {
  KIND_INDEX Index{};
  for (auto &Type : Index.Rows) {
    for (UINT8 &Row : Type) Row = 0xFF;
  }
  for (UINTN Row = 0; Row < kRuleCount; ++Row) {
    Index.Rows[TypeSlot(NodeTextRules[Row].Type)][NodeTextRules[Row].SubType] =
        static_cast<UINT8>(Row);
  }
  return Index;
}
constexpr bool EveryKindIsIndexed() {
  for (const NODE_TEXT_RULE &Rule : NodeTextRules) {
    if (TypeSlot(Rule.Type) > 5 || Rule.SubType >= kSubTypeSlots) return false;
  }
  return true;
}
static_assert(EveryKindIsIndexed(), "a node kind outside the index's slots");
constexpr KIND_INDEX kKindIndex = MakeKindIndex();

// The row number of the node's kind, or kRuleCount when it has none.
UINTN KindRow(UINT8 Type, UINT8 SubType) {
  const UINTN Slot = TypeSlot(Type);
  if (Slot > 5 || SubType >= kSubTypeSlots) return kRuleCount;
  const UINT8 Row = kKindIndex.Rows[Slot][SubType];
  return Row == 0xFF ? kRuleCount : Row;
}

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

// The rendering of a node whose kind is row Row (kRuleCount: none).
NODE_RENDERING ChooseRowRendering(UINTN Row, const NODE_VIEW &Node, BOOLEAN DisplayOnly,
                                  BOOLEAN AllowShortcuts) {
  if (Row == kRuleCount || NodeToTextTable[Row].Formatter == nullptr) return kRenderGeneric;
  return ChooseRendering(NodeTextRules[Row], Node, DisplayOnly, AllowShortcuts);
}

VOID AppendNode(TEXT_BUFFER *Text, const NODE_VIEW &Node, BOOLEAN DisplayOnly,
                BOOLEAN AllowShortcuts) {
  const auto *Header = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node.Bytes);
  const UINTN Row = KindRow(Header->Type, Header->SubType);
  switch (ChooseRowRendering(Row, Node, DisplayOnly, AllowShortcuts)) {
    case kRenderFormatter:
      NodeToTextTable[Row].Formatter(Text, Header, DisplayOnly, AllowShortcuts);
      return;
    case kRenderWithoutShortcuts:
      NodeToTextTable[Row].Formatter(Text, Header, DisplayOnly, FALSE);
      return;
    case kRenderGeneric:
      AppendGenericNode(Text, Node);
      return;
  }
}

CHAR16 *Refuse(DEVICE_PATH_TEXT_RESULT *Result, DEVICE_PATH_TEXT_REASON Reason, UINTN Offset,
               UINTN NodeLength = 0) {
  if (Result != nullptr) *Result = {Reason, Offset, 0, NodeLength};
  return nullptr;
}

CHAR16 *Converted(DEVICE_PATH_TEXT_RESULT *Result, CHAR16 *Text, UINTN Size) {
  if (Result != nullptr) *Result = {kDevicePathTextConverted, 0, Size, 0};
  return Text;
}

// Checks the node header at Offset against the input size; sets the node's
// Length whenever its header lies inside the input.
DEVICE_PATH_TEXT_REASON CheckNodeAt(const UINT8 *Input, UINTN Size, UINTN Offset, UINTN *Length) {
  if (Size - Offset < kDevicePathHeaderSize) return kDevicePathTextHeaderTruncated;
  *Length = ReadUnaligned16(Input + Offset + 2);
  if (*Length < kDevicePathHeaderSize) return kDevicePathTextLengthTooSmall;
  if (*Length > Size - Offset) return kDevicePathTextLengthPastEnd;
  return kDevicePathTextConverted;
}

// A path's text: the node texts and their separators, in a pool buffer that
// doubles when it is full, so a path costs time and allocations in proportion
// to its length, not to its length squared.
struct PATH_TEXT {
  // Characters, the NUL included: corpus nodes average 27 characters.
  static constexpr UINTN kCharactersPerNode = 32;
  static constexpr UINTN FirstCapacity(UINTN NodeCount) {
    return NodeCount < kMaximumCapacity / (4 * kCharactersPerNode)
               ? (NodeCount + 1) * kCharactersPerNode
               : kCharactersPerNode;
  }

  UINTN First = kCharactersPerNode;
  CHAR16 *Buffer = nullptr;
  UINTN Used = 0;      // characters, without the NUL
  UINTN Capacity = 0;  // characters

  bool Take(const CHAR16 *Piece, UINTN Count) {
    if (Capacity - Used <= Count) {
      UINTN Grown = Capacity == 0 ? First : Capacity;
      while (Grown - Used <= Count) {
        if (Grown > kMaximumCapacity / 2) return false;
        Grown *= 2;
      }
      auto *Bigger = static_cast<CHAR16 *>(
          PoolReallocate(Used * sizeof(CHAR16), Grown * sizeof(CHAR16), Buffer));
      if (Bigger == nullptr) return false;
      Buffer = Bigger;
      Capacity = Grown;
    }
    if (Count != 0) MemCopy(Buffer + Used, Piece, Count * sizeof(CHAR16));
    Used += Count;
    Buffer[Used] = 0;
    return true;
  }

  VOID Release() {
    if (Buffer != nullptr) PoolFree(Buffer);
    Buffer = nullptr;
    Used = Capacity = 0;
  }

 private:
  static constexpr UINTN kMaximumCapacity = ~UINTN{0} / sizeof(CHAR16);
};

bool IsEndOfPath(const UINT8 *Node) {
  return Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}
bool IsEndOfInstance(const UINT8 *Node) {
  return Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_INSTANCE_DEVICE_PATH_SUBTYPE;
}

// Checks the whole path before anything is rendered or allocated: sets the
// end-of-path node's offset and Length and the nodes before it, or refuses.
bool CheckPath(const UINT8 *Input, UINTN Size, UINTN *EndOffset, UINTN *EndLength, UINTN *NodeCount,
               DEVICE_PATH_TEXT_RESULT *Result) {
  UINTN Offset = 0;
  UINTN Count = 0;
  for (;;) {
    if (Offset == Size) {
      Refuse(Result, kDevicePathTextNoEndNode, Size);
      return false;
    }
    UINTN Length = 0;
    const DEVICE_PATH_TEXT_REASON Reason = CheckNodeAt(Input, Size, Offset, &Length);
    if (Reason != kDevicePathTextConverted) {
      Refuse(Result, Reason, Offset, Length);
      return false;
    }
    if (IsEndOfPath(Input + Offset)) {
      *EndOffset = Offset;
      *EndLength = Length;
      *NodeCount = Count;
      return true;
    }
    Offset += Length;
    ++Count;
  }
}

// The checked nodes before EndOffset, each rendered on its own into one
// record emptied between nodes, its text and the separators handed to Sink
// (Sink.Take(Piece, Count) → bool).
template <typename SINK>
bool RenderPath(const UINT8 *Input, UINTN EndOffset, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                SINK *Sink) {
  TEXT_BUFFER Node{};
  bool FirstOfInstance = true;
  bool Whole = true;
  for (UINTN Offset = 0; Whole && Offset < EndOffset;) {
    const NODE_VIEW View{Input + Offset, ReadUnaligned16(Input + Offset + 2)};
    const bool EndsInstance = IsEndOfInstance(View.Bytes);
    // The end-of-instance formatter writes the "," between instances.
    if (!FirstOfInstance && !EndsInstance) Whole = Sink->Take(u"/", 1);
    if (Node.Buffer != nullptr) {
      // Emptied as a fresh record would be: no text, zero past it.
      MemZero(Node.Buffer, (Node.UsedCharacters + 1) * sizeof(CHAR16));
      Node.UsedCharacters = 0;
    }
    AppendNode(&Node, View, DisplayOnly, AllowShortcuts);
    Whole = Whole && !TextBufferFailed(&Node) && Sink->Take(Node.Buffer, Node.UsedCharacters);
    FirstOfInstance = EndsInstance;
    Offset += View.Length;
  }
  if (Node.Buffer != nullptr) PoolFree(Node.Buffer);
  return Whole;
}

struct CALLER_SINK {
  DEVICE_PATH_TEXT_SINK Sink;
  VOID *Context;
  bool Take(const CHAR16 *Piece, UINTN Count) {
    return Count == 0 || Sink(Context, Piece, Count) != FALSE;
  }
};

}  // namespace

const NODE_TEXT_RULE *FindNodeTextRule(UINT8 Type, UINT8 SubType) {
  const UINTN Row = KindRow(Type, SubType);
  return Row == kRuleCount ? nullptr : &NodeTextRules[Row];
}

NODE_RENDERING ChooseNodeRendering(const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                                   BOOLEAN AllowShortcuts) {
  return ChooseRowRendering(KindRow(Node->Type, Node->SubType), NODE_VIEW::Of(Node), DisplayOnly,
                            AllowShortcuts);
}

CHAR16 *EFIAPI ConvertDeviceNodeToText(const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Size,
                                       BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                                       DEVICE_PATH_TEXT_RESULT *Result) {
  if (Node == nullptr) return Refuse(Result, kDevicePathTextNoInput, 0);
  const UINT8 *Input = NodeBytes(Node);
  UINTN Length = 0;
  const DEVICE_PATH_TEXT_REASON Reason = CheckNodeAt(Input, Size, 0, &Length);
  if (Reason != kDevicePathTextConverted) return Refuse(Result, Reason, 0, Length);
  TEXT_BUFFER Text{};
  AppendNode(&Text, NODE_VIEW{Input, Length}, DisplayOnly, AllowShortcuts);
  // A node with no text still gives an empty, NUL-terminated text; a failed
  // append has already released what there was.
  if (Text.Buffer == nullptr) TextBufferAppend(&Text, u"");
  if (Text.Buffer == nullptr) return Refuse(Result, kDevicePathTextOutOfResources, 0);
  return Converted(Result, Text.Buffer, Length);
}

CHAR16 *EFIAPI ConvertDevicePathToText(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN Size,
                                       BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                                       DEVICE_PATH_TEXT_RESULT *Result) {
  if (Path == nullptr) return Refuse(Result, kDevicePathTextNoInput, 0);
  const UINT8 *Input = NodeBytes(Path);
  UINTN EndOffset = 0, EndLength = 0, NodeCount = 0;
  if (!CheckPath(Input, Size, &EndOffset, &EndLength, &NodeCount, Result)) return nullptr;
  PATH_TEXT Text;
  Text.First = PATH_TEXT::FirstCapacity(NodeCount);
  if (!Text.Take(u"", 0) || !RenderPath(Input, EndOffset, DisplayOnly, AllowShortcuts, &Text)) {
    Text.Release();
    return Refuse(Result, kDevicePathTextOutOfResources, 0);
  }
  return Converted(Result, Text.Buffer, EndOffset + EndLength);
}

BOOLEAN EFIAPI WriteDevicePathText(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN Size,
                                   BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                                   DEVICE_PATH_TEXT_SINK Sink, VOID *Context,
                                   DEVICE_PATH_TEXT_RESULT *Result) {
  if (Path == nullptr || Sink == nullptr) {
    Refuse(Result, kDevicePathTextNoInput, 0);
    return FALSE;
  }
  const UINT8 *Input = NodeBytes(Path);
  UINTN EndOffset = 0, EndLength = 0, NodeCount = 0;
  if (!CheckPath(Input, Size, &EndOffset, &EndLength, &NodeCount, Result)) return FALSE;
  CALLER_SINK Caller{Sink, Context};
  if (!RenderPath(Input, EndOffset, DisplayOnly, AllowShortcuts, &Caller)) {
    Refuse(Result, kDevicePathTextOutOfResources, 0);
    return FALSE;
  }
  Converted(Result, nullptr, EndOffset + EndLength);
  return TRUE;
}
