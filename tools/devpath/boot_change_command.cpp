// devpath boot create, delete, order, next, timeout, activate, deactivate,
// describe: the command line, the plan's library call, and what is printed.
#include "boot_change_command.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "host/boot/boot_change_plan.h"
#include "host/boot/efi_variable_writer.h"
#include "host/boot/efivars_lock.h"
#include "host/cli/hex_text.h"
#include "unaligned.h"
#include "host/boot/efi_variables.h"

const char kBootChangeHelp[] =
    "devpath boot create --description TEXT (--path TEXT | --disk DEV --partition N\n"
    "             --loader PATH [--root DIR]) [--data HEX | --args TEXT]\n"
    "             [--number XXXX] [--inactive] [--last] [--force]\n"
    "             [--allow-duplicate] [COMMON]\n"
    "  Adds a boot entry: the lowest free Boot#### (or --number XXXX), active\n"
    "  unless --inactive, described by TEXT, booting the path given as UEFI text\n"
    "  (--path; refused where from-text --strict refuses it, or unless the library\n"
    "  reads the path back from its own text as the same bytes) or as\n"
    "  HD(N,GPT,GUID,START,SIZE)/LOADER for partition N of the\n"
    "  disk DEV, from sysfs and /dev/disk/by-partuuid under DIR (default /).\n"
    "  --data gives the optional data as hex, --args as UTF-16 text with a NUL,\n"
    "  as Linux loaders read it. The entry goes first in BootOrder, last with\n"
    "  --last; it is written before BootOrder. Refused: a description of\n"
    "  more than 1024 characters and an option of more than 32768 bytes, and a\n"
    "  --path whose file part is several file path nodes or holds '/' (unless\n"
    "  --force); control and invisible format characters in --description,\n"
    "  --loader and --args (--data takes any bytes); an entry whose path and\n"
    "  optional data another entry has (unless --allow-duplicate).\n"
    "devpath boot delete XXXX [--force] [COMMON]\n"
    "  Removes Boot#### from BootOrder, then a BootNext that names it, then\n"
    "  Boot####. BootCurrent, the entry the system booted from, is refused\n"
    "  unless --force.\n"
    "devpath boot order XXXX,YYYY,... [--force] [COMMON]\n"
    "  Sets BootOrder. Numbers twice are refused; numbers with no Boot####, and\n"
    "  leaving out a number of BootOrder whose Boot#### exists, unless --force.\n"
    "devpath boot next XXXX | --clear [COMMON]\n"
    "  Sets BootNext, the entry to boot once, or removes it.\n"
    "devpath boot timeout SECONDS | --clear [COMMON]\n"
    "  Sets Timeout (0 to 65535; 65535 waits for a key), or removes it.\n"
    "devpath boot activate XXXX | deactivate XXXX [COMMON]\n"
    "  Sets or clears LOAD_OPTION_ACTIVE of Boot####; every other byte stays.\n"
    "devpath boot describe XXXX --description TEXT [--force] [COMMON]\n"
    "  Replaces the description of Boot####; every other byte stays.\n"
    "  COMMON: --efivars DIR (default /sys/firmware/efi/efivars, which must be\n"
    "  efivarfs; another folder is written as plain files), --dry-run (shows\n"
    "  each variable's file and the exact bytes, attributes and data in hex,\n"
    "  that would be written or removed, and changes nothing), --backup-dir DIR\n"
    "  (default $XDG_STATE_HOME/devpath/backups, else\n"
    "  ~/.local/state/devpath/backups). Before any variable is changed or\n"
    "  removed its file is copied there as NAME-GUID.YYYYMMDDTHHMMSSZ;\n"
    "  restoring it is copying it back. Numbers XXXX are four hexadecimal\n"
    "  digits. Variables this command creates get the attributes 0x00000007\n"
    "  (NON_VOLATILE, BOOTSERVICE_ACCESS, RUNTIME_ACCESS); existing ones keep\n"
    "  theirs. Each backup and each change is appended to changes.log in the\n"
    "  backup folder, flushed, before the change is made. The backup folder, and\n"
    "  each folder on its way below $HOME or $XDG_STATE_HOME, must be the\n"
    "  running user's, no link, and writable by no one else. --wait SECONDS\n"
    "  (default 10) waits that long for another devpath boot command that is\n"
    "  changing the same folder; a variable another writer changed since it was\n"
    "  read is read again and the change planned once more.\n"
    "  Exit status 1 when a change is refused or fails (the message\n"
    "  names the variable and the reason), 2 for a usage error.\n"
    "\n";

