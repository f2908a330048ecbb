// The parsing walker: a node text or a whole text path to binary through
// TextToNodeTable. Texts are split at "/" (between nodes) and "," (between
// instances) outside parentheses; NAME(PARAMS) whose NAME is a row's name,
// exactly, goes to that row's parser, and any other node text becomes a file
// path node (UEFI 2.10 §10.3.5.4).
#pragma once

#include "device_path.h"
#include "uefi_types.h"

// Why a conversion gave no path, and where. Offsets count characters from the
// start of the text.
enum DEVICE_PATH_FROM_TEXT_REASON : UINT32 {
  kDevicePathFromTextConverted = 0,
  kDevicePathFromTextNoInput,         // NULL pointer
  kDevicePathFromTextTooLong,         // more than 1,000,000 characters
  kDevicePathFromTextEmptyNode,       // a node conversion of an empty text
  kDevicePathFromTextNodeTooLong,     // a file path node would pass 65,535 bytes
  kDevicePathFromTextNodeRefused,     // the parser gave no node (too long, or pool out)
  kDevicePathFromTextOutOfResources,  // pool exhausted
};

struct DEVICE_PATH_FROM_TEXT_RESULT {
  DEVICE_PATH_FROM_TEXT_REASON Reason;
  UINTN Offset;  // start of the refused node text; the limit for a long text
  UINTN Size;    // converted: the bytes built, the node's Length or the path's whole size
};

// Both return one pool buffer that the caller releases with PoolFree, or NULL
// with nothing left allocated. Result may be NULL; when given it is always
// written. The text is read only.
// One node text, without an end node.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI ConvertTextToDeviceNode(const CHAR16 *Text,
                                                         DEVICE_PATH_FROM_TEXT_RESULT *Result);
// A whole path: instances separated by end-of-instance nodes, ended by the
// end-of-path node. Empty node texts and empty instances are skipped, so an
// empty text gives the end-of-path node alone.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI ConvertTextToDevicePath(const CHAR16 *Text,
                                                         DEVICE_PATH_FROM_TEXT_RESULT *Result);

// One node text of a text path as the walker splits it: a "/" or "," outside
// parentheses ends it. Start counts characters from the start of the text,
// Open and Close from Start.
struct PATH_NODE_TEXT {
  UINTN Start;
  UINTN Length;      // 0 for an empty node text
  UINTN Open;        // its first "(", or Length when it has none
  UINTN Close;       // the ")" that closes that "(", or Length when none does
  CHAR16 Separator;  // the "/" or "," after it; 0 at the end of the text
};

// Whether the node text is NAME(PARAMS): the ")" closing its first "(" ends it.
inline bool IsNodeForm(const PATH_NODE_TEXT &Node) {
  return Node.Open < Node.Length && Node.Close + 1 == Node.Length;
}

// The node text at *Position of the Length characters at Text, its separator
// passed over; FALSE once the whole text is split. A text of Length 0 is one
// empty node text, and so is the text before and after each separator.
bool NextPathNodeText(const CHAR16 *Text, UINTN Length, UINTN *Position, PATH_NODE_TEXT *Node);
// The Length characters at Text as one node text, as a node conversion takes
// them: "/" and "," split nothing.
VOID WholeNodeText(const CHAR16 *Text, UINTN Length, PATH_NODE_TEXT *Node);
