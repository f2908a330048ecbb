// Arbitrary text (the bytes after the first as UTF-16LE) through one row of
// TextToNodeTable, which the first byte picks, and through the parsing
// walker as a node and as a whole path; then the path once more with one of
// its allocations failing. Every node must be a live pool buffer whose
// Length lies inside it, and every path must end with the end-of-path node.
#include <cstdint>
#include <string>

#include "devpath/from_text/device_path_from_text.h"
#include "devpath/from_text/text_to_node_table.h"
#include "devpath/to_text/device_path_to_text.h"
#include "fuzz_support.h"
#include "memory_pool.h"

namespace {

size_t RowCount() {
  size_t Count = 0;
  while (TextToNodeTable[Count].Name != nullptr) ++Count;
  return Count;
}

bool Named(const TEXT_TO_NODE_ROW &Row, const char16_t *Name) {
  return std::u16string(Row.Name) == Name;
}

// Reads every byte of the node, so AddressSanitizer sees a Length that runs
// past its allocation; returns its Length.
size_t CheckNode(HostPool &Pool, const EFI_DEVICE_PATH_PROTOCOL *Node, const std::string &What) {
  FUZZ_CHECK(Pool.IsLive(Node), What + ": the node is no pool buffer");
  const size_t Length = NodeLength(Node);
  FUZZ_CHECK(Length >= kDevicePathHeaderSize, What + ": Length below 4");
  volatile UINT8 Sum = 0;
  for (size_t Index = 0; Index < Length; ++Index) Sum = Sum + NodeBytes(Node)[Index];
  CHAR16 *Text = ConvertDeviceNodeToText(Node, Length, FALSE, FALSE, nullptr);
  FUZZ_CHECK(Text != nullptr, What + ": the node does not render");
  PoolFree(Text);
  return Length;
}

// A path of the Size bytes the walker reports: whole nodes to its very end,
// the last one the end-of-path node (a generic Path() may build one earlier),
// every byte readable, and a text for it.
void CheckPath(HostPool &Pool, const EFI_DEVICE_PATH_PROTOCOL *Path, size_t Size) {
  FUZZ_CHECK(Pool.IsLive(Path), "the path is no pool buffer");
  size_t Offset = 0;
  const EFI_DEVICE_PATH_PROTOCOL *Last = nullptr;
  while (Offset < Size) {
    FUZZ_CHECK(Size - Offset >= kDevicePathHeaderSize, "the reported size cuts a header");
    Last = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(NodeBytes(Path) + Offset);
    const size_t Length = NodeLength(Last);
    FUZZ_CHECK(Length >= kDevicePathHeaderSize, "a path node's Length is below 4");
    FUZZ_CHECK(Length <= Size - Offset, "a node runs past the reported size");
    volatile UINT8 Sum = 0;
    for (size_t Index = 0; Index < Length; ++Index) Sum = Sum + NodeBytes(Last)[Index];
    Offset += Length;
  }
  FUZZ_CHECK(Last != nullptr && Last->Type == END_DEVICE_PATH_TYPE &&
                 Last->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE,
             "the path does not end with the end-of-path node");
  DEVICE_PATH_TEXT_RESULT Result{};
  CHAR16 *Text = ConvertDevicePathToText(Path, Size, FALSE, FALSE, &Result);
  FUZZ_CHECK(Text != nullptr, "the path does not render, reason " + std::to_string(Result.Reason));
  PoolFree(Text);
}

void CheckResult(const VOID *Output, const DEVICE_PATH_FROM_TEXT_RESULT &Result) {
  FUZZ_CHECK((Output == nullptr) == (Result.Reason != kDevicePathFromTextConverted),
             "reason " + std::to_string(Result.Reason));
  FUZZ_CHECK(Result.Reason != kDevicePathFromTextOutOfResources &&
                 Result.Reason != kDevicePathFromTextNodeRefused,
             "refused without an allocation failure: reason " + std::to_string(Result.Reason));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0) return 0;
  FuzzPool Scope;
  HostPool &Pool = Scope.Pool();
  static const size_t Rows = RowCount();
  const TEXT_TO_NODE_ROW &Row = TextToNodeTable[Data[0] % Rows];
  size_t Length = 0;
  const std::unique_ptr<CHAR16[]> Text = Utf16Text(Data + 1, Size - 1, &Length);
  const std::string RowName = Narrow(Row.Name);
  const std::u16string Whole(Text.get(), Length);

  // The row's parser gets a writable copy of exactly its size, as from a walker.
  {
    const std::unique_ptr<UINT8[]> Copy =
        ExactCopy(reinterpret_cast<const UINT8 *>(Text.get()), (Length + 1) * sizeof(CHAR16));
    EFI_DEVICE_PATH_PROTOCOL *Node = Row.Parser(reinterpret_cast<CHAR16 *>(Copy.get()));
    if (Node == nullptr) {
      FUZZ_CHECK(Named(Row, u"Dns") && Length == 0, RowName + " gave no node");
    } else {
      CheckNode(Pool, Node, RowName);
      PoolFree(Node);
    }
  }

  DEVICE_PATH_FROM_TEXT_RESULT Result{};
  EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Text.get(), &Result);
  if (Length == 0) {
    FUZZ_CHECK(Node == nullptr && Result.Reason == kDevicePathFromTextEmptyNode, "empty node text");
  } else if (!(Result.Reason == kDevicePathFromTextNodeRefused && Whole == u"Dns()")) {
    CheckResult(Node, Result);
  }
  if (Node != nullptr) {
    FUZZ_CHECK(CheckNode(Pool, Node, "the node walker") == Result.Size, "the node size reported");
    PoolFree(Node);
  }

  EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Text.get(), &Result);
  // The one node text a parser refuses is "Dns()".
  if (!(Result.Reason == kDevicePathFromTextNodeRefused && Whole.find(u"Dns()") != Whole.npos)) {
    CheckResult(Path, Result);
  }
  if (Path == nullptr) return 0;
  CheckPath(Pool, Path, Result.Size);
  PoolFree(Path);

  // Any one failed allocation makes the whole conversion fail.
  const UINTN Before = Pool.Attempts();
  Path = ConvertTextToDevicePath(Text.get(), nullptr);
  const UINTN Made = Pool.Attempts() - Before;
  FUZZ_CHECK(Path != nullptr && Made != 0, "a second conversion failed");
  PoolFree(Path);
  UINTN Mix = Size;
  for (size_t Index = 0; Index < Size; ++Index) Mix = Mix * 131 + Data[Index];
  Pool.FailAllocationNumber(Pool.Attempts() + 1 + Mix % Made);
  Path = ConvertTextToDevicePath(Text.get(), &Result);
  FUZZ_CHECK(Path == nullptr, "a failed allocation went unnoticed");
  FUZZ_CHECK(Result.Reason == kDevicePathFromTextOutOfResources ||
                 Result.Reason == kDevicePathFromTextNodeRefused,
             "reason " + std::to_string(Result.Reason));
  Pool.ClearFaults();
  return 0;
}
