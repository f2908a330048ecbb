/*
 * Turns a table's bytes into header fields, records, array entries and raw leftovers, guided by
 * constant layouts that give each field its offset, size, display kind and meaning. DecodeAsfTable
 * walks the records; for each whole one AddBody adds the named fields and AddUnnamedBytes then
 * gathers what lies behind them. The result holds offsets and flags, not values, so
 * AsfFieldNumber, AsfFieldText and AsfFieldNames must be given the same table again. A field that
 * crosses its limit stays in the list marked as cut off, and those readers give no value for it.
 * AsfTableSpans works from the decoded form alone.
 */
#include "host/asf_table/asf_table_decode.h"

#include <cstdio>

#include "host/asf_table/asf_table_names.h"

namespace {

// One field of a layout, its offset counted from the start of its record (or
// of its array entry, or of the table for the header).
struct FIELD_LAYOUT {
  UINTN Offset;
  UINTN Size;
  const char *Name;
  ASF_FIELD_KIND Kind;
  // Left out in most rows; a row names a meaning only where a value→name list or an address
  // conversion applies.
  ASF_MEANING Meaning = ASF_MEANING::None;
};

using KIND = ASF_FIELD_KIND;
using MEANING = ASF_MEANING;

// ACPI 6.5 §5.2.6, the description header.
constexpr FIELD_LAYOUT kHeaderFields[] = {
    {0, 4, "Signature", KIND::Text},
    {kAcpiLengthOffset, 4, "Length", KIND::Decimal32},
    {kAcpiRevisionOffset, 1, "Revision", KIND::Hex8},
    {kAcpiChecksumOffset, 1, "Checksum", KIND::Hex8},
    {kAcpiOemIdOffset, kAcpiOemIdSize, "OEM ID", KIND::Text},
    {kAcpiOemTableIdOffset, 8, "OEM table ID", KIND::Text},
    {kAcpiOemRevisionOffset, 4, "OEM revision", KIND::Hex32},
    {kAcpiCreatorIdOffset, 4, "Creator ID", KIND::Text},
    {kAcpiCreatorRevisionOffset, 4, "Creator revision", KIND::Hex32},
};

// Added before the record length is judged, so a record with a bad length still shows these
// fields.
constexpr FIELD_LAYOUT kRecordHeaderFields[] = {
    {kAsfRecordTypeOffset, 1, "Type", KIND::Hex8},
    {kAsfRecordReservedOffset, 1, "Reserved", KIND::Hex8},
    {kAsfRecordLengthOffset, 2, "Record length", KIND::Decimal16},
};

// The IANA number is stored most significant byte first, unlike the System ID next to it, so it
// has a kind of its own.
constexpr FIELD_LAYOUT kInfoFields[] = {
    {kAsfInfoWatchdogOffset, 1, "Minimum watchdog reset value", KIND::Hex8},
    {kAsfInfoPollWaitOffset, 1, "Minimum sensor poll wait time", KIND::Hex8},
    {kAsfInfoSystemIdOffset, 2, "System ID", KIND::Hex16},
    {kAsfInfoIanaOffset, kAsfInfoIanaSize, "IANA manufacturer ID", KIND::BigEndian32},
    {kAsfInfoFlagsOffset, 1, "Feature flags", KIND::Hex8},
    {kAsfInfoReservedOffset, kAsfInfoReservedSize, "Reserved", KIND::Bytes},
};

// AddBody also reads the last two of these bytes, to learn how many entries follow and how far
// apart they stand.
constexpr FIELD_LAYOUT kAlertFields[] = {
    {kAsfAlertAssertMaskOffset, 1, "Assertion event bit mask", KIND::Hex8},
    {kAsfAlertDeassertMaskOffset, 1, "Deassertion event bit mask", KIND::Hex8},
    {kAsfAlertCountOffset, 1, "Number of alerts", KIND::Decimal8},
    {kAsfAlertElementLengthOffset, 1, "Array element length", KIND::Decimal8},
};

// Offsets count from the start of one entry. AsfFieldNames relies on that to find an entry's
// sensor type and event type from the place of its event offset.
constexpr FIELD_LAYOUT kAlertRowFields[] = {
    {kAsfAlertEntryAddressOffset, 1, "Device address", KIND::Hex8},
    {kAsfAlertEntryCommandOffset, 1, "Command", KIND::Hex8},
    {kAsfAlertEntryDataMaskOffset, 1, "Data mask", KIND::Hex8},
    {kAsfAlertEntryCompareOffset, 1, "Compare value", KIND::Hex8},
    {kAsfAlertEntrySensorTypeOffset, 1, "Event sensor type", KIND::Hex8, MEANING::SensorType},
    {kAsfAlertEntryEventTypeOffset, 1, "Event type", KIND::Hex8, MEANING::EventType},
    {kAsfAlertEntryEventOffsetOffset, 1, "Event offset", KIND::Hex8, MEANING::EventOffset},
    {kAsfAlertEntrySourceTypeOffset, 1, "Event source type", KIND::Hex8},
    {kAsfAlertEntrySeverityOffset, 1, "Event severity", KIND::Hex8, MEANING::Severity},
    {kAsfAlertEntrySensorNumberOffset, 1, "Sensor number", KIND::Hex8},
    {kAsfAlertEntryEntityOffset, 1, "Entity", KIND::Hex8},
    {kAsfAlertEntryInstanceOffset, 1, "Entity instance", KIND::Hex8},
};
// Each row describes one byte, so the number of rows must equal the entry length; a row too many
// or too few stops the build.
static_assert(sizeof kAlertRowFields / sizeof kAlertRowFields[0] == kAsfAlertElementLength);

constexpr FIELD_LAYOUT kControlFields[] = {
    {kAsfControlCountOffset, 1, "Number of controls", KIND::Decimal8},
    {kAsfControlElementLengthOffset, 1, "Array element length", KIND::Decimal8},
    {kAsfControlReservedOffset, kAsfControlReservedSize, "Reserved", KIND::Hex16},
};

// Offsets count from the start of one control entry, as with the alert entries.
constexpr FIELD_LAYOUT kControlRowFields[] = {
    {kAsfControlEntryFunctionOffset, 1, "Function", KIND::Hex8},
    {kAsfControlEntryAddressOffset, 1, "Device address", KIND::Hex8},
    {kAsfControlEntryCommandOffset, 1, "Command", KIND::Hex8},
    {kAsfControlEntryDataOffset, 1, "Data value", KIND::Hex8},
};
// Holds for the same reason as the alert check: four rows of one byte each make up a whole entry.
static_assert(sizeof kControlRowFields / sizeof kControlRowFields[0] == kAsfControlElementLength);

// The capabilities and the three two-byte fields are byte strings (BYTE[7],
// BYTE[2]), not numbers.
constexpr FIELD_LAYOUT kRmcpFields[] = {
    {kAsfRmcpCapabilitiesOffset, kAsfRmcpCapabilitiesSize, "Remote control capabilities",
     KIND::Bytes, MEANING::RmcpCapabilities},
    {kAsfRmcpCompletionOffset, 1, "Boot options completion code", KIND::Hex8},
    {kAsfRmcpIanaOffset, kAsfRmcpIanaSize, "RMCP IANA ID", KIND::BigEndian32},
    {kAsfRmcpSpecialCommandOffset, 1, "Special command", KIND::Hex8, MEANING::SpecialCommand},
    {kAsfRmcpSpecialParameterOffset, kAsfRmcpPairSize, "Special command parameter", KIND::Bytes},
    {kAsfRmcpBootOptionsOffset, kAsfRmcpPairSize, "Boot options", KIND::Bytes,
     MEANING::BootOptions},
    {kAsfRmcpOemParametersOffset, kAsfRmcpPairSize, "OEM parameters", KIND::Bytes},
};

constexpr FIELD_LAYOUT kAddressFields[] = {
    {kAsfAddressSeepromOffset, 1, "SEEPROM address", KIND::Hex8},
    {kAsfAddressCountOffset, 1, "Number of devices", KIND::Decimal8},
};

struct RECORD_KIND {
  UINT8 Type;
  const char *Name;
};

// Types stand here without the last-record bit, which AsfRecordName clears before it compares.
constexpr RECORD_KIND kRecordKinds[] = {
    {kAsfRecordInfo, "ASF_INFO"},          {kAsfRecordAlert, "ASF_ALRT"},
    {kAsfRecordRemoteControl, "ASF_RCTL"}, {kAsfRecordRmcp, "ASF_RMCP"},
    {kAsfRecordAddress, "ASF_ADDR"},
};

// Bytes no layout names are shown this many to a line.
constexpr UINTN kDataLineBytes = 16;

// Pattern's conversions must be of unsigned long long width (%llu, %llX), because both arguments
// are passed that way. A pattern with one conversion simply ignores B.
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
    // Limit counts from Base, not from the start of the table. With a Limit of 6, a two-byte field
    // at offset 4 ends at 6 and is whole; a four-byte field there would end at 8 and is cut off.
    Out.push_back({Field.Name, Base + Field.Offset, Field.Size, Field.Kind,
                   Field.Offset + Field.Size > Limit, Field.Meaning});
  }
}

