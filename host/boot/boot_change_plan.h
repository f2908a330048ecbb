// The changes of devpath boot create, delete, order, next, timeout, activate,
// deactivate and describe, worked out as data before anything is written: which
// variable, its bytes as they are now, and what it gets, in the order that
// never leaves BootOrder naming a missing entry.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/boot/efi_variable_writer.h"
#include "host/boot/efi_variables.h"
#include "host/support/result.h"

inline constexpr char kDefaultEfivars[] = "/sys/firmware/efi/efivars";
// What create and describe refuse unless --force: platforms commonly refuse a
// variable over a few tens of KiB, in a store of 64 to 256 KiB.
inline constexpr size_t kLoadOptionLimit = 32768;
inline constexpr size_t kDescriptionLimit = 1024;

enum class BOOT_CHANGE_COMMAND : uint8_t {
  Create,
  Delete,
  Order,
  Next,
  Timeout,
  Activate,
  Deactivate,
  Describe,
};

// A command as given: the values as the command line holds them (each
// checked here, so that the words of a refusal are the same for every
// caller), and which flags were given.
struct BOOT_CHANGE_REQUEST {
  BOOT_CHANGE_COMMAND Command = BOOT_CHANGE_COMMAND::Create;
  std::vector<std::string> Operands;
  std::optional<std::string> Description, Path, Disk, Partition, Loader, Root, Data, Args, Number;
  bool Inactive = false, Last = false, Force = false, Clear = false, AllowDuplicate = false;
  // order, planned again: the BootOrder the given order was chosen from. A
  // number another writer has put in BootOrder since is kept, after the
  // given ones, so that its entry is not lost.
  std::optional<std::vector<uint16_t>> SeenOrder;
};

// The folder of variables, opened at the first read, so that every usage
// error is found before it is touched.
class BOOT_CHANGE_FOLDER {
 public:
  explicit BOOT_CHANGE_FOLDER(std::optional<std::string> Given) : Given(std::move(Given)) {}

  // The first call opens; later calls give its outcome again.
  [[nodiscard]] STATUS Open();
  // Opened, and found to be a folder of plain files rather than efivarfs.
  [[nodiscard]] bool PlainFiles() const { return IsOpen && !Failed && !OnEfivarfs; }
  [[nodiscard]] const std::string &Path() const { return FolderPath; }
  [[nodiscard]] bool Efivarfs() const { return OnEfivarfs; }
  [[nodiscard]] const VARIABLE_FOLDER &Variables() const { return Folder; }

 private:
  [[nodiscard]] STATUS OpenOnce();

  std::optional<std::string> Given;  // --efivars
  std::string FolderPath;
  bool IsOpen = false;
  bool Failed = false;
  HOST_ERROR OpenFailure;
  bool OnEfivarfs = false;
  VARIABLE_FOLDER Folder;
};

// Every change the command makes, in order, without those that would leave a
// variable as it is; empty when there is nothing to change. A refusal of
// kind Usage is the caller's mistake in what was asked; any other kind is
// the folder's state or the system's.
[[nodiscard]] RESULT<std::vector<VARIABLE_CHANGE>> PlanBootChange(
    const BOOT_CHANGE_REQUEST &Request, BOOT_CHANGE_FOLDER &Folder);

// Makes the planned changes (ApplyVariableChanges). When another writer
// changed a variable between the plan and now, and nothing was written yet,
// plans once more from the new state and makes those changes; when it
// changed again, refuses (Conflict) and writes nothing more. The changes made
// are returned: empty when the new plan had nothing to change. The caller
// holds the lock.
[[nodiscard]] RESULT<std::vector<VARIABLE_CHANGE>> ApplyBootChange(
    BOOT_CHANGE_REQUEST Request, BOOT_CHANGE_FOLDER &Folder, std::vector<VARIABLE_CHANGE> Changes,
    const VARIABLE_WRITER_SETUP &Setup, std::ostream &Log);
