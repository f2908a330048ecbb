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

// Which value→name list tells what a field's value means.
enum class ASF_MEANING {
  None,
  SmbusAddress,      // an 8-bit SMBus address: its 7-bit form
  SensorType,        // Platform Event Trap sensor type
  EventType,         // event/reading type
  EventOffset,       // by its entry's sensor type and event type
  Severity,          // Platform Event Trap event severity
  RmcpCapabilities,  // each bit set, by name
  BootOptions,       // each bit set, by name
  SpecialCommand,    // only under ASF's own IANA number, the RMCP IANA ID before it
};

struct ASF_FIELD {
  std::string Name;
  UINTN Offset = 0;  // from the start of the table
  UINTN Size = 0;
  ASF_FIELD_KIND Kind = ASF_FIELD_KIND::Bytes;
  bool CutOff = false;  // crosses the end of its record or of the table; never read
  ASF_MEANING Meaning = ASF_MEANING::None;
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
  // Bytes behind the record that carries the last-record bit, from End on:
  // never walked as records, only shown, 16 to a field.
  UINTN AfterLastSize = 0;
  std::vector<ASF_FIELD> AfterLast;

  [[nodiscard]] bool HeaderWhole() const { return Size >= kAcpiHeaderSize; }
  // The walk went through every byte, record by record.
  [[nodiscard]] bool Walked() const { return HeaderWhole() && End == Size; }
};

// Walks the records up to the one marked last, or else to the last byte.
[[nodiscard]] ASF_TABLE DecodeAsfTable(BYTE_VIEW Table);

// "ASF_INFO" .. "ASF_ADDR" for the type byte's record type, else NULL.
[[nodiscard]] const char *AsfRecordName(UINT8 TypeByte);

// A field's value as the descriptions show it, "(cut off)" when cut off.
[[nodiscard]] std::string AsfFieldText(BYTE_VIEW Table, const ASF_FIELD &Field);

// What the field's value means by its value→name list: one name for a value,
// one for each bit set ("firmware: lock keyboard"); nothing when the list
// has no name for it or the field is cut off.
[[nodiscard]] std::vector<std::string> AsfFieldNames(BYTE_VIEW Table, const ASF_FIELD &Field);

// The stretches of the table as the walk found them, in order: the header,
// each record (one whose length does not fit runs to the table's end), and
// the bytes after the last record.
struct ASF_SPAN {
  std::string Name;  // "header", "ASF_INFO record", "bytes after the last record"
  UINTN Offset = 0;
  UINTN Size = 0;
};
[[nodiscard]] std::vector<ASF_SPAN> AsfTableSpans(const ASF_TABLE &Decoded);

// A numeric field's value (BigEndian32 read most significant byte first);
// nothing for texts, byte strings and cut-off fields.
[[nodiscard]] std::optional<UINT64> AsfFieldNumber(BYTE_VIEW Table, const ASF_FIELD &Field);
