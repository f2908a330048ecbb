/*
 * Sends std::cout and named output files through a 64 KiB buffer over a descriptor, keeping the
 * errno of the first write or close that fails. Text enters the buffer by xsputn and overflow and
 * goes on to write(2) when the buffer fills, is flushed or is closed. After a failure later bytes
 * are dropped; StandardOutputFailed tells of it during a run, FinishStandardOutput and
 * OUTPUT_FILE::Close at the end. CheckStandardOutput has to run before the output it is meant to
 * check.
 */
#include "host/cli/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <utility>
#include <vector>

#include "host/cli/command_line.h"
#include "host/support/file_descriptor.h"

// A streambuf over a descriptor that writes through write(2), so that the
// reason of a failure is the errno of the call that failed.
class CHECKED_BUFFER : public std::streambuf {
 public:
  explicit CHECKED_BUFFER(FILE_DESCRIPTOR Descriptor)
      : Descriptor(std::move(Descriptor)), Storage(64 * 1024) {
    setp(Storage.data(), Storage.data() + Storage.size());
  }
  CHECKED_BUFFER(const CHECKED_BUFFER &) = delete;
  CHECKED_BUFFER &operator=(const CHECKED_BUFFER &) = delete;

  // The errno of the first failure, or 0.
  [[nodiscard]] int Failure() const { return FirstError; }

  // Writes what is buffered and closes the descriptor; the first failure.
  int Close() {
    (void)Drain();
    if (Descriptor.Valid()) {
      const int Failure = Descriptor.Close();
      if (FirstError == 0) FirstError = Failure;
    }
    return FirstError;
  }

 protected:
  int_type overflow(int_type Character) override {
    // Drain puts pptr() back at the start of Storage, so there is room for the character. An eof
    // argument asks for a flush alone, and not_eof(0) reports that as success.
    if (!Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(Character, traits_type::eof())) return traits_type::not_eof(0);
    *pptr() = traits_type::to_char_type(Character);
    pbump(1);
    return Character;
  }

  // Text that fits is copied; otherwise the buffer is drained first, which keeps the bytes in
  // order. With 100 bytes waiting there is room for 65436: a Count of 65437 is buffered after the
  // drain, while 65536 or more goes straight to write(2).
  std::streamsize xsputn(const char *Text, std::streamsize Count) override {
    const auto Room = static_cast<std::streamsize>(epptr() - pptr());
    if (Count <= Room) {
      std::memcpy(pptr(), Text, static_cast<size_t>(Count));
      pbump(static_cast<int>(Count));
      return Count;
    }
    if (!Drain()) return 0;
    if (Count < static_cast<std::streamsize>(Storage.size())) {
      std::memcpy(pptr(), Text, static_cast<size_t>(Count));
      pbump(static_cast<int>(Count));
      return Count;
    }
    return WriteAll(Text, static_cast<size_t>(Count)) ? Count : 0;
  }

  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool WriteAll(const char *Text, size_t Count) {
    if (FirstError != 0) return false;
    if (!Descriptor.Valid()) {
      FirstError = EBADF;
      return false;
    }
    while (Count > 0) {
      const ssize_t Written = write(Descriptor.Get(), Text, Count);
      if (Written < 0 && errno == EINTR) continue;
      // A write that returns 0 sets no errno and could repeat forever, so it ends as EIO.
      if (Written <= 0) {
        FirstError = Written < 0 ? errno : EIO;
        return false;
      }
      Text += Written;
      Count -= static_cast<size_t>(Written);
    }
    return true;
  }

  // After a failure the bytes are dropped, so nothing piles up behind it.
  bool Drain() {
    // Counted before setp, which moves pptr() back to the start; the bytes themselves stay in
    // Storage for WriteAll.
    const size_t Count = static_cast<size_t>(pptr() - pbase());
    setp(Storage.data(), Storage.data() + Storage.size());
    if (Count == 0) return FirstError == 0;
    return WriteAll(Storage.data(), Count);
  }