namespace {

// Both limits are in seconds; the longest wait is one day.
constexpr uint64_t kDefaultLockWait = 10;
constexpr uint64_t kLongestLockWait = 86400;

// One row for each subcommand. The same rows decide which names are recognised and which options
// are parsed, so adding a subcommand here reaches both.
struct CHANGE_COMMAND {
  const char *Name;
  BOOT_CHANGE_COMMAND Command;
  std::vector<ARGUMENT_OPTION> Options;  // besides the common ones
};

// Built on the first call and kept until the program ends, so the reference and the rows stay
// valid for every caller.
const std::vector<CHANGE_COMMAND> &ChangeCommands() {
  static const std::vector<CHANGE_COMMAND> Commands = {
      {"create",
       BOOT_CHANGE_COMMAND::Create,
       {{"--description", true},
        {"--path", true},
        {"--disk", true},
        {"--partition", true},
        {"--loader", true},
        {"--root", true},
        {"--data", true},
        {"--args", true},
        {"--number", true},
        {"--inactive", false},
        {"--last", false},
        {"--force", false},
        {"--allow-duplicate", false}}},
      {"delete", BOOT_CHANGE_COMMAND::Delete, {{"--force", false}}},
      {"order", BOOT_CHANGE_COMMAND::Order, {{"--force", false}}},
      {"next", BOOT_CHANGE_COMMAND::Next, {{"--clear", false}}},
      {"timeout", BOOT_CHANGE_COMMAND::Timeout, {{"--clear", false}}},
      {"activate", BOOT_CHANGE_COMMAND::Activate, {}},
      {"deactivate", BOOT_CHANGE_COMMAND::Deactivate, {}},
      {"describe", BOOT_CHANGE_COMMAND::Describe, {{"--description", true}, {"--force", false}}},
  };
  return Commands;
}

// Copies the options of all subcommands whichever one runs; those the subcommand does not list are
// simply not given. Values stay optional, so the planner can tell an option left out from one
// given as an empty text. No value is judged here.
BOOT_CHANGE_REQUEST RequestFrom(BOOT_CHANGE_COMMAND Command, const PARSED_ARGUMENTS &Parsed) {
  BOOT_CHANGE_REQUEST Request;
  Request.Command = Command;
  Request.Operands = Parsed.Operands;
  Request.Description = Parsed.Value("--description");
  Request.Path = Parsed.Value("--path");
  Request.Disk = Parsed.Value("--disk");
  Request.Partition = Parsed.Value("--partition");
  Request.Loader = Parsed.Value("--loader");
  Request.Root = Parsed.Value("--root");
  Request.Data = Parsed.Value("--data");
  Request.Args = Parsed.Value("--args");
  Request.Number = Parsed.Value("--number");
  Request.Inactive = Parsed.Has("--inactive");
  Request.Last = Parsed.Has("--last");
  Request.Force = Parsed.Has("--force");
  Request.Clear = Parsed.Has("--clear");
  Request.AllowDuplicate = Parsed.Has("--allow-duplicate");
  return Request;
}

// Shows the attributes twice, as the four bytes WriteUnaligned32 stores and as a number, so that 7
// also reads 0x00000007.
std::string AttributesText(uint32_t Attributes) {
  uint8_t Bytes[4];
  WriteUnaligned32(Bytes, Attributes);
  char Value[16];
  std::snprintf(Value, sizeof Value, "0x%08X", Attributes);
  return HexText(Bytes, sizeof Bytes) + " (" + Value + ")";
}

// Shows planned changes in their order and writes no variable. A write without current contents is
// marked as new; a removal never is.
void WriteDryRun(const std::vector<VARIABLE_CHANGE> &Changes) {
  for (const VARIABLE_CHANGE &Change : Changes) {
    std::cout << (Change.Remove ? "Would remove " : "Would write ") << Change.Name
              << (Change.Current || Change.Remove ? "" : " (new)") << "\n";
    if (Change.Remove) {
      // A removal is planned only for a variable that exists, so Current must hold its file here.
      const RESULT<EFIVARFS_VARIABLE> Split = SplitEfivarfsFile(*Change.Current);
      // A file that cannot be split into attributes and data is shown whole, and the loop goes on
      // with the next change.
      if (!Split) {
        std::cout << "  file " << HexText(*Change.Current) << "\n";
        continue;
      }
      std::cout << "  attributes " << AttributesText(Split->Attributes) << "\n  data "
                << HexText(Split->Data) << "\n";
    } else {
      std::cout << "  attributes " << AttributesText(Change.Attributes) << "\n  data "
                << HexText(Change.Data) << "\n";
    }
  }
  std::cout << "Dry run: nothing was changed.\n";
}

// Ends a refused command with its reason. Only usage errors point to the help and exit with the
// usage status; every other kind gives the failure status, so the Kind set where the error was
// made decides what a script sees.
int Refuse(const std::string &Command, const HOST_ERROR &Error) {
  std::cerr << "devpath boot " << Command << ": " << Error.Message;
  if (Error.Kind == ERROR_KIND::Usage) std::cerr << "; try 'devpath boot --help'";
  std::cerr << "\n";
  return Error.Kind == ERROR_KIND::Usage ? kExitUsage : kExitFailure;
}

}  // namespace

