// The one way host code reports a failure: a value, or an error that says
// what kind of failure it was, where in the input (when the input has
// places), and why, in words for a person. Callers switch on the kind and
// never compare messages; a tool turns the error into its exit status and a
// C caller into its status code, each at one boundary.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

enum class ERROR_KIND : uint8_t {
  Usage,        // the caller asked for something that cannot be asked
  NotFound,     // a file, variable, table or entry that is not there
  Malformed,    // input that does not follow its format
  Refused,      // well-formed, but outside what is allowed or safe
  Conflict,     // another writer changed what a plan was made from
  TooLarge,     // past a documented limit
  OutOfMemory,  // an allocation failed
  System,       // a system call failed; the message holds its errno text
};

inline constexpr uint64_t kNoOffset = UINT64_MAX;

// An error of some kind. The kind is ERROR_KIND for most host code; a subject
// whose callers tell more reasons apart (the device-path conversions) names
// its own enum, and says how it maps to ERROR_KIND.
template <typename KIND>
struct ERROR_OF {
  KIND Kind{};
  uint64_t Offset = kNoOffset;  // bytes or characters into the input
  std::string Message;

  [[nodiscard]] bool HasOffset() const { return Offset != kNoOffset; }
};

using HOST_ERROR = ERROR_OF<ERROR_KIND>;

template <typename KIND>
[[nodiscard]] ERROR_OF<KIND> MakeError(KIND Kind, std::string Message,
                                       uint64_t Offset = kNoOffset) {
  return ERROR_OF<KIND>{Kind, Offset, std::move(Message)};
}

// A value of T or an error. Converts from either, so a function returns its
// value or MakeError(...) alike.
template <typename T, typename KIND = ERROR_KIND>
class [[nodiscard]] RESULT {
 public:
  using ERROR = ERROR_OF<KIND>;
  RESULT(T Value) : State(std::in_place_index<0>, std::move(Value)) {}
  RESULT(ERROR Error) : State(std::in_place_index<1>, std::move(Error)) {}

  [[nodiscard]] bool HasValue() const { return State.index() == 0; }
  explicit operator bool() const { return HasValue(); }

  [[nodiscard]] T &Value() & { return std::get<0>(State); }
  [[nodiscard]] const T &Value() const & { return std::get<0>(State); }
  [[nodiscard]] T &&Value() && { return std::get<0>(std::move(State)); }
  T &operator*() & { return Value(); }
  const T &operator*() const & { return Value(); }
  T *operator->() { return &Value(); }
  const T *operator->() const { return &Value(); }

  [[nodiscard]] const ERROR &Error() const & { return std::get<1>(State); }
  [[nodiscard]] ERROR &&Error() && { return std::get<1>(std::move(State)); }

 private:
  std::variant<T, ERROR> State;
};

// Success with nothing to return, or an error.
template <typename KIND>
class [[nodiscard]] RESULT<void, KIND> {
 public:
  using ERROR = ERROR_OF<KIND>;
  RESULT() = default;
  RESULT(ERROR Failure) : Failed(true), Failure(std::move(Failure)) {}

  [[nodiscard]] bool HasValue() const { return !Failed; }
  explicit operator bool() const { return HasValue(); }

  [[nodiscard]] const ERROR &Error() const & { return Failure; }
  [[nodiscard]] ERROR &&Error() && { return std::move(Failure); }

 private:
  bool Failed = false;
  ERROR Failure;
};

using STATUS = RESULT<void>;
