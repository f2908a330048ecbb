// Helpers for node formatter tests: nodes written as hexadecimal pieces, and
// formatters called through their NodeToTextTable row on a copy of the node
// that ends exactly where its allocation ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "devpath/from_text/text_to_node_table.h"
#include "devpath/to_text/node_to_text_table.h"
#include "host/host_pool.h"
#include "memory_pool.h"

namespace node_render {

using Bytes = std::vector<UINT8>;

// Hexadecimal pieces, blanks ignored, so a node reads field by field.
inline Bytes Hex(std::initializer_list<std::string> Pieces) {
  Bytes Result;
  for (const std::string &Piece : Pieces) {
    std::string Digits;
    for (char C : Piece) {
      if (C != ' ') Digits += C;
    }
    EXPECT_EQ(Digits.size() % 2, 0u) << "odd digit count in " << Piece;
    for (size_t Index = 0; Index + 1 < Digits.size(); Index += 2) {
      Result.push_back(static_cast<UINT8>(std::stoul(Digits.substr(Index, 2), nullptr, 16)));
    }
  }
  return Result;
}

// The bytes of an ASCII text, without a NUL.
inline Bytes Ascii(const std::string &Text) { return Bytes(Text.begin(), Text.end()); }

// The bytes of a UTF-16LE text, without a NUL.
inline Bytes Utf16(const std::string &Text) {
  Bytes Result;
  for (char C : Text) {
    Result.push_back(static_cast<UINT8>(C));
    Result.push_back(0);
  }
  return Result;
}

inline Bytes Zeros(size_t Count) { return Bytes(Count, 0); }

inline Bytes Le(UINT64 Value, size_t Size) {
  Bytes Result;
  for (size_t Index = 0; Index < Size; ++Index) Result.push_back(static_cast<UINT8>(Value >> (8 * Index)));
  return Result;
}

// The stored bytes of a GUID text: the first three groups little-endian.
inline Bytes Guid(const std::string &Text) {
  const Bytes Plain = Hex({Text.substr(0, 8), Text.substr(9, 4), Text.substr(14, 4),
                           Text.substr(19, 4), Text.substr(24, 12)});
  return {Plain[3], Plain[2], Plain[1], Plain[0], Plain[5], Plain[4], Plain[7], Plain[6],
          Plain[8], Plain[9], Plain[10], Plain[11], Plain[12], Plain[13], Plain[14], Plain[15]};
}

// A node of the given kind whose Length covers the header and the payload
// pieces, concatenated.
inline Bytes Node(UINT8 Type, UINT8 SubType, std::initializer_list<Bytes> Payload) {
  Bytes Result = {Type, SubType, 0, 0};
  for (const Bytes &Piece : Payload) Result.insert(Result.end(), Piece.begin(), Piece.end());
  Result[2] = static_cast<UINT8>(Result.size());
  Result[3] = static_cast<UINT8>(Result.size() >> 8);
  return Result;
}

// ASCII view of a UTF-16 text; other units show as "\x{....}".
inline std::string Narrow(const CHAR16 *Text, UINTN Count) {
  std::string Result;
  for (UINTN Index = 0; Index < Count; ++Index) {
    if (Text[Index] >= 0x20 && Text[Index] < 0x7F) {
      Result += static_cast<char>(Text[Index]);
    } else {
      char Escape[16];
      std::snprintf(Escape, sizeof Escape, "\\x{%04X}", static_cast<unsigned>(Text[Index]));
      Result += Escape;
    }
  }
  return Result;
}

struct RENDERED {
  bool HasRow = false;
  bool Incomplete = false;
  bool Terminated = false;  // Buffer[UsedCharacters] is NUL
  bool HasBuffer = false;
  std::string Text;
};

// Renders Node through its row into a fresh TEXT_BUFFER and releases the text.
// With OddPlacement the node starts at an odd address, still ending exactly at
// the end of its allocation.
inline RENDERED Render(const Bytes &Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts = FALSE,
                       bool OddPlacement = false) {
  RENDERED Result;
  const NODE_TO_TEXT_ROW *Row = FindNodeToTextRow(Node[0], Node[1]);
  if (Row == nullptr || Row->Formatter == nullptr) return Result;
  Result.HasRow = true;
  const size_t Shift = OddPlacement ? 1 : 0;
  std::vector<UINT8> Storage(Node.size() + Shift);
  std::memcpy(Storage.data() + Shift, Node.data(), Node.size());
  TEXT_BUFFER Text{};
  Row->Formatter(&Text, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Storage.data() + Shift),
                 DisplayOnly, AllowShortcuts);
  EXPECT_EQ(std::memcmp(Storage.data() + Shift, Node.data(), Node.size()), 0)
      << "the formatter changed the node";
  Result.Incomplete = Text.Incomplete != 0;
  Result.HasBuffer = Text.Buffer != nullptr;
  if (Text.Buffer != nullptr) {
    Result.Terminated = Text.Buffer[Text.UsedCharacters] == 0;
    Result.Text = Narrow(Text.Buffer, Text.UsedCharacters);
    PoolFree(Text.Buffer);
  }
  return Result;
}