// Matches the whole name exactly. RunBootChange relies on this test having been made for the name
// it is given.
bool IsBootChangeCommand(const std::string &Name) {
  for (const CHANGE_COMMAND &Command : ChangeCommands()) {
    if (Name == Command.Name) return true;
  }
  return false;
}

// Runs one subcommand in a fixed order: parse, plan, show or lock, then apply. Every check that
// needs no lock comes before it, so a bad command line or a refused plan never waits for another
// process.
int RunBootChange(const std::vector<std::string> &Arguments) {
  // The subcommand's name comes first in Arguments; an empty list would throw here.
  const std::string &Name = Arguments.at(0);
  std::vector<ARGUMENT_OPTION> Known = {
      {"--efivars", true}, {"--dry-run", false}, {"--backup-dir", true}, {"--wait", true}};
  // Only a starting value. A name missing from the table would leave it in place and run as
  // create, so callers have to test the name with IsBootChangeCommand first.
  BOOT_CHANGE_COMMAND Command = BOOT_CHANGE_COMMAND::Create;
  for (const CHANGE_COMMAND &Listed : ChangeCommands()) {
    if (Name == Listed.Name) {
      Command = Listed.Command;
      Known.insert(Known.end(), Listed.Options.begin(), Listed.Options.end());
    }
  }
  // The name itself is skipped, and Known now holds the common options and those of this
  // subcommand.
  RESULT<PARSED_ARGUMENTS> Given =
      ParseArguments(std::vector<std::string>(Arguments.begin() + 1, Arguments.end()), Known);
  if (!Given) return Refuse(Name, std::move(Given).Error());
  const PARSED_ARGUMENTS &Parsed = *Given;
  if (Parsed.Help) {
    std::cout << kBootChangeHelp;
    return kExitSuccess;
  }
  if (Parsed.Version) return PrintVersion();
  const std::optional<std::string> BackupFolder = Parsed.Value("--backup-dir");
  // An option given with an empty value differs from one left out: it is refused, and does not
  // fall back to the default folder.
  if (BackupFolder && BackupFolder->empty()) {
    return Refuse(Name, MakeError(ERROR_KIND::Usage, "--backup-dir: the folder is empty"));
  }
  uint64_t Wait = kDefaultLockWait;
  if (const std::optional<std::string> Given = Parsed.Value("--wait")) {
    RESULT<uint64_t> Seconds = ParseNumber("--wait", *Given, kLongestLockWait);
    if (!Seconds) return Refuse(Name, std::move(Seconds).Error());
    Wait = *Seconds;
  }

  // This first plan is made without the lock. It serves the dry run and finds refusals early, but
  // it can be out of date by the time the lock is held.
  const BOOT_CHANGE_REQUEST Request = RequestFrom(Command, Parsed);
  BOOT_CHANGE_FOLDER Folder(Parsed.Value("--efivars"));
  RESULT<std::vector<VARIABLE_CHANGE>> Changes = PlanBootChange(Request, Folder);
  // Told before the plan's result is looked at, so the notice appears with a refusal and a dry run
  // as well. It goes to standard error and leaves the listing of changes alone.
  if (Folder.PlainFiles()) {
    std::cerr << "devpath boot " << Name << ": " << Folder.Path()
              << " is not efivarfs; its variables are written as plain files\n";
  }
  if (!Changes) return Refuse(Name, Changes.Error());
  // An empty plan is a success and ends before a backup folder or a lock is needed.
  if (Changes->empty()) {
    std::cout << "Nothing to change.\n";
    return kExitSuccess;
  }
  // Returns before the backup folder is chosen and the lock taken, so a dry run works without
  // either.
  if (Parsed.Has("--dry-run")) {
    WriteDryRun(*Changes);
    return kExitSuccess;
  }

  VARIABLE_WRITER_SETUP Setup;
  Setup.Folder = Folder.Variables().Handle();
  Setup.Efivarfs = Folder.Efivarfs();
  // Taken once, so all backups and journal lines of this run can carry the same time, however long
  // the lock is waited for.
  Setup.Now = std::time(nullptr);
  Setup.Title = "devpath boot " + Name + " in " + Folder.Path();
  // The default is looked up only without --backup-dir, so failing to find one does not matter
  // when a folder is given.
  if (BackupFolder) {
    Setup.BackupFolder = *BackupFolder;
  } else if (RESULT<std::string> Default = DefaultBackupFolder()) {
    Setup.BackupFolder = *Default;
  } else {
    return Refuse(Name, Default.Error());
  }
  // A reader that went away must not stop the changes half-made: the write
  // fails instead, the command goes on and exits 1, and the journal holds
  // what was done.
  (void)std::signal(SIGPIPE, SIG_IGN);
  // The lock must be a named object that lives to the end of the function, because it has to cover
  // the whole of ApplyBootChange. As a temporary it would be gone before the first write.
  const RESULT<EFIVARS_LOCK> Lock = LockEfivars(Setup.Folder, Wait);
  if (!Lock) return Refuse(Name, Lock.Error());
  // Takes the request and the folder along with the plan, so that the change can be planned again
  // when a variable differs from what was read. Changes is moved from and must not be used
  // afterwards.
  const RESULT<std::vector<VARIABLE_CHANGE>> Made =
      ApplyBootChange(Request, Folder, std::move(*Changes), Setup, std::cout);
  if (!Made) {
    // Changes already made may have been reported on standard output; the flush puts those lines
    // ahead of the error.
    std::cout.flush();
    return Refuse(Name, Made.Error());
  }
  // The plan was not empty before the lock, so an empty result means nothing was left to do when
  // the changes came to be applied, for example because another run had made them.
  if (Made->empty()) std::cout << "Nothing to change.\n";
  return kExitSuccess;
}
