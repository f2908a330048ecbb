/*
 * Turns packed binary device paths, and the single nodes of one path, into text with offsets and
 * fault descriptions. ListDevicePaths converts from the current offset and uses the consumed size
 * to reach the next path; when a conversion fails, it renders the nodes before the fault through
 * RenderNodes, keeps the remaining bytes and stops. ListDeviceNodes walks one path and renders its
 * nodes separately. Converted strings come from the pool, so each is copied and then released with
 * PoolFree.
 */
#include "host/devpath/device_path_listing.h"

#include "host/devpath/device_node_walk.h"
#include "memory_pool.h"

namespace {

// The text of whole nodes followed by an end-of-path node; false when memory ran out.
bool RenderNodes(const uint8_t *Bytes, size_t Size, bool DisplayOnly, bool AllowShortcuts,
                 std::u16string *Text) {
  // Works on a copy because the end node has to follow the nodes directly, where the input has
  // other bytes or ends.
  std::vector<uint8_t> Path(Bytes, Bytes + Size);
  // The last two bytes are the node's Length, 4, low byte first; without this end node the
  // converter would refuse the path for lacking one.
  for (const uint8_t Byte :
       {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, uint8_t{4}, uint8_t{0}}) {
    Path.push_back(Byte);
  }
  CHAR16 *Rendered =
      ConvertDevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path.data()),
                              Path.size(), DisplayOnly, AllowShortcuts, nullptr);
  if (Rendered == nullptr) return false;
  *Text = Rendered;
  PoolFree(Rendered);
  return true;
}

}  // namespace

std::vector<DEVICE_PATH_LISTING> ListDevicePaths(const uint8_t *Bytes, size_t Size,
                                                 size_t BaseOffset, bool DisplayOnly,
                                                 bool AllowShortcuts) {
  std::vector<DEVICE_PATH_LISTING> Paths;
  static const uint8_t kNoBytes = 0;
  if (Bytes == nullptr) Bytes = &kNoBytes;
  for (size_t Offset = 0; Offset < Size;) {
    const uint8_t *Start = Bytes + Offset;
    const size_t Left = Size - Offset;
    DEVICE_PATH_LISTING Path;
    Path.Offset = BaseOffset + Offset;

    DEVICE_PATH_TEXT_RESULT Result{};
    CHAR16 *Text =
        ConvertDevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Start), Left,
                                DisplayOnly, AllowShortcuts, &Result);
    if (Text != nullptr) {
      Path.Text = Text;
      PoolFree(Text);
      Path.Size = Result.Size;
      Paths.push_back(std::move(Path));
      // Path was moved from, so the size is read back from the stored entry. With BaseOffset 100
      // and a first path of 20 bytes, the second is listed at offset 120.
      Offset += Paths.back().Size;
      continue;
    }

    // The walker names the first node it refused; the nodes before it are whole.
    Path.Complete = false;
    Path.Reason = Result.Reason;
    Path.Size = Left;
    // The clamp keeps the range copied into Rest inside the list. With Left 30 and a refusal at
    // 12, Valid is 12 and Rest takes the last 18 bytes.
    size_t Valid = Result.Offset <= Left ? Result.Offset : Left;
    // Running out of memory says nothing about the nodes, so no bytes count as rendered and all of
    // them go to Rest.
    if (Result.Reason == kDevicePathTextOutOfResources) Valid = 0;
    Path.FaultOffset = Path.Offset + Valid;
    Path.Rest.assign(Start + Valid, Start + Left);
    const size_t FaultLeft = Left - Valid;
    Path.Fault =
        DescribeDevicePathFault(Result.Reason, Path.FaultOffset, FaultLeft,
                                static_cast<unsigned>(Result.NodeLength), "file path list", 0);
    if (Result.Reason != kDevicePathTextOutOfResources && Valid > 0 &&
        !RenderNodes(Start, Valid, DisplayOnly, AllowShortcuts, &Path.Text)) {
      // A second allocation failure replaces the node fault as the reason, while FaultOffset and
      // Rest still mark the node first refused.
      Path.Reason = kDevicePathTextOutOfResources;
      Path.Fault = DescribeDevicePathFault(kDevicePathTextOutOfResources, 0, 0, 0, "", 0);
    }
    Paths.push_back(std::move(Path));
    break;  // without a trusted Length there is no next path to find
  }
  return Paths;
}

std::string DescribeDevicePathFault(DEVICE_PATH_TEXT_REASON Reason, size_t Offset, size_t Left,
                                    unsigned Length, const std::string &Whole, size_t WholeSize) {
  const std::string At = "node at byte offset " + std::to_string(Offset);
  // Zero leaves the size out: a WholeSize of 24 gives "the 24-byte input", 0 gives "the input".
  const std::string Sized =
      WholeSize == 0 ? "the " + Whole : "the " + std::to_string(WholeSize) + "-byte " + Whole;
  switch (Reason) {
    case kDevicePathTextConverted:
      return "converted";
    case kDevicePathTextNoInput:
      return "no input";
    case kDevicePathTextHeaderTruncated:
      return At + ": only " + std::to_string(Left) + " bytes left, a node header needs 4";
    case kDevicePathTextLengthTooSmall:
      return At + ": Length " + std::to_string(Length) + " is below 4";
    case kDevicePathTextLengthPastEnd:
      return At + ": Length " + std::to_string(Length) + " runs past the end of " + Sized;
    case kDevicePathTextNoEndNode:
      return "no end-of-path node (7F FF 04 00) before the end of the " + Whole +
             " at byte offset " + std::to_string(Offset);
    case kDevicePathTextOutOfResources:
      return "out of memory";
  }
  return "unknown failure";
}

std::vector<DEVICE_PATH_NODE> ListDeviceNodes(const uint8_t *Bytes, size_t Size, size_t BaseOffset,
                                              bool DisplayOnly, bool AllowShortcuts) {
  std::vector<DEVICE_PATH_NODE> Nodes;
  for (const DEVICE_NODE &Found : DEVICE_NODE_WALK(Bytes, Size)) {
    const EFI_DEVICE_PATH_PROTOCOL *Node = Found.Protocol();
    DEVICE_PATH_NODE Listed;
    Listed.Offset = BaseOffset + Found.Offset;
    Listed.Type = Found.Type;
    Listed.SubType = Found.SubType;
    Listed.Length = Found.Length;
    Listed.Generic = ChooseNodeRendering(Node, DisplayOnly, AllowShortcuts) == kRenderGeneric;
    const BYTE_VIEW Data = Found.Data();
    Listed.Data.assign(Data.begin(), Data.end());
    // Renders the node twice; only the first pass honours DisplayOnly.
    for (const auto &[Shown, Flag] :
         {std::pair{&Listed.Text, DisplayOnly}, std::pair{&Listed.FullText, false}}) {
      CHAR16 *Text = ConvertDeviceNodeToText(Node, Found.Length, Flag, AllowShortcuts, nullptr);
      // A partial list could pass for a short path, so a failure drops the nodes already listed.
      if (Text == nullptr) return {};
      *Shown = Text;
      PoolFree(Text);
    }
    Nodes.push_back(std::move(Listed));
  }
  return Nodes;
}