// A named case: node bytes, flags and the expected text.
struct RENDER_CASE {
  const char *Name;
  Bytes Node;
  BOOLEAN DisplayOnly;
  std::string Expected;
  bool OddPlacement = false;
};

inline void PrintTo(const RENDER_CASE &Case, std::ostream *Out) { *Out << Case.Name; }

inline std::string CaseName(const testing::TestParamInfo<RENDER_CASE> &Info) {
  return Info.param.Name;
}

// Renders a case with each of its allocations failing in turn: every one is
// needed, so the text must be marked incomplete, and nothing may stay
// outstanding.
inline VOID SweepAllocationFailures(NativePoolScope &Scope, const RENDER_CASE &Case) {
  Scope.Pool().Reset();
  (VOID)Render(Case.Node, Case.DisplayOnly, FALSE, Case.OddPlacement);
  const UINTN Attempts = Scope.Pool().Attempts();
  for (UINTN Failing = 1; Failing <= Attempts; ++Failing) {
    Scope.Pool().Reset();
    Scope.Pool().FailAllocationNumber(Failing);
    const RENDERED Result = Render(Case.Node, Case.DisplayOnly, FALSE, Case.OddPlacement);
    EXPECT_EQ(Scope.Pool().Outstanding(), 0u) << "allocation " << Failing << " failed";
    EXPECT_TRUE(Scope.Pool().Errors().empty()) << "allocation " << Failing << " failed";
    EXPECT_TRUE(Result.Incomplete) << "allocation " << Failing << " failed";
  }
  Scope.Pool().Reset();
}

// Renders Node in full and parses the text back through the row of its name:
// the parsed node's bytes, or an empty list when the text has no Name(...)
// form or the name no row.
inline Bytes RenderAndParse(const Bytes &Node) {
  const RENDERED Rendered = Render(Node, FALSE);
  const std::string &Text = Rendered.Text;
  const size_t Open = Text.find('(');
  if (Open == std::string::npos || Text.empty() || Text.back() != ')') return {};
  const std::u16string Name(Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(Open));
  std::vector<CHAR16> Parameters(Text.begin() + static_cast<std::ptrdiff_t>(Open) + 1,
                                 Text.end() - 1);
  Parameters.push_back(0);
  for (const TEXT_TO_NODE_ROW *Row = TextToNodeTable; Row->Name != nullptr; ++Row) {
    if (Name != Row->Name) continue;
    EFI_DEVICE_PATH_PROTOCOL *Parsed = Row->Parser(Parameters.data());
    if (Parsed == nullptr) return {};
    const UINT8 *First = NodeBytes(Parsed);
    Bytes Result(First, First + NodeLength(Parsed));
    PoolFree(Parsed);
    return Result;
  }
  return {};
}

}  // namespace node_render
