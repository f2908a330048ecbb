// Input of the host tools: a named file or "-" for standard input, read whole
// up to a limit, or standard input line by line in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/support/result.h"

// The whole of Path ("-": standard input) when it holds at most Limit bytes,
// or why not. A named file that is not a regular file (a FIFO, a device, a
// folder) is refused without waiting on it; "-" is the way to read from a
// pipe.
[[nodiscard]] RESULT<std::vector<uint8_t>> ReadInputFile(const std::string &Path, size_t Limit);

// The rest of Descriptor when it holds at most Limit bytes, or why not.
// Shown names the input in messages ("'x'", "standard input"); TooLarge ends
// the message of an input over Limit.
[[nodiscard]] RESULT<std::vector<uint8_t>> ReadToEnd(int Descriptor, const std::string &Shown,
                                                     size_t Limit,
                                                     const std::string &TooLarge = "");

// Lines of a descriptor (standard input by default), each without its "\n";
// a last line without one counts too. A line longer than Limit bytes is not
// kept whole: only its first Limit bytes are, and the rest is read to its end
// unkept, so memory stays bounded by Limit whatever the input.
class LINE_READER {
 public:
  explicit LINE_READER(size_t Limit, int Descriptor = 0);
  LINE_READER(const LINE_READER &) = delete;
  LINE_READER &operator=(const LINE_READER &) = delete;

  // The next line in *Line; false when there are no more. A line longer than
  // Limit is a TooLarge error, "longer than LIMIT bytes" at the line's byte
  // offset in the input, with its first Limit bytes in *Line; the next call
  // reads on after it. A failed read is a System error at the offset reading
  // reached, and every call after it fails alike.
  [[nodiscard]] RESULT<bool> Next(std::string *Line);
  // The number of the line Next returned last, from 1.
  [[nodiscard]] uint64_t LineNumber() const { return Number; }

 private:
  [[nodiscard]] bool Fill();

  size_t Limit;
  int Descriptor;
  std::vector<char> Buffer;
  size_t Start = 0, End = 0;  // the unread bytes in Buffer
  uint64_t BufferOffset = 0;  // of Buffer[0] in the input
  bool AtEnd = false;
  uint64_t Number = 0;
  std::optional<HOST_ERROR> Failure;
};
