// The rendering walker: a node or a whole path to its text through
// NodeToTextTable, with the generic form for nodes that have no formatter or
// that their formatter could not read from inside the node.
//
// For formatter authors: formatters read the node through NODE_VIEW
// (node_view.h), whose reads never leave the node; the walker's minimum lengths
// and NUL rules decide only which nodes get their named text. A formatter that cannot produce its
// node's full text (for instance a pool copy it needs cannot be allocated) calls TextBufferFail and
// appends nothing more; the walker then returns NULL.
#pragma once

#include "device_path.h"
#include "devpath/to_text/text_buffer.h"

// Why a conversion gave no text, and where. Offsets count bytes from the start
// of the input.
enum DEVICE_PATH_TEXT_REASON : UINT32 {
  kDevicePathTextConverted = 0,
  kDevicePathTextNoInput,          // NULL pointer
  kDevicePathTextHeaderTruncated,  // fewer than 4 bytes left for a node header
  kDevicePathTextLengthTooSmall,   // a node's Length is below 4
  kDevicePathTextLengthPastEnd,    // a node's Length runs past the input
  kDevicePathTextNoEndNode,        // no end-of-path node inside the input
  kDevicePathTextOutOfResources,   // pool exhausted
};

struct DEVICE_PATH_TEXT_RESULT {
  DEVICE_PATH_TEXT_REASON Reason;
  UINTN Offset;      // the refused node's offset; Size for a missing end node
  UINTN Size;        // converted: the node's Length, or the path's bytes through its end node
  UINTN NodeLength;  // refused: the refused node's Length; 0 when its header is cut short
};

// Both return a pool text that the caller releases with PoolFree, or NULL.
// Result may be NULL; when given it is always written.
// One node, of at most Size bytes; bytes past its Length are not read.
CHAR16 *EFIAPI ConvertDeviceNodeToText(const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Size,
                                       BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                                       DEVICE_PATH_TEXT_RESULT *Result);
// A path of Size bytes that ends with the end-of-path node; bytes after that
// node are not read.
CHAR16 *EFIAPI ConvertDevicePathToText(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN Size,
                                       BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                                       DEVICE_PATH_TEXT_RESULT *Result);

// Takes a path's text piece by piece, in order: a node's text, a separator.
// FALSE stops the rendering, which then fails as out of resources.
typedef BOOLEAN(EFIAPI *DEVICE_PATH_TEXT_SINK)(VOID *Context, const CHAR16 *Piece, UINTN Count);

// ConvertDevicePathToText without the whole text in one buffer: the path is
// checked whole first, so a refusal reaches Sink with nothing; then the pieces
// go to Sink as they are made. TRUE when every piece was taken.
BOOLEAN EFIAPI WriteDevicePathText(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN Size,
                                   BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                                   DEVICE_PATH_TEXT_SINK Sink, VOID *Context,
                                   DEVICE_PATH_TEXT_RESULT *Result);

// What a node kind needs so that its formatter reads only inside the node.
enum NODE_TEXT_CHECK : UINT8 {
  kNodeTextLengthOnly,
  kNodeTextAsciiStrings,     // StringCount NUL-terminated ASCII texts from StringOffset
  kNodeTextUtf16String,      // one NUL-terminated CHAR16 text from StringOffset
  kNodeTextMessagingVendor,  // the named vendor forms need longer nodes
};

struct NODE_TEXT_RULE {
  UINT8 Type;
  UINT8 SubType;
  UINT16 MinimumLength;
  UINT16 DisplayOnlyMinimumLength;
  NODE_TEXT_CHECK Check;
  UINT8 StringCount;
  UINT16 StringOffset;
};

// The rule of a node kind that has a row in NodeToTextTable, or NULL.
const NODE_TEXT_RULE *FindNodeTextRule(UINT8 Type, UINT8 SubType);

// How the walker renders a node: through its row's formatter, through it with
// AllowShortcuts FALSE, or in the generic form. Only a node given to its
// formatter (with the flags chosen here) meets the formatter's contract.
enum NODE_RENDERING : UINT8 { kRenderFormatter, kRenderWithoutShortcuts, kRenderGeneric };

// The node's Length must be at least 4 and all its bytes readable.
NODE_RENDERING ChooseNodeRendering(const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                                   BOOLEAN AllowShortcuts);
