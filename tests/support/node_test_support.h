// Helpers shared by the node parser and formatter tests: node bytes built
// field by field, parsers and formatters called through their table rows with
// the pool checked, and the sweeps that fail each allocation in turn.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "devpath/from_text/text_to_node_table.h"
#include "devpath/to_text/node_to_text_table.h"
#include "host/firmware/host_pool.h"
#include "memory_pool.h"

namespace node_test {

using Bytes = std::vector<UINT8>;

// One piece of a Hex() list: hexadecimal digits (blanks ignored) or bytes.
class HexPiece {
 public:
  HexPiece(const char *Digits) : Value(FromDigits(Digits)) {}
  HexPiece(const std::string &Digits) : Value(FromDigits(Digits)) {}
  HexPiece(const Bytes &Value) : Value(Value) {}
  const Bytes &Get() const { return Value; }

 private:
  static Bytes FromDigits(std::string_view Piece) {
    std::string Digits;
    for (char C : Piece) {
      if (C != ' ') Digits += C;
    }
    EXPECT_EQ(Digits.size() % 2, 0u) << "odd digit count in " << Piece;
    Bytes Result;
    for (size_t Index = 0; Index + 1 < Digits.size(); Index += 2) {
      Result.push_back(static_cast<UINT8>(std::stoul(Digits.substr(Index, 2), nullptr, 16)));
    }
    return Result;
  }

