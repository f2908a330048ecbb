// Arbitrary bytes as a device path through the rendering walker, with every
// flag setting; then each node on its own, in a block of exactly its Length,
// through the walker and directly through its NodeToTextTable row when the
// walker would hand it there; then once more with one allocation failing.
#include <cstdint>
#include <cstring>

#include "devpath/to_text/device_path_to_text.h"
#include "devpath/to_text/node_to_text_table.h"
#include "fuzz_support.h"
#include "memory_pool.h"

namespace {

// Caps the work for one input: a node can be as short as 4 bytes, and RenderNode converts each one
// under four flag settings. Nodes past the 64th are still covered by the whole-path conversions.
constexpr size_t kMostNodes = 64;
// Each pair is passed in this order as the last two flags of a conversion. Row 0, both FALSE, is
// the baseline whose outcome the other rows must share.
constexpr BOOLEAN kFlags[4][2] = {{FALSE, FALSE}, {FALSE, TRUE}, {TRUE, FALSE}, {TRUE, TRUE}};

const auto *AsPath(const UINT8 *Bytes) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes);
}

// A text the walker handed over: live pool, terminated, without a fault reason.
void CheckText(HostPool &Pool, const CHAR16 *Text, const DEVICE_PATH_TEXT_RESULT &Result) {
  FUZZ_CHECK((Text == nullptr) == (Result.Reason != kDevicePathTextConverted),
             "reason " + std::to_string(Result.Reason));
  FUZZ_CHECK(Result.Reason != kDevicePathTextOutOfResources, "no allocation was made to fail");
  if (Text != nullptr) FUZZ_CHECK(Pool.IsLive(Text), "the text is no pool buffer");
}

void RenderNode(HostPool &Pool, const UINT8 *Bytes, size_t Length) {
  // In its own block, a read past Length leaves the heap allocation instead of landing unnoticed
  // in the next node of the path.
  const std::unique_ptr<UINT8[]> Node = ExactCopy(Bytes, Length);
  const EFI_DEVICE_PATH_PROTOCOL *Header = AsPath(Node.get());
  for (const auto &Flags : kFlags) {
    DEVICE_PATH_TEXT_RESULT Result{};
    CHAR16 *Walked = ConvertDeviceNodeToText(Header, Length, Flags[0], Flags[1], &Result);
    CheckText(Pool, Walked, Result);
    FUZZ_CHECK(Walked != nullptr, "a whole node in its own block was refused");

    const NODE_RENDERING Rendering = ChooseNodeRendering(Header, Flags[0], Flags[1]);
    if (Rendering != kRenderGeneric) {
      const NODE_TO_TEXT_ROW *Row = FindNodeToTextRow(Header->Type, Header->SubType);
      FUZZ_CHECK(Row != nullptr && Row->Formatter != nullptr,
                 "a formatter rendering without a row");
      TEXT_BUFFER Text{};
      // The second flag reaches the formatter only for kRenderFormatter; the other non-generic
      // rendering gets FALSE. The comparison with Walked below relies on this matching the walker.
      Row->Formatter(&Text, Header, Flags[0], Rendering == kRenderFormatter ? Flags[1] : FALSE);
      FUZZ_CHECK(!TextBufferFailed(&Text), "a formatter gave up without an allocation failure");
      if (Text.Buffer != nullptr) {
        // UsedCharacters leaves out the terminator, so 5 characters need 12 bytes. This comes
        // first because the next checks read up to that cell.
        FUZZ_CHECK(Text.CapacityBytes >= (Text.UsedCharacters + 1) * sizeof(CHAR16), "capacity");
        FUZZ_CHECK(Text.Buffer[Text.UsedCharacters] == 0, "the text is not terminated");
        // TextLength stops at the first 0, so equality also rules out a NUL inside the text.
        FUZZ_CHECK(TextLength(Text.Buffer) == Text.UsedCharacters, "used count");
        FUZZ_CHECK(std::memcmp(Text.Buffer, Walked, (Text.UsedCharacters + 1) * 2) == 0,
                   Narrow(Text.Buffer) + " directly, " + Narrow(Walked) + " through the walker");
        PoolFree(Text.Buffer);
      } else {
        // A formatter that appends nothing may leave Buffer null, for which the walker must still
        // return an empty string.
        FUZZ_CHECK(Walked[0] == 0, "the walker rendered text that the formatter did not");
      }
    }
    PoolFree(Walked);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzPool Scope;
  HostPool &Pool = Scope.Pool();
  const std::unique_ptr<UINT8[]> Path = ExactCopy(Data, Size);

  CHAR16 *First = nullptr;
  for (size_t Index = 0; Index < 4; ++Index) {
    DEVICE_PATH_TEXT_RESULT Result{};
    CHAR16 *Text = ConvertDevicePathToText(AsPath(Path.get()), Size, kFlags[Index][0],
                                           kFlags[Index][1], &Result);
    CheckText(Pool, Text, Result);
    if (Text != nullptr) FUZZ_CHECK(Result.Size >= 4 && Result.Size <= Size, "the path size");
    if (Index == 0) {
      First = Text;
      continue;
    }
    // Only success is compared, since the flags may change the text itself.
    FUZZ_CHECK((Text != nullptr) == (First != nullptr), "the flags changed whether it converts");
    if (Text != nullptr) PoolFree(Text);
  }

  // The node walker says how long each node is; a refused header ends the walk.
  for (size_t Offset = 0, Count = 0; Offset < Size && Count < kMostNodes; ++Count) {
    DEVICE_PATH_TEXT_RESULT Result{};
    CHAR16 *Text =
        ConvertDeviceNodeToText(AsPath(Path.get() + Offset), Size - Offset, FALSE, FALSE, &Result);
    if (Text == nullptr) break;
    PoolFree(Text);
    // The upper bound keeps RenderNode's copy inside Data, and the lower one makes Offset advance.
    FUZZ_CHECK(Result.Size >= 4 && Result.Size <= Size - Offset, "the node size reported");
    RenderNode(Pool, Data + Offset, Result.Size);
    Offset += Result.Size;
  }

  // A conversion that allocated fails when any one of its allocations fails.
  if (First != nullptr) {
    PoolFree(First);
    const UINTN Before = Pool.Attempts();
    CHAR16 *Again = ConvertDevicePathToText(AsPath(Path.get()), Size, FALSE, FALSE, nullptr);
    const UINTN Made = Pool.Attempts() - Before;
    FUZZ_CHECK(Again != nullptr && Made != 0, "a second conversion failed");
    PoolFree(Again);
    // Derived from the input alone, so a failing input picks the same allocation when replayed;
    // unsigned overflow just wraps.
    UINTN Mix = Size;
    for (size_t Index = 0; Index < Size; ++Index) Mix = Mix * 131 + Data[Index];
    // With 10 attempts so far, Made 3 and Mix % Made 2, attempt 13 fails, the last of the three
    // the next conversion would make.
    Pool.FailAllocationNumber(Pool.Attempts() + 1 + Mix % Made);
    DEVICE_PATH_TEXT_RESULT Result{};
    CHAR16 *Failed = ConvertDevicePathToText(AsPath(Path.get()), Size, FALSE, FALSE, &Result);
    FUZZ_CHECK(Failed == nullptr && Result.Reason == kDevicePathTextOutOfResources,
               "a failed allocation went unnoticed");
    // Scope's destructor still requires zero outstanding buffers, so the failed conversion must
    // have released whatever it had already allocated.
    Pool.ClearFaults();
  }
  return 0;
}
