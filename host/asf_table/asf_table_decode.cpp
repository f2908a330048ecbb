#include "host/asf_table/asf_table_decode.h"

#include <cstdio>

namespace {

// One field of a layout, its offset counted from the start of its record (or
// of its array entry, or of the table for the header).
struct FIELD_LAYOUT {
  UINTN Offset;
  UINTN Size;
  const char *Name;
  ASF_FIELD_KIND Kind;
};

using KIND = ASF_FIELD_KIND;

// ACPI 6.5 §5.2.6, the description header.
constexpr FIELD_LAYOUT kHeaderFields[] = {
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

constexpr FIELD_LAYOUT kRecordHeaderFields[] = {
    {0, 1, "Type", KIND::Hex8},
    {kAsfRecordReservedOffset, 1, "Reserved", KIND::Hex8},
    {kAsfRecordLengthOffset, 2, "Record length", KIND::Decimal16},
};

constexpr FIELD_LAYOUT kInfoFields[] = {
    {4, 1, "Minimum watchdog reset value", KIND::Hex8},
    {5, 1, "Minimum sensor poll wait time", KIND::Hex8},
    {6, 2, "System ID", KIND::Hex16},
    {8, 4, "IANA manufacturer ID", KIND::BigEndian32},
    {12, 1, "Feature flags", KIND::Hex8},
    {kAsfInfoReservedOffset, kAsfInfoReservedSize, "Reserved", KIND::Bytes},
};

constexpr FIELD_LAYOUT kAlertFields[] = {
    {4, 1, "Assertion event bit mask", KIND::Hex8},
    {5, 1, "Deassertion event bit mask", KIND::Hex8},
    {kAsfAlertCountOffset, 1, "Number of alerts", KIND::Decimal8},
    {kAsfAlertElementLengthOffset, 1, "Array element length", KIND::Decimal8},
};

constexpr FIELD_LAYOUT kAlertRowFields[] = {
    {0, 1, "Device address", KIND::Hex8},    {1, 1, "Command", KIND::Hex8},
    {2, 1, "Data mask", KIND::Hex8},         {3, 1, "Compare value", KIND::Hex8},
    {4, 1, "Event sensor type", KIND::Hex8}, {5, 1, "Event type", KIND::Hex8},
    {6, 1, "Event offset", KIND::Hex8},      {7, 1, "Event source type", KIND::Hex8},
    {8, 1, "Event severity", KIND::Hex8},    {9, 1, "Sensor number", KIND::Hex8},
    {10, 1, "Entity", KIND::Hex8},           {11, 1, "Entity instance", KIND::Hex8},
};
static_assert(sizeof kAlertRowFields / sizeof kAlertRowFields[0] == kAsfAlertElementLength);

constexpr FIELD_LAYOUT kControlFields[] = {
    {kAsfControlCountOffset, 1, "Number of controls", KIND::Decimal8},
    {kAsfControlElementLengthOffset, 1, "Array element length", KIND::Decimal8},
    {kAsfControlReservedOffset, kAsfControlReservedSize, "Reserved", KIND::Hex16},
};

constexpr FIELD_LAYOUT kControlRowFields[] = {
    {0, 1, "Function", KIND::Hex8},
    {1, 1, "Device address", KIND::Hex8},
    {2, 1, "Command", KIND::Hex8},
    {3, 1, "Data value", KIND::Hex8},
};
static_assert(sizeof kControlRowFields / sizeof kControlRowFields[0] == kAsfControlElementLength);

constexpr FIELD_LAYOUT kRmcpFields[] = {
    {4, 7, "Remote control capabilities", KIND::Bytes},
    {11, 1, "Boot options completion code", KIND::Hex8},
    {12, 4, "RMCP IANA ID", KIND::BigEndian32},
    {16, 1, "Special command", KIND::Hex8},
    {17, 2, "Special command parameter", KIND::Hex16},
    {19, 2, "Boot options", KIND::Hex16},
    {21, 2, "OEM parameters", KIND::Hex16},
};

constexpr FIELD_LAYOUT kAddressFields[] = {
    {4, 1, "SEEPROM address", KIND::Hex8},
    {kAsfAddressCountOffset, 1, "Number of devices", KIND::Decimal8},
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

// Bytes no layout names are shown this many to a line.
constexpr UINTN kDataLineBytes = 16;

std::string Format(const char *Pattern, unsigned long long A, unsigned long long B = 0) {
  char Text[160];
  (void)std::snprintf(Text, sizeof Text, Pattern, A, B);
  return Text;
}

// Adds the layout's fields at Base; those that cross Base + Limit are cut off.
template <UINTN N>
void AddFields(std::vector<ASF_FIELD> &Out, UINTN Base, UINTN Limit,
               const FIELD_LAYOUT (&Layout)[N]) {
  for (const FIELD_LAYOUT &Field : Layout) {
    Out.push_back({Field.Name, Base + Field.Offset, Field.Size, Field.Kind,
                   Field.Offset + Field.Size > Limit});
  }
}

// Count entries of RowSize bytes from the record's RowsOffset, as far as the
// record holds them; an entry that would begin outside ends the array.
template <UINTN N>
void AddRows(ASF_RECORD &Record, UINTN RowsOffset, UINTN Count, UINTN RowSize, const char *RowName,
             const FIELD_LAYOUT (&Layout)[N]) {
  if (RowSize == 0) return;
  for (UINTN Row = 0; Row < Count; ++Row) {
    const UINTN Start = RowsOffset + Row * RowSize;
    ASF_ROW Entry;
    Entry.Name = std::string(RowName) + Format(" %llu", Row + 1);
    Entry.Outside = Start >= Record.Length;
    if (!Entry.Outside)
      AddFields(Entry.Fields, Record.Offset + Start, Record.Length - Start, Layout);
    Record.Rows.push_back(std::move(Entry));
    if (Record.Rows.back().Outside) break;
  }
}

// The record's contents by its type's layout.
void AddBody(BYTE_VIEW Table, ASF_RECORD &Record) {
  const UINTN Offset = Record.Offset, Length = Record.Length;
  auto At = [&](UINTN Field) { return Table.Byte(Offset + Field).value_or(0); };
  switch (Record.Type()) {
    case kAsfRecordInfo:
      AddFields(Record.Fields, Offset, Length, kInfoFields);
      break;
    case kAsfRecordAlert:
      AddFields(Record.Fields, Offset, Length, kAlertFields);
      if (Length >= kAsfAlertRowsOffset) {
        AddRows(Record, kAsfAlertRowsOffset, At(kAsfAlertCountOffset),
                At(kAsfAlertElementLengthOffset), "Alert", kAlertRowFields);
      }
      break;
    case kAsfRecordRemoteControl:
      AddFields(Record.Fields, Offset, Length, kControlFields);
      if (Length > kAsfControlElementLengthOffset) {
        AddRows(Record, kAsfControlRowsOffset, At(kAsfControlCountOffset),
                At(kAsfControlElementLengthOffset), "Control", kControlRowFields);
      }
      break;
    case kAsfRecordRmcp:
      AddFields(Record.Fields, Offset, Length, kRmcpFields);
      break;
    case kAsfRecordAddress: {
      AddFields(Record.Fields, Offset, Length, kAddressFields);
      const UINTN Devices = Length > kAsfAddressCountOffset ? At(kAsfAddressCountOffset) : 0;
      for (UINTN Device = 0; Device < Devices; ++Device) {
        if (kAsfAddressListOffset + Device >= Length) {
          Record.ListCut = true;
          break;
        }
        Record.Fields.push_back({Format("SMBus address %llu", Device + 1),
                                 Offset + kAsfAddressListOffset + Device, 1, KIND::Hex8, false});
      }
      break;
    }
    default:
      break;
  }
}

// Whatever the record holds beyond its named fields, as raw bytes.
void AddUnnamedBytes(ASF_RECORD &Record) {
  UINTN Named = Record.Offset + kAsfRecordHeaderSize;
  auto Extend = [&](const std::vector<ASF_FIELD> &Fields) {
    for (const ASF_FIELD &Field : Fields) {
      if (!Field.CutOff && Field.Offset + Field.Size > Named) Named = Field.Offset + Field.Size;
    }
  };
  Extend(Record.Fields);
  for (const ASF_ROW &Row : Record.Rows) Extend(Row.Fields);
  const char *Name = AsfRecordName(Record.TypeByte) == nullptr ? "Data" : "Unnamed bytes";
  for (UINTN Start = Named; Start < Record.End(); Start += kDataLineBytes) {
    const UINTN Size =
        Record.End() - Start < kDataLineBytes ? Record.End() - Start : kDataLineBytes;
    Record.Data.push_back({Name, Start, Size, KIND::Bytes, false});
  }
}

std::string QuotedAscii(const UINT8 *Bytes, UINTN Size) {
  std::string Text = "\"";
  for (UINTN Index = 0; Index < Size; ++Index) {
    const UINT8 Byte = Bytes[Index];
    if (Byte >= 0x20 && Byte < 0x7F && Byte != '"' && Byte != '\\') {
      Text += static_cast<char>(Byte);
    } else {
      Text += Format("\\x%02llX", Byte);
    }
  }
  return Text + "\"";
}

}  // namespace

const char *AsfRecordName(UINT8 TypeByte) {
  for (const RECORD_KIND &Kind : kRecordKinds) {
    if (Kind.Type == (TypeByte & static_cast<UINT8>(~kAsfLastRecord))) return Kind.Name;
  }
  return nullptr;
}

ASF_TABLE DecodeAsfTable(BYTE_VIEW Table) {
  ASF_TABLE Out;
  Out.Size = Table.Size();
  AddFields(Out.Header, 0, Table.Size(), kHeaderFields);
  if (!Out.HeaderWhole()) return Out;

  UINTN Offset = kAcpiHeaderSize;
  while (Offset < Table.Size()) {
    ASF_RECORD Record;
    Record.Offset = Offset;
    if (!Table.Holds(Offset, kAsfRecordHeaderSize)) {
      Record.Fit = ASF_RECORD_FIT::HeaderCut;
      Out.Records.push_back(std::move(Record));
      break;
    }
    Record.TypeByte = *Table.Byte(Offset);
    Record.Length = *Table.LittleEndian(Offset + kAsfRecordLengthOffset, 2);
    AddFields(Record.Fields, Offset, kAsfRecordHeaderSize, kRecordHeaderFields);
    if (Record.Length < kAsfRecordHeaderSize || !Table.Holds(Offset, Record.Length)) {
      Record.Fit = ASF_RECORD_FIT::LengthBad;
      Out.Records.push_back(std::move(Record));
      break;
    }
    AddBody(Table, Record);
    AddUnnamedBytes(Record);
    Offset += Record.Length;
    Out.Records.push_back(std::move(Record));
  }
  Out.End = Offset;
  return Out;
}

std::optional<UINT64> AsfFieldNumber(BYTE_VIEW Table, const ASF_FIELD &Field) {
  if (Field.CutOff) return std::nullopt;
  switch (Field.Kind) {
    case KIND::Text:
    case KIND::Bytes:
      return std::nullopt;
    case KIND::BigEndian32:
      return Table.BigEndian(Field.Offset, Field.Size);
    default:
      return Table.LittleEndian(Field.Offset, Field.Size);
  }
}

std::string AsfFieldText(BYTE_VIEW Table, const ASF_FIELD &Field) {
  const UINT8 *Bytes = Field.CutOff ? nullptr : Table.Span(Field.Offset, Field.Size);
  if (Bytes == nullptr) return "(cut off)";
  const UINT64 Value = Table.LittleEndian(Field.Offset, Field.Size).value_or(0);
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
      const UINT64 Network = AsfFieldNumber(Table, Field).value_or(0);
      return Format("%llu (0x%08llX, most significant byte first)", Network, Network);
    }
    case KIND::Text: {
      // Identifiers that are also read as numbers show the number too.
      std::string Text = QuotedAscii(Bytes, Field.Size);
      if (Field.Size > 4 && Field.Size != 6) Text += Format("  0x%016llX", Value);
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
