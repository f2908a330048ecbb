// Why a device-path conversion gave nothing. Callers switch on the value; the
// C library maps it to its status and the tools write its name ("reason" in
// JSON) and the message that comes with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "devpath/to_text/device_path_to_text.h"
#include "host/support/result.h"

enum class DEVICE_PATH_FAULT : uint8_t {
  NoInput,           // no bytes or text given at all
  HeaderTruncated,   // fewer than 4 bytes left for a node header
  LengthBelow4,      // a node Length below the header's own size
  LengthPastEnd,     // a node Length past the end of the input
  NoEndNode,         // the bytes ran out before an end-of-path node
  NodeSizeMismatch,  // one node asked for, but its Length differs from the input size
  BadUtf8,           // the text is not UTF-8
  NulCharacter,      // the text holds U+0000
  TooLong,           // a text longer than the library takes
  EmptyNode,         // one node asked for, but the text is empty
  NodeTooLong,       // a file path node would pass 65535 bytes
  NodeRefused,       // a parser gave no node: its values do not fit one, or Dns() has no address
  OutOfMemory,       // pool or host memory ran out
};

using DEVICE_PATH_ERROR = ERROR_OF<DEVICE_PATH_FAULT>;
template <typename T>
using DEVICE_PATH_RESULT = RESULT<T, DEVICE_PATH_FAULT>;

struct DEVICE_PATH_FAULT_ROW {
  DEVICE_PATH_FAULT Fault;
  const char *Name;  // stable: JSON's "reason"
  ERROR_KIND Kind;
};

inline constexpr DEVICE_PATH_FAULT_ROW kDevicePathFaultRows[] = {
    {DEVICE_PATH_FAULT::NoInput, "no-input", ERROR_KIND::Usage},
    {DEVICE_PATH_FAULT::HeaderTruncated, "header-truncated", ERROR_KIND::Malformed},
    {DEVICE_PATH_FAULT::LengthBelow4, "length-below-4", ERROR_KIND::Malformed},
    {DEVICE_PATH_FAULT::LengthPastEnd, "length-past-end", ERROR_KIND::Malformed},
    {DEVICE_PATH_FAULT::NoEndNode, "no-end-node", ERROR_KIND::Malformed},
    {DEVICE_PATH_FAULT::NodeSizeMismatch, "node-size-mismatch", ERROR_KIND::Malformed},
    {DEVICE_PATH_FAULT::BadUtf8, "bad-utf8", ERROR_KIND::Malformed},
    {DEVICE_PATH_FAULT::NulCharacter, "nul-character", ERROR_KIND::Malformed},
    {DEVICE_PATH_FAULT::TooLong, "too-long", ERROR_KIND::TooLarge},
    {DEVICE_PATH_FAULT::EmptyNode, "empty-node", ERROR_KIND::Malformed},
    {DEVICE_PATH_FAULT::NodeTooLong, "node-too-long", ERROR_KIND::TooLarge},
    {DEVICE_PATH_FAULT::NodeRefused, "node-refused", ERROR_KIND::Malformed},
    {DEVICE_PATH_FAULT::OutOfMemory, "out-of-memory", ERROR_KIND::OutOfMemory},
};

// Every value has its row, at its own index.
consteval bool DevicePathFaultRowsInOrder() {
  for (size_t Index = 0; Index < std::size(kDevicePathFaultRows); ++Index) {
    if (static_cast<size_t>(kDevicePathFaultRows[Index].Fault) != Index) return false;
  }
  return std::size(kDevicePathFaultRows) == static_cast<size_t>(DEVICE_PATH_FAULT::OutOfMemory) + 1;
}
static_assert(DevicePathFaultRowsInOrder());

[[nodiscard]] inline const DEVICE_PATH_FAULT_ROW &DevicePathFaultRow(DEVICE_PATH_FAULT Fault) {
  return kDevicePathFaultRows[static_cast<size_t>(Fault)];
}
[[nodiscard]] inline const char *DevicePathFaultName(DEVICE_PATH_FAULT Fault) {
  return DevicePathFaultRow(Fault).Name;
}
// The host-wide kind, for a caller that reports any host error alike.
[[nodiscard]] inline HOST_ERROR ToHostError(const DEVICE_PATH_ERROR &Error) {
  return HOST_ERROR{DevicePathFaultRow(Error.Kind).Kind, Error.Offset, Error.Message};
}

// The rendering walker's refusal (never kDevicePathTextConverted) as a fault.
[[nodiscard]] inline DEVICE_PATH_FAULT FaultOfRendering(DEVICE_PATH_TEXT_REASON Reason) {
  switch (Reason) {
    case kDevicePathTextNoInput:
      return DEVICE_PATH_FAULT::NoInput;
    case kDevicePathTextHeaderTruncated:
      return DEVICE_PATH_FAULT::HeaderTruncated;
    case kDevicePathTextLengthTooSmall:
      return DEVICE_PATH_FAULT::LengthBelow4;
    case kDevicePathTextLengthPastEnd:
      return DEVICE_PATH_FAULT::LengthPastEnd;
    case kDevicePathTextNoEndNode:
      return DEVICE_PATH_FAULT::NoEndNode;
    case kDevicePathTextConverted:
    case kDevicePathTextOutOfResources:
      break;
  }
  return DEVICE_PATH_FAULT::OutOfMemory;
}
