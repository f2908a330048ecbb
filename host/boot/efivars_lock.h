// The lock every devpath boot write command holds while it changes a folder
// of variables: an exclusive flock() on a file named for the folder's device
// and inode, in /run/lock (root) or $XDG_RUNTIME_DIR (else /tmp). It orders devpath's own
// writers only; the firmware, other tools and a devpath without the lock do
// not take it.
#pragma once

#include <cstdint>
#include <string>

#include "host/support/file_descriptor.h"
#include "host/support/result.h"

// Held while the object lives; closing the file releases it.
class EFIVARS_LOCK {
 public:
  EFIVARS_LOCK() = default;
  explicit EFIVARS_LOCK(FILE_DESCRIPTOR File) : File(std::move(File)) {}

 private:
  FILE_DESCRIPTOR File;
};

// "/run/lock/devpath-efivars-DEVICE-INODE.lock" for the open folder.
[[nodiscard]] RESULT<std::string> EfivarsLockPath(int Folder);

// Waits up to WaitSeconds for the lock of the open folder; Conflict, naming
// the holder's pid when it is known, once they are up.
[[nodiscard]] RESULT<EFIVARS_LOCK> LockEfivars(int Folder, uint64_t WaitSeconds);
