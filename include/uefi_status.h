// Status codes (UEFI 2.10 Appendix D). A set high bit means failure.
#pragma once

#include "uefi_types.h"

// Failure codes are built by setting bit 63 over a small number, so a single mask test separates
// them from EFI_SUCCESS, which is plain zero.
inline constexpr EFI_STATUS kEfiErrorBit = 0x8000000000000000ULL;

inline constexpr EFI_STATUS EfiError(UINTN Code) { return kEfiErrorBit | Code; }
// Looks at the high bit alone, so a nonzero warning counts as no error, while EfiError(14),
// 0x800000000000000E, does.
inline constexpr bool EFI_ERROR(EFI_STATUS Status) { return (Status & kEfiErrorBit) != 0; }

inline constexpr EFI_STATUS EFI_SUCCESS = 0;
inline constexpr EFI_STATUS EFI_LOAD_ERROR = EfiError(1);
inline constexpr EFI_STATUS EFI_INVALID_PARAMETER = EfiError(2);
inline constexpr EFI_STATUS EFI_UNSUPPORTED = EfiError(3);
inline constexpr EFI_STATUS EFI_BAD_BUFFER_SIZE = EfiError(4);
inline constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = EfiError(5);
inline constexpr EFI_STATUS EFI_NOT_READY = EfiError(6);
inline constexpr EFI_STATUS EFI_DEVICE_ERROR = EfiError(7);
inline constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = EfiError(9);
inline constexpr EFI_STATUS EFI_NOT_FOUND = EfiError(14);
inline constexpr EFI_STATUS EFI_ACCESS_DENIED = EfiError(15);
