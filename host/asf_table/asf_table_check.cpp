/*
 * Judges the bytes of an ASF! table, and can also compare a table byte for byte with the one a
 * driver publishes. CheckAsfTable turns away a table too short for the ACPI header, then runs the
 * header checks and walks the records that DecodeAsfTable found. The decoded records supply
 * offsets and lengths, while the values judged are mostly read again from the table's own bytes. A
 * problem becomes a finding and does not stop the check, except where a bad length leaves a
 * record's fields without meaning. CompareAsfTable decodes only the expected table and uses its
 * fields to name the differences. Both return their findings in order of offset.
 */
#include "host/asf_table/asf_table_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/asf_table/asf_table_names.h"

namespace {

// Four bytes without a terminating zero, so compare it with memcmp over its sizeof and never as a
// C string.
constexpr UINT8 kAsfSignature[4] = {'A', 'S', 'F', '!'};
constexpr UINT8 kAsfRevision = 0x20;
constexpr UINT8 kAsfRevisionOne = 0x10;
constexpr UINT8 kAsfMinimumPollWait = 2;
constexpr UINT8 kAsfMinimumWatchdog = 1;
constexpr UINT8 kAsfFeatureFlagsDefined = 0x01;
// The codes between these two, 0x06 to 0xBF, are the ones that draw a warning; both ends
// themselves pass.
constexpr UINT8 kAsfLastSpecialCommand = 0x05, kAsfFirstOemSpecialCommand = 0xC0;
// Every enterprise number the registry has given out is below 2^24.
constexpr UINT64 kIanaBelow = 1u << 24;
constexpr UINTN kAsfAlertsAtMost = 8;
constexpr UINT8 kAsfLastControlFunction = 3;
// Indexed by the function code itself, so the order matters; the assertion below ties the number
// of names to the highest code.
constexpr const char *kControlFunctionNames[] = {"reset", "power-up", "power-down",
                                                 "power-cycle reset"};
static_assert(sizeof kControlFunctionNames / sizeof kControlFunctionNames[0] ==
              kAsfLastControlFunction + 1);

// Each record type's fixed head: the fields before any array.
struct RECORD_HEAD {
  UINT8 Type;
  // The shortest record length with which the fields of this type can be read.
  UINTN Size;
};
// HeadFits searches this list by type. A type without a row here passes that test whatever its
// length, so a new record type with its own checks needs a row.
constexpr RECORD_HEAD kRecordHeads[] = {
    {kAsfRecordInfo, kAsfInfoLength},
    {kAsfRecordAlert, kAsfAlertRowsOffset},
    {kAsfRecordRemoteControl, kAsfControlRowsOffset},
    {kAsfRecordRmcp, kAsfRmcpLength},
    {kAsfRecordAddress, kAsfAddressListOffset},
};

// Every argument goes through as unsigned long long, so a pattern may use only ll conversions such
// as %llu and %02llX, and at most three of them. Arguments that the pattern does not use are
// ignored.
std::string Format(const char *Pattern, unsigned long long A = 0, unsigned long long B = 0,
                   unsigned long long C = 0) {
  // snprintf cuts a longer text at 199 characters and still terminates it. Messages that are
  // longer or need more than three numbers are joined from several pieces.
  char Text[200];
  (void)std::snprintf(Text, sizeof Text, Pattern, A, B, C);
  return Text;
}

// Holds the table view and the growing list of findings for one check. Header and Records are the
// entry points; the other checks are reached through them and rely on the conditions tested there.
class CHECKER {
 public:
  explicit CHECKER(BYTE_VIEW View) : Table(View) {}

  void Add(ASF_SEVERITY Severity, UINTN Offset, std::string Record, std::string Field,
           std::string Problem) {
    Findings.push_back({Severity, Offset, std::move(Record), std::move(Field), std::move(Problem)});
  }
  void Error(UINTN Offset, const std::string &Record, const std::string &Field,
             const std::string &Problem) {
    Add(ASF_SEVERITY::Error, Offset, Record, Field, Problem);
  }
  void Warning(UINTN Offset, const std::string &Record, const std::string &Field,
               const std::string &Problem) {
    Add(ASF_SEVERITY::Warning, Offset, Record, Field, Problem);
  }

  // A read that does not fit in the table gives 0, just like a stored 0. Callers for which the
  // difference matters must test the bounds first, as Reserved does.
  UINT64 Number(UINTN Offset, UINTN Size) const {
    return Table.LittleEndian(Offset, Size).value_or(0);
  }

