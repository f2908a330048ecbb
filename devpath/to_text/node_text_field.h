// Text fields inside a node, read without leaving the node. A field that ends
// inside the node (and, for CHAR16 text, lies on a CHAR16 boundary) is used in
// place; otherwise what the node holds of it is copied into pool and
// terminated, so the format engine's scan for the NUL cannot run past the node.
#pragma once

#include "device_path.h"
#include "devpath/to_text/text_buffer.h"

struct NODE_TEXT_FIELD {
  const VOID *Text;  // the text to print, or NULL when its copy failed
  VOID *Copy;        // pool copy to release, or NULL
};

// ASCII text from Offset to its NUL or the node's end. With Unterminated TRUE
// the field has no NUL of its own and is always copied. When the copy cannot be
// allocated, fails Text (TextBufferFail) and returns a field whose Text is NULL.
[[nodiscard]] NODE_TEXT_FIELD OpenAsciiField(TEXT_BUFFER *Text,
                                             const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Offset,
                                             BOOLEAN Unterminated);
// CHAR16 text from Offset to its NUL or the node's last whole character.
[[nodiscard]] NODE_TEXT_FIELD OpenUtf16Field(TEXT_BUFFER *Text,
                                             const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Offset);
VOID CloseTextField(NODE_TEXT_FIELD *Field);
