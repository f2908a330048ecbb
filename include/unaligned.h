// Little-endian fields at any byte offset. Bytes are copied, never cast to a
// wider type, so the reads are valid at odd addresses and under UBSan.
#pragma once

#include "uefi_types.h"

inline UINT16 ReadUnaligned16(const VOID *Address) {
  UINT16 Value;
  __builtin_memcpy(&Value, Address, sizeof Value);
  return Value;
}
inline UINT32 ReadUnaligned32(const VOID *Address) {
  UINT32 Value;
  __builtin_memcpy(&Value, Address, sizeof Value);
  return Value;
}
inline UINT64 ReadUnaligned64(const VOID *Address) {
  UINT64 Value;
  __builtin_memcpy(&Value, Address, sizeof Value);
  return Value;
}
inline VOID WriteUnaligned16(VOID *Address, UINT16 Value) {
  __builtin_memcpy(Address, &Value, sizeof Value);
}
inline VOID WriteUnaligned32(VOID *Address, UINT32 Value) {
  __builtin_memcpy(Address, &Value, sizeof Value);
}
inline VOID WriteUnaligned64(VOID *Address, UINT64 Value) {
  __builtin_memcpy(Address, &Value, sizeof Value);
}
inline EFI_GUID ReadUnalignedGuid(const VOID *Address) {
  EFI_GUID Value;
  __builtin_memcpy(&Value, Address, sizeof Value);
  return Value;
}
inline VOID WriteUnalignedGuid(VOID *Address, const EFI_GUID &Value) {
  __builtin_memcpy(Address, &Value, sizeof Value);
}
