// devpath boot create, delete, order, next, timeout, activate and deactivate:
// the commands that change boot entries.
#pragma once

#include <string>
#include <vector>

// Whether Name ("create", ...) is one of them.
[[nodiscard]] bool IsBootChangeCommand(const std::string &Name);
// Arguments start with the command's name.
int RunBootChange(const std::vector<std::string> &Arguments);
extern const char kBootChangeHelp[];
