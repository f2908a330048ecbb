// Text renderings of an ASF! table for people and for ACPI tools. The decoder
// reads only inside the bytes it is given and reports records that do not fit.
#pragma once

#include <string>
#include <vector>

#include "uefi_types.h"

// Each header and record field by name with its offset.
std::string DescribeAsfTable(const std::vector<UINT8> &Table);

// Lines of "    OOOO: HH HH ... HH  ASCII", 16 bytes a line.
std::string HexDumpLines(const std::vector<UINT8> &Table);

// "Hex dump", then each stretch of the table the walk found (the header, each
// record, the bytes after the last record) as a title line with its offsets
// and its bytes in lines like HexDumpLines', offsets counted in the table.
std::string HexSpanLines(const std::vector<UINT8> &Table);

// The table as acpidump prints it and acpixtract reads it: a "SIG! @ 0x..."
// line, the dump lines and a blank line.
std::string AcpidumpText(const std::vector<UINT8> &Table);

// The sum of all bytes modulo 256; 0 for a table whose checksum is complete.
UINT8 TableByteSum(const std::vector<UINT8> &Table);
