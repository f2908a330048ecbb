// Constant lists of texts stored as one block of characters and a start per
// row. A table of pointers needs a base relocation per row in the PE image;
// starts within one block need none and take a quarter of the room. The rows
// are still written as literals: the compiler packs them, and the pointers it
// packs from are never emitted.
#pragma once

#include "uefi_types.h"

// A text's characters with its terminator.
template <typename CHAR>
constexpr UINTN PackedTextUnits(const CHAR *Text) {
  UINTN Units = 0;
  do {
    ++Units;
  } while (*Text++ != 0);
  return Units;
}

// Copies Text with its terminator to Units[At]; the next row's start.
template <typename CHAR>
constexpr UINTN PackText(CHAR *Units, UINTN At, const CHAR *Text) {
  do {
    Units[At++] = *Text;
  } while (*Text++ != 0);
  return At;
}

template <typename CHAR, UINTN RowCount, UINTN UnitCount>
struct PACKED_TEXTS {
  static_assert(UnitCount <= 0x10000, "a start must fit in 16 bits");
  UINT16 Starts[RowCount];
  CHAR Units[UnitCount];

  constexpr const CHAR *operator[](UINTN Row) const { return &Units[Starts[Row]]; }
};

template <typename CHAR, UINTN RowCount>
constexpr UINTN PackedUnitCount(const CHAR *const (&Texts)[RowCount]) {
  UINTN Units = 0;
  for (const CHAR *Text : Texts) Units += PackedTextUnits(Text);
  return Units;
}

template <UINTN UnitCount, typename CHAR, UINTN RowCount>
constexpr PACKED_TEXTS<CHAR, RowCount, UnitCount> PackTexts(const CHAR *const (&Texts)[RowCount]) {
  PACKED_TEXTS<CHAR, RowCount, UnitCount> Packed{};
  UINTN At = 0;
  for (UINTN Row = 0; Row < RowCount; ++Row) {
    Packed.Starts[Row] = static_cast<UINT16>(At);
    At = PackText(Packed.Units, At, Texts[Row]);
  }
  return Packed;
}
