// Changes to EFI variables in a folder as Linux efivarfs shows them: one file
// per variable, its UINT32 attributes and then its data. A firmware variable
// written wrongly can leave a machine unbootable, so every change is made with
// care: the file as it was is copied to a backup folder before anything is
// changed, each variable is written with one write() of attributes and data
// (as efivarfs takes it), and the immutable flag Linux sets on most of these
// files is cleared only for the change and set again after a write.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/support/result.h"

// UEFI 2.10 §8.2, SetVariable() Attributes.
inline constexpr uint32_t EFI_VARIABLE_NON_VOLATILE = 0x00000001;
inline constexpr uint32_t EFI_VARIABLE_BOOTSERVICE_ACCESS = 0x00000002;
inline constexpr uint32_t EFI_VARIABLE_RUNTIME_ACCESS = 0x00000004;
// What a variable that did not exist is given.
inline constexpr uint32_t kNewVariableAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// statfs() f_type of efivarfs.
inline constexpr uint32_t kEfivarfsMagic = 0xDE5E81E4;

// One variable to write or remove. Current is what the file holds now
// (attributes included), read when the change was planned; it is what the
// backup keeps and tells a new variable from an existing one.
struct VARIABLE_CHANGE {
  std::string Name;  // the file's name, NAME-GUID
  std::optional<std::vector<uint8_t>> Current;
  bool Remove = false;
  uint32_t Attributes = 0;    // written
  std::vector<uint8_t> Data;  // written
};

// The inode-flag calls (FS_IOC_GETFLAGS, FS_IOC_SETFLAGS), replaceable where a
// test may not set the immutable flag itself. Each returns 0 or an errno.
struct FILE_FLAG_CALLS {
  int (*Get)(int Descriptor, int *Flags);
  int (*Set)(int Descriptor, int Flags);
};
extern const FILE_FLAG_CALLS kFileFlagIoctls;

struct VARIABLE_WRITER_SETUP {
  int Folder = -1;  // the variables' folder, open; not closed here
  // On efivarfs a write replaces the variable in place; a plain folder gets a
  // new file renamed over the old one, so that a failed write loses nothing.
  bool Efivarfs = false;
  std::string BackupFolder;  // created (mode 0700) when missing
  std::time_t Now = 0;       // names the backups
  std::string Title;         // the journal's first line of these changes
  // Called after a change is compared and before it is made: where a test
  // plays the other writer that changes a variable in between.
  std::function<void(const VARIABLE_CHANGE &)> BeforeChange;
  FILE_FLAG_CALLS Flags = kFileFlagIoctls;
};

// The statfs() f_type of the open folder's file system.
[[nodiscard]] RESULT<uint32_t> FileSystemMagic(int Folder);

// $XDG_STATE_HOME/devpath/backups when XDG_STATE_HOME is an absolute path,
// else HOME's (or the user database's home) .local/state/devpath/backups.
[[nodiscard]] RESULT<std::string> DefaultBackupFolder();

// "NAME-GUID.20261223T230102Z" for a change at Now.
[[nodiscard]] std::string BackupFileName(const std::string &Name, std::time_t Now);

// The journal in the backup folder.
inline constexpr char kJournalName[] = "changes.log";
// A variable read again to compare it is refused past this size.
inline constexpr size_t kVariableCompareLimit = 16u << 20;

// Checks the backup folder (a real folder of the running user that no one
// else may write, as is every folder on its path below $HOME or
// $XDG_STATE_HOME), compares every variable with the Current it was planned
// from (Conflict, with nothing written, when one differs), copies every
// change's Current into the backup folder, then makes the changes in their
// order, each compared once more just before it. Each backup and each change
// is appended to the journal (fsynced) before the change it names, and one
// line is printed to Log (and flushed) as each happens: "Backup of NAME:
// PATH", "Wrote NAME", "Removed NAME". Stops at the first failure, naming the
// variable and the reason; the changes before it stay made (*Made of them),
// the one that failed is not made.
[[nodiscard]] STATUS ApplyVariableChanges(const VARIABLE_WRITER_SETUP &Setup,
                                          const std::vector<VARIABLE_CHANGE> &Changes,
                                          std::ostream &Log, size_t *Made = nullptr);
