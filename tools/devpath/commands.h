// The subcommands of the devpath converter and what they share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/text_encoding.h"

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitUsage = 2;

struct DEVPATH_COMMAND {
  const char *Name;
  int (*Run)(const std::vector<std::string> &Arguments);  // the arguments after the name
  const char *Help;                                       // the command's part of `devpath --help`
};

int RunToText(const std::vector<std::string> &Arguments);
extern const char kToTextHelp[];
int RunLoadOption(const std::vector<std::string> &Arguments);
extern const char kLoadOptionHelp[];
int RunBoot(const std::vector<std::string> &Arguments);
extern const char kBootHelp[];

// Hexadecimal digits (either case, blanks ignored) to bytes, or empty with the
// reason in *Error, which names the text and byte offset.
[[nodiscard]] std::optional<std::vector<uint8_t>> DecodeHex(const std::string &Input,
                                                            std::string *Error);
// Bytes as upper-case digits without separators.
[[nodiscard]] std::string HexText(const uint8_t *Bytes, size_t Size);
[[nodiscard]] inline std::string HexText(const std::vector<uint8_t> &Bytes) {
  return HexText(Bytes.data(), Bytes.size());
}

// The command line of one subcommand. Options are "--name", or "--name VALUE"
// / "--name=VALUE" for those that take a value; "--" ends the options; an
// argument that is "-" or does not start with "-" is an operand.
struct ARGUMENT_OPTION {
  const char *Name;  // with its dashes, e.g. "--efivars"
  bool TakesValue;
};
struct PARSED_ARGUMENTS {
  std::vector<std::string> Flags;  // the options given, in order
  std::vector<std::pair<std::string, std::string>> Values;
  std::vector<std::string> Operands;
  bool Help = false;  // -h or --help

  [[nodiscard]] bool Has(std::string_view Name) const;
  // The last value given for Name, if any.
  [[nodiscard]] std::optional<std::string> Value(std::string_view Name) const;
};
// False for an unknown option or a missing value, with the message in *Error.
[[nodiscard]] bool ParseArguments(const std::vector<std::string> &Arguments,
                                  const std::vector<ARGUMENT_OPTION> &Known,
                                  PARSED_ARGUMENTS *Parsed, std::string *Error);
