// The parsing walker. Every scan is bounded by the text's length or, until that
// is known, by the image's limit of 1,000,000 characters.
#include "devpath/from_text/device_path_from_text.h"

#include "devpath/from_text/text_scan.h"
#include "devpath/from_text/text_to_node_table.h"
#include "memory_pool.h"
#include "unaligned.h"

namespace {

// Corpus paths take up to 1.22 bytes a character; longer ones grow.
constexpr UINTN FirstPathCapacity(UINTN TextLength) { return TextLength + TextLength / 4 + 8; }

// Parameter lists shorter than this are copied to the stack, not to pool.
constexpr UINTN kScratchCharacters = 128;

VOID SetResult(DEVICE_PATH_FROM_TEXT_RESULT *Result, DEVICE_PATH_FROM_TEXT_REASON Reason,
               UINTN Offset, UINTN Size = 0) {
  if (Result == nullptr) return;
  Result->Reason = Reason;
  Result->Offset = Offset;
  Result->Size = Size;
}

// The names in TextToNodeTable's order, for an index made at compile time.
constexpr const CHAR16 *kNodeNames[] = {
#define NODE_NAME(Name, Parser) Name,
#include "devpath/node_kinds.def"
};
static_assert(sizeof kNodeNames / sizeof kNodeNames[0] == kNodeNameCount);

// Open addressing over 256 slots: a name's length, first and last characters
// place it, and the next slots take its collisions. The factors are chosen
// so that the names boot entries are mostly made of take their own slot.
constexpr UINTN kNameSlots = 256;
constexpr UINT8 kNoRow = 0xFF;
static_assert(kNodeNameCount < kNoRow);

constexpr UINTN NameSlot(const CHAR16 *Name, UINTN Length) {
  return (Length * 48 + Name[0] * 21u + Name[Length - 1]) % kNameSlots;
}

struct NAME_INDEX {
  UINT8 Rows[kNameSlots];
  UINTN LongestProbe;
};

constexpr NAME_INDEX MakeNameIndex() {
  NAME_INDEX Index{};
  for (UINT8 &Row : Index.Rows) Row = kNoRow;
  for (UINTN Row = 0; Row < kNodeNameCount; ++Row) {
    UINTN Length = 0;
    while (kNodeNames[Row][Length] != 0) ++Length;
    UINTN Slot = NameSlot(kNodeNames[Row], Length);
    UINTN Probe = 1;
    for (; Index.Rows[Slot] != kNoRow; ++Probe) Slot = (Slot + 1) % kNameSlots;
    Index.Rows[Slot] = static_cast<UINT8>(Row);
    if (Probe > Index.LongestProbe) Index.LongestProbe = Probe;
  }
  return Index;
}

constexpr NAME_INDEX kNameIndex = MakeNameIndex();
static_assert(kNameIndex.LongestProbe <= 2, "names crowd one slot; change NameSlot");

constexpr bool TakesItsOwnSlot(const CHAR16 *Name) {
  UINTN Length = 0;
  while (Name[Length] != 0) ++Length;
  const UINT8 Row = kNameIndex.Rows[NameSlot(Name, Length)];
  return Row != kNoRow && ParameterIs(kNodeNames[Row], Name);
}
static_assert(TakesItsOwnSlot(u"PciRoot") && TakesItsOwnSlot(u"Pci") && TakesItsOwnSlot(u"HD") &&
                  TakesItsOwnSlot(u"Sata") && TakesItsOwnSlot(u"NVMe") && TakesItsOwnSlot(u"USB") &&
                  TakesItsOwnSlot(u"MAC") && TakesItsOwnSlot(u"IPv4") && TakesItsOwnSlot(u"IPv6"),
              "a common name shares its slot; change NameSlot");

// The row whose name is exactly the Length characters at Name.
const TEXT_TO_NODE_ROW *FindRow(const CHAR16 *Name, UINTN Length) {
  if (Length == 0) return nullptr;
  for (UINTN Slot = NameSlot(Name, Length); kNameIndex.Rows[Slot] != kNoRow;
       Slot = (Slot + 1) % kNameSlots) {
    const TEXT_TO_NODE_ROW *Row = &TextToNodeTable[kNameIndex.Rows[Slot]];
    if (ParameterIs(Name, Row->Name, Length)) return Row;
  }
  return nullptr;
}

// Characters from Start up to End (with StopAtNul, or the text's NUL before
// it), or with Split up to a "/" or "," outside parentheses, in one pass that
// also finds the first "(" and its ")".
[[gnu::always_inline]] inline VOID ScanNodeText(const CHAR16 *Text, UINTN Start, UINTN End,
                                                bool Split, bool StopAtNul, PATH_NODE_TEXT *Node) {
  constexpr UINTN kNone = ~UINTN{0};
  UINTN Open = kNone;
  UINTN Close = kNone;
  UINTN Depth = 0;
  UINTN Index = Start;
  CHAR16 Separator = 0;
  for (; Index < End; ++Index) {
    const CHAR16 C = Text[Index];
    // "(", ")", "," and "/" all lie below "0"; most characters do not.
    if (C > u'/') continue;
    if (C == u'(') {
      if (Open == kNone) Open = Index;
      ++Depth;
    } else if (C == u')') {
      // Before the first "(" the depth is 0 and stays so.
      if (Depth > 0 && --Depth == 0 && Close == kNone) Close = Index;
    } else if (Split && Depth == 0 && (C == u'/' || C == u',')) {
      Separator = C;
      break;
    } else if (StopAtNul && C == 0) {
      break;
    }
  }
  const UINTN Length = Index - Start;
  *Node = {Start, Length, Open == kNone ? Length : Open - Start,
           Close == kNone ? Length : Close - Start, Separator};
}

EFI_DEVICE_PATH_PROTOCOL *ParseWithRow(const TEXT_TO_NODE_ROW *Row, const CHAR16 *Parameters,
                                       UINTN Length, DEVICE_PATH_FROM_TEXT_REASON *Reason) {
  // The parser splits its list in place, so it gets its own copy: on the
  // stack when short, as nearly every list is.
  CHAR16 Scratch[kScratchCharacters];
  CHAR16 *Copy = Scratch;
  if (Length >= kScratchCharacters) {
    Copy = static_cast<CHAR16 *>(PoolAllocate((Length + 1) * sizeof(CHAR16)));
    if (Copy == nullptr) {
      *Reason = kDevicePathFromTextOutOfResources;
      return nullptr;
    }
  }
  MemCopy(Copy, Parameters, Length * sizeof(CHAR16));
  Copy[Length] = 0;
  EFI_DEVICE_PATH_PROTOCOL *Node = Row->Parser(Copy);
  if (Copy != Scratch) PoolFree(Copy);
  if (Node == nullptr) *Reason = kDevicePathFromTextNodeRefused;
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL *FilePathNode(const CHAR16 *Text, UINTN Length,
                                       DEVICE_PATH_FROM_TEXT_REASON *Reason) {
  // Leaves room for the NUL and keeps the length within 16 bits. With a limit of 65,535 and a
  // 4-byte header the quotient is 32,765, so at most 32,764 characters pass, making a node of
  // 65,534 bytes.
  if (Length >= (kMaximumNodeLength - kDevicePathHeaderSize) / sizeof(CHAR16)) {
    *Reason = kDevicePathFromTextNodeTooLong;
    return nullptr;
  }
  const UINTN NodeLength = kDevicePathHeaderSize + (Length + 1) * sizeof(CHAR16);
  EFI_DEVICE_PATH_PROTOCOL *Node =
      NewDeviceNode(MEDIA_DEVICE_PATH, kSubTypeFilePath, static_cast<UINT16>(NodeLength));
  if (Node == nullptr) {
    *Reason = kDevicePathFromTextOutOfResources;
    return nullptr;
  }
  // The NUL is the zero NewDeviceNode left after the characters.
  MemCopy(NodeBytes(Node) + kDevicePathHeaderSize, Text, Length * sizeof(CHAR16));
  return Node;
}

// One node text (Length > 0).
EFI_DEVICE_PATH_PROTOCOL *NodeFromText(const CHAR16 *Text, const PATH_NODE_TEXT &Node,
                                       DEVICE_PATH_FROM_TEXT_REASON *Reason) {
  const CHAR16 *Start = Text + Node.Start;
  if (IsNodeForm(Node)) {
    if (const TEXT_TO_NODE_ROW *Row = FindRow(Start, Node.Open)) {
      return ParseWithRow(Row, Start + Node.Open + 1, Node.Length - Node.Open - 2, Reason);
    }
  }
  return FilePathNode(Start, Node.Length, Reason);
}

// A growing path; a failed growth keeps the old buffer for release.
struct PATH_BUILDER {
  UINTN FirstCapacity;
  // Size never exceeds Capacity, and Capacity 0 means no buffer yet. There is no destructor:
  // whoever holds the builder must call Release or hand Bytes on.
  UINT8 *Bytes = nullptr;
  UINTN Size = 0;
  UINTN Capacity = 0;

  // Room for Length more bytes at the path's end, or NULL when it cannot grow.
  UINT8 *Reserve(UINTN Length) {
    if (Capacity - Size < Length) {
      UINTN NewCapacity = Capacity == 0 ? FirstCapacity : Capacity;
      while (NewCapacity - Size < Length) NewCapacity *= 2;
      // The first buffer is left uncleared: every byte below Size is written
      // and Finish clears the rest.
      auto *Grown = static_cast<UINT8 *>(
          Bytes == nullptr ? PoolAllocate(NewCapacity) : PoolReallocate(Size, NewCapacity, Bytes));
      if (Grown == nullptr) return nullptr;
      Bytes = Grown;
      Capacity = NewCapacity;
    }
    UINT8 *End = Bytes + Size;
    Size += Length;
    return End;
  }

  bool Append(const VOID *Data, UINTN Length) {
    UINT8 *End = Reserve(Length);
    if (End == nullptr) return false;
    MemCopy(End, Data, Length);
    return true;
  }

  bool AppendEnd(UINT8 SubType) {
    UINT8 *End = Reserve(kDevicePathHeaderSize);
    if (End == nullptr) return false;
    End[0] = END_DEVICE_PATH_TYPE;
    End[1] = SubType;
    WriteUnaligned16(End + 2, kDevicePathHeaderSize);
    return true;
  }

  // The finished path: its buffer past the path is zero, as a cleared
  // buffer's would be.
  EFI_DEVICE_PATH_PROTOCOL *Finish() {
    MemZero(Bytes + Size, Capacity - Size);
    return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Bytes);
  }

  VOID Release() {
    if (Bytes != nullptr) PoolFree(Bytes);
    Bytes = nullptr;
  }
};

// How many node texts the walker splits while it looks for the text's end.
constexpr UINTN kFirstPieces = 16;

// The text's first node texts, split in the pass that finds its NUL, so the
// length that the too-long refusal needs is known before anything is
// allocated without a pass of its own; a text of more node texts is measured
// on from where they end. FALSE for a text past the limit.
bool SplitFirstPieces(const CHAR16 *Text, PATH_NODE_TEXT *Pieces, UINTN *Count, UINTN *Position,
                      UINTN *Length) {
  UINTN Next = 0;
  *Count = 0;
  while (*Count < kFirstPieces) {
    PATH_NODE_TEXT &Piece = Pieces[(*Count)++];
    ScanNodeText(Text, Next, kTextLengthBound, true, true, &Piece);
    Next = Piece.Start + Piece.Length + 1;
    if (Piece.Separator == 0) {
      *Position = Next;
      *Length = Next - 1;
      return *Length <= kMaximumTextLength;
    }
  }
  *Position = Next;
  if (Next > kMaximumTextLength) return false;
  *Length = Next + Utf16LengthBounded(Text + Next, kTextLengthBound - Next);
  return *Length <= kMaximumTextLength;
}

// When this returns false the result has already been written, so callers just return NULL.
bool MeasureText(const CHAR16 *Text, UINTN *Length, DEVICE_PATH_FROM_TEXT_RESULT *Result) {
  if (Text == nullptr) {
    SetResult(Result, kDevicePathFromTextNoInput, 0);
    return false;
  }
  *Length = Utf16LengthBounded(Text, kTextLengthBound);
  if (*Length > kMaximumTextLength) {
    SetResult(Result, kDevicePathFromTextTooLong, kMaximumTextLength);
    return false;
  }
  return true;
}

}  // namespace

