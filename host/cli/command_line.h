// The command line of every host tool: one parser (the C library's
// getopt_long), one exit scheme and one way to print the version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/support/result.h"

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the job failed: bad input, a write error
inline constexpr int kExitUsage = 2;    // unknown option, bad or missing value, stray operand

// Options are "--name", or "--name VALUE" / "--name=VALUE" for those that take
// a value; names must be given in full. "--" ends the options; "-" and
// anything not starting with "-" is an operand, wherever it stands. -h/--help
// and --version are known to every command line.
struct ARGUMENT_OPTION {
  const char *Name;  // with its dashes, e.g. "--efivars"
  bool TakesValue;
};
struct PARSED_ARGUMENTS {
  std::vector<std::string> Flags;  // the options without values given, in order
  std::vector<std::pair<std::string, std::string>> Values;  // in order, repeats kept
  std::vector<std::string> Operands;
  bool Help = false;     // -h or --help
  bool Version = false;  // --version

  [[nodiscard]] bool Has(std::string_view Name) const;
  // The last value given for Name, if any.
  [[nodiscard]] std::optional<std::string> Value(std::string_view Name) const;
};
// A Usage error for an unknown option, a missing value or a value given to a
// flag; its message names the option.
[[nodiscard]] RESULT<PARSED_ARGUMENTS> ParseArguments(const std::vector<std::string> &Arguments,
                                                      const std::vector<ARGUMENT_OPTION> &Known);

// "devpath 0.2.0\n": what --version prints.
[[nodiscard]] std::string VersionText(std::string_view Tool);

// A decimal or 0x-hexadecimal number up to Maximum, or a Usage error whose
// message names Option.
[[nodiscard]] RESULT<uint64_t> ParseNumber(std::string_view Option, const std::string &Text,
                                           uint64_t Maximum);
