// The round trip of one node: its text through ConvertDeviceNodeToText
// (DisplayOnly FALSE) and that text back through ConvertTextToDeviceNode,
// checked against the one-way forms of round_trip_exceptions.h.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "devpath/from_text/device_path_from_text.h"
#include "devpath/to_text/device_path_to_text.h"
#include "memory_pool.h"
#include "round_trip_corpus.h"
#include "round_trip_exceptions.h"

namespace round_trip {

inline std::string Narrow(const std::u16string &Text) {
  std::string Out;
  for (char16_t Unit : Text) {
    if (Unit >= 0x20 && Unit < 0x7F) {
      Out += static_cast<char>(Unit);
    } else {
      char Escape[12];
      std::snprintf(Escape, sizeof Escape, "\\x{%04X}", static_cast<unsigned>(Unit));
      Out += Escape;
    }
  }
  return Out;
}

inline std::string HexOf(const Bytes &Data) {
  std::string Out;
  char Pair[3];
  for (UINT8 Byte : Data) {
    std::snprintf(Pair, sizeof Pair, "%02X", Byte);
    Out += Pair;
  }
  return Out;
}

inline Bytes BytesOf(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return Bytes(NodeBytes(Node), NodeBytes(Node) + NodeLength(Node));
}

// The node of one node text, or an empty vector when none is built.
inline Bytes ParseNode(const std::u16string &Text) {
  EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Text.c_str(), nullptr);
  if (Node == nullptr) return {};
  Bytes Out = BytesOf(Node);
  PoolFree(Node);
  return Out;
}

inline std::u16string RenderNode(const Bytes &Node, BOOLEAN AllowShortcuts) {
  CHAR16 *Text =
      ConvertDeviceNodeToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node.data()),
                              Node.size(), FALSE, AllowShortcuts, nullptr);
  EXPECT_NE(Text, nullptr) << HexOf(Node);
  if (Text == nullptr) return u"";
  std::u16string Out = Text;
  PoolFree(Text);
  return Out;
}

struct ROUND_TRIP {
  std::u16string Rendered;
  Bytes Reparsed;  // empty when the rendered text gives no node
  bool Holds = false;
};

inline ROUND_TRIP RoundTrip(const Bytes &Node, BOOLEAN AllowShortcuts) {
  ROUND_TRIP Result;
  if (Node.empty()) return Result;
  Result.Rendered = RenderNode(Node, AllowShortcuts);
  Result.Reparsed = ParseNode(Result.Rendered);
  Result.Holds = Result.Reparsed == Node;
  return Result;
}

// The property for one node under both shortcut settings: it round-trips,
// unless a listed exception covers it, and then it does not.
inline void ExpectRoundTrip(const std::string &What, const Bytes &Node) {
  for (bool Shortcuts : {false, true}) {
    const ROUND_TRIP Result = RoundTrip(Node, Shortcuts ? TRUE : FALSE);
    const ROUND_TRIP_EXCEPTION *Exception = FindException(Node, Shortcuts);
    const std::string Setting = Shortcuts ? " (AllowShortcuts TRUE)" : " (AllowShortcuts FALSE)";
    if (Exception != nullptr) {
      EXPECT_FALSE(Result.Holds) << What << Setting << " is listed as " << Exception->Label
                                 << " but round-trips through " << Narrow(Result.Rendered);
    } else {
      EXPECT_TRUE(Result.Holds) << What << Setting << "\n  node     " << HexOf(Node)
                                << "\n  renders  " << Narrow(Result.Rendered) << "\n  parses as "
                                << (Result.Reparsed.empty() ? "no node" : HexOf(Result.Reparsed));
    }
  }
}

}  // namespace round_trip
