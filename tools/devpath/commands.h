// The subcommands of the devpath converter and what they share.
#pragma once

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli/command_line.h"
#include "host/cli/hex_text.h"
#include "host/cli/input.h"
#include "host/cli/output.h"
#include "host/text/text_encoding.h"

// Exit statuses, the command line, hex and text: shared by every host tool.
inline constexpr int kExitBadInput = kExitFailure;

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

// "line N: " for a line of standard input, "" for an operand (LineNumber 0).
[[nodiscard]] inline std::string Where(uint64_t LineNumber) {
  return LineNumber == 0 ? "" : "line " + std::to_string(LineNumber) + ": ";
}

// "devpath COMMAND: MESSAGE; try 'devpath --help'" on standard error.
inline int UsageError(std::string_view Command, const std::string &Message) {
  std::cerr << "devpath " << Command << ": " << Message << "; try 'devpath --help'\n";
  return kExitUsage;
}

// --version of devpath and of each command.
inline int PrintVersion() {
  std::cout << VersionText("devpath");
  return kExitSuccess;
}
