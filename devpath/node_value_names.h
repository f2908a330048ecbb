// The shape of a value→name list, for node field values that the device path
// text notation shows by name. Each list exists once, in its family's layout
// header; the formatters use it and so can the parsers, whose keywords are the
// same names.
#pragma once

#include "uefi_types.h"

struct NODE_VALUE_NAME {
  UINTN Value;
  const CHAR16 *Name;
};

// The name of Value, or NULL when the list has none.
template <UINTN N>
constexpr const CHAR16 *FindNodeValueName(const NODE_VALUE_NAME (&Names)[N], UINTN Value) {
  for (const NODE_VALUE_NAME &Row : Names) {
    if (Row.Value == Value) return Row.Name;
  }
  return nullptr;
}

template <UINTN N>
constexpr bool NodeValuesAreUnique(const NODE_VALUE_NAME (&Names)[N]) {
  for (UINTN A = 0; A < N; ++A) {
    for (UINTN B = A + 1; B < N; ++B) {
      if (Names[A].Value == Names[B].Value) return false;
    }
  }
  return true;
}
