// The host's stand-in for the firmware pool: every buffer is a separate heap
// block of exactly its size (so AddressSanitizer sees any access past its end),
// every allocation and release is counted, a double or foreign free is caught,
// and allocations can be made to fail on demand.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "uefi_tables.h"

class HostPool {
 public:
  static HostPool &Instance();

  // Forgets all accounting and switches; buffers still held are released.
  void Reset();

  // Fail only allocation number N (1-based, counted from the last Reset).
  void FailAllocationNumber(UINTN N) { FailOnly = N; }
  // Fail every allocation from number N on.
  void FailAllocationsFrom(UINTN N) { FailFrom = N; }
  void ClearFaults() {
    FailOnly = 0;
    FailFrom = 0;
  }

  UINTN Allocations() const { return AllocationCount; }  // successful ones
  UINTN Attempts() const { return AttemptCount; }
  UINTN Frees() const { return FreeCount; }
  UINTN Outstanding() const { return Live.size(); }
  UINTN OutstandingBytes() const;
  UINTN BytesAllocated() const { return AllocatedBytes; }
  const std::vector<std::string> &Errors() const { return Faults; }

  // Whether the pointer is a buffer handed out and not yet released.
  bool IsLive(const void *Buffer) const { return Live.count(Buffer) != 0; }

  static EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer);
  static EFI_STATUS EFIAPI FreePool(VOID *Buffer);

 private:
  std::map<const void *, UINTN> Live;
  std::vector<std::string> Faults;
  UINTN AttemptCount = 0, AllocationCount = 0, FreeCount = 0, AllocatedBytes = 0;
  UINTN FailOnly = 0, FailFrom = 0;
};

// For native tests and tools: boot services whose pool is the HostPool,
// installed as the core's SavedBootServices. Resets the pool on construction
// and restores the previous pointer on destruction.
class NativePoolScope {
 public:
  NativePoolScope();
  ~NativePoolScope();
  NativePoolScope(const NativePoolScope &) = delete;
  NativePoolScope &operator=(const NativePoolScope &) = delete;

  HostPool &Pool() { return HostPool::Instance(); }
  EFI_BOOT_SERVICES *BootServices() { return &Services; }

 private:
  EFI_BOOT_SERVICES Services{};
  EFI_BOOT_SERVICES *Previous;
};

// For the tools: boot services whose pool is the bare C heap, without the
// HostPool's accounting, which costs a map entry per block. Restores the
// previous pointer on destruction.
class PlainPoolScope {
 public:
  PlainPoolScope();
  ~PlainPoolScope();
  PlainPoolScope(const PlainPoolScope &) = delete;
  PlainPoolScope &operator=(const PlainPoolScope &) = delete;

 private:
  EFI_BOOT_SERVICES Services{};
  EFI_BOOT_SERVICES *Previous;
};
