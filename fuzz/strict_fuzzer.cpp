// A text (the input as UTF-16LE) through the strict check as a node and as a
// path: every finding lies inside the text and has words; and
// every node that the text parses to and that round-trips is rendered to a
// text that the check accepts, so strict never refuses what the library
// writes (a file path whose name holds "(" aside, which strict refuses by
// design).
#include <cstdint>
#include <string>
#include <vector>

#include "devpath/from_text/device_path_from_text.h"
#include "devpath/round_trip/round_trip_exceptions.h"
#include "devpath/to_text/device_path_to_text.h"
#include "fuzz_support.h"
#include "host/devpath/device_path_text_check.h"
#include "memory_pool.h"

namespace {

using round_trip::Bytes;

void CheckFindings(const std::u16string &Text, bool Node) {
  for (const DEVICE_PATH_TEXT_FINDING &Finding : CheckDevicePathText(Text, Node)) {
    FUZZ_CHECK(Finding.Offset <= Text.size(), "a finding's offset lies past the text");
    FUZZ_CHECK(!Finding.Message.empty(),
               std::string(TextFindingReasonWord(Finding.Reason)) + " without words");
  }
}

bool FilePathWithParenthesis(const Bytes &Node) {
  if (!round_trip::IsKind(Node, MEDIA_DEVICE_PATH, 4, 6)) return false;
  return round_trip::ShownStrings(Node)[0].find(u'(') != std::u16string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzPool Scope;
  size_t Length = 0;
  const std::unique_ptr<CHAR16[]> Wide = Utf16Text(Data, Size, &Length);
  const std::u16string Text(Wide.get(), Length);
  CheckFindings(Text, false);
  CheckFindings(Text, true);

  EFI_DEVICE_PATH_PROTOCOL *Parsed = ConvertTextToDevicePath(Wide.get(), nullptr);
  if (Parsed == nullptr) return 0;
  std::vector<Bytes> Nodes;
  for (const UINT8 *At = NodeBytes(Parsed);;) {
    const auto *Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(At);
    if (At[0] == END_DEVICE_PATH_TYPE && At[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) break;
    Nodes.emplace_back(At, At + NodeLength(Node));
    At += NodeLength(Node);
  }
  PoolFree(Parsed);

  for (const Bytes &Node : Nodes) {
    if (FilePathWithParenthesis(Node)) continue;
    for (const BOOLEAN Shortcuts : {FALSE, TRUE}) {
      if (round_trip::FindException(Node, Shortcuts != FALSE) != nullptr) continue;
      CHAR16 *Rendered =
          ConvertDeviceNodeToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node.data()),
                                  Node.size(), FALSE, Shortcuts, nullptr);
      FUZZ_CHECK(Rendered != nullptr, "a parsed node does not render");
      const std::u16string Again = Rendered;
      PoolFree(Rendered);
      const std::vector<DEVICE_PATH_TEXT_FINDING> Findings = CheckDevicePathText(Again, true);
      FUZZ_CHECK(Findings.empty(),
                 "the library's own text " + Narrow(Again.c_str()) +
                     " is refused: " + (Findings.empty() ? "" : Findings[0].Message));
    }
  }
  return 0;
}
