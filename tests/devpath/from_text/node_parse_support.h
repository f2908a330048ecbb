// Helpers for node parser tests: expected nodes written as hexadecimal pieces,
// and parsers called through their TextToNodeTable row on a writable copy.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "devpath/from_text/text_to_node_table.h"
#include "host/host_pool.h"
#include "memory_pool.h"

namespace node_parse {

using Bytes = std::vector<UINT8>;

// Hexadecimal pieces, blanks ignored, so an expected node reads field by field.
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

// The stored bytes of a GUID text: first three groups little-endian.
inline std::string GuidHex(const std::string &Text) {
  auto Reversed = [&](size_t Start, size_t Length) {
    std::string Out;
    for (size_t Index = Start + Length; Index > Start; Index -= 2) Out += Text.substr(Index - 2, 2);
    return Out;
  };
  return Reversed(0, 8) + Reversed(9, 4) + Reversed(14, 4) + Text.substr(19, 4) + Text.substr(24, 12);
}

inline std::string Zeros(size_t Count) { return std::string(2 * Count, '0'); }

inline NODE_PARSER FindParser(const std::u16string &Name) {
  for (const TEXT_TO_NODE_ROW *Row = TextToNodeTable; Row->Name != nullptr; ++Row) {
    if (Name == Row->Name) return Row->Parser;
  }
  return nullptr;
}

struct ParseResult {
  bool Built = false;
  Bytes Node;
  UINTN PoolBytes = 0;    // what the pool handed out for the node
  UINTN Attempts = 0;     // allocation attempts the parser made
  std::u16string Text;    // the parameter text afterwards, NULs shown as '|'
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

struct NodeCase {
  const char *Label;
  std::u16string Name;
  std::u16string Text;
  Bytes Expected;
};

// gtest shows a failing case by its label, not as raw bytes.
inline void PrintTo(const NodeCase &Case, std::ostream *Out) { *Out << Case.Label; }

inline std::string CaseLabel(const ::testing::TestParamInfo<NodeCase> &Info) {
  return Info.param.Label;
}

// Every allocation a parser makes, failed in turn: NULL and nothing held.
inline void ExpectAllocationFailuresAreClean(const NodeCase &Case) {
  NativePoolScope Scope;
  for (UINTN Failing = 1;; ++Failing) {
    Scope.Pool().Reset();
    Scope.Pool().FailAllocationNumber(Failing);
    ParseResult Result = Parse(Case.Name, Case.Text);
    EXPECT_EQ(Scope.Pool().Outstanding(), 0u) << Case.Label << " failing " << Failing;
    EXPECT_TRUE(Scope.Pool().Errors().empty()) << Case.Label;
    if (Result.Built) {
      EXPECT_EQ(Result.Node, Case.Expected) << Case.Label << " after failing " << Failing;
      EXPECT_GT(Failing, 1u) << Case.Label << ": first allocation failed yet a node came back";
      break;
    }
    ASSERT_LT(Failing, 8u) << Case.Label << ": never built";
  }
}

}  // namespace node_parse
