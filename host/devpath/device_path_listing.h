// Device paths packed one after another (a load option's file path list,
// UEFI 2.10 §3.1.3), rendered path by path. A malformed node ends the listing
// without losing it: the nodes before it are rendered, the bytes from it on
// are kept as they are, with where and why the rendering stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "devpath/to_text/device_path_to_text.h"
#include "host/devpath/device_path_fault.h"

struct DEVICE_PATH_LISTING {
  size_t Offset = 0;    // of the path's first byte, counted as the caller's base says
  size_t Size = 0;      // bytes taken: through the end-of-path node, or to the list's end
  std::u16string Text;  // the whole path, or the text of the nodes before the fault
  bool Complete = true;
  DEVICE_PATH_TEXT_REASON Reason = kDevicePathTextConverted;
  size_t FaultOffset = 0;     // where rendering stopped (same base as Offset)
  std::string Fault;          // why, in words; empty when complete
  std::vector<uint8_t> Rest;  // the bytes from FaultOffset to the list's end
};

// Every path in Bytes[0, Size). Offsets in the result are BaseOffset plus the
// offset in Bytes. Nothing outside Bytes is read. Needs the core's pool.
[[nodiscard]] std::vector<DEVICE_PATH_LISTING> ListDevicePaths(const uint8_t *Bytes, size_t Size,
                                                               size_t BaseOffset, bool DisplayOnly,
                                                               bool AllowShortcuts);

// The words for a refusal of the rendering walker on a node at Offset (as it
// is to be shown), with Left bytes from that node to the end of the whole,
// whose name ("input", "file path list") and size are given. Length is the
// node's Length field when Left >= 4.
[[nodiscard]] std::string DescribeDevicePathFault(DEVICE_PATH_TEXT_REASON Reason, size_t Offset,
                                                  size_t Left, unsigned Length,
                                                  const std::string &Whole, size_t WholeSize);

// One node of a path, rendered on its own.
struct DEVICE_PATH_NODE {
  size_t Offset = 0;  // counted as the caller's base says
  uint8_t Type = 0, SubType = 0;
  uint16_t Length = 0;
  std::u16string Text;        // as the path shows it, with the flags given
  std::u16string FullText;    // with every parameter (DisplayOnly off), shortcuts as given
  bool Generic = false;       // rendered in the generic form, having no formatter of its own
  std::vector<uint8_t> Data;  // the bytes after the node's header
};

// The whole nodes of Bytes[0, Size) before its end-of-path node (an
// end-of-instance node is one of them), up to the first node whose Length
// does not fit. Needs the core's pool; empty when it runs out.
[[nodiscard]] std::vector<DEVICE_PATH_NODE> ListDeviceNodes(const uint8_t *Bytes, size_t Size,
                                                            size_t BaseOffset, bool DisplayOnly,
                                                            bool AllowShortcuts);
