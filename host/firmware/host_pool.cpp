#include "host/firmware/host_pool.h"

#include <cstdio>
#include <cstdlib>

#include "memory_pool.h"
#include "uefi_status.h"

HostPool &HostPool::Instance() {
  static HostPool Pool;
  return Pool;
}

void HostPool::Reset() {
  for (auto &Entry : Live) std::free(const_cast<void *>(Entry.first));
  Live.clear();
  Faults.clear();
  AttemptCount = AllocationCount = FreeCount = AllocatedBytes = 0;
  FailOnly = FailFrom = 0;
}

UINTN HostPool::OutstandingBytes() const {
  UINTN Total = 0;
  for (auto &Entry : Live) Total += Entry.second;
  return Total;
}

EFI_STATUS EFIAPI HostPool::AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer) {
  HostPool &Pool = Instance();
  const UINTN Number = ++Pool.AttemptCount;
  if (Buffer == nullptr || PoolType != EfiBootServicesData) return EFI_INVALID_PARAMETER;
  if (Number == Pool.FailOnly || (Pool.FailFrom != 0 && Number >= Pool.FailFrom)) {
    return EFI_OUT_OF_RESOURCES;
  }
  // An exact-size block, so any access past its end is a sanitizer report.
  void *Block = std::malloc(Size == 0 ? 1 : Size);
  if (Block == nullptr) return EFI_OUT_OF_RESOURCES;
  Pool.Live[Block] = Size;
  ++Pool.AllocationCount;
  Pool.AllocatedBytes += Size;
  *Buffer = Block;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostPool::FreePool(VOID *Buffer) {
  HostPool &Pool = Instance();
  auto Entry = Pool.Live.find(Buffer);
  if (Entry == Pool.Live.end()) {
    char Message[96];
    std::snprintf(Message, sizeof Message, "FreePool of %p, which is not a live pool buffer",
                  Buffer);
    Pool.Faults.push_back(Message);
    return EFI_INVALID_PARAMETER;
  }
  Pool.Live.erase(Entry);
  ++Pool.FreeCount;
  std::free(Buffer);
  return EFI_SUCCESS;
}

NativePoolScope::NativePoolScope() : Previous(SavedBootServices) {
  HostPool::Instance().Reset();
  Services.AllocatePool = &HostPool::AllocatePool;
  Services.FreePool = &HostPool::FreePool;
  SavedBootServices = &Services;
}

NativePoolScope::~NativePoolScope() { SavedBootServices = Previous; }

namespace {

EFI_STATUS EFIAPI PlainAllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer) {
  if (Buffer == nullptr || PoolType != EfiBootServicesData) return EFI_INVALID_PARAMETER;
  void *Block = std::malloc(Size == 0 ? 1 : Size);
  if (Block == nullptr) return EFI_OUT_OF_RESOURCES;
  *Buffer = Block;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PlainFreePool(VOID *Buffer) {
  std::free(Buffer);
  return EFI_SUCCESS;
}

}  // namespace

PlainPoolScope::PlainPoolScope() : Previous(SavedBootServices) {
  Services.AllocatePool = &PlainAllocatePool;
  Services.FreePool = &PlainFreePool;
  SavedBootServices = &Services;
}

PlainPoolScope::~PlainPoolScope() { SavedBootServices = Previous; }