  Bytes Value;
};

// The pieces concatenated, so a node reads field by field.
inline Bytes Hex(std::initializer_list<HexPiece> Pieces) {
  Bytes Result;
  for (const HexPiece &Piece : Pieces) {
    Result.insert(Result.end(), Piece.Get().begin(), Piece.Get().end());
  }
  return Result;
}

inline Bytes Repeat(UINT8 Value, size_t Count) { return Bytes(Count, Value); }
inline Bytes Zeros(size_t Count) { return Repeat(0, Count); }

// Little-endian fields of Size bytes.
inline Bytes Le(UINT64 Value, size_t Size) {
  Bytes Result;
  for (size_t Index = 0; Index < Size; ++Index) {
    Result.push_back(static_cast<UINT8>(Value >> (8 * Index)));
  }
  return Result;
}
inline Bytes U8(UINT8 Value) { return Le(Value, 1); }
inline Bytes U16(UINT16 Value) { return Le(Value, 2); }
inline Bytes U32(UINT32 Value) { return Le(Value, 4); }
inline Bytes U64(UINT64 Value) { return Le(Value, 8); }

// Text fields: one byte, or two little-endian bytes, a character.
inline Bytes Ascii(std::string_view Text) { return Bytes(Text.begin(), Text.end()); }
inline Bytes AsciiWithNul(std::string_view Text) {
  Bytes Result = Ascii(Text);
  Result.push_back(0);
  return Result;
}
inline Bytes Utf16(std::u16string_view Text) {
  Bytes Result;
  for (char16_t C : Text) {
    Result.push_back(static_cast<UINT8>(C));
    Result.push_back(static_cast<UINT8>(C >> 8));
  }
  return Result;
}
inline Bytes Utf16WithNul(std::u16string_view Text) {
  Bytes Result = Utf16(Text);
  Result.insert(Result.end(), {0, 0});
  return Result;
}

// The stored bytes of a GUID: the first three groups of its text little-endian.
inline Bytes Guid(const std::string &Text) {
  const Bytes Plain = Hex({Text.substr(0, 8), Text.substr(9, 4), Text.substr(14, 4),
                           Text.substr(19, 4), Text.substr(24, 12)});
  return {Plain[3], Plain[2], Plain[1],  Plain[0],  Plain[5],  Plain[4],  Plain[7],  Plain[6],
          Plain[8], Plain[9], Plain[10], Plain[11], Plain[12], Plain[13], Plain[14], Plain[15]};
}
inline Bytes Guid(const EFI_GUID &Value) {
  Bytes Result(sizeof Value);
  std::memcpy(Result.data(), &Value, sizeof Value);
  return Result;
}

inline Bytes Join(std::initializer_list<Bytes> Pieces) {
  Bytes Result;
  for (const Bytes &Piece : Pieces) Result.insert(Result.end(), Piece.begin(), Piece.end());
  return Result;
}

// A node whose Length covers the header and the payload pieces.
inline Bytes Node(UINT8 Type, UINT8 SubType, std::initializer_list<Bytes> Payload = {}) {
  Bytes Result = Join(Payload);
  const size_t Length = Result.size() + 4;
  Result.insert(Result.begin(),
                {Type, SubType, static_cast<UINT8>(Length), static_cast<UINT8>(Length >> 8)});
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
inline std::string Narrow(const CHAR16 *Text) {
  UINTN Count = 0;
  while (Text[Count] != 0) ++Count;
  return Narrow(Text, Count);
}

// ---- Parsing through TextToNodeTable ----

inline NODE_PARSER FindParser(const std::u16string &Name) {
  for (const TEXT_TO_NODE_ROW *Row = TextToNodeTable; Row->Name != nullptr; ++Row) {
    if (Name == Row->Name) return Row->Parser;
  }
  return nullptr;
}

struct ParseResult {
  bool Built = false;
  Bytes Node;
  UINTN PoolBytes = 0;  // what the pool handed out for the node
  UINTN Attempts = 0;   // allocation attempts the parser made
  std::u16string Text;  // the parameter text afterwards, NULs shown as '|'
};

// Runs the named row's parser on a writable copy of Text and releases the node.
inline ParseResult Parse(const std::u16string &Name, const std::u16string &Text) {
  ParseResult Result;
  NODE_PARSER Parser = FindParser(Name);
  EXPECT_NE(Parser, nullptr) << "no table row";
  if (Parser == nullptr) return Result;
  std::vector<CHAR16> Writable(Text.begin(), Text.end());
  Writable.push_back(0);
  HostPool &Pool = HostPool::Instance();
  const UINTN BytesBefore = Pool.OutstandingBytes();
  const UINTN AttemptsBefore = Pool.Attempts();
  EFI_DEVICE_PATH_PROTOCOL *Node = Parser(Writable.data());
  Result.Attempts = Pool.Attempts() - AttemptsBefore;
  for (size_t Index = 0; Index + 1 < Writable.size(); ++Index) {
    Result.Text += Writable[Index] == 0 ? u'|' : Writable[Index];
  }
  if (Node == nullptr) return Result;
  Result.Built = true;
  Result.PoolBytes = Pool.OutstandingBytes() - BytesBefore;
  const UINT8 *Start = NodeBytes(Node);
  Result.Node.assign(Start, Start + NodeLength(Node));
  PoolFree(Node);
  return Result;
}

// A named parser case: the row's name, the parameter text and the node it builds.
struct ParseCase {
  const char *Label;
  std::u16string Name;
  std::u16string Text;
  Bytes Expected;
};

// gtest shows a failing case by its label, not as raw bytes.
inline void PrintTo(const ParseCase &Case, std::ostream *Out) { *Out << Case.Label; }

inline std::string CaseLabel(const ::testing::TestParamInfo<ParseCase> &Info) {
  return Info.param.Label;
}

// The case's node, byte for byte, in a pool block of exactly its Length, with
// nothing else held. The result is returned for checks of the caller's own.
inline ParseResult ExpectParsesByteForByte(const ParseCase &Case) {
  NativePoolScope Scope;
  ParseResult Result = Parse(Case.Name, Case.Text);
  EXPECT_TRUE(Result.Built) << Case.Label;
  EXPECT_EQ(Result.Node, Case.Expected) << Case.Label;
  EXPECT_EQ(Result.PoolBytes, Case.Expected.size()) << Case.Label << ": block differs from Length";
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u) << Case.Label;
  EXPECT_TRUE(Scope.Pool().Errors().empty()) << Case.Label;
  return Result;
}

// Every allocation the parser makes, failed in turn: each failure gives NULL
// and leaves nothing held.
inline void ExpectParseAllocationFailuresAreClean(const ParseCase &Case) {
  NativePoolScope Scope;
  const ParseResult Clean = Parse(Case.Name, Case.Text);
  ASSERT_TRUE(Clean.Built) << Case.Label;
  ASSERT_EQ(Clean.Node, Case.Expected) << Case.Label;
  ASSERT_GE(Clean.Attempts, 1u) << Case.Label;
  for (UINTN Failing = 1; Failing <= Clean.Attempts; ++Failing) {
    Scope.Pool().Reset();
    Scope.Pool().FailAllocationNumber(Failing);
    EXPECT_FALSE(Parse(Case.Name, Case.Text).Built) << Case.Label << " failing " << Failing;
    EXPECT_EQ(Scope.Pool().Outstanding(), 0u) << Case.Label << " failing " << Failing;
    EXPECT_TRUE(Scope.Pool().Errors().empty()) << Case.Label << " failing " << Failing;
  }
  Scope.Pool().Reset();
}

// The one case of a parser at the 65,535-byte limit of a node: a node name,
// its parameter text and the Length it gives (0: refused).
struct LIMIT_CASE {
  const char *Label;
  std::u16string Name;
  std::u16string Text;
  UINTN Length;
  Bytes Tail = {};  // the node's last bytes, where they matter
};

inline std::string LimitCaseName(const ::testing::TestParamInfo<LIMIT_CASE> &Info) {
  return Info.param.Label;
}

// ---- Rendering through NodeToTextTable ----

struct RENDERED {
  bool HasRow = false;
  bool Incomplete = false;
  bool Terminated = false;  // Buffer[UsedCharacters] is NUL
  bool HasBuffer = false;
  std::string Text;
};

// Renders Node through its row into a fresh TEXT_BUFFER and releases the text.
// The node is copied to a block that ends where it ends; with OddPlacement it
// starts at an odd address.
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
  Result.Incomplete = TextBufferFailed(&Text);
  Result.HasBuffer = Text.Buffer != nullptr;
  if (Text.Buffer != nullptr) {
    Result.Terminated = Text.Buffer[Text.UsedCharacters] == 0;
    Result.Text = Narrow(Text.Buffer, Text.UsedCharacters);
    PoolFree(Text.Buffer);
  }
  return Result;
}

