#include "host/boot/efivars_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kPoll{5};

// The pid the holder wrote, when the file holds one.
std::string HolderOf(int File) {
  char Text[32] = {};
  const ssize_t Count = pread(File, Text, sizeof Text - 1, 0);
  if (Count <= 0) return "";
  const long long Pid = std::atoll(Text);
  return Pid > 0 ? std::to_string(Pid) : "";
}

}  // namespace

RESULT<std::string> EfivarsLockPath(int Folder) {
  struct stat Status {};
  if (fstat(Folder, &Status) != 0) {
    return MakeError(ERROR_KIND::System, "cannot tell the folder to lock: " + ErrnoText(errno));
  }
  // Another user cannot write root's efivarfs, so their lock (for a folder of
  // plain files) needs no place that root shares; /tmp when the session has
  // no runtime folder, the file checked as everywhere.
  std::string Base = "/run/lock";
  if (geteuid() != 0) {
    const char *Runtime = std::getenv("XDG_RUNTIME_DIR");
    Base = Runtime != nullptr && Runtime[0] == '/' ? Runtime : "/tmp";
  }
  char Name[96];
  std::snprintf(Name, sizeof Name, "/devpath-efivars-%llx-%llu.lock",
                static_cast<unsigned long long>(Status.st_dev),
                static_cast<unsigned long long>(Status.st_ino));
  return Base + Name;
}

RESULT<EFIVARS_LOCK> LockEfivars(int Folder, uint64_t WaitSeconds) {
  RESULT<std::string> Path = EfivarsLockPath(Folder);
  if (!Path) return std::move(Path).Error();
  FILE_DESCRIPTOR File(open(Path->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  struct stat Status {};
  if (!File.Valid() || fstat(File.Get(), &Status) != 0) {
    return MakeError(ERROR_KIND::System,
                     "cannot open the lock file " + *Path + ": " + ErrnoText(errno));
  }
  // A file someone else made could be held by them for ever, or be theirs to
  // read our pid from; neither is ours to trust.
  if (!S_ISREG(Status.st_mode) || Status.st_uid != geteuid()) {
    return MakeError(ERROR_KIND::Refused,
                     "the lock file " + *Path + " is not a regular file of the running user");
  }
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(WaitSeconds);
  while (flock(File.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return MakeError(ERROR_KIND::System, "cannot lock " + *Path + ": " + ErrnoText(errno));
    }
    if (std::chrono::steady_clock::now() >= Deadline) {
      const std::string Holder = HolderOf(File.Get());
      return MakeError(ERROR_KIND::Conflict,
                       "another devpath boot command" +
                           (Holder.empty() ? std::string() : " (pid " + Holder + ")") +
                           " holds the lock " + *Path + "; waited " + std::to_string(WaitSeconds) +
                           " seconds (--wait SECONDS waits longer)");
    }
    std::this_thread::sleep_for(kPoll);
  }
  const std::string Pid = std::to_string(getpid()) + "\n";
  // The pid only names the holder to a waiter; the lock holds without it.
  const bool Named = ftruncate(File.Get(), 0) == 0 && pwrite(File.Get(), Pid.data(), Pid.size(),
                                                             0) == static_cast<ssize_t>(Pid.size());
  (void)Named;
  return EFIVARS_LOCK(std::move(File));
}
