/*
 * Decodes the raw bytes of an ASF! table and prints them in a single pass. DescribeAsfTable prints
 * the header and then steps from record to record by each record's own length, until the
 * last-record mark, the end of the bytes or a length that does not fit. The constant FIELD lists
 * describe the layouts; Fields prints one list, Rows repeats a list over an array, and FieldValue
 * formats a single value. Bounds are checked in the walk, in Rows and in Fields, and the helpers
 * that read bytes rely on that.
 */
#include "host/asf_table_text.h"

#include <cstdio>
#include <cstring>

#include "asf/asf_table.h"

namespace {

// The kind sets how a value is printed, while FIELD::Size sets how many bytes are read, so the two
// have to agree. BigEndian32 is the exception: it takes four bytes whatever Size says.
enum class KIND { Hex8, Decimal8, Hex16, Decimal16, Hex32, Decimal32, BigEndian32, Text, Bytes };

struct FIELD {
  // Counted from the Base given to Fields, which is the table for the header, the record for
  // record fields and the row for array fields.
  UINTN Offset;
  // For numeric kinds at most 8, the bytes that fit the 64-bit value LittleEndian builds.
  UINTN Size;
  const char *Name;
  KIND Kind;
};

// ACPI 6.5 §5.2.6, the description header.
constexpr FIELD kHeaderFields[] = {
    {0, 4, "Signature", KIND::Text},
    {4, 4, "Length", KIND::Decimal32},
    {8, 1, "Revision", KIND::Hex8},
    {9, 1, "Checksum", KIND::Hex8},
    {10, 6, "OEM ID", KIND::Text},
    {16, 8, "OEM table ID", KIND::Text},
    {24, 4, "OEM revision", KIND::Hex32},
    {28, 4, "Creator ID", KIND::Text},
    {32, 4, "Creator revision", KIND::Hex32},
};

constexpr FIELD kRecordHeaderFields[] = {
    {0, 1, "Type", KIND::Hex8},
    {1, 1, "Reserved", KIND::Hex8},
    {2, 2, "Record length", KIND::Decimal16},
};

// Starts at 4 because kRecordHeaderFields has already printed the first four bytes of the record;
// the other record lists do the same.
constexpr FIELD kInfoFields[] = {
    {4, 1, "Minimum watchdog reset value", KIND::Hex8},
    {5, 1, "Minimum sensor poll wait time", KIND::Hex8},
    {6, 2, "System ID", KIND::Hex16},
    {8, 4, "IANA manufacturer ID", KIND::BigEndian32},
    {12, 1, "Feature flags", KIND::Hex8},
    {13, 3, "Reserved", KIND::Bytes},
};

// Bytes 6 and 7 are printed from here and read again by DescribeAsfTable as the row count and row
// size, so a change of layout has to be made in both places.
constexpr FIELD kAlertFields[] = {
    {4, 1, "Assertion event bit mask", KIND::Hex8},
    {5, 1, "Deassertion event bit mask", KIND::Hex8},
    {6, 1, "Number of alerts", KIND::Decimal8},
    {7, 1, "Array element length", KIND::Decimal8},
};

constexpr FIELD kAlertRowFields[] = {
    {0, 1, "Device address", KIND::Hex8},    {1, 1, "Command", KIND::Hex8},
    {2, 1, "Data mask", KIND::Hex8},         {3, 1, "Compare value", KIND::Hex8},
    {4, 1, "Event sensor type", KIND::Hex8}, {5, 1, "Event type", KIND::Hex8},
    {6, 1, "Event offset", KIND::Hex8},      {7, 1, "Event source type", KIND::Hex8},
    {8, 1, "Event severity", KIND::Hex8},    {9, 1, "Sensor number", KIND::Hex8},
    {10, 1, "Entity", KIND::Hex8},           {11, 1, "Entity instance", KIND::Hex8},
};

constexpr FIELD kControlFields[] = {
    {4, 1, "Number of controls", KIND::Decimal8},
    {5, 1, "Array element length", KIND::Decimal8},
    {6, 2, "Reserved", KIND::Hex16},
};

constexpr FIELD kControlRowFields[] = {
    {0, 1, "Function", KIND::Hex8},
    {1, 1, "Device address", KIND::Hex8},
    {2, 1, "Command", KIND::Hex8},
    {3, 1, "Data value", KIND::Hex8},
};

// The fields are packed, so some two-byte ones start at odd offsets. Hex16 shows them as
// little-endian numbers: bytes 01 02 print as 0x0201.
constexpr FIELD kRmcpFields[] = {
    {4, 7, "Remote control capabilities", KIND::Bytes},
    {11, 1, "Boot options completion code", KIND::Hex8},
    {12, 4, "RMCP IANA ID", KIND::BigEndian32},
    {16, 1, "Special command", KIND::Hex8},
    {17, 2, "Special command parameter", KIND::Hex16},
    {19, 2, "Boot options", KIND::Hex16},
    {21, 2, "OEM parameters", KIND::Hex16},
};

constexpr FIELD kAddressFields[] = {
    {4, 1, "SEEPROM address", KIND::Hex8},
    {5, 1, "Number of devices", KIND::Decimal8},
};

struct RECORD_KIND {
  UINT8 Type;
  const char *Name;
};

constexpr RECORD_KIND kRecordKinds[] = {
    {kAsfRecordInfo, "ASF_INFO"},          {kAsfRecordAlert, "ASF_ALRT"},
    {kAsfRecordRemoteControl, "ASF_RCTL"}, {kAsfRecordRmcp, "ASF_RMCP"},
    {kAsfRecordAddress, "ASF_ADDR"},
};

// The last-record mark is masked off first, so a record has the same name wherever it stands and
// the list needs only plain types.
const char *RecordName(UINT8 Type) {
  for (const RECORD_KIND &Kind : kRecordKinds) {
    if (Kind.Type == (Type & ~kAsfLastRecord)) return Kind.Name;
  }
  return "unknown record";
}

std::string Format(const char *Pattern, unsigned long long A, unsigned long long B = 0) {
  char Text[160];
  std::snprintf(Text, sizeof Text, Pattern, A, B);
  return Text;
}

// Goes from the last byte to the first, so the first ends up lowest: 10 02 gives 0x0210, which is
// 528. The test comes before the decrement, so the unsigned index ends at 0 without another pass,
// and a Size of 0 gives 0.
UINT64 LittleEndian(const UINT8 *Bytes, UINTN Size) {
  UINT64 Value = 0;
  for (UINTN Index = Size; Index-- > 0;) Value = (Value << 8) | Bytes[Index];
  return Value;
}

std::string QuotedAscii(const UINT8 *Bytes, UINTN Size) {
  std::string Text = "\"";
  for (UINTN Index = 0; Index < Size; ++Index) {
    const UINT8 Byte = Bytes[Index];
    // Quotes and backslashes are written as hex too; otherwise a byte in the table could look like
    // the closing quote or like the start of an escape.
    if (Byte >= 0x20 && Byte < 0x7F && Byte != '"' && Byte != '\\') {
      Text += static_cast<char>(Byte);
    } else {
      Text += Format("\\x%02llX", Byte);
    }
  }
  return Text + "\"";
}

std::string FieldValue(const UINT8 *Bytes, const FIELD &Field) {
  const UINT64 Value = LittleEndian(Bytes, Field.Size);
  switch (Field.Kind) {
    case KIND::Hex8:
      return Format("0x%02llX", Value);
    case KIND::Hex16:
      return Format("0x%04llX", Value);
    case KIND::Hex32:
      return Format("0x%08llX", Value);
    case KIND::Decimal8:
    case KIND::Decimal16:
    case KIND::Decimal32:
      return Format("%llu", Value);
    case KIND::BigEndian32: {
      // Each byte is widened before the shift, so a first byte of 0x80 or more cannot run into the
      // sign bit of an int. Bytes 00 00 11 BE give 4542.
      const UINT64 Network =
          (UINT64{Bytes[0]} << 24) | (UINT64{Bytes[1]} << 16) | (UINT64{Bytes[2]} << 8) | Bytes[3];
      return Format("%llu (0x%08llX, most significant byte first)", Network, Network);
    }
    case KIND::Text: {
      std::string Text = QuotedAscii(Bytes, Field.Size);
      // Text of eight bytes is also shown as one number, which in these lists means the OEM table
      // ID. The six-byte OEM ID is left as text.
      if (Field.Size > 4 && Field.Size != 6) Text += Format("  0x%016llX", Value);
      // Offset 0 is the table's signature, which needs no number beside it; the Creator ID gets
      // one.
      if (Field.Size == 4 && Field.Offset != 0) Text += Format("  0x%08llX", Value);
      return Text;
    }
    case KIND::Bytes: {
      std::string Text;
      for (UINTN Index = 0; Index < Field.Size; ++Index) {
        Text += Format(Index == 0 ? "%02llX" : " %02llX", Bytes[Index]);
      }
      return Text;
    }
  }
  return "";
}

// Prints the fields that lie inside [Base, Base + Limit) of the table; a field
// that would cross the limit is named as cut off instead of read.
void Fields(std::string &Out, const std::vector<UINT8> &Table, UINTN Base, UINTN Limit,
            const FIELD *List, UINTN Count, const char *Indent) {
  for (UINTN Index = 0; Index < Count; ++Index) {
    const FIELD &Field = List[Index];
    Out += Indent;
    Out += Format("[%03llX] ", Base + Field.Offset);
    // Values line up in one column whatever the indent.
    char Name[48];
    // The indent is taken off the width: 30 columns for an indent of 2, 28 for an indent of 4.
    // Values then start in column 39 either way.
    std::snprintf(Name, sizeof Name, "%-*s ", static_cast<int>(32 - std::strlen(Indent)),
                  Field.Name);
    Out += Name;
    // Limit counts from Base, so Base + Limit may not pass the end of Table. The loop goes on
    // after a cut field, so the remaining ones are still listed by name.
    if (Field.Offset + Field.Size > Limit) {
      Out += "(cut off)\n";
      continue;
    }
    Out += FieldValue(Table.data() + Base + Field.Offset, Field) + "\n";
  }
}

template <UINTN N>
void Fields(std::string &Out, const std::vector<UINT8> &Table, UINTN Base, UINTN Limit,
            const FIELD (&List)[N], const char *Indent = "  ") {
  Fields(Out, Table, Base, Limit, List, N, Indent);
}

// Rows of a record's array: Count rows of RowSize bytes from RowsOffset,
// as far as the record holds them.
template <UINTN N>
void Rows(std::string &Out, const std::vector<UINT8> &Table, UINTN Record, UINTN Length,
          UINTN RowsOffset, UINTN Count, UINTN RowSize, const char *RowName,
          const FIELD (&RowFields)[N]) {
  // With a size of 0 each row would start at the same offset, and the same bytes would be printed
  // up to 255 times.
  if (RowSize == 0) return;
  for (UINTN Row = 0; Row < Count; ++Row) {
    const UINTN Start = RowsOffset + Row * RowSize;
    // A row that starts inside the record is printed even if its end is missing. With Length 30
    // and rows of 12 from offset 8, row 2 starts at 20 and has its last two fields cut off; row 3
    // would start at 32, so it is reported once and the loop ends.
    if (Start >= Length) {
      Out += std::string("  ") + RowName + Format(" %llu lies outside the record\n", Row + 1);
      break;
    }
    Out += std::string("  ") + RowName + Format(" %llu\n", Row + 1);
    Fields(Out, Table, Record + Start, Length - Start, RowFields, "    ");
  }
}

}  // namespace