// Count entries of RowSize bytes from the record's RowsOffset, as far as the
// record holds them; an entry that would begin outside ends the array.
template <UINTN N>
void AddRows(ASF_RECORD &Record, UINTN RowsOffset, UINTN Count, UINTN RowSize, const char *RowName,
             const FIELD_LAYOUT (&Layout)[N]) {
  // With a size of zero each entry would begin at the same byte, so no entries are listed.
  if (RowSize == 0) return;
  for (UINTN Row = 0; Row < Count; ++Row) {
    // The step is the element length stored in the record. With rows from offset 8, a size of 12
    // and a record length of 30, entries begin at 8, 20 and 32: the second has 10 bytes left, so
    // its last two fields are cut off, and the third is outside.
    const UINTN Start = RowsOffset + Row * RowSize;
    ASF_ROW Entry;
    Entry.Name = std::string(RowName) + Format(" %llu", Row + 1);
    Entry.Outside = Start >= Record.Length;
    if (!Entry.Outside)
      AddFields(Entry.Fields, Record.Offset + Start, Record.Length - Start, Layout);
    // An outside entry is stored too, without fields, so that the result shows where the array
    // broke off. Entry is moved from here, so the test below looks at the stored one.
    Record.Rows.push_back(std::move(Entry));
    if (Record.Rows.back().Outside) break;
  }
}