  FILE_DESCRIPTOR Descriptor;
  std::vector<char> Storage;
  int FirstError = 0;
};

namespace {

// Never destroyed: std::cout may be flushed at exit, after main's objects.
CHECKED_BUFFER *StandardOutput = nullptr;

std::string Quoted(const std::string &Path) { return "'" + Path + "'"; }

}  // namespace

void CheckStandardOutput() {
  if (StandardOutput != nullptr) return;
  // Bytes already waiting in the C library's buffer go out first, ahead of what the new buffer
  // writes to the same descriptor.
  std::fflush(stdout);
  StandardOutput = new CHECKED_BUFFER(FILE_DESCRIPTOR(STDOUT_FILENO));
  std::cout.rdbuf(StandardOutput);
}

bool StandardOutputFailed() {
  return StandardOutput != nullptr ? StandardOutput->Failure() != 0 : std::cout.fail();
}

int FinishStandardOutput(std::string_view Tool, int Status) {
  std::cout.flush();
  int Error = 0;
  // Whatever went through the C library's stdout is checked as well.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) Error = errno != 0 ? errno : EIO;
  // Closing comes last, because the C library's stdout shares this descriptor and has to be
  // flushed while it is open.
  if (StandardOutput != nullptr) {
    const int Failure = StandardOutput->Close();
    if (Failure != 0) Error = Failure;
  } else if (!std::cout.good() && Error == 0) {
    Error = EIO;
  }
  if (Error == 0) return Status;
  std::cerr << Tool << ": write error: " << ErrnoText(Error) << "\n";
  return kExitFailure;
}

OUTPUT_FILE::OUTPUT_FILE() = default;

OUTPUT_FILE::~OUTPUT_FILE() {
  if (Buffer != nullptr) (void)Buffer->Close();
}

STATUS OUTPUT_FILE::Open(const std::string &Given) {
  Path = Given;
  if (Path == "-") return {};
  // Not O_TRUNC: what is not a regular file is left untouched. O_NONBLOCK: a
  // FIFO without a reader fails at once instead of waiting for one.
  FILE_DESCRIPTOR Descriptor(
      open(Path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (!Descriptor.Valid()) {
    return MakeError(ERROR_KIND::System,
                     "cannot open " + Quoted(Path) + " for writing: " + ErrnoText(errno));
  }
  const int Open = Descriptor.Get();
  struct stat Status {};
  // The order matters: the file's type is known before ftruncate can empty it, and O_NONBLOCK,
  // wanted for the open alone, is cleared before any writing.
  if (fstat(Open, &Status) != 0 || !S_ISREG(Status.st_mode) ||
      fcntl(Open, F_SETFL, fcntl(Open, F_GETFL) & ~O_NONBLOCK) != 0 || ftruncate(Open, 0) != 0) {
    const int Reason = errno;
    // After a failed fstat, st_mode is still its initial 0, which counts as regular here, so the
    // errno is reported instead of a refusal for the file's type.
    const bool Regular = S_ISREG(Status.st_mode) || Status.st_mode == 0;
    if (Regular) {
      return MakeError(ERROR_KIND::System,
                       "cannot open " + Quoted(Path) + " for writing: " + ErrnoText(Reason));
    }
    return MakeError(ERROR_KIND::Refused,
                     Quoted(Path) + " is not a regular file (give - for standard output)");
  }
  Buffer = std::make_unique<CHECKED_BUFFER>(std::move(Descriptor));
  File = std::make_unique<std::ostream>(Buffer.get());
  return {};
}

// std::cout serves for "-", and also before Open and after Close, when File is null.
std::ostream &OUTPUT_FILE::Stream() { return File != nullptr ? *File : std::cout; }

STATUS OUTPUT_FILE::Close() {
  if (Buffer == nullptr) return {};
  File->flush();
  const int Failure = Buffer->Close();
  Buffer.reset();
  File.reset();
  if (Failure == 0) return {};
  return MakeError(ERROR_KIND::System, "write error: " + Quoted(Path) + ": " + ErrnoText(Failure));
}
