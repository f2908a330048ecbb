/*
 * Converts device paths between text and binary form with hand-written code for a fixed set of
 * node kinds, using only the caller's buffers. HandTextToPath moves a TEXT_READER over the text,
 * while ParseNode writes each node through a BYTE_WRITER that checks the room, and an end node
 * closes the path. HandPathToText steps through the nodes by their length fields and lets
 * RenderNode append text through a TEXT_WRITER, which checks no bounds, so the room test must come
 * before each node. Failure is 0 in the first direction and SIZE_MAX in the second, where 0 is the
 * text length of an empty path.
 */
#include "bench/support/hand_converter.h"

#include <cstring>

#include "device_path.h"
#include "devpath/hardware_acpi_layout.h"
#include "devpath/media_bbs_layout.h"
#include "devpath/messaging_storage_layout.h"
#include "devpath/node_kinds.h"

namespace {

// Used by both directions, so the HD node that ParseNode writes has the length RenderNode demands.
constexpr size_t kHdNodeLength = 42;
constexpr uint32_t kPciRootHid = kPciRootProduct << 16 | kPnpVendorHalf;

// Takes both letter cases, though TEXT_WRITER writes capitals only: "0xab" comes back as "0xAB".
// The -1 is what ends a run of digits.
int HexValue(char16_t C) {
  if (C >= u'0' && C <= u'9') return C - u'0';
  if (C >= u'A' && C <= u'F') return C - u'A' + 10;
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  return -1;
}

// Ok is sticky: a failed Take or an empty Digits clears it and later successes do not set it
// again. ParseNode can therefore chain reads unchecked and test once at the end.
struct TEXT_READER {
  const char16_t *At;
  const char16_t *End;
  bool Ok = true;

  bool Take(const char *Literal) {
    const size_t Length = std::strlen(Literal);
    // Comparing lengths first keeps the loop inside the text. After a refusal At has not moved.
    if (static_cast<size_t>(End - At) < Length) return Ok = false;
    for (size_t Index = 0; Index < Length; ++Index) {
      if (At[Index] != static_cast<char16_t>(Literal[Index])) return Ok = false;
    }
    At += Length;
    return true;
  }
  // Take without a refusal: for one of several forms.
  bool Try(const char *Literal) {
    // Restores the earlier value and not simply true, so that a refusal from before the Try is not
    // forgotten.
    const bool Was = Ok;
    const bool Taken = Take(Literal);
    Ok = Was;
    return Taken;
  }
  // Reads up to Maximum digits and stops at the first other character; finding none clears Ok. The
  // limits in use, 16 hexadecimal or 10 decimal digits, cannot overflow 64 bits, and a surplus
  // digit stays in the text, where the next Take refuses it.
  uint64_t Digits(int Base, size_t Maximum) {
    uint64_t Value = 0;
    size_t Count = 0;
    while (At < End && Count < Maximum) {
      const int Digit = Base == 16 ? HexValue(*At) : (*At >= u'0' && *At <= u'9' ? *At - u'0' : -1);
      if (Digit < 0) break;
      Value = Value * static_cast<uint64_t>(Base) + static_cast<uint64_t>(Digit);
      ++At, ++Count;
    }
    if (Count == 0) Ok = false;
    return Value;
  }
  uint64_t Hex() { return Take("0x") ? Digits(16, 16) : 0; }
};

struct BYTE_WRITER {
  uint8_t *At;
  uint8_t *End;

