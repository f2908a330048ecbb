// The parameters of every node name of the text notation, in text order: a
// snake_case name, how the node's parser reads the parameter's text, where
// the node keeps the value and how its formatter shows it. The strict text
// check reads it, and the structured JSON fields of a node are read from the
// node's bytes through it; the parsers and formatters themselves do not.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "devpath/node_value_names.h"

enum class NODE_PARAMETER_KIND : uint8_t {
  Number,           // decimal, or hexadecimal after "0x"; at most Maximum
  HexNumber,        // hexadecimal with or without "0x"; at most Maximum
  Keyword,          // one of Keywords
  KeywordOrNumber,  // one of Keywords, else a Number
  Guid,             // 8-4-4-4-12 hexadecimal digits
  Ipv4Address,      // four dotted decimal bytes
  Ipv6Address,      // eight groups of up to four hexadecimal digits, one "::" gap at most
  DnsAddress,       // an address of the family of the node's first address
  HexBytes,         // two hexadecimal digits a byte: Size bytes, or any number when Size is 0
  MacAddress,       // 6 bytes for the interface types 0 and 1, 32 for the others
  EisaId,           // three letters, then the product number in hexadecimal
  EisaIdOrZero,     // "0" for none, else an EisaId
  Eui64,            // up to eight "-"-separated groups of two hexadecimal digits, first byte last
  HdSignature,      // a 32-bit Number after MBR, a Guid after GPT, not read otherwise
  AsciiText,        // one byte a character: Size characters at most, or no limit of its own
  Utf16Text,        // kept as it stands
};

// A keyword that the node's parser knows (or that the node's formatter writes
// and the parser reads as the same value), and the value it stands for.
struct NODE_KEYWORD {
  std::u16string_view Text;
  uint64_t Value;
};

// The node keeps the value in no field of its own: bits of a shared word, or
// a place that depends on other values.
inline constexpr uint16_t kNoFieldOffset = 0xFFFF;

// How a stored value picks the formatter's word for it.
enum class NODE_WORD_PICK : uint8_t {
  Stored,       // the value itself
  IsOne,        // 1 for the value 1, else 0
  NonZero,      // 1 for any value but 0
  AtMost,       // the value, or Operand when larger
  Masked,       // the value's bits of Operand
  FirstFlag,    // the first word's value, in list order, whose bits are all set; else 0
  SasTopology,  // parameter Operand of the core's text of the topology word
};

// What the node's formatter shows of a value, beyond its kind.
struct NODE_VALUE_SHOWN {
  NODE_VALUE_NAME_LIST Words = {nullptr};  // the formatter's words by value, or none
  NODE_WORD_PICK Pick = NODE_WORD_PICK::Stored;
  uint64_t Operand = 0;
  const char16_t *Otherwise = nullptr;  // shown for a value without a word; null: the number
  // The UINT16 that the value shares with others, for a parameter without a
  // field of its own.
  uint16_t WordOffset = kNoFieldOffset;
  uint16_t OnlyAtLength = 0;  // shown only by a node of this Length; 0: by every node
  bool HexUnlessPnp = false;  // an EISA id of another vendor than PNP shows as 0x and 8 digits
};

struct NODE_PARAMETER {
  const char *Name;  // snake_case, unique within the node
  NODE_PARAMETER_KIND Kind;
  uint16_t Offset;   // of the field from the node's start, or kNoFieldOffset
  uint16_t Size;     // bytes of the field; for texts the characters kept (0: as many as fit)
  uint64_t Maximum;  // the largest number the field keeps (number kinds)
  std::span<const NODE_KEYWORD> Keywords;
  bool BigEndian;  // stored most significant byte first
  // A text among the node's NUL-terminated texts (the list's TextsOffset):
  // which one, counted in the node's order, not the text's.
  uint8_t TextIndex = 0;
  NODE_VALUE_SHOWN Shown = {};
};

struct NODE_PARAMETER_LIST {
  std::u16string_view Name;  // the node name, as TextToNodeTable has it
  std::span<const NODE_PARAMETER> Parameters;
  // The last parameter repeats to the end of the list (AcpiAdr, Dns); the
  // node keeps each repetition Stride bytes after the one before.
  bool LastRepeats;
  uint16_t Stride;
  // Where the node's NUL-terminated texts begin (AcpiEx's _HIDSTR, _UIDSTR,
  // _CIDSTR), or 0 when it has none.
  uint16_t TextsOffset = 0;
};

// Every node name, in the order of TextToNodeTable.
[[nodiscard]] std::span<const NODE_PARAMETER_LIST> NodeParameterLists();
// The list of the node name Name (compared exactly), or nullptr.
[[nodiscard]] const NODE_PARAMETER_LIST *FindNodeParameters(std::u16string_view Name);