  // A reserved field must read 0; a platform that uses it still works.
  void Reserved(const ASF_RECORD &Record, UINTN Field, UINTN Size) {
    const UINTN Offset = Record.Offset + Field;
    // The field must fit in the table and also in its own record; otherwise the bytes of the next
    // record would be judged as reserved ones.
    if (!Table.Holds(Offset, Size) || Field + Size > Record.Length) return;
    // Stops at the first byte that is not 0, so a field gives at most one finding. For the bytes
    // 00 05 00 it points at the second byte and shows 0x05.
    for (UINTN Index = 0; Index < Size; ++Index) {
      if (Number(Offset + Index, 1) != 0) {
        Warning(Offset + Index, AsfRecordLabel(Record.TypeByte), "Reserved",
                Format("is 0x%02llX, not 0", Number(Offset + Index, 1)));
        return;
      }
    }
  }

  void Header() {
    // The span can be used unchecked because CheckAsfTable calls Header only for a table that
    // holds the whole ACPI header.
    const UINT8 *Signature = Table.Span(0, sizeof kAsfSignature);
    if (std::memcmp(Signature, kAsfSignature, sizeof kAsfSignature) != 0) {
      std::string Shown;
      for (UINTN Index = 0; Index < sizeof kAsfSignature; ++Index) {
        const UINT8 Byte = Signature[Index];
        // Printable ASCII stands as it is. Other bytes, and the quote and backslash that would
        // blur the quoted text, become hex escapes: 41 53 46 00 is shown as "ASF\x00".
        Shown += Byte >= 0x20 && Byte < 0x7F && Byte != '"' && Byte != '\\'
                     ? std::string(1, static_cast<char>(Byte))
                     : Format("\\x%02llX", Byte);
      }
      Error(0, "header", "Signature", "is \"" + Shown + "\", not \"ASF!\"");
    }
    const UINT64 Revision = Number(kAcpiRevisionOffset, 1);
    // Only a warning, and the remaining checks run with the same rules whichever revision the
    // table gives.
    if (Revision != kAsfRevision) {
      Warning(kAcpiRevisionOffset, "header", "Revision",
              Format(Revision == kAsfRevisionOne
                         ? "is 0x%02llX, an ASF 1.0 table; DSP0136 (ASF 2.0) gives the "
                           "revision as 0x20"
                         : "is 0x%02llX; DSP0136 (ASF 2.0) gives the revision as 0x20",
                     Revision));
    }
    const UINT64 Length = Number(kAcpiLengthOffset, 4);
    // Compares the stated length with the number of bytes handed in; the later checks go by the
    // latter.
    if (Length != Table.Size()) {
      Error(kAcpiLengthOffset, "header", "Length",
            Format("is %llu, but the table has %llu bytes", Length, Table.Size()));
    }
    // The sum wraps at 256 and runs over all bytes handed in, the checksum byte included, even
    // where the header's Length states another number.
    UINT8 Sum = 0;
    for (UINTN Index = 0; Index < Table.Size(); ++Index) {
      Sum = static_cast<UINT8>(Sum + Number(Index, 1));
    }
    if (Sum != 0) {
      // Taking the surplus off the stored checksum brings the sum to 0 modulo 256. A stored 0x01
      // with a sum of 0x05 gives 0xFC: the other bytes sum to 0x04, and 0x04 + 0xFC wraps to 0.
      const UINT8 Fixed = static_cast<UINT8>(Number(kAcpiChecksumOffset, 1) - Sum);
      Error(kAcpiChecksumOffset, "header", "Checksum",
            Format("the bytes sum to 0x%02llX, not 0 (a checksum of 0x%02llX would complete it)",
                   Sum, Fixed));
    }
  }

  // The fixed head of a known record must fit inside it before its fields mean anything.
  bool HeadFits(const ASF_RECORD &Record) {
    // A length equal to the head passes, since an array behind it may be empty. False makes the
    // caller skip the checks of this type, which would otherwise read fields from whatever follows
    // the record.
    for (const RECORD_HEAD &Head : kRecordHeads) {
      if (Head.Type == Record.Type() && Record.Length < Head.Size) {
        Error(Record.Offset + kAsfRecordLengthOffset, AsfRecordLabel(Record.TypeByte),
              "Record length",
              Format("is %llu, too short for the record's %llu bytes of fields", Record.Length,
                     Head.Size));
        return false;
      }
    }
    return true;
  }

