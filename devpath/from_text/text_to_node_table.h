// The node-name table, which binds each node name of the text notation to its
// parser, and every parser, declared from its row in node_kinds.def. Exported
// by name from the image.
#pragma once

#include "device_path.h"
#include "devpath/node_kinds.h"
#include "uefi_types.h"

// Takes the writable, NUL-terminated parameter list between the parentheses,
// splits it in place, and returns a new pool node, or NULL when pool is out.
typedef EFI_DEVICE_PATH_PROTOCOL *(EFIAPI *NODE_PARSER)(CHAR16 *Parameters);

struct TEXT_TO_NODE_ROW {
  const CHAR16 *Name;
  NODE_PARSER Parser;
};

extern "C" const TEXT_TO_NODE_ROW TextToNodeTable[];

// Builders that several parsers share.
EFI_DEVICE_PATH_PROTOCOL *TextToVendorNode(CHAR16 *Parameters, UINT8 Type, UINT8 SubType);
UINT32 EisaIdTextToUint32(const CHAR16 *Text);
EFI_DEVICE_PATH_PROTOCOL *TextToAcpiShortcutNode(CHAR16 *Parameters, UINT16 ProductNumber);

#define DECLARE_NODE_PARSER(Name) EFI_DEVICE_PATH_PROTOCOL *EFIAPI Name(CHAR16 *Parameters)

#define NODE_NAME(Name, Parser) DECLARE_NODE_PARSER(Parser);
#include "devpath/node_kinds.def"
