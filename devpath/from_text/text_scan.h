// Parameter splitting, number, GUID, byte-string and address readers, and
// node allocation shared by every node parser.
#pragma once

#include "device_path.h"
#include "uefi_status.h"
#include "uefi_types.h"

inline constexpr UINTN kWholeText = ~UINTN{0};

// Whether Text is exactly Name, code unit for code unit, case-sensitive and
// untrimmed: all of Text up to its NUL, or its first Length units. The one
// comparison behind keywords, table names and the walker's name lookup.
constexpr bool ParameterIs(const CHAR16 *Text, const CHAR16 *Name, UINTN Length = kWholeText) {
  UINTN Index = 0;
  while (Index < Length && Text[Index] != 0 && Text[Index] == Name[Index]) ++Index;
  return Name[Index] == 0 && (Index == Length || Text[Index] == 0);
}

UINTN HexDigitValue(CHAR16 Character);
EFI_STATUS DecimalTextToUintn(const CHAR16 *Text, const CHAR16 **End, UINTN *Value);
EFI_STATUS HexTextToUintn(const CHAR16 *Text, const CHAR16 **End, UINTN *Value);
UINT64 HexTextToUint64(const CHAR16 *Text);
UINTN TextToUintn(const CHAR16 *Text);
VOID TextToUint64(const CHAR16 *Text, UINT64 *Value);
EFI_STATUS HexTextToBytes(const CHAR16 *Text, UINTN Length, UINT8 *Buffer, UINTN BufferSize);
EFI_STATUS TextToGuid(const CHAR16 *Text, EFI_GUID *Guid);
EFI_STATUS TextToIpv4Address(const CHAR16 *Text, UINT8 *Address);  // 4 bytes
EFI_STATUS TextToIpv6Address(const CHAR16 *Text, UINT8 *Address);  // 16 bytes

EFI_DEVICE_PATH_PROTOCOL *NewDeviceNode(UINT8 Type, UINT8 SubType, UINT16 Length);
CHAR16 *NextParameter(CHAR16 **Position);
EFI_DEVICE_PATH_PROTOCOL *TextToGenericNode(UINT8 Type, CHAR16 *Parameters);
