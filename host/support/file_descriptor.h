// The one owner of a file descriptor in host code, and the one way an errno
// becomes words.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

[[nodiscard]] inline std::string ErrnoText(int Error) { return std::strerror(Error); }

// Closes on every path. Close() is there for writes, whose failure may show
// only at close().
class FILE_DESCRIPTOR {
 public:
  FILE_DESCRIPTOR() = default;
  explicit FILE_DESCRIPTOR(int Value) : Value(Value) {}
  FILE_DESCRIPTOR(FILE_DESCRIPTOR &&Other) noexcept : Value(std::exchange(Other.Value, -1)) {}
  FILE_DESCRIPTOR &operator=(FILE_DESCRIPTOR &&Other) noexcept {
    if (this != &Other) Reset(std::exchange(Other.Value, -1));
    return *this;
  }
  FILE_DESCRIPTOR(const FILE_DESCRIPTOR &) = delete;
  FILE_DESCRIPTOR &operator=(const FILE_DESCRIPTOR &) = delete;
  ~FILE_DESCRIPTOR() { Reset(); }

  [[nodiscard]] int Get() const { return Value; }
  [[nodiscard]] bool Valid() const { return Value >= 0; }
  // Gives the descriptor up to the caller, who closes it.
  [[nodiscard]] int Release() { return std::exchange(Value, -1); }
  void Reset(int Other = -1) {
    if (Value >= 0) (void)close(Value);
    Value = Other;
  }
  // 0, or the errno of a failed close(); the descriptor is gone either way.
  [[nodiscard]] int Close() {
    const int Result = close(std::exchange(Value, -1));
    return Result == 0 ? 0 : errno;
  }

 private:
  int Value = -1;
};
