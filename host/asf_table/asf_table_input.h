// Finds the ASF! table in what a user hands over: the raw table (a .dat file
// from acpixtract, asf-sim --output, /sys/firmware/acpi/tables/ASF!) or the
// text acpidump writes, where each table is a "SIG @ 0xADDRESS" line, lines
// of "OFFSET: HH HH ...  ASCII" and a blank line.
#pragma once

#include <string>
#include <vector>

#include "uefi_types.h"

// Far above any real ASF! table, and low enough that taking one apart (some
// sixty bytes of description a byte) stays within a small memory budget.
inline constexpr UINTN kAsfTableLimit = 1024 * 1024;

struct ASF_INPUT {
  std::vector<UINT8> Table;
  bool FromDump = false;  // read from acpidump text
  UINTN Line = 0;         // the dump line the table starts on
  std::string Problem;    // why no table could be taken; empty when one was
};

// Instance counts the dump's ASF! tables from 1; 0 takes the only one there
// is. A raw table is instance 1. A table longer than kAsfTableLimit is refused.
[[nodiscard]] ASF_INPUT ReadAsfInput(const std::vector<UINT8> &Input, UINTN Instance);