  // Reserves a whole node and fills in its header, or returns null and leaves At alone when the
  // room is short. Callers rely on the zeroing for bytes they do not write, such as a file path's
  // closing NUL and the rest of an MBR signature field.
  uint8_t *Node(uint8_t Type, uint8_t SubType, size_t Length) {
    if (static_cast<size_t>(End - At) < Length) return nullptr;
    uint8_t *Start = At;
    std::memset(Start, 0, Length);
    Start[0] = Type;
    Start[1] = SubType;
    // The length field is little-endian: 42 is stored as 0x2A, 0x00.
    Start[2] = static_cast<uint8_t>(Length);
    Start[3] = static_cast<uint8_t>(Length >> 8);
    At += Length;
    return Start;
  }
};

// Writes the lowest Size bytes, least significant first on any host: 0x1234 in two bytes becomes
// 34 12. Higher bytes are dropped.
void Store(uint8_t *To, uint64_t Value, size_t Size) {
  for (size_t Index = 0; Index < Size; ++Index)
    To[Index] = static_cast<uint8_t>(Value >> 8 * Index);
}
// The inverse of Store; it starts at the last byte, so 34 12 gives 0x1234.
uint64_t Load(const uint8_t *From, size_t Size) {
  uint64_t Value = 0;
  for (size_t Index = Size; Index-- > 0;) Value = Value << 8 | From[Index];
  return Value;
}

// 8-4-4-4-12 digits, the first three groups stored little-endian.
void ReadGuid(TEXT_READER *Text, uint8_t *Guid) {
  Store(Guid, Text->Digits(16, 8), 4);
  Text->Take("-");
  Store(Guid + 4, Text->Digits(16, 4), 2);
  Text->Take("-");
  Store(Guid + 6, Text->Digits(16, 4), 2);
  // The last eight bytes stand in text order, two digits each, with dashes before bytes 8 and 10.
  for (size_t Index = 8; Index < 16; ++Index) {
    if (Index == 8 || Index == 10) Text->Take("-");
    Guid[Index] = static_cast<uint8_t>(Text->Digits(16, 2));
  }
}

bool ParseNode(TEXT_READER *Text, BYTE_WRITER *Out) {
  uint8_t *Node = nullptr;
  // A leading backslash marks a file path. It runs up to the next slash or the end of the text and
  // has no closing parenthesis, hence the separate return.
  if (Text->At < Text->End && *Text->At == u'\\') {
    const char16_t *Start = Text->At;
    while (Text->At < Text->End && *Text->At != u'/') ++Text->At;
    const size_t Count = static_cast<size_t>(Text->At - Start);
    // The extra unit is the NUL, already zero from Node: "\EFI" has 4 units and takes 4 + 2 * 5 =
    // 14 bytes.
    Node = Out->Node(MEDIA_DEVICE_PATH, kSubTypeFilePath, kDevicePathHeaderSize + 2 * (Count + 1));
    if (Node == nullptr) return false;
    for (size_t Index = 0; Index < Count; ++Index) Store(Node + 4 + 2 * Index, Start[Index], 2);
    return true;
  }
  // The literals include the parenthesis, so "Pci(" cannot match the start of "PciRoot(". A Try
  // that fails consumes nothing, which lets the next form start at the same place.
  if (Text->Try("PciRoot(")) {
    Node = Out->Node(ACPI_DEVICE_PATH, kSubTypeAcpi, kAcpiNodeLength);
    if (Node == nullptr) return false;
    Store(Node + kAcpiHidOffset, kPciRootHid, 4);
    Store(Node + kAcpiUidOffset, Text->Hex(), 4);
  } else if (Text->Try("Pci(")) {
    Node = Out->Node(HARDWARE_DEVICE_PATH, kSubTypePci, 6);
    if (Node == nullptr) return false;
    Node[kPciDeviceOffset] = static_cast<uint8_t>(Text->Hex());
    Text->Take(",");
    Node[kPciFunctionOffset] = static_cast<uint8_t>(Text->Hex());
  } else if (Text->Try("Sata(")) {
    Node = Out->Node(MESSAGING_DEVICE_PATH, kSubTypeSata, kSataNodeLength);
    if (Node == nullptr) return false;
    Store(Node + kSataHbaPortOffset, Text->Hex(), 2);
    Text->Take(",");
    Store(Node + kSataMultiplierPortOffset, Text->Hex(), 2);
    Text->Take(",");
    Store(Node + kSataLunOffset, Text->Hex(), 2);
  } else if (Text->Try("NVMe(")) {
    Node = Out->Node(MESSAGING_DEVICE_PATH, kSubTypeNVMe, kNvmeNodeLength);
    if (Node == nullptr) return false;
    Store(Node + kNvmeNamespaceIdOffset, Text->Hex(), 4);
    // Most significant byte first in the text.
    for (size_t Index = 8; Index-- > 0;) {
      // Index 7 comes first, after the comma that ends the namespace, so the first pair of digits
      // lands at the highest offset.
      Text->Take(Index == 7 ? "," : "-");
      Node[kNvmeEui64Offset + Index] = static_cast<uint8_t>(Text->Digits(16, 2));
    }
  } else if (Text->Try("USB(")) {
    Node = Out->Node(MESSAGING_DEVICE_PATH, kSubTypeUSB, kUsbNodeLength);
    if (Node == nullptr) return false;
    Node[kUsbParentPortOffset] = static_cast<uint8_t>(Text->Hex());
    Text->Take(",");
    Node[kUsbInterfaceOffset] = static_cast<uint8_t>(Text->Hex());
  } else if (Text->Try("HD(")) {
    Node = Out->Node(MEDIA_DEVICE_PATH, kSubTypeHD, kHdNodeLength);
    if (Node == nullptr) return false;
    // Ten decimal digits are enough for the largest 32-bit number, 4294967295.
    Store(Node + kHdPartitionNumberOffset, Text->Digits(10, 10), 4);
    if (Text->Try(",GPT,")) {
      ReadGuid(Text, Node + kHdSignatureOffset);
      Node[kHdPartitionFormatOffset] = kHdPartitionFormatGpt;
      Node[kHdSignatureTypeOffset] = kHdSignatureTypeGuid;
    } else {
      // The last accepted form, so Take is used and a mismatch ends the parse.
      if (!Text->Take(",MBR,")) return false;
      Store(Node + kHdSignatureOffset, Text->Hex(), 4);
      Node[kHdPartitionFormatOffset] = kHdPartitionFormatPcAt;
      Node[kHdSignatureTypeOffset] = kHdSignatureTypeMbr;
    }
    Text->Take(",");
    Store(Node + kHdPartitionStartOffset, Text->Hex(), 8);
    Text->Take(",");
    Store(Node + kHdPartitionSizeOffset, Text->Hex(), 8);
  } else {
    return false;
  }
  // The one place where the unchecked reads above are judged, through Ok.
  return Text->Take(")") && Text->Ok;
}

// Writes without any bounds check; HandPathToText makes sure of the room beforehand.
struct TEXT_WRITER {
  char16_t *At;

