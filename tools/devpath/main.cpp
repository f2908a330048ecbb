// devpath: converts between UEFI device paths in binary and their text.
#include <malloc.h>

#include <iostream>
#include <string>
#include <vector>

#include "boot_change_command.h"
#include "commands.h"
#include "from_text_command.h"
#include "host/firmware/host_pool.h"

namespace {

const DEVPATH_COMMAND Commands[] = {
    {"to-text", RunToText, kToTextHelp},
    {"from-text", RunFromText, kFromTextHelp},
    {"load-option", RunLoadOption, kLoadOptionHelp},
    {"boot", RunBoot, kBootHelp},
};

void PrintHelp() {
  std::cout
      << ("Usage: devpath COMMAND [OPTIONS] [OPERAND]\n"
          "       devpath --help | --version\n"
          "\n"
          "Converts UEFI device paths between their binary form and the device path\n"
          "text notation, and lists EFI load options (boot entries) with their paths.\n"
          "\n");
  for (const DEVPATH_COMMAND &Command : Commands) std::cout << Command.Help;
  // The commands that change boot entries, after boot's listing.
  std::cout << kBootChangeHelp;
  std::cout
      << ("Every FILE operand may be - for standard input. Options take their value\n"
          "as --opt VALUE or --opt=VALUE, and -- ends the options.\n"
          "\n"
          "Exit status: 0 when every input was converted; 1 when the job failed: an\n"
          "input was bad (its message names the fault and its byte offset) or output\n"
          "could not be written (\"devpath: write error: REASON\"); 2 for a usage\n"
          "error (an unknown option, a missing or malformed value, an unexpected\n"
          "operand). load-option and boot show malformed parts and give 1 only when\n"
          "nothing could be decoded.\n");
}

int Run(int argc, char **argv) {
  if (argc < 2) {
    std::cerr << "devpath: missing command; try 'devpath --help'\n";
    return kExitUsage;
  }
  const std::string Name = argv[1];
  if (Name == "--help" || Name == "-h") {
    PrintHelp();
    return kExitSuccess;
  }
  if (Name == "--version") return PrintVersion();
  for (const DEVPATH_COMMAND &Command : Commands) {
    if (Name == Command.Name) {
      // The library's pool is the bare host heap: a tool needs no accounting.
      PlainPoolScope Pool;
      return Command.Run(std::vector<std::string>(argv + 2, argv + argc));
    }
  }
  std::cerr << "devpath: unknown command '" << Name << "'; try 'devpath --help'\n";
  return kExitUsage;
}

}  // namespace

int main(int argc, char **argv) {
  // A long path's texts are allocated and released line after line. Served
  // by mmap, each would be mapped and zero-filled anew; from the heap, reused.
  (void)mallopt(M_MMAP_THRESHOLD, 32 << 20);
  (void)mallopt(M_TRIM_THRESHOLD, 64 << 20);
  CheckStandardOutput();
  return FinishStandardOutput("devpath", Run(argc, argv));
}
