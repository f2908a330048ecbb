/*
 * Lays out an ASF! table as text: a description field by field, hex dumps, and the acpidump form.
 * DescribeAsfTable and HexSpanLines first run DecodeAsfTable and then print what it returns, so
 * whether a record fits is read from the decoded result and not worked out here. The decoded
 * fields and spans hold offsets into the table, so they have to be printed against the same bytes
 * that were decoded.
 */
#include "host/asf_table/asf_table_text.h"

#include <cstdio>
#include <cstring>

#include "asf/asf_table.h"
#include "host/asf_table/asf_table_decode.h"

namespace {

// Both values travel as unsigned long long, so Pattern may use only ll conversions such as %llu or
// %03llX. A pattern with one conversion ignores B, and text beyond 159 characters is cut.
std::string Format(const char *Pattern, unsigned long long A, unsigned long long B = 0) {
  char Text[160];
  (void)std::snprintf(Text, sizeof Text, Pattern, A, B);
  return Text;
}

// Values line up in this column whatever the indent.
constexpr UINTN kValueColumn = 39;

// A value's name goes beside it; the names of bits set go below, one a line.
void FieldLines(std::string &Out, BYTE_VIEW Table, const std::vector<ASF_FIELD> &Fields,
                const char *Indent) {
  for (const ASF_FIELD &Field : Fields) {
    Out += Indent;
    Out += Format("[%03llX] ", Field.Offset);
    // The 7 taken off the width are the six characters of "[024] " and the space after the name.
    // With an indent of 2 the name gets 30 columns: 2 + 6 + 30 + 1 = 39.
    char Name[48];
    (void)std::snprintf(Name, sizeof Name, "%-*s ",
                        static_cast<int>(kValueColumn - 7 - std::strlen(Indent)),
                        Field.Name.c_str());
    Out += Name;
    Out += AsfFieldText(Table, Field);
    const std::vector<std::string> Names = AsfFieldNames(Table, Field);
    // Decided by meaning and not by how many names came back, so a bit field with a single bit set
    // still lists it below the value.
    const bool Bits =
        Field.Meaning == ASF_MEANING::RmcpCapabilities || Field.Meaning == ASF_MEANING::BootOptions;
    if (!Bits && !Names.empty()) Out += " (" + Names.front() + ")";
    Out += "\n";
    if (Bits) {
      for (const std::string &Bit : Names) Out += std::string(kValueColumn, ' ') + Bit + "\n";
    }
  }
}

std::string RecordTitle(const ASF_RECORD &Record) {
  const char *Name = AsfRecordName(Record.TypeByte);
  std::string Title = Name != nullptr ? std::string(Name) + " record"
                                      : Format("Record of unknown type 0x%02llX", Record.Type());
  Title += Format(" at 0x%03llX", Record.Offset);
  return Title + (Record.Last() ? " (last record)\n" : "\n");
}

}  // namespace

UINT8 TableByteSum(const std::vector<UINT8> &Table) {
  UINT8 Sum = 0;
  // The cast drops the carry, so the sum wraps at 256: FF and 02 give 01.
  for (UINT8 Byte : Table) Sum = static_cast<UINT8>(Sum + Byte);
  return Sum;
}

