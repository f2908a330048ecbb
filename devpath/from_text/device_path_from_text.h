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
