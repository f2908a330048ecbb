// The one bounded reader of bytes for host code: every read names its offset
// and size, and one that does not fit gives nothing, never a byte outside.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "uefi_types.h"

class BYTE_VIEW {
 public:
  BYTE_VIEW(const UINT8 *Bytes, UINTN Size) : Data(Bytes), Count(Size) {}
  explicit BYTE_VIEW(const std::vector<UINT8> &Bytes) : Data(Bytes.data()), Count(Bytes.size()) {}

  [[nodiscard]] UINTN Size() const { return Count; }
  [[nodiscard]] bool Holds(UINTN Offset, UINTN Length) const {
    return Offset <= Count && Length <= Count - Offset;
  }
  // The bytes at [Offset, Offset + Length), or NULL when they are not all there.
  [[nodiscard]] const UINT8 *Span(UINTN Offset, UINTN Length) const {
    return Holds(Offset, Length) ? Data + Offset : nullptr;
  }
  // The bytes at [Offset, Offset + Length) as a view of their own; empty when
  // they are not all there.
  [[nodiscard]] BYTE_VIEW Slice(UINTN Offset, UINTN Length) const {
    return Holds(Offset, Length) ? BYTE_VIEW(Data + Offset, Length) : BYTE_VIEW(nullptr, 0);
  }
  // Every byte, for copying the view whole.
  [[nodiscard]] const UINT8 *begin() const { return Data; }
  [[nodiscard]] const UINT8 *end() const { return Data + Count; }
  [[nodiscard]] std::optional<UINT8> Byte(UINTN Offset) const {
    if (!Holds(Offset, 1)) return std::nullopt;
    return Data[Offset];
  }
  // Up to 8 bytes as a number, least significant byte first.
  [[nodiscard]] std::optional<UINT64> LittleEndian(UINTN Offset, UINTN Length) const {
    if (Length > 8 || !Holds(Offset, Length)) return std::nullopt;
    UINT64 Value = 0;
    for (UINTN Index = Length; Index-- > 0;) Value = (Value << 8) | Data[Offset + Index];
    return Value;
  }
  // Up to 8 bytes as a number, most significant byte first.
  [[nodiscard]] std::optional<UINT64> BigEndian(UINTN Offset, UINTN Length) const {
    if (Length > 8 || !Holds(Offset, Length)) return std::nullopt;
    UINT64 Value = 0;
    for (UINTN Index = 0; Index < Length; ++Index) Value = (Value << 8) | Data[Offset + Index];
    return Value;
  }

 private:
  const UINT8 *Data;
  UINTN Count;
};
