// EFI variables as the Linux efivarfs shows them (the variable's UINT32
// attributes, then its data), read one by one from a folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/support/byte_view.h"
#include "host/support/file_descriptor.h"
#include "host/support/result.h"

// Files larger than this are refused: no variable comes near it.
inline constexpr size_t kVariableFileLimit = 16u << 20;

// EFI_GLOBAL_VARIABLE (UEFI 2.10 §3.3), as efivarfs spells it.
inline constexpr char kGlobalVariableGuidText[] = "8be4df61-93ca-11d2-aa0d-00e098032b8c";

// A folder of variables. Only entries named directly inside it that are
// regular files (not links, devices or folders) are ever read.
class VARIABLE_FOLDER {
 public:
  // NotFound when the folder is not there.
  [[nodiscard]] STATUS Open(const std::string &Path);
  // Takes over an open descriptor of the folder.
  void Adopt(FILE_DESCRIPTOR Folder) { Descriptor = std::move(Folder); }
  // The names of the folder's entries (the caller matches them).
  [[nodiscard]] RESULT<std::vector<std::string>> Names() const;
  // Whether the entry is a regular file itself (a link to one is not).
  [[nodiscard]] bool IsRegularFile(const std::string &Name) const;
  // The file's bytes; no value (and no error) when there is no such entry.
  [[nodiscard]] RESULT<std::optional<std::vector<uint8_t>>> Read(const std::string &Name) const;
  // The open folder, for the writes that go into it.
  [[nodiscard]] int Handle() const { return Descriptor.Get(); }

 private:
  FILE_DESCRIPTOR Descriptor;
};

// A variable file's bytes split into the attributes and the data.
struct EFIVARFS_VARIABLE {
  uint32_t Attributes;
  std::vector<uint8_t> Data;
};
[[nodiscard]] RESULT<EFIVARFS_VARIABLE> SplitEfivarfsFile(const std::vector<uint8_t> &File);

// The UINT16 option numbers an order variable (BootOrder, DriverOrder, ...)
// holds, in order; an odd last byte is not read.
[[nodiscard]] std::vector<uint16_t> OptionNumberList(BYTE_VIEW Data);

// Names are matched as efivarfs writes them, the same for every variable:
// NAME-GUID with the GUID's 8-4-4-4-12 hexadecimal digits in lower case.
//
// "Boot####-GUID" and the other load option variables (Driver####,
// SysPrep####, PlatformRecovery####; UEFI 2.10 §3.1) of any vendor: ####
// four upper-case hexadecimal digits.
[[nodiscard]] bool IsLoadOptionVariableFileName(const std::string &Name);
// The number of a "Prefix####-" name ("Boot", "Driver", ...) under the global
// variable GUID.
[[nodiscard]] std::optional<uint16_t> LoadOptionNumber(const std::string &Name,
                                                       const std::string &Prefix);
[[nodiscard]] inline std::optional<uint16_t> BootOptionNumber(const std::string &Name) {
  return LoadOptionNumber(Name, "Boot");
}
// "Boot0001-8be4df61-...": the file of a global variable.
[[nodiscard]] std::string GlobalVariableFileName(const std::string &Variable);
// "0001".
[[nodiscard]] std::string OptionNumberText(uint16_t Number);
