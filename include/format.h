// The format engine's interface: bounded or measuring printf-like expansion
// into ASCII or UTF-16, with GUID, time and status renderings.
#pragma once

#include "memory_pool.h"
#include "packed_texts.h"
#include "uefi_types.h"

// Flag bits. The caller sets only FMT_OUTPUT_UTF16, FMT_FORMAT_UTF16 and
// FMT_MEASURE_ONLY; the directive parser sets the others per directive.
inline constexpr UINTN FMT_LEFT_ALIGN = 0x0001;
inline constexpr UINTN FMT_SIGN_PLUS = 0x0002;
inline constexpr UINTN FMT_SIGN_SPACE = 0x0004;
inline constexpr UINTN FMT_THOUSANDS = 0x0008;
inline constexpr UINTN FMT_LONG = 0x0010;
inline constexpr UINTN FMT_ZERO_FILL = 0x0020;
inline constexpr UINTN FMT_OUTPUT_UTF16 = 0x0040;
inline constexpr UINTN FMT_HEX = 0x0080;
inline constexpr UINTN FMT_FORMAT_UTF16 = 0x0100;
inline constexpr UINTN FMT_HAS_WIDTH = 0x0200;
inline constexpr UINTN FMT_TEXT_UTF16 = 0x0400;
inline constexpr UINTN FMT_HAS_PRECISION = 0x0800;
inline constexpr UINTN FMT_TEXT_REVERSED = 0x1000;
inline constexpr UINTN FMT_MEASURE_ONLY = 0x2000;
inline constexpr UINTN FMT_UNSIGNED = 0x4000;

inline constexpr UINTN kFormatMaximumSize = 1000000;

// Digits of every radix; hexadecimal output is always upper case.
extern const CHAR8 HexDigits[17];

// Names of the status codes: rows 0 to 5 the success and warning codes 0 to 5,
// rows 6 to 38 the error codes 1 to 33 (UEFI 2.10 Appendix D).
// StatusNameTable[Row] is the row's name; the table holds no pointers, so the
// image relocates none.
inline constexpr UINTN kStatusNameCount = 39;
inline constexpr UINTN kStatusNameUnits = 565;
extern const PACKED_TEXTS<CHAR8, kStatusNameCount, kStatusNameUnits> StatusNameTable;

// Every argument takes one 64-bit slot. The cursor is passed by value, so one
// list can be handed to the engine twice. Reads past Count yield 0: a format
// with more directives than arguments never reads outside the list.
struct FORMAT_ARGUMENTS {
  const UINT64 *Slots;
  UINTN Count;
};

UINTN FormatToBuffer(VOID *Buffer, UINTN Size, UINTN Flags, const VOID *Format,
                     FORMAT_ARGUMENTS Arguments);

// Whether the engine takes Format: not NULL and at most kMaximumTextLength
// characters long.
inline BOOLEAN Utf16FormatUsable(const CHAR16 *Format) {
  return Format != nullptr && Utf16LengthBounded(Format, kTextLengthBound) <= kMaximumTextLength;
}

// FormatToBuffer for a UTF-16 Format (whatever Flags say of it) that its
// caller has found usable, so that a measuring and a printing pass of one
// format measure it once.
UINTN FormatCheckedToBuffer(VOID *Buffer, UINTN Size, UINTN Flags, const CHAR16 *Format,
                            FORMAT_ARGUMENTS Arguments);

// The engine's fill step: Count copies of Character, never at or past End.
UINT8 *RepeatCharacter(UINT8 *Position, const UINT8 *End, INTN Count, UINT16 Character,
                       UINTN Width);

// One slot per argument: signed integers are sign-extended, unsigned ones and
// characters zero-extended, pointers stored as their address.
template <typename T>
constexpr UINT64 FormatSlot(T *Value) {
  return static_cast<UINT64>(reinterpret_cast<UINTN>(Value));
}
template <typename T>
constexpr UINT64 FormatSlot(T Value) {
  if constexpr (!__is_enum(T)) {
    // Asked only of arithmetic types: -1 need not be a value of an enum.
    if constexpr (static_cast<T>(-1) < static_cast<T>(0)) {
      return static_cast<UINT64>(static_cast<INT64>(Value));
    }
  }
  return static_cast<UINT64>(Value);
}
constexpr UINT64 FormatSlot(decltype(nullptr)) { return 0; }

template <typename... T>
UINTN FormatToBufferVarArgs(VOID *Buffer, UINTN Size, UINTN Flags, const VOID *Format,
                            T... Arguments) {
  const UINT64 Slots[sizeof...(T) + 1] = {FormatSlot(Arguments)..., 0};
  return FormatToBuffer(Buffer, Size, Flags, Format, FORMAT_ARGUMENTS{Slots, sizeof...(T)});
}

// Size is in bytes; the engine gets Size / 2 characters and flags 0x0140.
UINTN FormatUnicodeBytesArguments(CHAR16 *Buffer, UINTN Size, const CHAR16 *Format,
                                  FORMAT_ARGUMENTS Arguments);

template <typename... T>
UINTN FormatUnicodeBytes(CHAR16 *Buffer, UINTN Size, const CHAR16 *Format, T... Arguments) {
  const UINT64 Slots[sizeof...(T) + 1] = {FormatSlot(Arguments)..., 0};
  return FormatUnicodeBytesArguments(Buffer, Size, Format, FORMAT_ARGUMENTS{Slots, sizeof...(T)});
}
