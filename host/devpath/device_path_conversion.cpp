/*
 * Converts device paths between bytes and UTF-8 text through the core, which works in UTF-16, and
 * turns its refusals into a fault, a message and, where one applies, an offset in the caller's
 * input. Toward text, the core's pieces gather in a buffer, become UTF-8 in runs and may be handed
 * to a flush function along the way. Toward bytes, DecodeDevicePathText has to come first: it
 * refuses a NUL, and ConvertDecodedTextToBytes then passes the units on as a NUL-terminated
 * string. Buffers from the core's pool are held in unique_ptrs, which free them on return or
 * throw.
 */
#include "host/devpath/device_path_conversion.h"

#include <memory>
#include <new>

#include "devpath/from_text/device_path_from_text.h"
#include "devpath/to_text/device_path_to_text.h"
#include "host/devpath/device_path_listing.h"
#include "memory_pool.h"

namespace {

const char kTooLongMessage[] = "text longer than 1000000 characters";

// Pool results are released even when a host allocation throws.
struct POOL_RELEASE {
  void operator()(void *Buffer) const { PoolFree(Buffer); }
};

// The one node text a parser refuses for its values alone: a DNS node needs a
// server address (a parameter list counted as the parser counts it, empty).
bool IsDnsWithoutAddress(std::u16string_view Units, size_t Offset) {
  constexpr std::u16string_view kEmptyDns = u"Dns()";
  // The bound is checked first because substr throws past the end. In "PciRoot(0x0)/Dns()" the
  // node is at offset 13 and its list ends at 18, the end of the text, so it matches; "Dns()x"
  // does not.
  if (Offset > Units.size() || Units.substr(Offset, kEmptyDns.size()) != kEmptyDns) return false;
  const size_t After = Offset + kEmptyDns.size();
  return After == Units.size() || Units[After] == u'/' || Units[After] == u',';
}

DEVICE_PATH_ERROR DescribeRefusal(const DEVICE_PATH_FROM_TEXT_RESULT &Result,
                                  std::string_view Input, std::u16string_view Units) {
  // The core counts UTF-16 units, the message bytes: after one two-byte character and a "/", the
  // node at unit 2 is at byte 3.
  const size_t Offset = Utf8ByteOffset(Input, Result.Offset);
  const std::string At = "node at text offset " + std::to_string(Offset);
  switch (Result.Reason) {
    case kDevicePathFromTextConverted:
    case kDevicePathFromTextOutOfResources:
      break;
    case kDevicePathFromTextNoInput:
      return MakeError(DEVICE_PATH_FAULT::NoInput, "no input");
    case kDevicePathFromTextTooLong:
      return MakeError(DEVICE_PATH_FAULT::TooLong, kTooLongMessage);
    case kDevicePathFromTextEmptyNode:
      return MakeError(DEVICE_PATH_FAULT::EmptyNode, "empty node text", Offset);
    case kDevicePathFromTextNodeTooLong:
      return MakeError(DEVICE_PATH_FAULT::NodeTooLong,
                       At + ": as a file path node it would be longer than 65535 bytes", Offset);
    case kDevicePathFromTextNodeRefused:
      // The core gives one reason for both cases, so the text itself is looked at to tell them
      // apart.
      if (IsDnsWithoutAddress(Units, Result.Offset)) {
        return MakeError(DEVICE_PATH_FAULT::NodeRefused,
                         At + ": Dns() has no server address, and a DNS node needs one", Offset);
      }
      return MakeError(DEVICE_PATH_FAULT::NodeRefused,
                       At + ": its values make a node longer than 65535 bytes (or memory ran out)",
                       Offset);
  }
  return MakeError(DEVICE_PATH_FAULT::OutOfMemory, "out of memory");
}

// The path's pieces, converted a run at a time; a piece never splits a
// surrogate pair, since "/" and "," stand between node texts.
struct TEXT_PIECES {
  bool OneLine;
  std::string *Out;
  const TEXT_FLUSH *Flush;
  std::u16string &Waiting;

  // Converts all that is waiting; false only when Flush returns false. Out may hold exactly 65536
  // bytes without being handed over, and one more sends it.
  bool Pass() {
    AppendUtf16AsUtf8(Waiting, OneLine, Out);
    Waiting.clear();
    return *Flush == nullptr || Out->size() <= kTextFlushSize || (*Flush)(Out);
  }

  // Units are converted once 65536 or more are waiting. A bad_alloc becomes FALSE here, so that it
  // does not unwind through the core's walker; a Flush that returns false gives FALSE as well.
  static BOOLEAN EFIAPI Take(VOID *Context, const CHAR16 *Piece, UINTN Count) {
    auto *Pieces = static_cast<TEXT_PIECES *>(Context);
    try {
      Pieces->Waiting.append(Piece, Count);
      if (Pieces->Waiting.size() >= kTextFlushSize && !Pieces->Pass()) return FALSE;
    } catch (const std::bad_alloc &) {
      return FALSE;
    }
    return TRUE;
  }
};

}  // namespace

