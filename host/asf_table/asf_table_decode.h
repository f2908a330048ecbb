// Any ASF! table taken apart into its header fields (ACPI 6.5 §5.2.6) and
// records (DMTF DSP0136, ASF 2.0), each field by name with its offset. The
// descriptions, the JSON form and the checker all read the table through this
// one walk and one bounded view, whatever the bytes claim.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "asf/asf_table.h"
#include "host/support/byte_view.h"
#include "uefi_types.h"

// How a field's value is shown; the numbers are little-endian but BigEndian32.
enum class ASF_FIELD_KIND {
  Hex8,
  Decimal8,
  Hex16,
  Decimal16,
  Hex32,
  Decimal32,
  BigEndian32,
  Text,
  Bytes
};

struct ASF_FIELD {
  std::string Name;
  UINTN Offset = 0;  // from the start of the table
  UINTN Size = 0;
  ASF_FIELD_KIND Kind = ASF_FIELD_KIND::Bytes;
  bool CutOff = false;  // crosses the end of its record or of the table; never read
};

// One entry of an ASF_ALRT or ASF_RCTL array.
struct ASF_ROW {
  std::string Name;      // "Alert 1"
  bool Outside = false;  // begins at or past the record's end; no fields
  std::vector<ASF_FIELD> Fields;
};

enum class ASF_RECORD_FIT {
  Whole,      // the record lies inside the table
  HeaderCut,  // fewer than 4 bytes are left: no record header to read
  LengthBad,  // its record length is below 4 or runs past the table; the walk ends here
};

struct ASF_RECORD {
  UINTN Offset = 0;
  ASF_RECORD_FIT Fit = ASF_RECORD_FIT::Whole;
  UINT8 TypeByte = 0;             // as stored, the last-record bit included
  UINTN Length = 0;               // the record length field
  std::vector<ASF_FIELD> Fields;  // the record header's, then the record's own
  std::vector<ASF_ROW> Rows;      // ASF_ALRT's alerts, ASF_RCTL's controls
  bool ListCut = false;           // ASF_ADDR's device list runs past the record
  std::vector<ASF_FIELD> Data;    // bytes no field names, 16 to a field

  [[nodiscard]] UINT8 Type() const { return TypeByte & static_cast<UINT8>(~kAsfLastRecord); }
  [[nodiscard]] bool Last() const { return (TypeByte & kAsfLastRecord) != 0; }
  [[nodiscard]] UINTN End() const { return Offset + Length; }
};

struct ASF_TABLE {
  UINTN Size = 0;                   // bytes received
  std::vector<ASF_FIELD> Header;    // fields beyond Size are cut off
  std::vector<ASF_RECORD> Records;  // only the last may be HeaderCut or LengthBad
  UINTN End = 0;                    // where the walk stopped: behind the last whole record

  [[nodiscard]] bool HeaderWhole() const { return Size >= kAcpiHeaderSize; }
  // The walk went through every byte, record by record.
  [[nodiscard]] bool Walked() const { return HeaderWhole() && End == Size; }
};

// Walks the whole table: past a record marked last, up to the last byte.
[[nodiscard]] ASF_TABLE DecodeAsfTable(BYTE_VIEW Table);

// "ASF_INFO" .. "ASF_ADDR" for the type byte's record type, else NULL.
[[nodiscard]] const char *AsfRecordName(UINT8 TypeByte);

// A field's value as the descriptions show it, "(cut off)" when cut off.
[[nodiscard]] std::string AsfFieldText(BYTE_VIEW Table, const ASF_FIELD &Field);

// A numeric field's value (BigEndian32 read most significant byte first);
// nothing for texts, byte strings and cut-off fields.
[[nodiscard]] std::optional<UINT64> AsfFieldNumber(BYTE_VIEW Table, const ASF_FIELD &Field);