// The record's contents by its type's layout.
void AddBody(BYTE_VIEW Table, ASF_RECORD &Record) {
  const UINTN Offset = Record.Offset, Length = Record.Length;
  // The view is bounded by the table, not by the record, so a caller must first compare the
  // field's offset with Length; otherwise the byte could come from the next record.
  auto At = [&](UINTN Field) { return Table.Byte(Offset + Field).value_or(0); };
  switch (Record.Type()) {
    case kAsfRecordInfo:
      AddFields(Record.Fields, Offset, Length, kInfoFields);
      break;
    case kAsfRecordAlert:
      AddFields(Record.Fields, Offset, Length, kAlertFields);
      // Without this check a short record's count and element length could be taken from bytes
      // behind its end.
      if (Length >= kAsfAlertRowsOffset) {
        AddRows(Record, kAsfAlertRowsOffset, At(kAsfAlertCountOffset),
                At(kAsfAlertElementLengthOffset), "Alert", kAlertRowFields);
      }
      break;
    case kAsfRecordRemoteControl:
      AddFields(Record.Fields, Offset, Length, kControlFields);
      // The element length stands behind the count, so a record that reaches it holds both bytes.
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
      // A record that ends before its count byte is taken to list no devices.
      const UINTN Devices = Length > kAsfAddressCountOffset ? At(kAsfAddressCountOffset) : 0;
      for (UINTN Device = 0; Device < Devices; ++Device) {
        // Addresses are one byte each, so testing the start is enough. A count of 5 with room for
        // 3 gives three fields and sets ListCut.
        if (kAsfAddressListOffset + Device >= Length) {
          Record.ListCut = true;
          break;
        }
        Record.Fields.push_back({Format("SMBus address %llu", Device + 1),
                                 Offset + kAsfAddressListOffset + Device, 1, KIND::Hex8, false,
                                 MEANING::SmbusAddress});
      }
      break;
    }
    // An unknown type keeps only its record header fields; AddUnnamedBytes then shows the rest as
    // data.
    default:
      break;
  }
}