  // An IANA number is stored most significant byte first; one that reads as
  // 2^24 or more but below it with its bytes reversed was stored the wrong
  // way round.
  void Iana(const ASF_RECORD &Record, UINTN Field, const char *Name) {
    const UINT64 Network = Table.BigEndian(Record.Offset + Field, 4).value_or(0);
    const UINT64 Reversed = Number(Record.Offset + Field, 4);
    // The stored bytes BE 11 00 00 read as 0xBE110000 one way and as 4542 the other, so they draw
    // the warning. 00 00 11 BE reads as 4542 at once and passes. Bytes such as 01 00 00 01 are too
    // large both ways and give no hint of a swap, so nothing is said.
    if (Network < kIanaBelow || Reversed >= kIanaBelow) return;
    Warning(Record.Offset + Field, AsfRecordLabel(Record.TypeByte), Name,
            Format("reads %llu (0x%08llX) most significant byte first and %llu least significant "
                   "byte first: ",
                   Network, Network, Reversed) +
                Format("probably enterprise %llu stored the wrong way round (DSP0136: the IANA "
                       "number is \"specified in network byte order (MSB first)\")",
                       Reversed));
  }

  void Info(const ASF_RECORD &Record) {
    const std::string Name = AsfRecordLabel(Record.TypeByte);
    // Shorter records have already been stopped by HeadFits, so only a longer one is reported here
    // and no record gets two findings for its length.
    if (Record.Length != kAsfInfoLength) {
      Error(Record.Offset + kAsfRecordLengthOffset, Name, "Record length",
            Format("is %llu, not %llu (0x10); DSP0136 fixes the ASF_INFO length at 0010h",
                   Record.Length, kAsfInfoLength));
    }
    const UINT64 Watchdog = Number(Record.Offset + kAsfInfoWatchdogOffset, 1);
    if (Watchdog < kAsfMinimumWatchdog) {
      Error(Record.Offset + kAsfInfoWatchdogOffset, Name, "Minimum watchdog reset value",
            Format("is %llu; DSP0136 ASF_INFO gives the minimum watchdog reset value a range of 1 "
                   "to 255 seconds",
                   Watchdog));
    }
    const UINT64 PollWait = Number(Record.Offset + kAsfInfoPollWaitOffset, 1);
    if (PollWait < kAsfMinimumPollWait) {
      Error(Record.Offset + kAsfInfoPollWaitOffset, Name, "Minimum sensor poll wait time",
            Format("is %llu; DSP0136 ASF_INFO, minimum sensor inter-poll wait time: \"The value "
                   "ranges from 2 to 255\"",
                   PollWait));
    }
    Iana(Record, kAsfInfoIanaOffset, "IANA manufacturer ID");
    const UINT64 Flags = Number(Record.Offset + kAsfInfoFlagsOffset, 1);
    // Clears the defined bit and looks at what is left: 0x00 and 0x01 pass, 0x03 leaves 0x02 and
    // is reported with its full value.
    if ((Flags & ~static_cast<UINT64>(kAsfFeatureFlagsDefined)) != 0) {
      Warning(Record.Offset + kAsfInfoFlagsOffset, Name, "Feature flags",
              Format("is 0x%02llX; DSP0136 ASF_INFO defines bit 0 only, bits 7:1 are reserved "
                     "and 0",
                     Flags));
    }
    Reserved(Record, kAsfInfoReservedOffset, kAsfInfoReservedSize);
  }

  void Rmcp(const ASF_RECORD &Record) {
    const std::string Name = AsfRecordLabel(Record.TypeByte);
    if (Record.Length != kAsfRmcpLength) {
      Error(Record.Offset + kAsfRecordLengthOffset, Name, "Record length",
            Format("is %llu, not %llu (0x17)", Record.Length, kAsfRmcpLength));
    }
    Iana(Record, kAsfRmcpIanaOffset, "RMCP IANA ID");
    const UINT64 Command = Number(Record.Offset + kAsfRmcpSpecialCommandOffset, 1);
    // Read most significant byte first, as Iana does. Under another enterprise number the special
    // command is not judged at all, and a number stored the wrong way round counts as another one.
    const bool Asf = Table.BigEndian(Record.Offset + kAsfRmcpIanaOffset, 4) == kAsfIanaEnterprise;
    if (Asf && Command > kAsfLastSpecialCommand && Command < kAsfFirstOemSpecialCommand) {
      Warning(Record.Offset + kAsfRmcpSpecialCommandOffset, Name, "Special command",
              Format("is 0x%02llX; under ASF's IANA number 4542 DSP0136 defines 00h to 05h, "
                     "06h to BFh are reserved and C0h to FFh the OEM's",
                     Command));
    }
  }

