#include "host/devpath/device_path_conversion.h"

#include <memory>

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

DEVICE_PATH_CONVERSION_FAULT DescribeRefusal(const DEVICE_PATH_FROM_TEXT_RESULT &Result,
                                             std::string_view Input) {
  const size_t Offset = Utf8ByteOffset(Input, Result.Offset);
  const std::string At = "node at text offset " + std::to_string(Offset);
  switch (Result.Reason) {
    case kDevicePathFromTextConverted:
      return {"converted", std::nullopt, "converted"};
    case kDevicePathFromTextNoInput:
      return {"no-input", std::nullopt, "no input"};
    case kDevicePathFromTextTooLong:
      return {"too-long", std::nullopt, kTooLongMessage};
    case kDevicePathFromTextEmptyNode:
      return {"empty-node", Offset, "empty node text"};
    case kDevicePathFromTextNodeTooLong:
      return {"node-too-long", Offset,
              At + ": as a file path node it would be longer than 65535 bytes"};
    case kDevicePathFromTextNodeRefused:
      return {"node-refused", Offset,
              At + ": its values make a node longer than 65535 bytes (or memory ran out)"};
    case kDevicePathFromTextOutOfResources:
      return {"out-of-memory", std::nullopt, "out of memory"};
  }
  return {"unknown", std::nullopt, "unknown failure"};
}

}  // namespace

bool AppendBytesAsText(const uint8_t *Bytes, size_t Size, bool Node, bool DisplayOnly,
                       bool Shortcuts, bool OneLine, std::string *Out,
                       DEVICE_PATH_CONVERSION_FAULT *Fault) {
  static const UINT8 kNoBytes = 0;
  if (Bytes == nullptr) Bytes = &kNoBytes;
  const auto *Start = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes);

  DEVICE_PATH_TEXT_RESULT Result{};
  std::unique_ptr<CHAR16, POOL_RELEASE> Text;
  if (Node) {
    Text.reset(ConvertDeviceNodeToText(Start, Size, DisplayOnly, Shortcuts, &Result));
    if (Text != nullptr && Result.Size != Size) {
      *Fault = {"node-size-mismatch", 0,
                "node at byte offset 0: Length " + std::to_string(Result.Size) +
                    " differs from the input size " + std::to_string(Size)};
      return false;
    }
  } else {
    Text.reset(ConvertDevicePathToText(Start, Size, DisplayOnly, Shortcuts, &Result));
  }
  if (Text == nullptr) {
    const size_t Left = Result.Offset <= Size ? Size - Result.Offset : 0;
    const auto Length = static_cast<unsigned>(Result.NodeLength);
    *Fault = {DevicePathFaultName(Result.Reason), Result.Offset,
              DescribeDevicePathFault(Result.Reason, Result.Offset, Left, Length, "input", Size)};
    return false;
  }
  AppendUtf16AsUtf8(std::u16string_view(Text.get()), OneLine, Out);
  return true;
}

DEVICE_PATH_TEXT_CONVERSION ConvertBytesToText(const uint8_t *Bytes, size_t Size, bool Node,
                                               bool DisplayOnly, bool Shortcuts) {
  DEVICE_PATH_TEXT_CONVERSION Converted;
  std::string Text;
  if (AppendBytesAsText(Bytes, Size, Node, DisplayOnly, Shortcuts, false, &Text,
                        &Converted.Fault)) {
    Converted.Text = std::move(Text);
  }
  return Converted;
}

bool DecodeDevicePathText(std::string_view Input, std::u16string *Units,
                          DEVICE_PATH_CONVERSION_FAULT *Fault) {
  UTF8_FAULT Utf8Fault = UTF8_FAULT::None;
  size_t FaultOffset = 0;
  // A text too long is refused as the core would refuse it, without
  // converting the rest.
  if (Utf8ToUtf16Units(Input, kMaximumTextLength, Units, &Utf8Fault, &FaultOffset)) return true;
  const std::string Where = " at text offset " + std::to_string(FaultOffset);
  switch (Utf8Fault) {
    case UTF8_FAULT::NulCharacter:
      *Fault = {"nul-character", FaultOffset, "NUL character" + Where};
      return false;
    case UTF8_FAULT::TooLong:
      *Fault = {"too-long", std::nullopt, kTooLongMessage};
      return false;
    case UTF8_FAULT::None:
    case UTF8_FAULT::BadUtf8:
      break;
  }
  *Fault = {"bad-utf8", FaultOffset, "invalid UTF-8" + Where};
  return false;
}

bool ConvertDecodedTextToBytes(std::string_view Input, const std::u16string &Units, bool Node,
                               std::vector<uint8_t> *Bytes, DEVICE_PATH_CONVERSION_FAULT *Fault) {
  DEVICE_PATH_FROM_TEXT_RESULT Result{};
  const std::unique_ptr<EFI_DEVICE_PATH_PROTOCOL, POOL_RELEASE> Built(
      Node ? ConvertTextToDeviceNode(Units.c_str(), &Result)
           : ConvertTextToDevicePath(Units.c_str(), &Result));
  if (Built == nullptr) {
    *Fault = DescribeRefusal(Result, Input);
    return false;
  }
  // Exactly the bytes the walker built, whatever nodes the text made.
  const UINT8 *Start = NodeBytes(Built.get());
  Bytes->assign(Start, Start + Result.Size);
  return true;
}

DEVICE_PATH_BINARY_CONVERSION ConvertTextToBytes(std::string_view Input, bool Node) {
  DEVICE_PATH_BINARY_CONVERSION Converted;
  std::u16string Units;
  std::vector<uint8_t> Bytes;
  if (DecodeDevicePathText(Input, &Units, &Converted.Fault) &&
      ConvertDecodedTextToBytes(Input, Units, Node, &Bytes, &Converted.Fault)) {
    Converted.Bytes = std::move(Bytes);
  }
  return Converted;
}