// Bytes [Start, End) as fields of Name, kDataLineBytes to a field.
void AddByteLines(std::vector<ASF_FIELD> &Out, const char *Name, UINTN Start, UINTN End) {
  for (; Start < End; Start += kDataLineBytes) {
    // The last line takes what is left: 40 bytes become lines of 16, 16 and 8. An empty range adds
    // nothing.
    const UINTN Size = End - Start < kDataLineBytes ? End - Start : kDataLineBytes;
    Out.push_back({Name, Start, Size, KIND::Bytes, false});
  }
}

// Whatever the record holds beyond its named fields, as raw bytes.
void AddUnnamedBytes(ASF_RECORD &Record) {
  // Rises to the highest end of any field that is not cut off, so only bytes behind that point are
  // gathered, not gaps between fields. Cut-off fields do not count, which lets the bytes they
  // still have show up as raw ones.
  UINTN Named = Record.Offset + kAsfRecordHeaderSize;
  auto Extend = [&](const std::vector<ASF_FIELD> &Fields) {
    for (const ASF_FIELD &Field : Fields) {
      if (!Field.CutOff && Field.Offset + Field.Size > Named) Named = Field.Offset + Field.Size;
    }
  };
  Extend(Record.Fields);
  for (const ASF_ROW &Row : Record.Rows) Extend(Row.Fields);
  // A type without a name has no layout, so its whole body is data; in a known record the same
  // bytes are extras.
  const char *Name = AsfRecordName(Record.TypeByte) == nullptr ? "Data" : "Unnamed bytes";
  AddByteLines(Record.Data, Name, Named, Record.End());
}

std::string ByteList(const UINT8 *Bytes, UINTN Size) {
  std::string Text;
  for (UINTN Index = 0; Index < Size; ++Index) {
    // The separator goes before each byte but the first, so 1, 2 and 171 give "01 02 AB" with no
    // space at either end.
    Text += Format(Index == 0 ? "%02llX" : " %02llX", Bytes[Index]);
  }
  return Text;
}

// Up to the first NUL; the bytes from the NUL on follow as bytes.
std::string QuotedAscii(const UINT8 *Bytes, UINTN Size) {
  UINTN Length = 0;
  while (Length < Size && Bytes[Length] != 0) ++Length;
  std::string Text = "\"";
  for (UINTN Index = 0; Index < Length; ++Index) {
    const UINT8 Byte = Bytes[Index];
    // Quotes and backslashes are escaped along with unprintable bytes, so the quoted text can be
    // read in one way only: a quote becomes \x22.
    if (Byte >= 0x20 && Byte < 0x7F && Byte != '"' && Byte != '\\') {
      Text += static_cast<char>(Byte);
    } else {
      Text += Format("\\x%02llX", Byte);
    }
  }
  Text += "\"";
  // Bytes 41 42 00 00 give "AB" in quotes, then 00 00, so anything stored behind a NUL stays
  // visible.
  if (Length < Size) {
    Text += ' ';
    Text += ByteList(Bytes + Length, Size - Length);
  }
  return Text;
}

}  // namespace

