// The JSON forms of asf-table: the decoded table and the checker's findings.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "host/asf_table/asf_table_check.h"
#include "host/asf_table/asf_table_decode.h"

using JSON = nlohmann::ordered_json;

// Raised when a field changes meaning or goes away; new fields keep it.
inline constexpr int kAsfTableJsonSchema = 2;

// The header fields, the byte sum and every record with its fields.
[[nodiscard]] JSON DecodedTableJson(const std::vector<UINT8> &Bytes);
[[nodiscard]] JSON RecordsJson(BYTE_VIEW Table, const ASF_TABLE &Decoded);
// The stretches of the table (header, records, bytes after the last record),
// each with its name, offset, size and bytes in hex.
[[nodiscard]] JSON HexSpansJson(const std::vector<UINT8> &Bytes);
[[nodiscard]] JSON FindingsJson(const std::vector<ASF_FINDING> &Findings);