UINT8 TableByteSum(const std::vector<UINT8> &Table) {
  UINT8 Sum = 0;
  for (UINT8 Byte : Table) Sum = static_cast<UINT8>(Sum + Byte);
  return Sum;
}

std::string DescribeAsfTable(const std::vector<UINT8> &Table) {
  std::string Out = Format("Table header (%llu bytes received)\n", Table.size());
  Fields(Out, Table, 0, Table.size(), kHeaderFields);
  // The walk below starts at kAcpiHeaderSize, so a shorter table ends here, after its header
  // fields were printed as far as they go.
  if (Table.size() < kAcpiHeaderSize) return Out + "  The table is shorter than its header.\n";
  const UINT8 Sum = TableByteSum(Table);
  Out += Format("  Sum of all bytes: 0x%02llX", Sum);
  Out += Sum == 0 ? " (checksum complete)\n" : " (checksum incomplete)\n";

  UINTN Offset = kAcpiHeaderSize;
  bool SawLast = false;
  while (Offset < Table.size() && !SawLast) {
    // Guards the reads of the type and of the length at Offset + 2.
    if (Offset + 4 > Table.size()) {
      Out += Format("Stray bytes at 0x%03llX: too few for a record header\n", Offset);
      break;
    }
    const UINT8 Type = Table[Offset];
    const UINTN Length = LittleEndian(&Table[Offset + 2], 2);
    Out += std::string(RecordName(Type)) + Format(" record at 0x%03llX", Offset) +
           ((Type & kAsfLastRecord) != 0 ? " (last record)\n" : "\n");
    // The limit is the rest of the table and not Length, which has not been checked yet.
    Fields(Out, Table, Offset, Table.size() - Offset, kRecordHeaderFields);
    // Length counts the record's own four header bytes, so less than 4 is impossible, and 0 would
    // keep the walk on the same record forever. Past this test the whole record lies inside Table,
    // which the Fields and Rows calls below depend on.
    if (Length < 4 || Offset + Length > Table.size()) {
      Out += Format("  Record length %llu does not fit the %llu bytes left; decoding stops\n",
                    Length, Table.size() - Offset);
      break;
    }
    const UINT8 *Record = &Table[Offset];
    switch (Type & ~kAsfLastRecord) {
      case kAsfRecordInfo:
        Fields(Out, Table, Offset, Length, kInfoFields);
        break;
      case kAsfRecordAlert:
        Fields(Out, Table, Offset, Length, kAlertFields);
        // Record[6] and Record[7] exist only from this length on; for a shorter record Fields has
        // already marked them as cut off.
        if (Length >= 8) {
          Rows(Out, Table, Offset, Length, 8, Record[6], Record[7], "Alert", kAlertRowFields);
        }
        break;
      case kAsfRecordRemoteControl:
        Fields(Out, Table, Offset, Length, kControlFields);
        // Only bytes 4 and 5 are read here, so 6 is enough. The rows start at 8, and Rows itself
        // reports a record too short to reach them.
        if (Length >= 6) {
          Rows(Out, Table, Offset, Length, 8, Record[4], Record[5], "Control", kControlRowFields);
        }
        break;
      case kAsfRecordRmcp:
        Fields(Out, Table, Offset, Length, kRmcpFields);
        break;
      case kAsfRecordAddress: {
        Fields(Out, Table, Offset, Length, kAddressFields);
        const UINTN Devices = Length >= 6 ? Record[5] : 0;
        for (UINTN Device = 0; Device < Devices; ++Device) {
          if (6 + Device >= Length) {
            Out += "  The device list runs past the record\n";
            break;
          }
          // Pads by hand to the column Fields uses: 2 for the indent, 6 for the offset, 14 for
          // "SMBus address ", 16 for the number and 1 space make 39.
          Out += Format("  [%03llX] SMBus address %-16llu ", Offset + 6 + Device, Device + 1);
          Out += Format("0x%02llX\n", Record[6 + Device]);
        }
        break;
      }
      // An unknown type is stepped over by its length, so the records after it are still decoded.
      default:
        break;
    }
    SawLast = (Type & kAsfLastRecord) != 0;
    Offset += Length;
  }
  // An early break leaves SawLast false and Offset inside the table, so neither line is added
  // after a message about stray bytes or a bad length. A table that is only a header gets the
  // second one.
  if (SawLast && Offset != Table.size()) {
    Out += Format("%llu bytes follow the last record\n", Table.size() - Offset);
  } else if (!SawLast && Offset >= Table.size()) {
    Out += "No record carries the last-record mark\n";
  }
  return Out;
}