const char *AsfRecordName(UINT8 TypeByte) {
  for (const RECORD_KIND &Kind : kRecordKinds) {
    // Clearing the last-record bit gives a record the same name whether or not it closes the
    // table.
    if (Kind.Type == (TypeByte & static_cast<UINT8>(~kAsfLastRecord))) return Kind.Name;
  }
  return nullptr;
}

ASF_TABLE DecodeAsfTable(BYTE_VIEW Table) {
  ASF_TABLE Out;
  Out.Size = Table.Size();
  AddFields(Out.Header, 0, Table.Size(), kHeaderFields);
  // A short table keeps its header fields, some cut off, but has no records, and End stays 0.
  if (!Out.HeaderWhole()) return Out;

  UINTN Offset = kAcpiHeaderSize;
  // The bound is the number of bytes received; the header's own Length field plays no part in the
  // walk.
  while (Offset < Table.Size()) {
    ASF_RECORD Record;
    Record.Offset = Offset;
    // Offset is not moved for a cut header or a bad length, so End remains at the start of the
    // record that stopped the walk.
    if (!Table.Holds(Offset, kAsfRecordHeaderSize)) {
      Record.Fit = ASF_RECORD_FIT::HeaderCut;
      Out.Records.push_back(std::move(Record));
      break;
    }
    // Both dereferences rely on the Holds check above, which covers the whole record header.
    Record.TypeByte = *Table.Byte(Offset);
    Record.Length = *Table.LittleEndian(Offset + kAsfRecordLengthOffset, 2);
    AddFields(Record.Fields, Offset, kAsfRecordHeaderSize, kRecordHeaderFields);
    // A length of 0 would keep the walk at the same place forever, and 1 to 3 would restart it
    // inside this header.
    if (Record.Length < kAsfRecordHeaderSize || !Table.Holds(Offset, Record.Length)) {
      Record.Fit = ASF_RECORD_FIT::LengthBad;
      Out.Records.push_back(std::move(Record));
      break;
    }
    AddBody(Table, Record);
    // Must follow AddBody, since it works out the leftovers from the fields and rows added there.
    AddUnnamedBytes(Record);
    Offset += Record.Length;
    const bool Last = Record.Last();
    Out.Records.push_back(std::move(Record));
    if (Last) break;
  }
  Out.End = Offset;
  // A record with a bad length may carry the last-record bit too, so Fit is tested as well. Bytes
  // behind such a record count as its own in AsfTableSpans, not as bytes after the last record.
  const bool EndedAtLast = !Out.Records.empty() &&
                           Out.Records.back().Fit == ASF_RECORD_FIT::Whole &&
                           Out.Records.back().Last();
  if (Offset < Table.Size() && EndedAtLast) {
    Out.AfterLastSize = Table.Size() - Offset;
    AddByteLines(Out.AfterLast, "After the last record", Offset, Table.Size());
  }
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
    // Takes the remaining hex and decimal kinds, which differ only in how they are shown.
    default:
      return Table.LittleEndian(Field.Offset, Field.Size);
  }
}

std::string AsfFieldText(BYTE_VIEW Table, const ASF_FIELD &Field) {
  const UINT8 *Bytes = Field.CutOff ? nullptr : Table.Span(Field.Offset, Field.Size);
  if (Bytes == nullptr) return "(cut off)";
  // Used by the hex, decimal and text kinds; BigEndian32 is read again in its own byte order.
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
      // Size and offset pick the fields: the 8-byte OEM table ID gets a 64-bit number and the
      // 4-byte creator ID a 32-bit one, while the 6-byte OEM ID and the signature at offset 0 stay
      // text only.
      if (Field.Size > 4 && Field.Size != 6) Text += Format("  0x%016llX", Value);
      if (Field.Size == 4 && Field.Offset != 0) Text += Format("  0x%08llX", Value);
      return Text;
    }
    case KIND::Bytes:
      return ByteList(Bytes, Field.Size);
  }
  // The switch covers each kind of the enum, so this serves only a Kind value outside it.
  return "";
}