bool NextPathNodeText(const CHAR16 *Text, UINTN Length, UINTN *Position, PATH_NODE_TEXT *Node) {
  if (*Position > Length) return false;
  ScanNodeText(Text, *Position, Length, true, false, Node);
  *Position = Node->Start + Node->Length + 1;
  return true;
}

VOID WholeNodeText(const CHAR16 *Text, UINTN Length, PATH_NODE_TEXT *Node) {
  ScanNodeText(Text, 0, Length, false, false, Node);
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI ConvertTextToDeviceNode(const CHAR16 *Text,
                                                         DEVICE_PATH_FROM_TEXT_RESULT *Result) {
  UINTN Length;
  if (!MeasureText(Text, &Length, Result)) return nullptr;
  if (Length == 0) {
    SetResult(Result, kDevicePathFromTextEmptyNode, 0);
    return nullptr;
  }
  DEVICE_PATH_FROM_TEXT_REASON Reason = kDevicePathFromTextConverted;
  PATH_NODE_TEXT Whole;
  WholeNodeText(Text, Length, &Whole);
  EFI_DEVICE_PATH_PROTOCOL *Node = NodeFromText(Text, Whole, &Reason);
  SetResult(Result, Reason, 0, Node == nullptr ? 0 : NodeLength(Node));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI ConvertTextToDevicePath(const CHAR16 *Text,
                                                         DEVICE_PATH_FROM_TEXT_RESULT *Result) {
  if (Text == nullptr) {
    SetResult(Result, kDevicePathFromTextNoInput, 0);
    return nullptr;
  }
  PATH_NODE_TEXT Pieces[kFirstPieces];
  UINTN Count, Position, Length;
  if (!SplitFirstPieces(Text, Pieces, &Count, &Position, &Length)) {
    SetResult(Result, kDevicePathFromTextTooLong, kMaximumTextLength);
    return nullptr;
  }
  PATH_BUILDER Path{FirstPathCapacity(Length)};
  bool InstanceHasNodes = false;
  bool InstanceEndDue = false;
  UINTN Index = 0;
  PATH_NODE_TEXT Next;
  for (;;) {
    const PATH_NODE_TEXT *Piece;
    if (Index < Count) {
      Piece = &Pieces[Index++];
    } else if (NextPathNodeText(Text, Length, &Position, &Next)) {
      Piece = &Next;
    } else {
      break;
    }
    if (Piece->Length > 0) {
      if (InstanceEndDue && !Path.AppendEnd(END_INSTANCE_DEVICE_PATH_SUBTYPE)) {
        Path.Release();
        SetResult(Result, kDevicePathFromTextOutOfResources, Piece->Start);
        return nullptr;
      }
      InstanceEndDue = false;
      DEVICE_PATH_FROM_TEXT_REASON Reason = kDevicePathFromTextOutOfResources;
      EFI_DEVICE_PATH_PROTOCOL *Node = NodeFromText(Text, *Piece, &Reason);
      const bool Appended = Node != nullptr && Path.Append(Node, NodeLength(Node));
      if (Node != nullptr) PoolFree(Node);
      if (!Appended) {
        Path.Release();
        SetResult(Result, Reason, Piece->Start);
        return nullptr;
      }
      InstanceHasNodes = true;
    }
    if (Piece->Separator == u',' && InstanceHasNodes) {
      InstanceEndDue = true;
      InstanceHasNodes = false;
    }
  }
  if (!Path.AppendEnd(END_ENTIRE_DEVICE_PATH_SUBTYPE)) {
    Path.Release();
    SetResult(Result, kDevicePathFromTextOutOfResources, Length);
    return nullptr;
  }
  SetResult(Result, kDevicePathFromTextConverted, 0, Path.Size);
  return Path.Finish();
}