std::string DescribeAsfTable(const std::vector<UINT8> &Bytes) {
  const BYTE_VIEW Table(Bytes);
  const ASF_TABLE Decoded = DecodeAsfTable(Table);
  std::string Out = Format("Table header (%llu bytes received)\n", Decoded.Size);
  FieldLines(Out, Table, Decoded.Header, "  ");
  if (!Decoded.HeaderWhole()) return Out + "  The table is shorter than its header.\n";
  const UINT8 Sum = TableByteSum(Bytes);
  Out += Format("  Sum of all bytes: 0x%02llX", Sum);
  Out += Sum == 0 ? " (checksum complete)\n" : " (checksum incomplete)\n";

  bool SawLast = false;
  for (const ASF_RECORD &Record : Decoded.Records) {
    // Tested before RecordTitle, because a cut header has no complete type and length to print.
    if (Record.Fit == ASF_RECORD_FIT::HeaderCut) {
      Out += Format("Stray bytes at 0x%03llX: too few for a record header\n", Record.Offset);
      break;
    }
    Out += RecordTitle(Record);
    // Printed before the length is judged, so the reader sees the bad length field above the
    // message about it.
    FieldLines(Out, Table, Record.Fields, "  ");
    if (Record.Fit == ASF_RECORD_FIT::LengthBad) {
      Out += Format("  Record length %llu does not fit the %llu bytes left; decoding stops\n",
                    Record.Length, Decoded.Size - Record.Offset);
      break;
    }
    for (const ASF_ROW &Row : Record.Rows) {
      Out += "  " + Row.Name + (Row.Outside ? " lies outside the record\n" : "\n");
      FieldLines(Out, Table, Row.Fields, "    ");
    }
    if (Record.ListCut) Out += "  The device list runs past the record\n";
    FieldLines(Out, Table, Record.Data, "  ");
    SawLast = SawLast || Record.Last();
  }
  if (Decoded.AfterLastSize != 0) {
    Out += Format("%llu bytes follow the last record\n", Decoded.AfterLastSize);
    FieldLines(Out, Table, Decoded.AfterLast, "  ");
  }
  // Walked() keeps this line from being added on the strength of SawLast alone, which is also
  // false after an early break.
  if (!SawLast && Decoded.Walked()) Out += "No record carries the last-record mark\n";
  return Out;
}

namespace {

// Lines of 16 bytes of [Start, End), each headed by its offset in the table.
std::string DumpLines(const std::vector<UINT8> &Table, UINTN Start, UINTN End) {
  std::string Out;
  for (UINTN Line = Start; Line < End; Line += 16) {
    Out += Format("    %04llX:", Line);
    std::string Ascii;
    for (UINTN Index = Line; Index < Line + 16; ++Index) {
      if (Index < End) {
        Out += Format(" %02llX", Table[Index]);
        const UINT8 Byte = Table[Index];
        Ascii += (Byte >= 0x20 && Byte < 0x7F) ? static_cast<char>(Byte) : '.';
      } else {
        // Three spaces stand for each missing byte, which keeps the ASCII column of a short last
        // line in place.
        Out += "   ";
      }
    }
    Out += "  " + Ascii + "\n";
  }
  return Out;
}

}  // namespace

std::string HexDumpLines(const std::vector<UINT8> &Table) {
  return DumpLines(Table, 0, Table.size());
}

std::string HexSpanLines(const std::vector<UINT8> &Bytes) {
  const ASF_TABLE Decoded = DecodeAsfTable(BYTE_VIEW(Bytes));
  std::string Out = "Hex dump\n";
  for (const ASF_SPAN &Span : AsfTableSpans(Decoded)) {
    // The second offset is the last byte of the span, hence the minus 1: 36 bytes from offset 0
    // show as 000-023.
    Out += Format("  %03llX-%03llX ", Span.Offset, Span.Offset + Span.Size - 1);
    Out += Span.Name + Format(Span.Size == 1 ? " (%llu byte)\n" : " (%llu bytes)\n", Span.Size);
    Out += DumpLines(Bytes, Span.Offset, Span.Offset + Span.Size);
  }
  return Out;
}

std::string AcpidumpText(const std::vector<UINT8> &Table) {
  std::string Signature;
  for (UINTN Index = 0; Index < 4; ++Index) {
    // A table shorter than four bytes is filled up with '?', so the signature keeps its four
    // characters.
    const UINT8 Byte = Index < Table.size() ? Table[Index] : '?';
    Signature += (Byte >= 0x20 && Byte < 0x7F) ? static_cast<char>(Byte) : '?';
  }
  return Signature + " @ 0x0000000000000000\n" + HexDumpLines(Table) + "\n";
}
