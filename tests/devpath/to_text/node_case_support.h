// Walker helpers for the formatter and walker tests: nodes and paths rendered
// through ConvertDeviceNodeToText and ConvertDevicePathToText from blocks of
// exactly their size.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "devpath/to_text/device_path_to_text.h"
#include "host/firmware/host_pool.h"
#include "memory_pool.h"
#include "support/node_test_support.h"

namespace node_case {

using namespace node_test;

inline Bytes EndOfPath() { return {0x7F, 0xFF, 0x04, 0x00}; }
inline Bytes EndOfInstance() { return {0x7F, 0x01, 0x04, 0x00}; }

inline Bytes Path(std::initializer_list<Bytes> Nodes) {
  Bytes Out = Join(Nodes);
  const Bytes End = EndOfPath();
  Out.insert(Out.end(), End.begin(), End.end());
  return Out;
}

// The input in a heap block of exactly its size, so that AddressSanitizer
// reports any read past its last byte.
class ExactBlock {
 public:
  explicit ExactBlock(const Bytes &Input)
      : Storage(new UINT8[Input.empty() ? 1 : Input.size()]), Size(Input.size()) {
    if (!Input.empty()) std::memcpy(Storage.get(), Input.data(), Input.size());
  }
  const EFI_DEVICE_PATH_PROTOCOL *Get() const {
    return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Storage.get());
  }
  UINTN Length() const { return Size; }

 private:
  std::unique_ptr<UINT8[]> Storage;
  UINTN Size;
};

// The text a walker call gives for the input in an exact block, or "<null>".
// Checks that the text was the only pool buffer left behind.
template <typename CONVERT>
std::string RenderThrough(const Bytes &Input, CONVERT Convert) {
  NativePoolScope Scope;
  const ExactBlock Block(Input);
  CHAR16 *Text = Convert(Block.Get(), Block.Length());
  if (Text == nullptr) return "<null>";
  std::string Out = Narrow(Text);
  PoolFree(Text);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u) << Out;
  EXPECT_TRUE(Scope.Pool().Errors().empty()) << Out;
  return Out;
}

// One node through the walker, and so through its table row.
inline std::string RenderNode(const Bytes &Input, bool DisplayOnly, bool AllowShortcuts) {
  return RenderThrough(Input, [&](const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Size) {
    return ConvertDeviceNodeToText(Node, Size, DisplayOnly, AllowShortcuts, nullptr);
  });
}

inline std::string RenderPath(const Bytes &Input, bool DisplayOnly = false,
                              bool AllowShortcuts = false,
                              DEVICE_PATH_TEXT_RESULT *Result = nullptr) {
  return RenderThrough(Input, [&](const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN Size) {
    return ConvertDevicePathToText(Path, Size, DisplayOnly, AllowShortcuts, Result);
  });
}

// The generic text of a node: "Name(SubType,hex)".
inline std::string GenericText(const Bytes &Input) {
  static const char *const Names[] = {nullptr, "HardwarePath", "AcpiPath",
                                      "Msg",   "MediaPath",    "BbsPath"};
  std::string Out;
  if (Input[0] >= 1 && Input[0] <= 5) {
    Out = std::string(Names[Input[0]]) + "(" + std::to_string(Input[1]) + ",";
  } else {
    Out = "Path(" + std::to_string(Input[0]) + "," + std::to_string(Input[1]) + ",";
  }
  const size_t Length = Input[2] | Input[3] << 8;
  static const char Digits[] = "0123456789ABCDEF";
  for (size_t Offset = 4; Offset < Length; ++Offset) {
    Out += Digits[Input[Offset] >> 4];
    Out += Digits[Input[Offset] & 15];
  }
  return Out + ")";
}

// The first Length bytes of a node, with its Length field set to Length.
inline Bytes Truncated(const Bytes &Input, size_t Length) {
  Bytes Out(Input.begin(), Input.begin() + Length);
  Out[2] = UINT8(Length);
  Out[3] = UINT8(Length >> 8);
  return Out;
}

// Every shorter Length of the case's node, each in a block of exactly that
// size: below the kind's minimum the text is the generic form, and no Length
// makes a formatter read outside the node (the sanitizer build proves that).
inline void ExpectTruncationsStayInside(const RENDER_CASE &Case) {
  const NODE_TEXT_RULE *Rule = FindNodeTextRule(Case.Node[0], Case.Node[1]);
  ASSERT_NE(Rule, nullptr) << Case.Name;
  const size_t Minimum = Case.DisplayOnly ? Rule->DisplayOnlyMinimumLength : Rule->MinimumLength;
  for (size_t Length = 4; Length < Case.Node.size(); ++Length) {
    const Bytes Short = Truncated(Case.Node, Length);
    const std::string Text = RenderNode(Short, Case.DisplayOnly, Case.AllowShortcuts);
    EXPECT_NE(Text, "<null>") << Case.Name << " Length " << Length;
    if (Length < Minimum) {
      EXPECT_EQ(Text, GenericText(Short)) << Case.Name << " Length " << Length;
    }
  }
}

}  // namespace node_case
