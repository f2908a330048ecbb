// Bounded text lengths: a scan never reads past its bound, so measuring an
// unterminated or huge text costs at most the bound.
#include "memory_pool.h"

UINTN Utf16LengthBounded(const CHAR16 *String, UINTN MaxLength) {
  if (String == nullptr || String[0] == 0) return 0;
  for (UINTN Index = 1; Index < MaxLength; ++Index) {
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
