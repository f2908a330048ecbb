// Bounded text lengths: a scan never reads past its bound, so measuring an
// unterminated or huge text costs at most the bound.
#include "memory_pool.h"

UINTN Utf16LengthBounded(const CHAR16 *String, UINTN MaxLength) {
  if (String == nullptr || String[0] == 0) return 0;
  UINTN Index = 1;
  // Four characters a step: the bound is tested once for the four.
  for (; Index + 4 <= MaxLength; Index += 4) {
    if (String[Index] == 0) return Index;
    if (String[Index + 1] == 0) return Index + 1;
    if (String[Index + 2] == 0) return Index + 2;
    if (String[Index + 3] == 0) return Index + 3;
  }
  for (; Index < MaxLength; ++Index) {
    if (String[Index] == 0) return Index;
  }
  return MaxLength;
}

UINTN AsciiLengthLimited(const CHAR8 *String) {
  if (String == nullptr || String[0] == 0) return 0;
  for (UINTN Index = 1; Index <= kMaximumTextLength; ++Index) {
    if (String[Index] == 0) return Index;
  }
  return kTextLengthBound;
}
