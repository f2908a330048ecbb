// Every node formatter, declared from its row in node_kinds.def.
#pragma once

#include "devpath/node_kinds.h"
#include "devpath/to_text/node_to_text_table.h"
#include "devpath/to_text/node_view.h"

#define DECLARE_NODE_FORMATTER(Name)                                                             \
  VOID EFIAPI Name(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly, \
                   BOOLEAN AllowShortcuts)

#define NODE_KIND(Kind, Type, SubType, Formatter, ...) DECLARE_NODE_FORMATTER(Formatter);
#include "devpath/node_kinds.def"

// The named form of a messaging vendor node whose GUID has a name, for
// NodeToTextVendor; FALSE when the generic vendor text is due.
BOOLEAN AppendMessagingVendorShortcut(TEXT_BUFFER *Text, const NODE_VIEW &View,
                                      const EFI_GUID &Guid);