std::string HexDumpLines(const std::vector<UINT8> &Table) {
  std::string Out;
  // Each line is headed by its offset in the table. With 20 bytes the second line is 0010 and
  // holds 4 bytes and 12 blanks of three spaces, so its ASCII part lines up with the first.
  for (UINTN Line = 0; Line < Table.size(); Line += 16) {
    Out += Format("    %04llX:", Line);
    std::string Ascii;
    for (UINTN Index = Line; Index < Line + 16; ++Index) {
      if (Index < Table.size()) {
        Out += Format(" %02llX", Table[Index]);
        const UINT8 Byte = Table[Index];
        Ascii += (Byte >= 0x20 && Byte < 0x7F) ? static_cast<char>(Byte) : '.';
      } else {
        Out += "   ";
      }
    }
    Out += "  " + Ascii + "\n";
  }
  return Out;
}

std::string AcpidumpText(const std::vector<UINT8> &Table) {
  std::string Signature;
  for (UINTN Index = 0; Index < 4; ++Index) {
    // Checks the size for each byte, so a table of fewer than four bytes, even an empty one, still
    // gets a signature of four characters.
    const UINT8 Byte = Index < Table.size() ? Table[Index] : '?';
    Signature += (Byte >= 0x20 && Byte < 0x7F) ? static_cast<char>(Byte) : '?';
  }
  return Signature + " @ 0x0000000000000000\n" + HexDumpLines(Table) + "\n";
}
