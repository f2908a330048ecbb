// What a listing of boot entries points out beside the entries themselves:
// BootOrder and BootNext numbers that name nothing or are named twice, and
// the boot loader's own settings in systemd-boot's Loader* variables, which
// are shown and never written.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/boot/efi_variables.h"

enum class ORDER_PROBLEM_KIND : uint8_t {
  Duplicate,  // BootOrder names the number more than once
  NoEntry,    // no Boot#### of the number
};

struct ORDER_PROBLEM {
  const char *Variable;  // "BootOrder" or "BootNext"
  uint16_t Number;
  ORDER_PROBLEM_KIND Kind;
};

// Each number once, in the order's order, then BootNext; linear in the order.
[[nodiscard]] std::vector<ORDER_PROBLEM> FindOrderProblems(
    const std::optional<std::vector<uint16_t>> &Order, const std::optional<uint16_t> &Next,
    const std::function<bool(uint16_t)> &EntryExists);
// "BootOrder names 0000 twice", "BootNext names 0009, which has no Boot0009".
[[nodiscard]] std::string OrderProblemText(const ORDER_PROBLEM &Problem);
// "duplicate" or "no-entry", for JSON.
[[nodiscard]] const char *OrderProblemName(ORDER_PROBLEM_KIND Kind);

// systemd's Boot Loader Interface vendor GUID, as efivarfs spells it.
inline constexpr char kLoaderVariableGuidText[] = "4a67b082-0a4c-41cf-b6c7-440b29bb8c4f";

struct LOADER_VARIABLE {
  enum class FORM : uint8_t {
    Text,      // a NUL-ended UTF-16 string
    List,      // NUL-separated UTF-16 strings (LoaderEntries)
    Number,    // a UINT64 (the feature masks)
    Withheld,  // LoaderSystemToken: a seed for the system's random numbers
    Bytes,     // a name this listing does not know, or data not of its form
  };
  std::string Name;  // "LoaderConfigTimeout"
  uint32_t Attributes = 0;
  FORM Form = FORM::Bytes;
  std::u16string Text;
  std::vector<std::u16string> List;
  uint64_t Number = 0;
  std::vector<uint8_t> Data;  // as read
};

// Every NAME-4a67b082-... regular file of the folder, by name; unreadable
// ones are left out.
[[nodiscard]] std::vector<LOADER_VARIABLE> ReadLoaderVariables(
    const VARIABLE_FOLDER &Folder, const std::vector<std::string> &Names);
// The one of that name, or NULL.
[[nodiscard]] const LOADER_VARIABLE *FindLoaderVariable(const std::vector<LOADER_VARIABLE> &All,
                                                        const std::string &Name);
