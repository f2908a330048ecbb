/*
 * Turns a decoded ASF! table and the checker's findings into ordered JSON. The decoder supplies
 * fields as offsets and sizes, and the bytes are fetched from the table view when each field is
 * written, so a decoded table has to be paired with the bytes it came from. Records, their rows
 * and the stretches outside them share one field form. Nothing is printed here; the caller merges
 * and writes the results.
 */
#include "table_json.h"

#include <cstdio>
#include <string>

#include "host/asf_table/asf_table_text.h"

namespace {

// Two digits for each byte, high half first and without separators: 0x4A 0x05 gives 4A05.
std::string Hex(const UINT8 *Bytes, UINTN Size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string Text;
  for (UINTN Index = 0; Index < Size; ++Index) {
    Text += kDigits[Bytes[Index] >> 4];
    Text += kDigits[Bytes[Index] & 0xF];
  }
  return Text;
}

// Numbers as numbers, identifiers as their exact characters, byte strings as
// arrays of bytes; the bytes as they stand in "bytes".
JSON FieldJson(BYTE_VIEW Table, const ASF_FIELD &Field) {
  JSON Out = JSON::object();
  Out["name"] = Field.Name;
  Out["offset"] = Field.Offset;
  Out["size"] = Field.Size;
  // A field that runs past the table has no bytes to show. It gets a null value and cut_off, and
  // leaves before the code below would use the pointer.
  const UINT8 *Bytes = Field.CutOff ? nullptr : Table.Span(Field.Offset, Field.Size);
  if (Bytes == nullptr) {
    Out["value"] = nullptr;
    Out["cut_off"] = true;
    return Out;
  }
  // The number is tried first, so the branches below see only fields that have none.
  if (const std::optional<UINT64> Number = AsfFieldNumber(Table, Field)) {
    Out["value"] = *Number;
    if (Field.Kind == ASF_FIELD_KIND::BigEndian32) Out["big_endian"] = true;
  } else if (Field.Kind == ASF_FIELD_KIND::Text) {
    // Built with an explicit size because the bytes carry no closing NUL; padding and zero bytes
    // inside the field are kept.
    Out["value"] = std::string(reinterpret_cast<const char *>(Bytes), Field.Size);
  } else {
    Out["value"] = std::vector<UINT8>(Bytes, Bytes + Field.Size);
  }
  Out["bytes"] = Hex(Bytes, Field.Size);
  Out["text"] = AsfFieldText(Table, Field);
  const std::vector<std::string> Names = AsfFieldNames(Table, Field);
  if (!Names.empty()) Out["names"] = Names;
  return Out;
}

JSON FieldsJson(BYTE_VIEW Table, const std::vector<ASF_FIELD> &Fields) {
  JSON Out = JSON::array();
  for (const ASF_FIELD &Field : Fields) Out.push_back(FieldJson(Table, Field));
  return Out;
}

const char *FitName(ASF_RECORD_FIT Fit) {
  switch (Fit) {
    case ASF_RECORD_FIT::Whole:
      return "whole";
    case ASF_RECORD_FIT::HeaderCut:
      return "header_cut";
    case ASF_RECORD_FIT::LengthBad:
      return "length_bad";
  }
  // Reached only for a value outside the enumerators. The switch has no default, which lets a
  // compiler warn when a new one is not handled.
  return "";
}

}  // namespace

JSON RecordsJson(BYTE_VIEW Table, const ASF_TABLE &Decoded) {
  JSON Out = JSON::array();
  for (const ASF_RECORD &Record : Decoded.Records) {
    JSON Entry = JSON::object();
    Entry["offset"] = Record.Offset;
    Entry["fit"] = FitName(Record.Fit);
    // A record with a cut header has no dependable type or length, so only its offset and fit are
    // given.
    if (Record.Fit != ASF_RECORD_FIT::HeaderCut) {
      const char *Name = AsfRecordName(Record.TypeByte);
      // A type without a known name gives null, and the key stays present.
      Entry["name"] = Name != nullptr ? JSON(Name) : JSON(nullptr);
      Entry["type"] = Record.Type();
      Entry["last"] = Record.Last();
      Entry["length"] = Record.Length;
      Entry["fields"] = FieldsJson(Table, Record.Fields);
      JSON Rows = JSON::array();
      for (const ASF_ROW &Row : Record.Rows) {
        Rows.push_back({{"name", Row.Name},
                        {"outside", Row.Outside},
                        {"fields", FieldsJson(Table, Row.Fields)}});
      }
      Entry["rows"] = std::move(Rows);
      if (Record.ListCut) Entry["device_list_cut"] = true;
      Entry["data"] = FieldsJson(Table, Record.Data);
    }
    Out.push_back(std::move(Entry));
  }
  return Out;
}

JSON DecodedTableJson(const std::vector<UINT8> &Bytes) {
  const BYTE_VIEW Table(Bytes);
  const ASF_TABLE Decoded = DecodeAsfTable(Table);
  JSON Out = JSON::object();
  Out["size"] = Decoded.Size;
  Out["header"] = FieldsJson(Table, Decoded.Header);
  Out["byte_sum"] = TableByteSum(Bytes);
  Out["records"] = RecordsJson(Table, Decoded);
  // The key is left out when the last record ends the table.
  if (Decoded.AfterLastSize != 0) {
    Out["after_last_record"] = {{"offset", Decoded.End},
                                {"size", Decoded.AfterLastSize},
                                {"data", FieldsJson(Table, Decoded.AfterLast)}};
  }
  return Out;
}

// Hex checks no bounds, so the spans must come from decoding these same bytes, as they do here.
JSON HexSpansJson(const std::vector<UINT8> &Bytes) {
  const ASF_TABLE Decoded = DecodeAsfTable(BYTE_VIEW(Bytes));
  JSON Out = JSON::array();
  for (const ASF_SPAN &Span : AsfTableSpans(Decoded)) {
    Out.push_back({{"name", Span.Name},
                   {"offset", Span.Offset},
                   {"size", Span.Size},
                   {"bytes", Hex(Bytes.data() + Span.Offset, Span.Size)}});
  }
  return Out;
}

// Keeps the order of the findings. A finding about a whole record keeps its empty field name as an
// empty string.
JSON FindingsJson(const std::vector<ASF_FINDING> &Findings) {
  JSON Out = JSON::array();
  for (const ASF_FINDING &Finding : Findings) {
    Out.push_back({{"severity", AsfSeverityName(Finding.Severity)},
                   {"offset", Finding.Offset},
                   {"record", Finding.Record},
                   {"field", Finding.Field},
                   {"problem", Finding.Problem}});
  }
  return Out;
}
