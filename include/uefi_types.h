// Base types of the firmware core (UEFI 2.10 §2.3.1). UINTN is 64-bit on every
// build: the UEFI x64 target is LLP64, so `long` must never appear here.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef unsigned char UINT8;
typedef signed char INT8;
typedef unsigned short UINT16;
typedef signed short INT16;
typedef unsigned int UINT32;
typedef signed int INT32;
typedef unsigned long long UINT64;
typedef signed long long INT64;
typedef UINT64 UINTN;
typedef INT64 INTN;
typedef char CHAR8;
typedef char16_t CHAR16;
typedef UINT8 BOOLEAN;
typedef void VOID;

#define TRUE ((BOOLEAN)1)
#define FALSE ((BOOLEAN)0)

static_assert(sizeof(UINT64) == 8 && sizeof(UINTN) == 8, "UINTN is 64-bit");
static_assert(sizeof(CHAR16) == 2, "CHAR16 is one UTF-16 unit");

// Microsoft x64 calling convention on every build, so the host can call the
// image's entry points and tables, and the image can call host services.
#define EFIAPI __attribute__((ms_abi))

typedef UINTN EFI_STATUS;
typedef VOID *EFI_HANDLE;
typedef VOID *EFI_EVENT;
typedef UINTN EFI_TPL;

struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16);

inline constexpr bool GuidEquals(const EFI_GUID &A, const EFI_GUID &B) {
  if (A.Data1 != B.Data1 || A.Data2 != B.Data2 || A.Data3 != B.Data3) return false;
  for (UINTN Index = 0; Index < 8; ++Index) {
    if (A.Data4[Index] != B.Data4[Index]) return false;
  }
  return true;
}
