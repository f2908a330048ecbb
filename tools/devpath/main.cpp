// devpath: converts between UEFI device paths in binary and their text.
#include <malloc.h>

#include <algorithm>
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

struct COMMAND_SUMMARY {
  const char *Name;
  const char *Summary;
};

// The one-line list of `devpath --help`; each command's full text is its own.
const COMMAND_SUMMARY Summaries[] = {
    {"to-text", "render a binary device path (hex) as text"},
    {"from-text", "build the binary device path of a text (--strict: refuse doubtful texts)"},
    {"load-option", "decode one EFI load option, such as a Boot#### variable"},
    {"boot", "list the boot entries of a folder of EFI variables"},
    {"boot create", "add a boot entry"},
    {"boot delete", "remove a boot entry"},
    {"boot order", "set BootOrder"},
    {"boot next", "set or clear BootNext, the entry to boot once"},
    {"boot timeout", "set or clear Timeout"},
    {"boot activate", "mark a boot entry active"},
    {"boot deactivate", "mark a boot entry inactive"},
    {"boot describe", "replace the description of a boot entry"},
};

const char kHelpHead[] =
    "Usage: devpath COMMAND [OPTIONS] [OPERAND]\n"
    "       devpath help [COMMAND | --all] | --help | --version\n"
    "\n"
    "Converts UEFI device paths between their binary form and the device path\n"
    "text notation, and lists and changes EFI boot entries.\n"
    "\n";

const char kHelpTail[] =
    "Every FILE operand may be - for standard input. Options take their value\n"
    "as --opt VALUE or --opt=VALUE, and -- ends the options.\n"
    "\n"
    "Exit status: 0 when every input was converted; 1 when the job failed: an\n"
    "input was bad (its message names the fault and its byte offset) or output\n"
    "could not be written (\"devpath: write error: REASON\"); 2 for a usage\n"
    "error (an unknown option, a missing or malformed value, an unexpected\n"
    "operand). load-option and boot show malformed parts and give 1 only when\n"
    "nothing could be decoded.\n";

void PrintHelp() {
  std::cout << kHelpHead << "Commands:\n";
  for (const COMMAND_SUMMARY &Command : Summaries) {
    std::string Name = Command.Name;
    Name.resize(std::max<size_t>(Name.size() + 2, 17), ' ');
    std::cout << "  " << Name << Command.Summary << "\n";
  }
  std::cout << ("\n"
                "'devpath COMMAND --help' or 'devpath help COMMAND' gives a command's\n"
                "options and operands in full; 'devpath help --all' every command's.\n"
                "\n")
            << kHelpTail;
}

// Every command's full text in one, for the manual page.
void PrintAllHelp() {
  std::cout << kHelpHead;
  for (const DEVPATH_COMMAND &Command : Commands) std::cout << Command.Help << "\n";
  // The commands that change boot entries, after boot's listing.
  std::cout << kBootChangeHelp << "\n" << kHelpTail;
}

const DEVPATH_COMMAND *FindCommand(const std::string &Name) {
  for (const DEVPATH_COMMAND &Command : Commands) {
    if (Name == Command.Name) return &Command;
  }
  return nullptr;
}

// devpath help [COMMAND [SUBCOMMAND] | --all]: the command's own --help, so
// both ways give the same text.
int RunHelp(const std::vector<std::string> &Words) {
  if (Words.empty() || Words[0] == "--help" || Words[0] == "-h") {
    PrintHelp();
    return kExitSuccess;
  }
  if (Words.size() == 1 && Words[0] == "--all") {
    PrintAllHelp();
    return kExitSuccess;
  }
  std::string Name;
  for (const std::string &Word : Words) Name += (Name.empty() ? "" : " ") + Word;
  const DEVPATH_COMMAND *Command = FindCommand(Words[0]);
  bool Known = false;
  for (const COMMAND_SUMMARY &Summary : Summaries) Known = Known || Name == Summary.Name;
  if (Command == nullptr || !Known) {
    std::cerr << "devpath help: unknown command '" << Name << "'; try 'devpath --help'\n";
    return kExitUsage;
  }
  std::vector<std::string> Arguments(Words.begin() + 1, Words.end());
  Arguments.emplace_back("--help");
  return Command->Run(Arguments);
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
  if (Name == "help") return RunHelp(std::vector<std::string>(argv + 2, argv + argc));
  if (const DEVPATH_COMMAND *Command = FindCommand(Name)) {
    // The library's pool is the bare host heap: a tool needs no accounting.
    PlainPoolScope Pool;
    return Command->Run(std::vector<std::string>(argv + 2, argv + argc));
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
