// devpath from-text: the device path text notation to binary.
#pragma once

#include <string>
#include <vector>

int RunFromText(const std::vector<std::string> &Arguments);
extern const char kFromTextHelp[];
