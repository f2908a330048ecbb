// The shape of a value→name list, for node field values that the device path
// text notation shows by name. Each list exists once, in its family's layout
// header; the formatters use it and so can the parsers, whose keywords are the
// same names.
#pragma once

#include "packed_texts.h"
#include "uefi_types.h"

// A row as the source writes it. Lists are kept packed (below), so the rows'
// pointers exist only while the compiler packs them.
struct NODE_VALUE_NAME {
  UINTN Value;
  const CHAR16 *Name;
};

// A packed list is one block of UTF-16 units: the row count, then a value and
// the start of its name for each row, then the names. The image then holds no
// pointer to relocate, and a list is passed as a single pointer.
struct NODE_VALUE_NAME_LIST {
  const CHAR16 *Units;

  constexpr UINTN Count() const { return Units[0]; }
  constexpr NODE_VALUE_NAME Row(UINTN Index) const {
    return {Units[1 + 2 * Index], &Units[Units[2 + 2 * Index]]};
  }

  struct ROW_CURSOR {
    const CHAR16 *Units;
    UINTN Index;
    constexpr NODE_VALUE_NAME operator*() const { return NODE_VALUE_NAME_LIST{Units}.Row(Index); }
    constexpr ROW_CURSOR &operator++() {
      ++Index;
      return *this;
    }
    constexpr bool operator!=(const ROW_CURSOR &Other) const { return Index != Other.Index; }
  };
  constexpr ROW_CURSOR begin() const { return {Units, 0}; }
  constexpr ROW_CURSOR end() const { return {Units, Count()}; }
};

template <UINTN RowCount, UINTN NameUnitCount>
struct NODE_VALUE_NAMES {
  static constexpr UINTN kUnitCount = 1 + 2 * RowCount + NameUnitCount;
  static_assert(kUnitCount <= 0x10000, "a name's start must fit in 16 bits");
  CHAR16 Units[kUnitCount];

  constexpr operator NODE_VALUE_NAME_LIST() const { return {Units}; }
  constexpr NODE_VALUE_NAME_LIST::ROW_CURSOR begin() const { return {Units, 0}; }
  constexpr NODE_VALUE_NAME_LIST::ROW_CURSOR end() const { return {Units, RowCount}; }
};

// Named so that the compiler's message says what is wrong: they are not
// constexpr, so reaching one stops the packing.
void NodeValueDoesNotFitSixteenBits();
void NodeValueListedTwice();

template <UINTN NameUnitCount, UINTN RowCount>
constexpr NODE_VALUE_NAMES<RowCount, NameUnitCount> PackNodeValueNames(
    const NODE_VALUE_NAME (&Rows)[RowCount]) {
  NODE_VALUE_NAMES<RowCount, NameUnitCount> Packed{};
  Packed.Units[0] = static_cast<CHAR16>(RowCount);
  UINTN At = 1 + 2 * RowCount;
  for (UINTN Row = 0; Row < RowCount; ++Row) {
    if (Rows[Row].Value > 0xFFFF) NodeValueDoesNotFitSixteenBits();
    for (UINTN Earlier = 0; Earlier < Row; ++Earlier) {
      if (Rows[Earlier].Value == Rows[Row].Value) NodeValueListedTwice();
    }
    Packed.Units[1 + 2 * Row] = static_cast<CHAR16>(Rows[Row].Value);
    Packed.Units[2 + 2 * Row] = static_cast<CHAR16>(At);
    At = PackText(Packed.Units, At, Rows[Row].Name);
  }
  return Packed;
}

template <UINTN RowCount>
constexpr UINTN NodeNameUnitCount(const NODE_VALUE_NAME (&Rows)[RowCount]) {
  UINTN Units = 0;
  for (const NODE_VALUE_NAME &Row : Rows) Units += PackedTextUnits(Row.Name);
  return Units;
}

// The packed form of a constant list of rows.
template <const auto &Rows>
inline constexpr auto NodeValueNames = PackNodeValueNames<NodeNameUnitCount(Rows)>(Rows);

// The name of Value, or NULL when the list has none.
inline const CHAR16 *FindNodeValueName(NODE_VALUE_NAME_LIST Names, UINTN Value) {
  for (const NODE_VALUE_NAME &Row : Names) {
    if (Row.Value == Value) return Row.Name;
  }
  return nullptr;
}