std::vector<std::string> AsfFieldNames(BYTE_VIEW Table, const ASF_FIELD &Field) {
  const UINT8 *Bytes = Field.CutOff ? nullptr : Table.Span(Field.Offset, Field.Size);
  if (Bytes == nullptr) return {};
  // Stays null when a list has no name for the value, which ends in an empty result below.
  const char *Name = nullptr;
  switch (Field.Meaning) {
    case MEANING::None:
      return {};
    case MEANING::SmbusAddress:
      // The low bit is not part of the 7-bit form, so 0x88 is shown as 0x44.
      return {Format("7-bit 0x%02llX", Bytes[0] >> 1)};
    case MEANING::SensorType:
      Name = AsfSensorTypeName(Bytes[0]);
      break;
    case MEANING::EventType:
      Name = AsfEventTypeName(Bytes[0]);
      break;
    case MEANING::EventOffset: {
      // The entry's sensor type and event type stand just before the offset.
      const UINTN Entry = Field.Offset - kAsfAlertEntryEventOffsetOffset;
      const std::optional<UINT8> Sensor = Table.Byte(Entry + kAsfAlertEntrySensorTypeOffset);
      const std::optional<UINT8> Type = Table.Byte(Entry + kAsfAlertEntryEventTypeOffset);
      // The same offset value can mean different things under another sensor or event type, so
      // both are handed over with it.
      if (Sensor && Type) Name = AsfEventOffsetName(*Sensor, *Type, Bytes[0]);
      break;
    }
    case MEANING::Severity:
      Name = AsfEventSeverityName(Bytes[0]);
      break;
    case MEANING::RmcpCapabilities:
      // The list functions get a bare pointer without a size; the Span call above has made sure
      // that the whole field is there.
      return AsfRmcpCapabilityNames(Bytes);
    case MEANING::BootOptions:
      return AsfBootOptionNames(Bytes);
    case MEANING::SpecialCommand: {
      // The commands are ASF's only under ASF's enterprise number.
      const UINTN Iana = Field.Offset - kAsfRmcpSpecialCommandOffset + kAsfRmcpIanaOffset;
      // The IANA ID lies before the special command in the same record, so a command that is not
      // cut off has its ID inside the record too.
      if (Table.BigEndian(Iana, kAsfRmcpIanaSize) == kAsfIanaEnterprise) {
        Name = AsfSpecialCommandName(Bytes[0]);
      }
      break;
    }
  }
  if (Name == nullptr) return {};
  return {Name};
}

std::vector<ASF_SPAN> AsfTableSpans(const ASF_TABLE &Decoded) {
  std::vector<ASF_SPAN> Spans;
  if (Decoded.Size == 0) return Spans;
  // A table of 20 bytes gets a header span of 20, so the span does not reach past the received
  // bytes.
  Spans.push_back({"header", 0, Decoded.Size < kAcpiHeaderSize ? Decoded.Size : kAcpiHeaderSize});
  for (const ASF_RECORD &Record : Decoded.Records) {
    // When the walk stopped at this record, everything to the end of the table is put down to it.
    // The spans of a table that is not empty thus cover it without gaps.
    const UINTN Left = Decoded.Size - Record.Offset;
    if (Record.Fit == ASF_RECORD_FIT::HeaderCut) {
      Spans.push_back({"bytes too few for a record header", Record.Offset, Left});
      continue;
    }
    const char *Name = AsfRecordName(Record.TypeByte);
    std::string Title = Name != nullptr ? std::string(Name) + " record"
                                        : Format("record of unknown type 0x%02llX", Record.Type());
    if (Record.Fit == ASF_RECORD_FIT::LengthBad) {
      Spans.push_back({Title + ", its record length not fitting", Record.Offset, Left});
      continue;
    }
    Spans.push_back({Title, Record.Offset, Record.Length});
  }
  if (Decoded.AfterLastSize != 0) {
    Spans.push_back({"bytes after the last record", Decoded.End, Decoded.AfterLastSize});
  }
  return Spans;
}