// The one formatter case: node bytes, flags and the expected text; with
// OddPlacement the node starts at an odd address.
struct RENDER_CASE {
  const char *Name;
  Bytes Node;
  BOOLEAN DisplayOnly;
  std::string Expected;
  bool OddPlacement = false;
  BOOLEAN AllowShortcuts = FALSE;
};

inline void PrintTo(const RENDER_CASE &Case, std::ostream *Out) { *Out << Case.Name; }

inline std::string RenderCaseName(const testing::TestParamInfo<RENDER_CASE> &Info) {
  return Info.param.Name;
}

// The whole expected text, terminated, with nothing left in the pool.
inline void ExpectRendersAsExpected(const RENDER_CASE &Case) {
  NativePoolScope Scope;
  const RENDERED Result =
      Render(Case.Node, Case.DisplayOnly, Case.AllowShortcuts, Case.OddPlacement);
  ASSERT_TRUE(Result.HasRow) << Case.Name;
  EXPECT_FALSE(Result.Incomplete) << Case.Name;
  EXPECT_TRUE(Result.Terminated) << Case.Name;
  EXPECT_EQ(Result.Text, Case.Expected) << Case.Name;
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u) << Case.Name;
  EXPECT_TRUE(Scope.Pool().Errors().empty()) << Case.Name;
}

// Renders a case with each of its allocations failing in turn: every one is
// needed, so the text must be marked incomplete, and nothing may stay
// outstanding.
inline void ExpectRenderAllocationFailuresAreReported(const RENDER_CASE &Case) {
  const BOOLEAN AllowShortcuts = Case.AllowShortcuts;
  NativePoolScope Scope;
  (void)Render(Case.Node, Case.DisplayOnly, AllowShortcuts, Case.OddPlacement);
  const UINTN Attempts = Scope.Pool().Attempts();
  for (UINTN Failing = 1; Failing <= Attempts; ++Failing) {
    Scope.Pool().Reset();
    Scope.Pool().FailAllocationNumber(Failing);
    const RENDERED Result = Render(Case.Node, Case.DisplayOnly, AllowShortcuts, Case.OddPlacement);
    EXPECT_EQ(Scope.Pool().Outstanding(), 0u) << "allocation " << Failing << " failed";
    EXPECT_TRUE(Scope.Pool().Errors().empty()) << "allocation " << Failing << " failed";
    EXPECT_TRUE(Result.Incomplete) << "allocation " << Failing << " failed";
  }
  Scope.Pool().Reset();
}

// Each listed node kind is bound to the listed formatter.
inline void ExpectFormatterRows(std::initializer_list<NODE_TO_TEXT_ROW> Rows) {
  for (const NODE_TO_TEXT_ROW &Row : Rows) {
    const NODE_TO_TEXT_ROW *Found = FindNodeToTextRow(Row.Type, Row.SubType);
    ASSERT_NE(Found, nullptr) << int(Row.Type) << "," << int(Row.SubType);
    EXPECT_TRUE(Found->Formatter == Row.Formatter) << int(Row.Type) << "," << int(Row.SubType);
  }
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
  NODE_PARSER Parser = FindParser(Name);
  if (Parser == nullptr) return {};
  std::vector<CHAR16> Parameters(Text.begin() + static_cast<std::ptrdiff_t>(Open) + 1,
                                 Text.end() - 1);
  Parameters.push_back(0);
  EFI_DEVICE_PATH_PROTOCOL *Parsed = Parser(Parameters.data());
  if (Parsed == nullptr) return {};
  const UINT8 *First = NodeBytes(Parsed);
  Bytes Result(First, First + NodeLength(Parsed));
  PoolFree(Parsed);
  return Result;
}

// Nodes in the form the parsers build: each text parses back to the same bytes.
template <size_t Count>
void ExpectTextsParseBack(const Bytes (&Nodes)[Count]) {
  NativePoolScope Scope;
  for (const Bytes &Original : Nodes) {
    EXPECT_EQ(RenderAndParse(Original), Original) << Render(Original, FALSE).Text;
  }
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

}  // namespace node_test
