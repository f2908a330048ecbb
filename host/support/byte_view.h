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

// A run of reads through one BYTE_VIEW that is checked once, at its end: a
// read outside answers 0 (or NULL), touches nothing and is remembered, so a
// check missed before a read still ends in an error, never a stray access.
class BYTE_READS {
 public:
  explicit BYTE_READS(BYTE_VIEW Bytes) : View(Bytes) {}

  [[nodiscard]] bool Has(UINTN Offset, UINTN Length) const { return View.Holds(Offset, Length); }
  // The Length bytes at Offset, or NULL when they are not all inside.
  [[nodiscard]] const UINT8 *At(UINTN Offset, UINTN Length) const {
    const UINT8 *Found = View.Span(Offset, Length);
    if (Found == nullptr) Overran = true;
    return Found;
  }
  [[nodiscard]] UINT16 U16(UINTN Offset) const { return static_cast<UINT16>(Read(Offset, 2)); }
  [[nodiscard]] UINT32 U32(UINTN Offset) const { return static_cast<UINT32>(Read(Offset, 4)); }
  [[nodiscard]] UINT64 U64(UINTN Offset) const { return Read(Offset, 8); }
  // Whether any read so far fell outside.
  [[nodiscard]] bool Overrun() const { return Overran; }

 private:
  UINT64 Read(UINTN Offset, UINTN Length) const {
    const std::optional<UINT64> Value = View.LittleEndian(Offset, Length);
    if (!Value) Overran = true;
    return Value.value_or(0);
  }

  BYTE_VIEW View;
  mutable bool Overran = false;
};
