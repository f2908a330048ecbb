// The C API of the device-path library: the devpath converter's conversions,
// with their refusals as status codes. No exception leaves it.
#include "kesto/devpath.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/devpath/device_path_conversion.h"
#include "host/kesto_version.h"

namespace {

// Each of the four public conversion functions hands its arguments to ToText or FromText, with one
// bool that chooses a single node over a whole path. Those two clear the outputs, check the
// arguments, run the C++ conversion and copy its result into malloc memory, which the caller gives
// back through kesto_devpath_free. A refused conversion goes through Refusal, which turns the
// fault into a status and an offset. No mutable state is shared between calls, and an output
// pointer that was given stays NULL unless the status is KESTO_DEVPATH_OK.
constexpr unsigned kKnownFlags = KESTO_DEVPATH_DISPLAY_ONLY | KESTO_DEVPATH_SHORTCUTS;

// A refusal's status: the direction decides between a malformed path and a
// text not accepted, the fault's kind whether it was something else.
kesto_devpath_status Refusal(const DEVICE_PATH_ERROR &Error, kesto_devpath_status Malformed,
                             size_t *FaultOffset) {
  if (FaultOffset != nullptr) {
    *FaultOffset = Error.HasOffset() ? Error.Offset : KESTO_DEVPATH_NO_OFFSET;
  }
  // There is no default label, so a compiler that warns about unhandled enum values can point out
  // a new fault kind that has no status here.
  switch (Error.Kind) {
    case DEVICE_PATH_FAULT::HeaderTruncated:
    case DEVICE_PATH_FAULT::LengthBelow4:
    case DEVICE_PATH_FAULT::LengthPastEnd:
    case DEVICE_PATH_FAULT::NoEndNode:
    case DEVICE_PATH_FAULT::NodeSizeMismatch:
      return KESTO_DEVPATH_MALFORMED;
    case DEVICE_PATH_FAULT::BadUtf8:
    case DEVICE_PATH_FAULT::NulCharacter:
    case DEVICE_PATH_FAULT::EmptyNode:
    case DEVICE_PATH_FAULT::NodeRefused:
      return KESTO_DEVPATH_BAD_TEXT;
    case DEVICE_PATH_FAULT::TooLong:
    case DEVICE_PATH_FAULT::NodeTooLong:
      return KESTO_DEVPATH_TOO_LONG;
    case DEVICE_PATH_FAULT::OutOfMemory:
      return KESTO_DEVPATH_NO_MEMORY;
    // This fault does not tell the direction, so it takes the caller's Malformed:
    // KESTO_DEVPATH_MALFORMED from ToText, KESTO_DEVPATH_BAD_TEXT from FromText.
    case DEVICE_PATH_FAULT::NoInput:
      break;
  }
  return Malformed;
}

kesto_devpath_status ToText(const void *Path, size_t Size, unsigned Flags, char **Text,
                            size_t *FaultOffset, bool Node) {
  if (FaultOffset != nullptr) *FaultOffset = KESTO_DEVPATH_NO_OFFSET;
  if (Text == nullptr) return KESTO_DEVPATH_BAD_ARGUMENT;
  *Text = nullptr;
  // A NULL Path with Size 0 passes and is left for the converter to judge; NULL with any other
  // size is refused. A flag bit outside kKnownFlags is refused too, not ignored.
  if ((Path == nullptr && Size != 0) || (Flags & ~kKnownFlags) != 0) {
    return KESTO_DEVPATH_BAD_ARGUMENT;
  }
  try {
    const DEVICE_PATH_RESULT<std::string> Converted = ConvertBytesToText(
        static_cast<const uint8_t *>(Path), Size, Node, (Flags & KESTO_DEVPATH_DISPLAY_ONLY) != 0,
        (Flags & KESTO_DEVPATH_SHORTCUTS) != 0);
    if (!Converted) return Refusal(Converted.Error(), KESTO_DEVPATH_MALFORMED, FaultOffset);
    const std::string &Result = *Converted;
    // The converted string dies with this block, so the caller gets a copy, from malloc because
    // kesto_devpath_free calls free. The extra byte takes the NUL that c_str() supplies.
    auto *Copy = static_cast<char *>(std::malloc(Result.size() + 1));
    if (Copy == nullptr) return KESTO_DEVPATH_NO_MEMORY;
    std::memcpy(Copy, Result.c_str(), Result.size() + 1);
    *Text = Copy;
    return KESTO_DEVPATH_OK;
  } catch (...) {
    // Only the host allocations throw (std::bad_alloc, std::length_error).
    return KESTO_DEVPATH_NO_MEMORY;
  }
}

kesto_devpath_status FromText(const char *Text, void **Path, size_t *Size, size_t *FaultOffset,
                              bool Node) {
  if (FaultOffset != nullptr) *FaultOffset = KESTO_DEVPATH_NO_OFFSET;
  if (Path != nullptr) *Path = nullptr;
  if (Size != nullptr) *Size = 0;
  // Checked only after the clearing above, so when one argument is NULL the outputs that were
  // given still hold NULL and 0. FaultOffset alone may be NULL.
  if (Text == nullptr || Path == nullptr || Size == nullptr) return KESTO_DEVPATH_BAD_ARGUMENT;
  try {
    const DEVICE_PATH_RESULT<std::vector<uint8_t>> Converted = ConvertTextToBytes(Text, Node);
    if (!Converted) return Refusal(Converted.Error(), KESTO_DEVPATH_BAD_TEXT, FaultOffset);
    const std::vector<uint8_t> &Bytes = *Converted;
    void *Copy = std::malloc(Bytes.size());
    // Both outputs are set only past this last failure, so a caller never sees a size without its
    // path.
    if (Copy == nullptr) return KESTO_DEVPATH_NO_MEMORY;
    std::memcpy(Copy, Bytes.data(), Bytes.size());
    *Path = Copy;
    *Size = Bytes.size();
    return KESTO_DEVPATH_OK;
  } catch (...) {
    return KESTO_DEVPATH_NO_MEMORY;
  }
}

}  // namespace

