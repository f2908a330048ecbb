// What every fuzzer shares: a hard check that names the broken property, the
// host pool installed for one input with nothing left behind, and copies of
// input in heap blocks of exactly their size, so that AddressSanitizer reports
// any access past their last byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/firmware/host_pool.h"
#include "uefi_types.h"

[[noreturn]] inline void FuzzFailure(const char *File, int Line, const char *Condition,
                                     const std::string &Detail) {
  std::fprintf(stderr, "%s:%d: property broken: %s%s%s\n", File, Line, Condition,
               Detail.empty() ? "" : ": ", Detail.c_str());
  std::abort();
}

#define FUZZ_CHECK(Condition, Detail)                                        \
  do {                                                                       \
    if (!(Condition)) FuzzFailure(__FILE__, __LINE__, #Condition, (Detail)); \
  } while (0)

// The HostPool as the core's pool for one input; on leaving, every buffer must
// have been released exactly once.
class FuzzPool {
 public:
  FuzzPool() = default;
  FuzzPool(const FuzzPool &) = delete;
  FuzzPool &operator=(const FuzzPool &) = delete;
  ~FuzzPool() { ExpectClean(); }

  HostPool &Pool() { return Scope.Pool(); }

  void ExpectClean() {
    HostPool &Pool = Scope.Pool();
    FUZZ_CHECK(Pool.Errors().empty(), Pool.Errors().front());
    FUZZ_CHECK(Pool.Outstanding() == 0,
               std::to_string(Pool.Outstanding()) + " pool buffers left outstanding");
  }

 private:
  NativePoolScope Scope;
};

// Size bytes in a block of exactly that size.
inline std::unique_ptr<UINT8[]> ExactCopy(const UINT8 *Data, size_t Size) {
  std::unique_ptr<UINT8[]> Copy(new UINT8[Size]);
  if (Size != 0) std::memcpy(Copy.get(), Data, Size);
  return Copy;
}

// The bytes as little-endian UTF-16 units up to the first 0 unit (an odd last
// byte dropped), NUL-terminated, in a block of exactly its size.
inline std::unique_ptr<CHAR16[]> Utf16Text(const UINT8 *Data, size_t Size, size_t *Length) {
  size_t Units = 0;
  while (Units < Size / 2 && (Data[2 * Units] | Data[2 * Units + 1]) != 0) ++Units;
  std::unique_ptr<CHAR16[]> Text(new CHAR16[Units + 1]);
  for (size_t Index = 0; Index < Units; ++Index) {
    Text[Index] = static_cast<CHAR16>(Data[2 * Index] | (Data[2 * Index + 1] << 8));
  }
  Text[Units] = 0;
  *Length = Units;
  return Text;
}

inline size_t TextLength(const CHAR16 *Text) {
  size_t Length = 0;
  while (Text[Length] != 0) ++Length;
  return Length;
}

inline std::string Narrow(const CHAR16 *Text) {
  std::string Out;
  for (; *Text != 0; ++Text) Out += *Text < 0x80 ? static_cast<char>(*Text) : '?';
  return Out;
}
