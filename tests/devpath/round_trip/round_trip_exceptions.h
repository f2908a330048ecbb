// The forms that the notation itself makes one-way: rendering the node and
// parsing its text does not give the node back. One list, shared by the
// round-trip tests and the round-trip fuzzer; no test framework needed.
#pragma once

#include <string>
#include <vector>

#include "devpath/from_text/text_to_node_table.h"
#include "devpath/to_text/device_path_to_text.h"
#include "devpath/messaging_storage_layout.h"
#include "round_trip_corpus.h"
#include "unaligned.h"

namespace round_trip {

// Length is tested first, so the type bytes are read only in a node that has them, and an empty
// node is no kind at all. Callers pass as MinimumLength the end of the fields they read next, so
// the && or early return after this call also guards those reads.
inline bool IsKind(const Bytes &Node, UINT8 Type, UINT8 SubType, size_t MinimumLength = 4) {
  return Node.size() >= MinimumLength && Node[0] == Type && Node[1] == SubType;
}
// The Field readers do no bounds check: the caller must already know that Offset plus the field's
// width lies inside Node.
inline UINT16 Field16(const Bytes &Node, size_t Offset) {
  return ReadUnaligned16(Node.data() + Offset);
}
inline UINT32 Field32(const Bytes &Node, size_t Offset) {
  return ReadUnaligned32(Node.data() + Offset);
}
inline UINT64 Field64(const Bytes &Node, size_t Offset) {
  return ReadUnaligned64(Node.data() + Offset);
}

// The length test must come before the GUID read, which takes 16 bytes from offset 4.
inline bool IsMessagingVendor(const Bytes &Node, const EFI_GUID &Guid) {
  return IsKind(Node, 3, 10, kVendorNodeMinimumLength) &&
         GuidEquals(ReadUnalignedGuid(Node.data() + 4), Guid);
}

// The DeviceTopology word as its named form shows it: SasEx always, the SAS
// vendor node only under shortcuts.
inline bool ShownTopology(const Bytes &Node, bool Shortcuts, UINT16 *Word) {
  // Word is written only when the result is true. Callers pass an uninitialised variable and may
  // read it only after a true result, which their && order ensures.
  if (IsKind(Node, 3, 22, 24)) {
    *Word = Field16(Node, 20);
    return true;
  }
  // The word of the vendor form lies at offset 40, so the length test has to precede its read.
  if (Shortcuts && IsMessagingVendor(Node, kSasGuid) && Node.size() >= kSasVendorNodeLength) {
    *Word = Field16(Node, 40);
    return true;
  }
  return false;
}

// The Length that a kind's own parser gives, for kinds of one fixed layout
// whose formatter shows that layout only; 0 for the others.
inline size_t LayoutLength(const Bytes &Node) {
  // A node without a whole header has no type to look up, so it gets 0 like a kind without a fixed
  // layout.
  if (Node.size() < kDevicePathHeaderSize) return 0;
  // These two kinds take their full length from here and not from the rule's minimum:
  // LengthOtherThanItsLayout matches an IPv4 node that is long enough for the named form but is
  // not 27 bytes.
  if (IsKind(Node, 3, 12)) return 27;
  if (IsKind(Node, 3, 13)) return 60;
  const NODE_TEXT_RULE *Rule = FindNodeTextRule(Node[0], Node[1]);
  if (Rule == nullptr || Rule->Check != kNodeTextLengthOnly) return 0;
  // These kinds carry a payload of varying length that their text does show. Giving their minimum
  // as a layout would list longer nodes as one-way although they round-trip, and ExpectRoundTrip
  // fails on that.
  const bool Variable = IsKind(Node, 1, 4) || IsKind(Node, 4, 3) || IsKind(Node, 2, 3) ||
                        IsKind(Node, 3, 16) || IsKind(Node, 3, 31) || IsKind(Node, 3, 24);
  return Variable ? 0 : Rule->MinimumLength;
}

// The texts a node shows from its own string fields, as its formatter reads
// them (up to a NUL, or to the end of the node): the AcpiEx strings, the
// iSCSI target name, the BBS description, the Wi-Fi SSID, the URI, the USB
// WWID serial number and the file path.
inline std::vector<std::u16string> ShownStrings(const Bytes &Node) {
  std::vector<std::u16string> Out;
  // Collects up to To, the node's end or a NUL, and returns the offset just past that NUL, so that
  // calls can be chained over adjacent strings. A start beyond the end adds an empty text and
  // reads nothing.
  auto Ascii = [&](size_t From, size_t To) {
    std::u16string Text;
    for (size_t Index = From; Index < To && Index < Node.size() && Node[Index] != 0; ++Index)
      Text += Node[Index];
    Out.push_back(Text);
    return From + Text.size() + 1;
  };
  auto Utf16 = [&](size_t From) {
    std::u16string Text;
    // Both bytes of a unit must lie inside the node, so an odd last byte is left out.
    for (size_t Index = From; Index + 1 < Node.size() && Field16(Node, Index) != 0; Index += 2) {
      Text += static_cast<char16_t>(Field16(Node, Index));
    }
    Out.push_back(Text);
  };
  if (IsKind(Node, 2, 2, 19)) {
    // The innermost call runs first and reads the string at 16; each result is the start of the
    // next string. With bytes 0, 'A', 0, 0 from 16 on, the starts are 16, 17 and 19 and the texts
    // are "", "A" and "".
    Ascii(Ascii(Ascii(16, Node.size()), Node.size()), Node.size());
  } else if (IsKind(Node, 3, 19, 19)) {
    Ascii(18, Node.size());
  } else if (IsKind(Node, 5, 1, 9)) {
    Ascii(8, Node.size());
  } else if (IsKind(Node, 3, 28, 36)) {
    // The field is 32 bytes and may be full with no NUL, so it is bounded by 36 and not by the
    // node's end.
    Ascii(4, 36);
  } else if (IsKind(Node, 3, 24)) {
    Ascii(4, Node.size());
  } else if (IsKind(Node, 3, 16, 10)) {
    Utf16(10);
  } else if (IsKind(Node, 4, 4, 6)) {
    Utf16(4);
  }
  return Out;
}

// Whether "(" and ")" in Text pair up, no ")" before its "(".
inline bool ParenthesesPair(const std::u16string &Text) {
  size_t Depth = 0;
  for (char16_t Unit : Text) {
    if (Unit == u'(') ++Depth;
    // Depth is compared before it is decremented, and the wrap below 0 does not matter because the
    // function returns at once. ")(" fails here although its counts agree.
    if (Unit == u')' && Depth-- == 0) return false;
  }
  return Depth == 0;
}

// Whether a file path's text is itself NAME(PARAMETERS) of a known node name.
inline bool ReadsAsNodeText(const std::u16string &Text) {
  const size_t Open = Text.find(u'(');
  if (Open == std::u16string::npos || Text.empty() || Text.back() != u')') return false;
  size_t Depth = 0;
  for (size_t Index = Open; Index < Text.size(); ++Index) {
    if (Text[Index] == u'(') ++Depth;
    // The scan starts on the first "(", so Depth is at least 1 here and cannot wrap. That
    // parenthesis has to close on the last character: "Pci(1,2)" passes, while "Pci(1)(2)" closes
    // early and is no node text.
    if (Text[Index] == u')' && --Depth == 0) {
      if (Index + 1 != Text.size()) return false;
      break;
    }
  }
  for (const TEXT_TO_NODE_ROW *Row = TextToNodeTable; Row->Name != nullptr; ++Row) {
    // The compare takes the whole of the row's name, so "Pc(1)" does not match a row named "Pci".
    // Name[Open] is read only after the texts agree, when it is the terminator.
    if (Text.compare(0, Open, Row->Name) == 0 && Row->Name[Open] == 0) return true;
  }
  return false;
}

// A form that the notation makes one-way: rendering the node and parsing the
// text does not give the node back, for the reason given.
struct ROUND_TRIP_EXCEPTION {
  // ExpectRoundTrip prints this when a listed node round-trips after all.
  const char *Label;
  const char *Reason;
  // Node is empty when the text gave no node; Shortcuts is AllowShortcuts.
  bool (*Matches)(const Bytes &Node, bool Shortcuts);
};

// NOLINTNEXTLINE(readability-function-size): a case table, one case a row
inline const std::vector<ROUND_TRIP_EXCEPTION> &RoundTripExceptions() {
  // Built once, on the first call, and kept for the life of the program, so pointers to its rows
  // stay valid. Every predicate may be called with any node, even an empty one, and must check
  // type and length before it reads a field.
  static const std::vector<ROUND_TRIP_EXCEPTION> List = {
      {"NoNodeForDnsWithoutServers",
       "Dns() parses to nothing: a DNS node without a server is not built",
       [](const Bytes &Node, bool) { return Node.empty(); }},
      {"UartBaudRate0", "Uart renders a baud rate of 0 as DEFAULT, which parses as 115200",
       [](const Bytes &Node, bool) { return IsKind(Node, 3, 14, 19) && Field64(Node, 8) == 0; }},
      {"UartDataBits0", "Uart renders 0 data bits as DEFAULT, which parses as 8",
       [](const Bytes &Node, bool) { return IsKind(Node, 3, 14, 19) && Node[16] == 0; }},
      {"UartParityUnnamed", "Uart renders a parity above 5 as x, which parses as the number 0",
       [](const Bytes &Node, bool) { return IsKind(Node, 3, 14, 19) && Node[17] > 5; }},
      {"UartStopBitsUnnamed", "Uart renders stop bits above 3 as x, which parses as the number 0",
       [](const Bytes &Node, bool) { return IsKind(Node, 3, 14, 19) && Node[18] > 3; }},
      {"AcpiHidNotPnp",
       "Acpi renders a HID that is not a PNP id as a number, which the EISA reader packs as "
       "letters",
       [](const Bytes &Node, bool) {
         // The low 16 bits hold the packed letters PNP as 0x41D0; the high half is the product
         // number. 0x0A0341D0 is therefore a PNP id and does not match.
         return IsKind(Node, 2, 1, 12) && (Field32(Node, 4) & 0xFFFF) != 0x41D0;
       }},
      {"AcpiExpDropsUid",
       "AcpiEx with only a UID string renders in the AcpiExp form, which has no UID number",
       [](const Bytes &Node, bool) {
         // The form is chosen when the first string is empty and the second is not. Only a UID
         // number other than 0 at offset 8 is lost by it, since 0 is what reads back.
         if (!IsKind(Node, 2, 2, 19) || Field32(Node, 8) == 0 || Node[16] != 0 || Node[17] == 0)
           return false;
         // Walks over the second string to its NUL; the byte after that must be the NUL of an
         // empty third string. With 0, 'A', 0, 0 from offset 16, Cid stops at 18 and byte 19
         // decides. An unterminated second string gives false.
         size_t Cid = 17;
         while (Cid < Node.size() && Node[Cid] != 0) ++Cid;
         return Cid + 1 < Node.size() && Node[Cid + 1] == 0;
       }},
      {"AtaUnnamedChannelOrDrive",
       "Ata renders every channel and drive value but 1 as Primary and Master, which parse as 0",
       [](const Bytes &Node, bool) {
         return IsKind(Node, 3, 1, 8) && (Node[4] > 1 || Node[5] > 1);
       }},
      {"TopologyWithoutKind",
       "the topology text of a word with no kind and bit 7 clear is NoTopology, which parses as 0",
       [](const Bytes &Node, bool Shortcuts) {
         UINT16 Word;
         // 0x8F keeps the kind in bits 0 to 3 and bit 7. A word of 0x0040 leaves 0 and is lost,
         // while the word 0 is exactly what NoTopology parses to, so it is not listed.
         return ShownTopology(Node, Shortcuts, &Word) && (Word & 0x8F) == 0 && Word != 0;
       }},
      {"TopologyKindOneWithBay",
       "the topology text of kind 1 shows no drive bay, so its bay bits read back as 0",
       [](const Bytes &Node, bool Shortcuts) {
         UINT16 Word;
         // The bay bits are in the high byte: 0x0101 matches, 0x0001 does not.
         return ShownTopology(Node, Shortcuts, &Word) && (Word & 0x8F) == 1 && (Word >> 8) != 0;
       }},
      {"HdMbrTypeNotShown",
       "HD does not show MBRType; the MBR and GPT keywords set it to 1 and 2, a number leaves it 0",
       [](const Bytes &Node, bool) {
         if (!IsKind(Node, 4, 1, 42)) return false;
         const UINT8 SignatureType = Node[41];
         // Compares MBRType with the value that parsing would set. SignatureType 2 with MBRType 2
         // round-trips; 2 with 1 does not, and SignatureType 3 round-trips only with MBRType 0.
         return Node[40] != (SignatureType == 1 || SignatureType == 2 ? SignatureType : 0);
       }},
      {"EndOfInstanceIsSeparator",
       "the end-of-instance node renders as the instance separator, which a node text reads as a "
       "file path",
       [](const Bytes &Node, bool) { return IsKind(Node, 0x7F, 1); }},
      {"LengthOtherThanItsLayout",
       "a formatter shows its kind's layout only, so a generic node of another Length parses back "
       "at the "
       "layout's Length",
       [](const Bytes &Node, bool) {
         const size_t Layout = LayoutLength(Node);
         if (Layout == 0) return false;
         // A node below the minimum is written in the generic form, which keeps all its bytes, so
         // only nodes long enough for the named form can lose their Length.
         return Node.size() >= FindNodeTextRule(Node[0], Node[1])->MinimumLength &&
                Node.size() != Layout;
       }},
      {"NamedVendorFormHidesBytes",
       "under shortcuts a known messaging vendor GUID renders its named form, which shows no bytes "
       "past "
       "its own fields",
       [](const Bytes &Node, bool Shortcuts) {
         if (!Shortcuts) return false;
         // These five forms have no fields of their own, so a single byte after the GUID is
         // already lost. The two forms below have fields and are measured against their own
         // lengths.
         for (const EFI_GUID *Guid :
              {&kPcAnsiGuid, &kVt100Guid, &kVt100PlusGuid, &kVtUtf8Guid, &kDebugPortGuid}) {
           if (IsMessagingVendor(Node, *Guid)) return Node.size() > kVendorNodeMinimumLength;
         }
         if (IsMessagingVendor(Node, kUartFlowControlGuid))
           return Node.size() > kUartFlowControlNodeLength;
         if (IsMessagingVendor(Node, kSasGuid)) return Node.size() > kSasVendorNodeLength;
         return false;
       }},
      {"FlowControlMapUnnamed",
       "under shortcuts UartFlowCtrl names only the low two bits of FlowControlMap: 3 renders "
       "nothing, "
       "higher bits are dropped",
       [](const Bytes &Node, bool Shortcuts) {
         // The length test guards the 32-bit read at offset 20. Values 0 to 2 have names and
         // round-trip; 4 has both low bits clear and would read back as 0.
         return Shortcuts && IsMessagingVendor(Node, kUartFlowControlGuid) &&
                Node.size() >= kUartFlowControlNodeLength && Field32(Node, 20) > 2;
       }},
      {"FilePathEmpty", "an empty file path renders as the empty text, which is no node text",
       [](const Bytes &Node, bool) { return IsKind(Node, 4, 4, 6) && Field16(Node, 4) == 0; }},
      {"FieldTheTextDoesNotShow",
       "Reserved fields and the IP ports have no place in the text and read back as 0",
       [](const Bytes &Node, bool) {
         // These five kinds share one test because each keeps its Reserved field in the 4 bytes
         // after the header.
         const bool ReservedKind = IsKind(Node, 3, 3, 24) || IsKind(Node, 3, 21, 24) ||
                                   IsKind(Node, 3, 4, 16) || IsKind(Node, 3, 14, 19) ||
                                   IsKind(Node, 4, 8, 24);
         if (ReservedKind) return Field32(Node, 4) != 0;
         // One 32-bit read covers both 16-bit ports, here and at offset 36 for IPv6.
         if (IsKind(Node, 3, 12, 19)) return Field32(Node, 12) != 0;
         if (IsKind(Node, 3, 13, 43)) return Field32(Node, 36) != 0;
         return false;
       }},
      {"PartialValueNotShown",
       "AcpiAdr, Dns and UsbWwid show whole values only (32-bit ADRs, 16-byte server slots, "
       "UTF-16 serial units), so bytes after the last whole one read back as nothing",
       [](const Bytes &Node, bool) {
         // The constants are the offsets where the repeated values begin. An AcpiAdr node of 14
         // bytes has 6 after offset 8, one whole ADR and 2 bytes over, so it matches.
         if (IsKind(Node, 2, 3, 8)) return (Node.size() - 8) % 4 != 0;
         if (IsKind(Node, 3, 31, 5)) return (Node.size() - 5) % 16 != 0;
         if (IsKind(Node, 3, 16, 10)) return (Node.size() - 10) % 2 != 0;
         return false;
       }},
      {"DnsSlotTheTextDoesNotShow",
       "Dns shows an IPv4 server from the first 4 bytes of its 16-byte slot, and any IsIPv6 other "
       "than 0 as IPv6, which parses as 1",
       [](const Bytes &Node, bool) {
         if (!IsKind(Node, 3, 31, 5)) return false;
         if (Node[4] > 1) return true;
         if (Node[4] == 1) return false;
         // Only whole slots are checked; a partial last one belongs to PartialValueNotShown. In
         // the slot at 5 the text shows bytes 5 to 8, so any byte from 9 to 20 that is not 0 is
         // lost.
         for (size_t Slot = 5; Slot + 16 <= Node.size(); Slot += 16) {
           for (size_t Index = Slot + 4; Index < Slot + 16; ++Index) {
             if (Node[Index] != 0) return true;
           }
         }
         return false;
       }},
      {"NarrowedTextWithNul",
       "texts stored one byte per character keep each unit's low byte, so a unit such as U+0100 "
       "becomes a NUL "
       "that ends the rendered text early",
       [](const Bytes &Node, bool) {
         auto Nuls = [&](size_t From, size_t To) {
           size_t Count = 0;
           for (size_t Index = From; Index < To && Index < Node.size(); ++Index)
             Count += Node[Index] == 0;
           return Count;
         };
         // Three strings need three terminators, so a fourth NUL must lie inside the data.
         if (IsKind(Node, 2, 2, 19)) return Nuls(16, Node.size()) > 3;
         // The last byte is left out as the string's own terminator; the URI below has none and is
         // searched to its end.
         if (IsKind(Node, 3, 19, 19)) return Nuls(18, Node.size() - 1) != 0;
         if (IsKind(Node, 5, 1, 9)) return Nuls(8, Node.size() - 1) != 0;
         if (IsKind(Node, 3, 24)) return Nuls(4, Node.size()) != 0;
         if (IsKind(Node, 3, 28, 36)) {
           size_t End = 4;
           while (End < 36 && Node[End] != 0) ++End;
           // After the first NUL the rest of the field must be padding. For "AB", End is 6 and all
           // 30 remaining bytes have to be 0; a full field gives End 36 and compares 0 with 0.
           return Nuls(End, 36) != 36 - End;
         }
         return false;
       }},
      {"TextBreaksTheNotation",
       "a string field is shown as it stands: unpaired parentheses in it end or extend the node "
       "text, a comma "
       "splits it into two parameters, and a file path whose text is a known node's text parses as "
       "that node",
       [](const Bytes &Node, bool) {
         const std::vector<std::u16string> Strings = ShownStrings(Node);
         // A file path is not wrapped in a name and parentheses, so commas and unpaired
         // parentheses do not count against it; only a text that reads as a whole node does.
         if (IsKind(Node, 4, 4, 6)) return !Strings.empty() && ReadsAsNodeText(Strings[0]);
         for (const std::u16string &Text : Strings) {
           if (!ParenthesesPair(Text) || Text.find(u',') != std::u16string::npos) return true;
         }
         return false;
       }},
  };
  return List;
}

// The first matching row wins, and nullptr means that the node must round-trip. ExpectRoundTrip
// requires a listed node to fail the trip, so a predicate that is too wide breaks the tests just
// as one that is too narrow does.
inline const ROUND_TRIP_EXCEPTION *FindException(const Bytes &Node, bool Shortcuts) {
  for (const ROUND_TRIP_EXCEPTION &Exception : RoundTripExceptions()) {
    if (Exception.Matches(Node, Shortcuts)) return &Exception;
  }
  return nullptr;
}

}  // namespace round_trip
