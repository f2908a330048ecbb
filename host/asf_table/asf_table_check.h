// Checks an ASF! table against the ACPI description header rules (ACPI 6.5
// §5.2.6) and the record rules of DMTF DSP0136 (ASF 2.0), and compares it
// with the table our driver publishes. Works on any bytes: everything is read
// through the decoder's bounded view.
#pragma once

#include <string>
#include <vector>

#include "host/asf_table/asf_table_decode.h"
#include "uefi_types.h"

enum class ASF_SEVERITY {
  Error,    // the table breaks a rule an operating system relies on
  Warning,  // bent in a way a working platform may get away with
};

struct ASF_FINDING {
  ASF_SEVERITY Severity = ASF_SEVERITY::Error;
  UINTN Offset = 0;     // the byte the problem lies at, from the start of the table
  std::string Record;   // "header", "ASF_ALRT", "type 0x07", or "table" for the whole
  std::string Field;    // "Checksum", "Control 2 Function"; empty for the whole record
  std::string Problem;  // what is wrong, as a clause
};

[[nodiscard]] const char *AsfSeverityName(ASF_SEVERITY Severity);

// Every rule the table breaks, in table order. A table too short for its
// header yields exactly one finding.
[[nodiscard]] std::vector<ASF_FINDING> CheckAsfTable(BYTE_VIEW Table);

// Where the table differs from Expected, field by field. The OEM identity
// (OEM ID, OEM table ID, OEM revision, creator ID) and the checksum that
// depends on it are compared only when CompareIdentity is set.
[[nodiscard]] std::vector<ASF_FINDING> CompareAsfTable(BYTE_VIEW Table, BYTE_VIEW Expected,
                                                       bool CompareIdentity);

// The name a finding gives the record: "ASF_INFO" .. "ASF_ADDR", else "type 0xNN".
[[nodiscard]] std::string AsfRecordLabel(UINT8 TypeByte);