  void Alert(const ASF_RECORD &Record) {
    const std::string Name = AsfRecordLabel(Record.TypeByte);
    const UINT64 Count = Number(Record.Offset + kAsfAlertCountOffset, 1);
    // A bad count does not end the check: Array still compares it with the record length, so one
    // count can give two findings.
    if (Count < 1 || Count > kAsfAlertsAtMost) {
      Error(Record.Offset + kAsfAlertCountOffset, Name, "Number of alerts",
            Format("is %llu; a record holds 1 to %llu alerts", Count, kAsfAlertsAtMost));
    }
    Array(Record, Name,
          {kAsfAlertCountOffset, kAsfAlertElementLengthOffset, kAsfAlertElementLength,
           kAsfAlertRowsOffset, "alerts"});
  }

  // The alert and control records: a count and an element length, then that
  // many elements of a fixed length.
  struct ARRAY_SHAPE {
    // The offsets count from the start of the record. ElementLength is the length the element must
    // have, not the one the record states.
    UINTN CountOffset, ElementLengthOffset, ElementLength, RowsOffset;
    const char *Rows;  // "alerts", "controls"
  };
  void Array(const ASF_RECORD &Record, const std::string &Name, const ARRAY_SHAPE &Shape) {
    const UINT64 Count = Number(Record.Offset + Shape.CountOffset, 1);
    const UINT64 Element = Number(Record.Offset + Shape.ElementLengthOffset, 1);
    if (Element != Shape.ElementLength) {
      Error(Record.Offset + Shape.ElementLengthOffset, Name, "Array element length",
            Format("is %llu, not %llu", Element, Shape.ElementLength));
    }
    // Uses the required element length instead of the stated one, so a wrong element length alone
    // is not reported a second time as a wrong count. With an 8-byte head and 12-byte elements, 3
    // elements need 3 * 12 + 8 = 44 bytes. Both too few and too many bytes are errors.
    const UINT64 Needed = Count * Shape.ElementLength + Shape.RowsOffset;
    if (Needed != Record.Length) {
      Error(Record.Offset + Shape.CountOffset, Name, std::string("Number of ") + Shape.Rows,
            std::to_string(Count) + " " + Shape.Rows +
                Format(" of %llu bytes after the %llu-byte head make %llu bytes, but the "
                       "record length is ",
                       Shape.ElementLength, Shape.RowsOffset, Needed) +
                std::to_string(Record.Length));
    }
  }

  void Control(const ASF_RECORD &Record) {
    const std::string Name = AsfRecordLabel(Record.TypeByte);
    Array(Record, Name,
          {kAsfControlCountOffset, kAsfControlElementLengthOffset, kAsfControlElementLength,
           kAsfControlRowsOffset, "controls"});
    Reserved(Record, kAsfControlReservedOffset, kAsfControlReservedSize);
    // One slot for each value a byte can have, so codes above the last known function can be used
    // as an index too. The pointers lead into Record.Rows, which must not change during the loop.
    const ASF_ROW *FirstWith[256] = {};
    for (const ASF_ROW &Row : Record.Rows) {
      // Such a row has no function code to judge. Reading it anyway could give the 0 that Number
      // returns for a failed read, which would pass for a reset.
      if (Row.Outside || Row.Fields.empty() || Row.Fields.front().CutOff) continue;
      const ASF_FIELD &Function = Row.Fields.front();
      const UINT64 Code = Number(Function.Offset, 1);
      if (Code > kAsfLastControlFunction) {
        Error(Function.Offset, Name, Row.Name + " " + Function.Name,
              Format("is 0x%02llX; the functions are 0 reset, 1 power-up, 2 power-down and 3 "
                     "power-cycle reset",
                     Code));
      } else if (FirstWith[Code] != nullptr) {
        Warning(Function.Offset, Name, Row.Name + " " + Function.Name,
                Format("%llu (", Code) + kControlFunctionNames[Code] + ") appears again; " +
                    FirstWith[Code]->Name + " has it already");
      }
      // Keeps the first row with a code, so a third use still names the first one and not the
      // second.
      if (FirstWith[Code] == nullptr) FirstWith[Code] = &Row;
    }
  }

