// The one walk over a device path's nodes in host code. It hands out whole
// nodes only: a node is given when its header fits and its Length, at least 4,
// stays inside the bytes. The walk ends at the end-of-path node (not given)
// or at the first node it cannot trust, and says which and where, so no
// caller bounds a node by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "device_path.h"
#include "host/support/byte_view.h"
#include "unaligned.h"

enum class DEVICE_NODE_WALK_END : uint8_t {
  Walking,          // not ended yet
  EndOfPath,        // at an end-of-path node (7F FF), which is not given
  EndOfBytes,       // the bytes ran out exactly between nodes
  HeaderTruncated,  // fewer than 4 bytes left for a header
  LengthBelow4,     // a Length below the header's own size
  LengthPastEnd,    // a Length that runs past the bytes
};

struct DEVICE_NODE {
  size_t Offset = 0;  // of the node's first byte, in the bytes walked
  uint8_t Type = 0, SubType = 0;
  uint16_t Length = 0;
  BYTE_VIEW Bytes{nullptr, 0};  // the whole node, header included

  [[nodiscard]] const EFI_DEVICE_PATH_PROTOCOL *Protocol() const {
    return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes.Span(0, Length));
  }
  // The bytes after the header.
  [[nodiscard]] BYTE_VIEW Data() const {
    return Bytes.Slice(kDevicePathHeaderSize, Length - kDevicePathHeaderSize);
  }
  [[nodiscard]] bool EndsInstance() const {
    return Type == END_DEVICE_PATH_TYPE && SubType == END_INSTANCE_DEVICE_PATH_SUBTYPE;
  }
};

class DEVICE_NODE_WALK {
 public:
  DEVICE_NODE_WALK(const uint8_t *Bytes, size_t Size) : View(Bytes, Bytes == nullptr ? 0 : Size) {}
  explicit DEVICE_NODE_WALK(BYTE_VIEW Bytes) : View(Bytes) {}

  // The next whole node, or nothing once the walk has ended.
  [[nodiscard]] std::optional<DEVICE_NODE> Next() {
    if (Ended != DEVICE_NODE_WALK_END::Walking) return std::nullopt;
    const size_t Left = View.Size() - At;
    if (Left == 0) return Finish(DEVICE_NODE_WALK_END::EndOfBytes);
    if (Left < kDevicePathHeaderSize) return Finish(DEVICE_NODE_WALK_END::HeaderTruncated);
    const uint8_t *Header = View.Span(At, kDevicePathHeaderSize);
    const uint16_t Length = ReadUnaligned16(Header + 2);
    if (Length < kDevicePathHeaderSize) return Finish(DEVICE_NODE_WALK_END::LengthBelow4);
    if (Length > Left) return Finish(DEVICE_NODE_WALK_END::LengthPastEnd);
    if (Header[0] == END_DEVICE_PATH_TYPE && Header[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
      return Finish(DEVICE_NODE_WALK_END::EndOfPath);
    }
    DEVICE_NODE Node{At, Header[0], Header[1], Length, View.Slice(At, Length)};
    At += Length;
    return Node;
  }

  // Why the walk ended (Walking while it goes on).
  [[nodiscard]] DEVICE_NODE_WALK_END End() const { return Ended; }
  // The offset of the next node, or of the node at which the walk ended
  // (the end-of-path node, the untrusted node, or the bytes' end).
  [[nodiscard]] size_t Offset() const { return At; }

  // Range-for over the nodes: for (const DEVICE_NODE &Node : Walk).
  class ITERATOR {
   public:
    using value_type = DEVICE_NODE;
    using difference_type = std::ptrdiff_t;
    explicit ITERATOR(DEVICE_NODE_WALK *Walk) : Walk(Walk), Current(Walk->Next()) {}
    const DEVICE_NODE &operator*() const { return *Current; }
    const DEVICE_NODE *operator->() const { return &*Current; }
    ITERATOR &operator++() {
      Current = Walk->Next();
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t /*End*/) const { return !Current.has_value(); }

   private:
    DEVICE_NODE_WALK *Walk;
    std::optional<DEVICE_NODE> Current;
  };
  [[nodiscard]] ITERATOR begin() { return ITERATOR(this); }
  [[nodiscard]] static std::default_sentinel_t end() { return {}; }

 private:
  std::nullopt_t Finish(DEVICE_NODE_WALK_END Why) {
    Ended = Why;
    return std::nullopt;
  }

  BYTE_VIEW View;
  size_t At = 0;
  DEVICE_NODE_WALK_END Ended = DEVICE_NODE_WALK_END::Walking;
};
