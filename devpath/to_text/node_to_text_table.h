// The tables that bind node kinds to formatters and node types to the names of
// the generic form. They are the rendering side's entry points, exported by
// name from the image.
#pragma once

#include "device_path.h"
#include "devpath/to_text/text_buffer.h"

typedef VOID(EFIAPI *NODE_FORMATTER)(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node,
                                     BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

struct NODE_TO_TEXT_ROW {
  UINT8 Type;
  UINT8 SubType;
  NODE_FORMATTER Formatter;
};

struct NODE_TYPE_NAME_ROW {
  UINTN Type;
  const CHAR16 *Name;
};

extern "C" const NODE_TO_TEXT_ROW NodeToTextTable[];
extern "C" const NODE_TYPE_NAME_ROW NodeTypeNameTable[];

// The first row whose Type and SubType match, or NULL.
const NODE_TO_TEXT_ROW *FindNodeToTextRow(UINT8 Type, UINT8 SubType);