  // The tests run from the outside in: whether the record fits in the table, then its type, then
  // its head, and last its own fields. FirstOfType is null unless an earlier record had the same
  // type.
  void Record(const ASF_RECORD &Record, const UINTN *FirstOfType) {
    const std::string Name = AsfRecordLabel(Record.TypeByte);
    if (Record.Fit == ASF_RECORD_FIT::HeaderCut) {
      const UINTN Left = Table.Size() - Record.Offset;
      Error(Record.Offset, "table", "",
            Format(Left == 1 ? "%llu byte after the last record, too few for a record header"
                             : "%llu bytes after the last record, too few for a record header",
                   Left));
      return;
    }
    // Two cases share this mark: a length below the record header, and one that runs past the
    // table. A record at offset 80 of a 100-byte table with length 30 is of the second kind, with
    // 20 bytes left. In both the fields are not looked at.
    if (Record.Fit == ASF_RECORD_FIT::LengthBad) {
      const UINTN Field = Record.Offset + kAsfRecordLengthOffset;
      if (Record.Length < kAsfRecordHeaderSize) {
        Error(
            Field, Name, "Record length",
            Format(
                "is %llu, less than the 4-byte record header; the records after it cannot be found",
                Record.Length));
      } else {
        Error(Field, Name, "Record length",
              Format("is %llu, but only %llu bytes are left in the table", Record.Length,
                     Table.Size() - Record.Offset));
      }
      return;
    }
    Reserved(Record, kAsfRecordReservedOffset, 1);
    // Repetition is reported before the type is looked up, so a repeated reserved type gets this
    // warning as well as the one for being reserved.
    if (FirstOfType != nullptr) {
      // The one record an operating system cannot do without must be unambiguous.
      Add(Record.Type() == kAsfRecordInfo ? ASF_SEVERITY::Error : ASF_SEVERITY::Warning,
          Record.Offset, Name, "Type",
          "another " + Name + " record; the first is at " + Format("0x%03llX", *FirstOfType));
    }
    if (AsfRecordName(Record.TypeByte) == nullptr) {
      Warning(Record.Offset, Name, "Type",
              Format("record type 0x%02llX is reserved in ASF 2.0; its %llu bytes are skipped",
                     Record.Type(), Record.Length));
      return;
    }
    if (!HeadFits(Record)) return;
    switch (Record.Type()) {
      case kAsfRecordInfo:
        Info(Record);
        break;
      case kAsfRecordAlert:
        this->Alert(Record);
        break;
      case kAsfRecordRemoteControl:
        Control(Record);
        break;
      case kAsfRecordRmcp:
        Rmcp(Record);
        break;
      case kAsfRecordAddress: {
        const UINT64 Count = Number(Record.Offset + kAsfAddressCountOffset, 1);
        // Each address takes one byte, so the count is added without a factor: 4 addresses after
        // the 6-byte head need a record length of 10.
        if (Count + kAsfAddressListOffset != Record.Length) {
          Error(Record.Offset + kAsfAddressCountOffset, Name, "Number of devices",
                Format("%llu addresses after the 6-byte head make %llu bytes, but the record "
                       "length is %llu",
                       Count, Count + kAsfAddressListOffset, Record.Length));
        }
        break;
      }
      default:
        break;
    }
  }

  // Bytes inside Length behind the record marked last are no record, whatever
  // they hold; a hint says when they would read as one.
  void AfterLast(const ASF_TABLE &Decoded) {
    const UINTN Offset = Decoded.End, Size = Decoded.AfterLastSize;
    std::string Problem = Format(
        Size == 1 ? "%llu byte follows the last record" : "%llu bytes follow the last record",
        Size);
    const UINT8 Type = Table.Byte(Offset).value_or(0);
    const UINT64 Length = Table.LittleEndian(Offset + kAsfRecordLengthOffset, 2).value_or(0);
    // The hint needs a known type and a length that fills the remainder exactly. With 16 bytes
    // left, a known type with length 16 earns it and one with length 12 does not. The size test
    // comes first because fewer bytes cannot hold a record header.
    if (Size >= kAsfRecordHeaderSize && AsfRecordName(Type) != nullptr && Length == Size) {
      Problem += "; they would read as an " + AsfRecordLabel(Type) +
                 " record, so the last-record bit (0x80) may be on the wrong record";
    } else {
      Problem += " inside the table's Length; they are no record";
    }
    Error(Offset, "table", "", Problem);
  }

