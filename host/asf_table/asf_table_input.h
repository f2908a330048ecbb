// Finds the ASF! table in what a user hands over: the raw table (a .dat file
// from acpixtract, asf-sim --output, /sys/firmware/acpi/tables/ASF!) or the
// text acpidump writes, where each table (the RSDP's "RSD " among them) is a
// "SIG @ 0xADDRESS" line, lines of "OFFSET: HH HH ...  ASCII" and a blank
// line.
#pragma once

#include <vector>

#include "host/support/result.h"
#include "uefi_types.h"

// Far above any real ASF! table, and low enough that taking one apart (some
// sixty bytes of description a byte) stays within a small memory budget.
inline constexpr UINTN kAsfTableLimit = 1024 * 1024;

struct ASF_INPUT {
  std::vector<UINT8> Table;
  bool FromDump = false;  // read from acpidump text
  UINTN Line = 0;         // the dump line the table starts on
};

// Whether Input is acpidump text rather than a raw table, by its structure:
// its first line that is not blank is a table's first line, or it holds no
// NUL byte (a raw table's Length always has one) and some line is a table's
// first line. The answer never depends on whether the rest parses.
[[nodiscard]] bool IsAcpidumpText(const std::vector<UINT8> &Input);

// Instance counts the dump's ASF! tables from 1; 0 takes the only one there
// is. A raw table is instance 1. A table longer than kAsfTableLimit is refused.
// Errors: NotFound (no ASF! table in a dump, no such instance), Usage (a dump
// of several ASF! tables and no instance), Malformed (a dump line that does
// not fit, at its byte offset in the text), TooLarge.
[[nodiscard]] RESULT<ASF_INPUT> ReadAsfInput(const std::vector<UINT8> &Input, UINTN Instance);