  void Put(const char *Ascii) {
    while (*Ascii != 0) *At++ = static_cast<char16_t>(*Ascii++);
  }
  // Collects digits from the lowest up and writes them in reverse, padded to Width: 0x1F with
  // Width 4 gives "001F". The do loop makes 0 print as "0", and 16 entries hold any 64-bit value.
  void Digits(uint64_t Value, int Width) {
    static const char kDigits[] = "0123456789ABCDEF";
    char16_t Reversed[16];
    int Count = 0;
    do {
      Reversed[Count++] = static_cast<char16_t>(kDigits[Value & 15]);
      Value >>= 4;
    } while (Value != 0);
    while (Count < Width) Reversed[Count++] = u'0';
    while (Count > 0) *At++ = Reversed[--Count];
  }
  void Hex(uint64_t Value) {
    Put("0x");
    Digits(Value, 0);
  }
  void Decimal(uint64_t Value) {
    // The largest 64-bit value has 20 decimal digits.
    char16_t Reversed[20];
    int Count = 0;
    do {
      Reversed[Count++] = static_cast<char16_t>(u'0' + Value % 10);
      Value /= 10;
    } while (Value != 0);
    while (Count > 0) *At++ = Reversed[--Count];
  }
  void Guid(const uint8_t *Guid) {
    Digits(Load(Guid, 4), 8);
    Put("-");
    Digits(Load(Guid + 4, 2), 4);
    Put("-");
    Digits(Load(Guid + 6, 2), 4);
    Put("-");
    for (size_t Index = 8; Index < 16; ++Index) {
      // The dash before byte 8 is already written above, so the loop adds only the one before byte
      // 10.
      if (Index == 10) Put("-");
      Digits(Guid[Index], 2);
    }
  }
};

// The longest text of a kind other than the file path (HD with a GUID).
constexpr size_t kLongestFixedText = 96;

// Appends one node's text, or returns false for a kind it does not know. Each fixed kind must have
// its exact length, which also keeps the field reads inside the node. Text may already have been
// written when it returns false, as with an unknown HD signature type.
bool RenderNode(const uint8_t *Node, size_t Length, TEXT_WRITER *Out) {
  const uint8_t Type = Node[0], SubType = Node[1];
  if (Type == MEDIA_DEVICE_PATH && SubType == kSubTypeFilePath) {
    // Needs two whole bytes per unit, so an odd last byte is ignored; a NUL ends the name early.
    for (size_t Offset = 4; Offset + 1 < Length; Offset += 2) {
      const auto C = static_cast<char16_t>(Load(Node + Offset, 2));
      if (C == 0) break;
      *Out->At++ = C;
    }
    return true;
  }
  if (Type == ACPI_DEVICE_PATH && SubType == kSubTypeAcpi && Length == kAcpiNodeLength &&
      Load(Node + kAcpiHidOffset, 4) == kPciRootHid) {
    Out->Put("PciRoot(");
    Out->Hex(Load(Node + kAcpiUidOffset, 4));
  } else if (Type == HARDWARE_DEVICE_PATH && SubType == kSubTypePci && Length == 6) {
    Out->Put("Pci(");
    Out->Hex(Node[kPciDeviceOffset]);
    Out->Put(",");
    Out->Hex(Node[kPciFunctionOffset]);
  } else if (Type == MESSAGING_DEVICE_PATH && SubType == kSubTypeSata &&
             Length == kSataNodeLength) {
    Out->Put("Sata(");
    Out->Hex(Load(Node + kSataHbaPortOffset, 2));
    Out->Put(",");
    Out->Hex(Load(Node + kSataMultiplierPortOffset, 2));
    Out->Put(",");
    Out->Hex(Load(Node + kSataLunOffset, 2));
  } else if (Type == MESSAGING_DEVICE_PATH && SubType == kSubTypeNVMe &&
             Length == kNvmeNodeLength) {
    Out->Put("NVMe(");
    Out->Hex(Load(Node + kNvmeNamespaceIdOffset, 4));
    for (size_t Index = 8; Index-- > 0;) {
      Out->Put(Index == 7 ? "," : "-");
      Out->Digits(Node[kNvmeEui64Offset + Index], 2);
    }
  } else if (Type == MESSAGING_DEVICE_PATH && SubType == kSubTypeUSB && Length == kUsbNodeLength) {
    Out->Put("USB(");
    Out->Hex(Node[kUsbParentPortOffset]);
    Out->Put(",");
    Out->Hex(Node[kUsbInterfaceOffset]);
  } else if (Type == MEDIA_DEVICE_PATH && SubType == kSubTypeHD && Length == kHdNodeLength) {
    Out->Put("HD(");
    Out->Decimal(Load(Node + kHdPartitionNumberOffset, 4));
    if (Node[kHdSignatureTypeOffset] == kHdSignatureTypeGuid) {
      Out->Put(",GPT,");
      Out->Guid(Node + kHdSignatureOffset);
    } else if (Node[kHdSignatureTypeOffset] == kHdSignatureTypeMbr) {
      // Padded to eight digits, unlike the other hexadecimal fields; ParseNode reads it back with
      // the same Hex.
      Out->Put(",MBR,0x");
      Out->Digits(Load(Node + kHdSignatureOffset, 4), 8);
    } else {
      return false;
    }
    Out->Put(",");
    Out->Hex(Load(Node + kHdPartitionStartOffset, 8));
    Out->Put(",");
    Out->Hex(Load(Node + kHdPartitionSizeOffset, 8));
  } else {
    return false;
  }
  Out->Put(")");
  return true;
}

}  // namespace