  void Records(const ASF_TABLE &Decoded) {
    // Left uninitialised on purpose: an entry may be read only once Seen is true for the same
    // type. The 128 slots suffice as long as Type() gives the type without the last-record bit, 0
    // to 127.
    UINTN FirstOfType[128];
    bool Seen[128] = {};
    const std::vector<ASF_RECORD> &List = Decoded.Records;
    for (UINTN Index = 0; Index < List.size(); ++Index) {
      const ASF_RECORD &Entry = List[Index];
      // A cut header has no type to rely on, so such an entry neither counts as a repetition nor
      // marks a type as seen.
      const bool HasType = Entry.Fit != ASF_RECORD_FIT::HeaderCut;
      const bool Repeated = HasType && Entry.Fit == ASF_RECORD_FIT::Whole && Seen[Entry.Type()];
      Record(Entry, Repeated ? &FirstOfType[Entry.Type()] : nullptr);
      // Must follow the call above, or the first record of a type would be reported as a
      // repetition of itself. A record with a bad length is marked too, so a damaged ASF_INFO is
      // not also reported as missing.
      if (HasType && !Seen[Entry.Type()]) {
        Seen[Entry.Type()] = true;
        FirstOfType[Entry.Type()] = Entry.Offset;
      }
    }
    // What only the whole walk can tell.
    if (Decoded.AfterLastSize != 0) AfterLast(Decoded);
    // The test for an empty list must come before back(), which needs an element.
    if (Decoded.Walked() && !List.empty() && !List.back().Last()) {
      Error(List.back().Offset, AsfRecordLabel(List.back().TypeByte), "Type",
            "is the last record but does not carry the last-record bit (0x80)");
    }
    // A length below 4 gives no way to the next record, so an ASF_INFO may still lie behind it and
    // its absence cannot be claimed. A length past the end of the table leaves no room for a
    // further record, so there the absence is still reported.
    const bool LostTrack = !List.empty() && List.back().Fit == ASF_RECORD_FIT::LengthBad &&
                           List.back().Length < kAsfRecordHeaderSize;
    if (!Seen[kAsfRecordInfo] && !LostTrack) {
      Error(kAcpiHeaderSize, "table", "", "there is no ASF_INFO record");
    }
  }

  std::vector<ASF_FINDING> Findings;

 private:
  BYTE_VIEW Table;
};

// Field points into the decoded table, which must therefore outlive this entry; the two strings
// are its own copies.
struct NAMED_FIELD {
  const ASF_FIELD *Field;
  std::string Record;
  std::string Name;
};

// Every field of a decoded table with the record it belongs to.
std::vector<NAMED_FIELD> AllFields(const ASF_TABLE &Decoded) {
  // The entries point into Decoded, so the caller has to keep it alive and unchanged while using
  // the result; passing a temporary would leave them dangling.
  std::vector<NAMED_FIELD> Out;
  for (const ASF_FIELD &Field : Decoded.Header) Out.push_back({&Field, "header", Field.Name});
  for (const ASF_RECORD &Record : Decoded.Records) {
    const std::string Name = AsfRecordLabel(Record.TypeByte);
    for (const ASF_FIELD &Field : Record.Fields) Out.push_back({&Field, Name, Field.Name});
    for (const ASF_ROW &Row : Record.Rows) {
      for (const ASF_FIELD &Field : Row.Fields) {
        // The row's name goes in front, since the same field name can occur in each row and a
        // finding must tell them apart.
        Out.push_back({&Field, Name, Row.Name + " " + Field.Name});
      }
    }
    for (const ASF_FIELD &Field : Record.Data) Out.push_back({&Field, Name, Field.Name});
  }
  return Out;
}

bool IsIdentity(const ASF_FIELD &Field) {
  // The checksum counts as identity because it depends on the identity bytes: a table that differs
  // only in its OEM ID normally needs another checksum.
  return Field.Offset == kAcpiChecksumOffset ||
         (Field.Offset >= kAcpiOemIdOffset && Field.Offset < kAcpiCreatorRevisionOffset);
}

}  // namespace

