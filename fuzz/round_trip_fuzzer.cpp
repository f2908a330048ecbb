// A text (the input as UTF-16LE) that parses to a path is rendered and parsed
// again and must give the same bytes: node by node under both AllowShortcuts
// settings, and as a whole path, except for the one-way forms that the
// round-trip tests list (tests/devpath/round_trip/round_trip_exceptions.h).
#include <cstdint>
#include <string>
#include <vector>

#include "devpath/from_text/device_path_from_text.h"
#include "devpath/round_trip/round_trip_exceptions.h"
#include "devpath/to_text/device_path_to_text.h"
#include "fuzz_support.h"
#include "memory_pool.h"

namespace {

using round_trip::Bytes;

std::string Hex(const Bytes &Data) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string Out;
  for (UINT8 Byte : Data) {
    Out += Digits[Byte >> 4];
    Out += Digits[Byte & 15];
  }
  return Out;
}

const EFI_DEVICE_PATH_PROTOCOL *AsNode(const UINT8 *Bytes) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes);
}

// The nodes of a path, its end-of-path node not included.
std::vector<Bytes> NodesOf(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  std::vector<Bytes> Nodes;
  for (const UINT8 *At = NodeBytes(Path);; At += NodeLength(AsNode(At))) {
    if (At[0] == END_DEVICE_PATH_TYPE && At[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) return Nodes;
    Nodes.emplace_back(At, At + NodeLength(AsNode(At)));
  }
}

Bytes PathBytes(const std::vector<Bytes> &Nodes) {
  Bytes Out;
  for (const Bytes &Node : Nodes) Out.insert(Out.end(), Node.begin(), Node.end());
  Out.insert(Out.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  return Out;
}

std::u16string Render(const Bytes &Input, bool Path, BOOLEAN AllowShortcuts) {
  DEVICE_PATH_TEXT_RESULT Result{};
  CHAR16 *Text = Path ? ConvertDevicePathToText(AsNode(Input.data()), Input.size(), FALSE,
                                                AllowShortcuts, &Result)
                      : ConvertDeviceNodeToText(AsNode(Input.data()), Input.size(), FALSE,
                                                AllowShortcuts, &Result);
  FUZZ_CHECK(Text != nullptr,
             Hex(Input) + " does not render, reason " + std::to_string(Result.Reason));
  std::u16string Out = Text;
  PoolFree(Text);
  return Out;
}

// The bytes of a node or path text; empty when it gives none.
Bytes Parse(const std::u16string &Text, bool Path) {
  EFI_DEVICE_PATH_PROTOCOL *Output = Path ? ConvertTextToDevicePath(Text.c_str(), nullptr)
                                          : ConvertTextToDeviceNode(Text.c_str(), nullptr);
  if (Output == nullptr) return {};
  const Bytes Out = Path ? PathBytes(NodesOf(Output))
                         : Bytes(NodeBytes(Output), NodeBytes(Output) + NodeLength(Output));
  PoolFree(Output);
  return Out;
}

// An end-of-instance node between two nodes of a path is the "," that the
// path text writes, and so no one-way form there.
bool IsSeparator(const std::vector<Bytes> &Nodes, size_t Index) {
  auto EndsInstance = [](const Bytes &Node) {
    return Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_INSTANCE_DEVICE_PATH_SUBTYPE;
  };
  return EndsInstance(Nodes[Index]) && Index > 0 && !EndsInstance(Nodes[Index - 1]) &&
         Index + 1 < Nodes.size() && !EndsInstance(Nodes[Index + 1]);
}

// A file path's text stands as it is in a path text, so in a path (not alone)
// a "/" or "," outside parentheses splits it and an unpaired "(" takes in the
// nodes after it.
bool SplitsInAPath(const Bytes &Node) {
  if (!round_trip::IsKind(Node, MEDIA_DEVICE_PATH, 4, 6)) return false;
  const std::u16string Text = round_trip::ShownStrings(Node)[0];
  if (!round_trip::ParenthesesPair(Text)) return true;
  size_t Depth = 0;
  for (char16_t Unit : Text) {
    if (Unit == u'(') ++Depth;
    if (Unit == u')') --Depth;
    if (Depth == 0 && (Unit == u'/' || Unit == u',')) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzPool Scope;
  size_t Length = 0;
  const std::unique_ptr<CHAR16[]> Text = Utf16Text(Data, Size, &Length);
  EFI_DEVICE_PATH_PROTOCOL *Parsed = ConvertTextToDevicePath(Text.get(), nullptr);
  if (Parsed == nullptr) return 0;
  const std::vector<Bytes> Nodes = NodesOf(Parsed);
  PoolFree(Parsed);

  for (const BOOLEAN Shortcuts : {FALSE, TRUE}) {
    bool PathHolds = true;
    for (size_t Index = 0; Index < Nodes.size(); ++Index) {
      const Bytes &Node = Nodes[Index];
      if (SplitsInAPath(Node)) PathHolds = false;
      if (round_trip::FindException(Node, Shortcuts != FALSE) != nullptr) {
        if (!IsSeparator(Nodes, Index)) PathHolds = false;
        continue;
      }
      const std::u16string Rendered = Render(Node, false, Shortcuts);
      const Bytes Again = Parse(Rendered, false);
      FUZZ_CHECK(Again == Node, "node " + Hex(Node) + " renders as " + Narrow(Rendered.c_str()) +
                                    " and parses as " + Hex(Again));
    }
    if (!PathHolds) continue;
    const Bytes Path = PathBytes(Nodes);
    const std::u16string Rendered = Render(Path, true, Shortcuts);
    const Bytes Again = Parse(Rendered, true);
    FUZZ_CHECK(Again == Path, "path " + Hex(Path) + " renders as " + Narrow(Rendered.c_str()) +
                                  " and parses as " + Hex(Again));
  }
  return 0;
}