DEVICE_PATH_RESULT<void> AppendBytesAsText(const uint8_t *Bytes, size_t Size, bool Node,
                                           bool DisplayOnly, bool Shortcuts, bool OneLine,
                                           std::string *Out, const TEXT_FLUSH &Flush) {
  static const UINT8 kNoBytes = 0;
  if (Bytes == nullptr) Bytes = &kNoBytes;
  const auto *Start = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes);

  DEVICE_PATH_TEXT_RESULT Result{};
  std::unique_ptr<CHAR16, POOL_RELEASE> Text;
  bool Converted = true;
  if (Node) {
    Text.reset(ConvertDeviceNodeToText(Start, Size, DisplayOnly, Shortcuts, &Result));
    // Result.Size is the node's own Length, so trailing bytes show as a difference: a node of
    // Length 4 in a 6-byte input is refused, before anything is appended to Out.
    if (Text != nullptr && Result.Size != Size) {
      return MakeError(DEVICE_PATH_FAULT::NodeSizeMismatch,
                       "node at byte offset 0: Length " + std::to_string(Result.Size) +
                           " differs from the input size " + std::to_string(Size),
                       0);
    }
    Converted = Text != nullptr;
    if (Converted) AppendUtf16AsUtf8(std::u16string_view(Text.get()), OneLine, Out);
  } else {
    // Kept from call to call, so that a path's pieces seldom reallocate it.
    thread_local std::u16string Waiting;
    // A call that stopped early can leave units behind, which would otherwise begin this path's
    // text.
    Waiting.clear();
    TEXT_PIECES Pieces{OneLine, Out, &Flush, Waiting};
    // The walk can end with a last run still in Waiting, so a final Pass is needed; after it, up
    // to 65536 bytes can stay in Out for the caller even with a Flush.
    if (WriteDevicePathText(Start, Size, DisplayOnly, Shortcuts, &TEXT_PIECES::Take, &Pieces,
                            &Result) == FALSE) {
      Converted = false;
    } else if (!Pieces.Pass()) {
      Converted = false;
      Result.Reason = kDevicePathTextOutOfResources;
    }
  }
  if (!Converted) {
    // Guards the unsigned subtraction: a fault at offset 8 of 10 bytes leaves 2, and an offset
    // past Size leaves 0.
    const size_t Left = Result.Offset <= Size ? Size - Result.Offset : 0;
    const auto Length = static_cast<unsigned>(Result.NodeLength);
    return MakeError(
        FaultOfRendering(Result.Reason),
        DescribeDevicePathFault(Result.Reason, Result.Offset, Left, Length, "input", Size),
        Result.Offset);
  }
  return {};
}

DEVICE_PATH_RESULT<std::string> ConvertBytesToText(const uint8_t *Bytes, size_t Size, bool Node,
                                                   bool DisplayOnly, bool Shortcuts) {
  std::string Text;
  DEVICE_PATH_RESULT<void> Appended =
      AppendBytesAsText(Bytes, Size, Node, DisplayOnly, Shortcuts, false, &Text);
  if (!Appended) return std::move(Appended).Error();
  return Text;
}

DEVICE_PATH_RESULT<void> DecodeDevicePathText(std::string_view Input, std::u16string *Units) {
  // A text too long is refused as the core would refuse it, without
  // converting the rest.
  UTF8_RESULT<void> Decoded = Utf8ToUtf16Units(Input, kMaximumTextLength, Units);
  if (Decoded) return {};
  UTF8_ERROR Error = std::move(Decoded).Error();
  switch (Error.Kind) {
    case UTF8_FAULT::NulCharacter:
      return MakeError(DEVICE_PATH_FAULT::NulCharacter, std::move(Error.Message), Error.Offset);
    case UTF8_FAULT::TooLong:
      return MakeError(DEVICE_PATH_FAULT::TooLong, kTooLongMessage);
    case UTF8_FAULT::BadUtf8:
      break;
  }
  return MakeError(DEVICE_PATH_FAULT::BadUtf8, std::move(Error.Message), Error.Offset);
}

DEVICE_PATH_RESULT<void> ConvertDecodedTextToBytes(std::string_view Input,
                                                   const std::u16string &Units, bool Node,
                                                   std::vector<uint8_t> *Bytes) {
  DEVICE_PATH_FROM_TEXT_RESULT Result{};
  const std::unique_ptr<EFI_DEVICE_PATH_PROTOCOL, POOL_RELEASE> Built(
      Node ? ConvertTextToDeviceNode(Units.c_str(), &Result)
           : ConvertTextToDevicePath(Units.c_str(), &Result));
  if (Built == nullptr) return DescribeRefusal(Result, Input, Units);
  // Exactly the bytes the walker built, whatever nodes the text made.
  const UINT8 *Start = NodeBytes(Built.get());
  // Copied out before Built frees the pool buffer on return; assign replaces whatever *Bytes held.
  Bytes->assign(Start, Start + Result.Size);
  return {};
}

DEVICE_PATH_RESULT<std::vector<uint8_t>> ConvertTextToBytes(std::string_view Input, bool Node) {
  std::u16string Units;
  std::vector<uint8_t> Bytes;
  DEVICE_PATH_RESULT<void> Step = DecodeDevicePathText(Input, &Units);
  // The second step needs the decoded units, so it runs only after the first succeeds; Step then
  // holds the error of whichever step failed.
  if (Step) Step = ConvertDecodedTextToBytes(Input, Units, Node, &Bytes);
  if (!Step) return std::move(Step).Error();
  return Bytes;
}