const char *AsfSeverityName(ASF_SEVERITY Severity) {
  return Severity == ASF_SEVERITY::Error ? "error" : "warning";
}

std::string AsfRecordLabel(UINT8 TypeByte) {
  const char *Name = AsfRecordName(TypeByte);
  // The last-record bit is taken off before the number is shown, so an unnamed type byte 0x85 is
  // labelled "type 0x05", the same as 0x05 itself.
  return Name != nullptr ? Name : Format("type 0x%02llX", TypeByte & ~kAsfLastRecord);
}

std::vector<ASF_FINDING> CheckAsfTable(BYTE_VIEW Table) {
  CHECKER Checker(Table);
  // The header checks read fixed offsets without further tests, so a table shorter than the header
  // ends here with this one finding.
  if (Table.Size() < kAcpiHeaderSize) {
    Checker.Error(0, "table", "",
                  Format("%llu bytes are too few for the %llu-byte table header", Table.Size(),
                         kAcpiHeaderSize));
    return Checker.Findings;
  }
  Checker.Header();
  Checker.Records(DecodeAsfTable(Table));
  // Header checks and whole-walk checks add findings out of order. The stable sort keeps those
  // with the same offset in the order in which they were found.
  std::stable_sort(Checker.Findings.begin(), Checker.Findings.end(),
                   [](const ASF_FINDING &A, const ASF_FINDING &B) { return A.Offset < B.Offset; });
  return Checker.Findings;
}

std::vector<ASF_FINDING> CompareAsfTable(BYTE_VIEW Table, BYTE_VIEW Expected,
                                         bool CompareIdentity) {
  std::vector<ASF_FINDING> Findings;
  // Equal sizes are what the rest relies on: each offset that is valid in one table is then valid
  // in the other. Tables of different sizes therefore get this single finding.
  if (Table.Size() != Expected.Size()) {
    Findings.push_back(
        {ASF_SEVERITY::Error, kAcpiLengthOffset, "table", "",
         Format("has %llu bytes; the driver publishes %llu", Table.Size(), Expected.Size())});
    return Findings;
  }
  // The expected table gives the layout, so a damaged count or length in the other table cannot
  // shift the fields that are compared.
  const ASF_TABLE Decoded = DecodeAsfTable(Expected);
  std::vector<bool> Covered(Expected.Size(), false);
  for (const NAMED_FIELD &Named : AllFields(Decoded)) {
    const ASF_FIELD &Field = *Named.Field;
    // The bytes of a cut-off field stay uncovered and are left to the comparison byte by byte
    // below.
    if (Field.CutOff) continue;
    // Marked before identity fields are skipped; the other way round, the byte loop below would
    // report the very differences that the caller asked to leave out.
    for (UINTN Index = 0; Index < Field.Size; ++Index) Covered[Field.Offset + Index] = true;
    if (!CompareIdentity && IsIdentity(Field)) continue;
    const UINT8 *Have = Table.Span(Field.Offset, Field.Size);
    const UINT8 *Want = Expected.Span(Field.Offset, Field.Size);
    if (std::memcmp(Have, Want, Field.Size) == 0) continue;
    Findings.push_back({ASF_SEVERITY::Error, Field.Offset, Named.Record, Named.Name,
                        "is " + AsfFieldText(Table, Field) + "; the driver publishes " +
                            AsfFieldText(Expected, Field)});
  }
  // Bytes no field of the driver's table names are compared one by one.
  for (UINTN Offset = 0; Offset < Expected.Size(); ++Offset) {
    // Both reads are within range because the sizes are equal. A field that differs is already
    // covered, so its bytes are not reported again one by one.
    if (Covered[Offset] || *Table.Byte(Offset) == *Expected.Byte(Offset)) continue;
    Findings.push_back({ASF_SEVERITY::Error, Offset, "table", "",
                        Format("byte 0x%02llX; the driver publishes 0x%02llX", *Table.Byte(Offset),
                               *Expected.Byte(Offset))});
  }
  // The byte findings were added after all the field findings, so the two groups have to be merged
  // by offset.
  std::stable_sort(Findings.begin(), Findings.end(),
                   [](const ASF_FINDING &A, const ASF_FINDING &B) { return A.Offset < B.Offset; });
  return Findings;
}
