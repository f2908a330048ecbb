// Small pieces that node parsers share: keyword tables with a numeric
// fallback, big-endian, ASCII and GUID field stores.
#pragma once

#include "devpath/from_text/text_scan.h"
#include "devpath/node_value_names.h"
#include "memory_pool.h"
#include "uefi_types.h"
#include "unaligned.h"

// The value of the first row whose name equals the whole text; the rows are
// keyword lists of the parsers or value→name lists shared with the formatters.
inline bool FindParameterKeyword(const CHAR16 *Text, NODE_VALUE_NAME_LIST Rows, UINTN *Value) {
  for (const NODE_VALUE_NAME &Row : Rows) {
    if (ParameterIs(Text, Row.Name)) {
      *Value = Row.Value;
      return true;
    }
  }
  return false;
}

// A keyword's value, or the text read as a number when it is no keyword.
inline UINTN KeywordOrNumber(const CHAR16 *Text, NODE_VALUE_NAME_LIST Rows) {
  UINTN Value;
  return FindParameterKeyword(Text, Rows, &Value) ? Value : TextToUintn(Text);
}

// Numeric fields of a node: the text's number cut to the field's width.
inline UINT8 Uint8Of(const CHAR16 *Text) { return static_cast<UINT8>(TextToUintn(Text)); }
inline UINT16 Uint16Of(const CHAR16 *Text) { return static_cast<UINT16>(TextToUintn(Text)); }
inline UINT32 Uint32Of(const CHAR16 *Text) { return static_cast<UINT32>(TextToUintn(Text)); }

// Network byte order: the number's most significant byte lands first.
inline VOID WriteBigEndian64(UINT8 *Field, UINT64 Value) {
  for (UINTN Index = 0; Index < 8; ++Index) {
    Field[7 - Index] = static_cast<UINT8>(Value >> (8 * Index));
  }
}

// The value of a 64-bit number field; 0 where the reader leaves nothing.
inline UINT64 TextToUint64Value(const CHAR16 *Text) {
  UINT64 Value = 0;
  TextToUint64(Text, &Value);
  return Value;
}

// ASCII node fields keep the low byte of each UTF-16 code unit.
inline VOID CopyLowBytes(UINT8 *Destination, const CHAR16 *Source, UINTN Count) {
  for (UINTN Index = 0; Index < Count; ++Index) {
    Destination[Index] = static_cast<UINT8>(Source[Index]);
  }
}

// A GUID field of a node: stays zero when the text is no GUID. Read through a
// local so the byte field is never addressed as a wider type.
inline VOID TextToGuidField(const CHAR16 *Text, UINT8 *Field) {
  EFI_GUID Guid = {};
  (void)TextToGuid(Text, &Guid);
  WriteUnalignedGuid(Field, Guid);
}
