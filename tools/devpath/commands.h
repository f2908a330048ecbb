// The subcommands of the devpath converter and what they share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitUsage = 2;

struct DEVPATH_COMMAND {
  const char *Name;
  int (*Run)(const std::vector<std::string> &Arguments);  // the arguments after the name
  const char *Help;  // the command's part of `devpath --help`
};

int RunToText(const std::vector<std::string> &Arguments);
extern const char kToTextHelp[];

// UTF-16 to UTF-8; a unit that is not part of valid UTF-16 becomes U+FFFD.
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view Text);
