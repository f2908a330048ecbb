// Small field writers and the keyword test that node parsers share.
#pragma once

#include "uefi_types.h"

// Keywords match the whole parameter, case-sensitively, code unit by code unit.
inline bool IsKeyword(const CHAR16 *Text, const CHAR16 *Keyword) {
  UINTN Index = 0;
  for (; Keyword[Index] != 0; ++Index) {
    if (Text[Index] != Keyword[Index]) return false;
  }
  return Text[Index] == 0;
}

// Network order: the most significant byte lands first.
inline VOID WriteBigEndian64(UINT8 *Field, UINT64 Value) {
  for (UINTN Index = 0; Index < 8; ++Index) {
    Field[Index] = static_cast<UINT8>(Value >> (8 * (7 - Index)));
  }
}

// ASCII node fields keep the low byte of each UTF-16 code unit.
inline VOID CopyLowBytes(UINT8 *Destination, const CHAR16 *Source, UINTN Count) {
  for (UINTN Index = 0; Index < Count; ++Index) {
    Destination[Index] = static_cast<UINT8>(Source[Index]);
  }
}
