// devpath: converts between UEFI device paths in binary and their text.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "from_text_command.h"
#include "host/host_pool.h"

namespace {

const DEVPATH_COMMAND Commands[] = {
    {"to-text", RunToText, kToTextHelp},
    {"from-text", RunFromText, kFromTextHelp},
    {"load-option", RunLoadOption, kLoadOptionHelp},
    {"boot", RunBoot, kBootHelp},
};

void PrintHelp(FILE *Stream) {
  std::fputs(
      "Usage: devpath COMMAND [OPTIONS] [OPERAND]\n"
      "       devpath --help\n"
      "\n"
      "Converts UEFI device paths between their binary form and the device path\n"
      "text notation, and lists EFI load options (boot entries) with their paths.\n"
      "\n",
      Stream);
  for (const DEVPATH_COMMAND &Command : Commands) std::fputs(Command.Help, Stream);
  std::fputs(
      "Exit status: 0 when every input was converted, 1 when any input was bad\n"
      "(its message names the fault and its byte offset), 2 for a usage error;\n"
      "load-option and boot show malformed parts and give 1 only when nothing\n"
      "could be decoded.\n",
      Stream);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fputs("devpath: missing command; try 'devpath --help'\n", stderr);
    return kExitUsage;
  }
  const std::string Name = argv[1];
  if (Name == "--help" || Name == "-h") {
    PrintHelp(stdout);
    return kExitSuccess;
  }
  for (const DEVPATH_COMMAND &Command : Commands) {
    if (Name == Command.Name) {
      // The library's pool is the host heap, with accounting.
      NativePoolScope Pool;
      return Command.Run(std::vector<std::string>(argv + 2, argv + argc));
    }
  }
  std::fprintf(stderr, "devpath: unknown command '%s'; try 'devpath --help'\n", Name.c_str());
  return kExitUsage;
}