kesto_devpath_status kesto_devpath_to_text(const void *path, size_t size, unsigned flags,
                                           char **text, size_t *fault_offset) {
  return ToText(path, size, flags, text, fault_offset, false);
}

kesto_devpath_status kesto_devpath_node_to_text(const void *node, size_t size, unsigned flags,
                                                char **text, size_t *fault_offset) {
  return ToText(node, size, flags, text, fault_offset, true);
}

kesto_devpath_status kesto_devpath_from_text(const char *text, void **path, size_t *size,
                                             size_t *fault_offset) {
  return FromText(text, path, size, fault_offset, false);
}

kesto_devpath_status kesto_devpath_node_from_text(const char *text, void **node, size_t *size,
                                                  size_t *fault_offset) {
  return FromText(text, node, size, fault_offset, true);
}

// Since free(NULL) does nothing, an output left NULL by a refusal may be passed here as well.
void kesto_devpath_free(void *memory) { std::free(memory); }

// The result is a string literal in every case, so the caller must not free it.
const char *kesto_devpath_status_text(int status) {
  // An int, so a value outside the enum is never loaded as the enum.
  switch (status) {
    case KESTO_DEVPATH_OK:
      return "converted";
    case KESTO_DEVPATH_MALFORMED:
      return "malformed device path";
    case KESTO_DEVPATH_BAD_TEXT:
      return "text not accepted";
    case KESTO_DEVPATH_TOO_LONG:
      return "text or node too long";
    case KESTO_DEVPATH_NO_MEMORY:
      return "out of memory";
    case KESTO_DEVPATH_BAD_ARGUMENT:
      return "bad argument";
  }
  return "unknown status";
}

const char *kesto_devpath_version(void) { return kKestoVersion; }
