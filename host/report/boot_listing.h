// The load options of a folder of efivarfs variables (boot, driver, system
// preparation and platform recovery), each kind in its order, with what each
// path points at on a system, as the devpath boot command lists them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/boot/boot_listing_facts.h"
#include "host/boot/efi_load_option.h"
#include "host/boot/efi_variables.h"
#include "host/boot/path_resolution.h"
#include "host/boot/system_root.h"

// A kind of load option (UEFI 2.10 §3.1.2, §3.4.4, §3.4.5) and its order variable.
struct OPTION_KIND {
  const char *Prefix;       // "Boot"
  const char *Order;        // "BootOrder", or nullptr
  const char *JsonOrder;    // the document's field of the order
  const char *JsonEntries;  // and of the entries
};
inline constexpr OPTION_KIND kOptionKinds[] = {
    {"Boot", "BootOrder", "boot_order", "entries"},
    {"Driver", "DriverOrder", "driver_order", "driver_entries"},
    {"SysPrep", "SysPrepOrder", "sysprep_order", "sysprep_entries"},
    {"PlatformRecovery", nullptr, nullptr, "platform_recovery_entries"},
};
inline constexpr size_t kBootKind = 0;

struct OPTION_ENTRY {
  uint16_t Number = 0;
  std::string Name;  // "Boot0003"
  std::string FileName;
  bool InOrder = false;
  std::optional<uint32_t> VariableAttributes;
  std::vector<uint8_t> Data;
  std::optional<EFI_LOAD_OPTION_VIEW> Option;
  std::vector<PATH_RESOLUTION> Resolved;  // one per path
  std::string Error;                      // why there is no Option
};

struct OPTION_SECTION {
  const OPTION_KIND *Kind = nullptr;
  std::optional<std::vector<uint16_t>> Order;
  std::vector<std::pair<uint16_t, bool>> Numbers;  // to read: number, in the order variable
  std::vector<OPTION_ENTRY> Entries;
};

struct BOOT_LISTING {
  std::optional<uint16_t> Current, Next, Timeout;
  std::vector<std::string> Faults;       // of the global variables that are not load options
  std::vector<OPTION_SECTION> Sections;  // one a kind, as kOptionKinds
  std::vector<ORDER_PROBLEM> Problems;
  std::vector<LOADER_VARIABLE> Loader;  // systemd-boot's, shown and never written
};

// How entries are decoded, and the system their paths are related to.
struct LISTING_READING {
  bool DisplayOnly = false;
  bool Shortcuts = false;
  const SYSTEM_ROOT *Root = nullptr;  // null: no path is resolved
};

// Everything but the entries: each section's order and the numbers of its
// entries, first as the order names them (each once), then the rest by number.
// Names are the folder's.
[[nodiscard]] BOOT_LISTING ReadListingHead(const VARIABLE_FOLDER &Folder,
                                           const std::vector<std::string> &Names);

// Each entry of the section in turn, to Take, which may keep it; so a writer
// holds one entry at a time, not all of them.
void ReadSectionEntries(const VARIABLE_FOLDER &Folder, const OPTION_SECTION &Section,
                        const LISTING_READING &Reading,
                        const std::function<void(OPTION_ENTRY &&)> &Take);

// The head and every entry.
[[nodiscard]] BOOT_LISTING ReadListing(const VARIABLE_FOLDER &Folder,
                                       const std::vector<std::string> &Names,
                                       const LISTING_READING &Reading);

// For an active entry of the order whose first path is in a state that needs
// attention, the message.
[[nodiscard]] std::optional<std::string> CheckFailure(const OPTION_ENTRY &Entry);