size_t HandTextToPath(const char16_t *Text, size_t Length, uint8_t *Out, size_t Room) {
  TEXT_READER Reader{Text, Text + Length};
  BYTE_WRITER Writer{Out, Out + Room};
  while (Reader.At < Reader.End) {
    if (!ParseNode(&Reader, &Writer)) return 0;
    // Nodes must be separated by a slash. One slash after the last node is accepted, since the
    // loop then simply ends.
    if (Reader.At < Reader.End && !Reader.Take("/")) return 0;
  }
  // Every success includes this 4-byte node, so even empty text returns 4 and 0 can only mean
  // failure.
  uint8_t *End = Writer.Node(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4);
  return End == nullptr ? 0 : static_cast<size_t>(Writer.At - Out);
}

size_t HandPathToText(const uint8_t *Path, size_t Size, char16_t *Out, size_t Room) {
  TEXT_WRITER Writer{Out};
  size_t Offset = 0;
  for (;;) {
    // Offset never passes Size, so the subtraction cannot wrap. A full header must remain before
    // its length field is read.
    if (Size - Offset < kDevicePathHeaderSize) return SIZE_MAX;
    const uint8_t *Node = Path + Offset;
    const size_t Length = Load(Node + 2, 2);
    // A length below the header size could keep the loop from advancing, and one beyond the
    // remaining bytes would lead reads past the path.
    if (Length < kDevicePathHeaderSize || Length > Size - Offset) return SIZE_MAX;
    if (Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) break;
    // Room for the separator, the node's longest text and the NUL.
    const size_t Used = static_cast<size_t>(Writer.At - Out);
    // Length / 2 covers a file path's units. The test is deliberately generous: a 42-byte node
    // needs 2 + 96 + 21 = 119 free units, even if its text is shorter.
    if (Room - Used < 2 + kLongestFixedText + Length / 2) return SIZE_MAX;
    if (Offset != 0) *Writer.At++ = u'/';
    if (!RenderNode(Node, Length, &Writer)) return SIZE_MAX;
    Offset += Length;
  }
  *Writer.At = 0;
  // The count leaves out the closing NUL.
  return static_cast<size_t>(Writer.At - Out);
}
