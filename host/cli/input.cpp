#include "host/cli/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/support/file_descriptor.h"

namespace {

constexpr size_t kChunk = 64 * 1024;

std::string Shown(const std::string &Path) {
  return Path == "-" ? std::string("standard input") : "'" + Path + "'";
}

}  // namespace

RESULT<std::vector<uint8_t>> ReadToEnd(int Descriptor, const std::string &Shown, size_t Limit,
                                       const std::string &TooLarge) {
  std::vector<uint8_t> Bytes;
  uint8_t Chunk[kChunk];
  for (;;) {
    const ssize_t Count = read(Descriptor, Chunk, sizeof Chunk);
    if (Count < 0 && errno == EINTR) continue;
    if (Count < 0) {
      return MakeError(ERROR_KIND::System, "cannot read " + Shown + ": " + ErrnoText(errno));
    }
    if (Count == 0) break;
    if (static_cast<size_t>(Count) > Limit - Bytes.size()) {
      return MakeError(ERROR_KIND::TooLarge,
                       Shown + " is larger than " + std::to_string(Limit) + " bytes" + TooLarge);
    }
    Bytes.insert(Bytes.end(), Chunk, Chunk + Count);
  }
  // Exactly the input's size, so that a read past it is a read past the heap block.
  return std::vector<uint8_t>(Bytes.begin(), Bytes.end());
}

RESULT<std::vector<uint8_t>> ReadInputFile(const std::string &Path, size_t Limit) {
  if (Path == "-") return ReadToEnd(STDIN_FILENO, Shown(Path), Limit);
  // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
  const FILE_DESCRIPTOR File(open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!File.Valid()) {
    const int Failure = errno;
    return MakeError(Failure == ENOENT ? ERROR_KIND::NotFound : ERROR_KIND::System,
                     "cannot open " + Shown(Path) + ": " + ErrnoText(Failure));
  }
  const int Descriptor = File.Get();
  struct stat Status {};
  RESULT<std::vector<uint8_t>> Bytes = MakeError(ERROR_KIND::System, "");
  if (fstat(Descriptor, &Status) != 0) {  // NOLINT(bugprone-branch-clone): 2 causes, 1 message
    Bytes = MakeError(ERROR_KIND::System, "cannot read " + Shown(Path) + ": " + ErrnoText(errno));
  } else if (S_ISDIR(Status.st_mode)) {
    Bytes = MakeError(ERROR_KIND::Refused, Shown(Path) + " is a folder");
  } else if (!S_ISREG(Status.st_mode)) {
    Bytes = MakeError(ERROR_KIND::Refused,
                      Shown(Path) + " is not a regular file (give - to read standard input)");
  } else if (fcntl(Descriptor, F_SETFL, fcntl(Descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    Bytes = MakeError(ERROR_KIND::System, "cannot read " + Shown(Path) + ": " + ErrnoText(errno));
  } else {
    Bytes = ReadToEnd(Descriptor, Shown(Path), Limit);
  }
  return Bytes;
}

LINE_READER::LINE_READER(size_t Limit, int Descriptor)
    : Limit(Limit), Descriptor(Descriptor), Buffer(kChunk) {}

bool LINE_READER::Fill() {
  if (Start > 0) {
    std::memmove(Buffer.data(), Buffer.data() + Start, End - Start);
    BufferOffset += Start;
    End -= Start;
    Start = 0;
  }
  if (End == Buffer.size()) {
    // A kept line is at most Limit bytes, so the buffer stays near Limit too.
    Buffer.resize(std::max(std::min(Buffer.size() * 2, Limit + kChunk), End + kChunk));
  }
  for (;;) {
    const ssize_t Count = read(Descriptor, Buffer.data() + End, Buffer.size() - End);
    if (Count < 0 && errno == EINTR) continue;
    if (Count < 0) {
      Failure = MakeError(ERROR_KIND::System, "cannot read standard input: " + ErrnoText(errno),
                          BufferOffset + End);
      return false;
    }
    if (Count == 0) AtEnd = true;
    End += static_cast<size_t>(Count);
    return true;
  }
}

RESULT<bool> LINE_READER::Next(std::string *Line) {
  Line->clear();
  if (Failure) return *Failure;
  const uint64_t LineOffset = BufferOffset + Start;
  size_t Scanned = Start;  // bytes before it hold no line feed
  bool Skipping = false;   // the line passed Limit; its bytes are dropped
  for (;;) {
    const void *Feed = std::memchr(Buffer.data() + Scanned, '\n', End - Scanned);
    const size_t Stop = Feed != nullptr ? static_cast<const char *>(Feed) - Buffer.data() : End;
    if (!Skipping && Stop - Start > Limit) {
      Skipping = true;
      Line->assign(Buffer.data() + Start, Limit);
    }
    if (Skipping) {
      Start = Stop;
      Scanned = Stop;
    }
    if (Feed != nullptr || (AtEnd && (Skipping || Stop > Start))) {
      if (!Skipping) Line->assign(Buffer.data() + Start, Stop - Start);
      Start = Feed != nullptr ? Stop + 1 : Stop;
      ++Number;
      if (!Skipping) return true;
      return MakeError(ERROR_KIND::TooLarge, "longer than " + std::to_string(Limit) + " bytes",
                       LineOffset);
    }
    if (AtEnd) return false;
    // Fill moves the unread bytes to the front; dropped ones need no room.
    const size_t ScannedPart = Stop - Start;
    if (!Fill()) return *Failure;
    Scanned = Start + ScannedPart;
  }
}
