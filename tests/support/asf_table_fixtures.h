// ASF! tables for the decoder, the checker and asf-table: our two tables and
// variants of them that each break one rule, built from the tables' own
// records so that every fixture reads as what it changes. Each comes with the
// findings the checker must report, in table order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "asf/asf_golden.h"
#include "host/firmware/asf_platform.h"
#include "host/asf_table/asf_table_check.h"

namespace fixtures {

using BYTES = std::vector<uint8_t>;

// Offsets of the records in the table with the alert record.
inline constexpr size_t kInfo = 36, kAlert = 52, kControl = 96, kRmcp = 120, kAddress = 143;

// There is no bounds check: Offset + Size must stay within the table, or the iterators run past
// its end.
inline BYTES Slice(const BYTES &Table, size_t Offset, size_t Size) {
  return BYTES(Table.begin() + Offset, Table.begin() + Offset + Size);
}

inline BYTES WithAlert() { return golden::Installed(golden::kWithAlert); }
inline BYTES WithoutAlert() { return golden::Installed(golden::kWithoutAlert); }

// The five sizes tile the table without a gap: 36 + 16 = 52, 52 + 44 = 96, 96 + 24 = 120, 120 + 23
// = 143 and 143 + 17 = 160, the full length. The offsets fit only the table that has the alert
// record, so each piece is cut from that one.
inline BYTES Info() { return Slice(WithAlert(), kInfo, 16); }
inline BYTES Alert() { return Slice(WithAlert(), kAlert, 44); }
inline BYTES Control() { return Slice(WithAlert(), kControl, 24); }
inline BYTES Rmcp() { return Slice(WithAlert(), kRmcp, 23); }
inline BYTES Address() { return Slice(WithAlert(), kAddress, 17); }

// Stores the low byte first, so 0x1234 becomes 34 12. Both bytes must already exist, and the
// checksum is left as it was: pass the table through Completed() afterwards unless the mismatch is
// wanted.
inline void Put16(BYTES &Bytes, size_t Offset, uint16_t Value) {
  Bytes[Offset] = static_cast<uint8_t>(Value);
  Bytes[Offset + 1] = static_cast<uint8_t>(Value >> 8);
}

inline void Put32(BYTES &Bytes, size_t Offset, uint32_t Value) {
  for (size_t Index = 0; Index < 4; ++Index) Bytes[Offset + Index] = (Value >> (8 * Index)) & 0xFF;
}

// An ACPI 2.0 RSDP as acpidump shows it ("RSD  @ 0x..."): its signature
// "RSD PTR " has a space in the first four bytes, and its Length is 36.
inline BYTES Rsdp() {
  BYTES Bytes(36, 0);
  const char Head[] = "RSD PTR \x5AKESTO \x02";
  // Copies 16 of the array's 17 chars, leaving out the literal's closing NUL. The \x5A escape ends
  // at K because K is no hex digit.
  std::copy(Head, Head + 16, Bytes.begin());
  // Only the low byte of the four-byte Length is set; the other three are already 0.
  Bytes[20] = 36;
  return Bytes;
}

// The checksum byte that makes all bytes sum to 0.
inline BYTES Completed(BYTES Table) {
  // The old checksum is cleared first so that it doesn't count in the sum. If the other bytes sum
  // to 0x3C, the byte stored is 0xC4; if they sum to 0, 0x100 is cut to 0. The table needs at
  // least ten bytes.
  Table[9] = 0;
  uint8_t Sum = 0;
  for (uint8_t Byte : Table) Sum = static_cast<uint8_t>(Sum + Byte);
  Table[9] = static_cast<uint8_t>(0x100 - Sum);
  return Table;
}

// Our header, then the records as given; Length and checksum made right.
inline BYTES Table(const std::vector<BYTES> &Records) {
  BYTES Out = Slice(WithAlert(), 0, 36);
  for (const BYTES &Record : Records) Out.insert(Out.end(), Record.begin(), Record.end());
  // Length has to be written before the checksum, which covers it. With no records the result is
  // the bare header, Length 36. The last-record bit is not set here: the caller's records must
  // carry it.
  Put32(Out, 4, static_cast<uint32_t>(Out.size()));
  return Completed(Out);
}

// A record with its length field set to its size.
inline BYTES Sized(BYTES Record) {
  // Without this, a record that was lengthened or shortened would keep its old length field and
  // raise a different finding from the one its fixture is about.
  Put16(Record, 2, static_cast<uint16_t>(Record.size()));
  return Record;
}

// Table is taken by value, so the caller's copy stays intact for the next fixture. The checksum is
// redone so that the changed byte is the only thing wrong.
inline BYTES Changed(BYTES Table, size_t Offset, uint8_t Value) {
  Table[Offset] = Value;
  return Completed(Table);
}

// Bytes put in place at Offset, the checksum made right.
inline BYTES Patched(BYTES Table, size_t Offset, const BYTES &Bytes) {
  // Overwrites and never inserts, so Offset plus the number of bytes must not exceed the table's
  // size.
  std::copy(Bytes.begin(), Bytes.end(), Table.begin() + static_cast<std::ptrdiff_t>(Offset));
  return Completed(Table);
}

// Offset counts from the start of the table, not of the record. Record is "header" or "table" when
// the finding belongs to no single record.
struct EXPECTED {
  ASF_SEVERITY Severity;
  size_t Offset;
  std::string Record;
  std::string Field;
};

// An empty Findings list means the checker must report nothing, warnings included.
struct FIXTURE {
  const char *Name;
  BYTES Bytes;
  std::vector<EXPECTED> Findings;
};
inline void PrintTo(const FIXTURE &Fixture, std::ostream *Out) { *Out << Fixture.Name; }

inline constexpr ASF_SEVERITY E = ASF_SEVERITY::Error, W = ASF_SEVERITY::Warning;

// NOLINTNEXTLINE(readability-function-size): a case table, one case a row
inline std::vector<FIXTURE> All() {
  const BYTES Full = WithAlert();
  // The alert record is 8 bytes and three 12-byte elements, 44 in all. The loop appends the first
  // element (table bytes 60 to 71) six more times, giving 8 + 9 * 12 = 116. The count becomes 9
  // and Sized() sets the length, so count and length agree and only the number itself is at fault.
  BYTES NineAlerts = Alert();
  for (int Row = 3; Row < 9; ++Row)
    NineAlerts.insert(NineAlerts.end(), Full.begin() + 60, Full.begin() + 72);
  NineAlerts[6] = 9;
  BYTES NoAlerts = Slice(Alert(), 0, 8);
  NoAlerts[6] = 0;
  BYTES LongRmcp = Rmcp();
  LongRmcp.push_back(0);
  // The zero length is a placeholder that Sized() turns into 8 when the row is built.
  BYTES Unknown = {0x07, 0x00, 0x00, 0x00, 0xDE, 0xAD, 0xBE, 0xEF};
  BYTES ShortInfo = Slice(Info(), 0, 12);
  // Length still says 160 and the checksum is deliberately not redone. The address record at 143
  // claims 17 bytes where 7 remain, hence three findings for this one fixture.
  BYTES Cut = Slice(Full, 0, 150);
  BYTES Stray = Full;
  Stray.insert(Stray.end(), {0x00, 0x00});
  // Length grows to 162, so the two extra bytes lie inside the table and are reported at 160 as
  // strays, not as a wrong Length.
  Put32(Stray, 4, static_cast<uint32_t>(Stray.size()));
  BYTES Lengthy = Full;
  // The reverse of Cut: all 160 bytes are present but Length claims 150.
  Put32(Lengthy, 4, 150);
  BYTES LengthZero = Full;
  Put16(LengthZero, kControl + 2, 0);
  BYTES PastTheEnd = Full;
  // The record would end at 120 + 200 = 320, well past 160.
  Put16(PastTheEnd, kRmcp + 2, 200);
  BYTES BadSum = Full;
  // Adding one leaves the total at 1 instead of 0, even if the byte wraps. This table must not go
  // through Completed(), which would repair it.
  ++BadSum[9];
  BYTES RmcpMarked = Rmcp();
  // Bit 0x80 of the type byte marks the last record, so whatever follows this one, from offset
  // 143, is reported as left over.
  RmcpMarked[0] = 0x83;
  BYTES AddressUnmarked = Address();
  AddressUnmarked[0] = 0x04;
  // As a real table had it: the last-record bit on the fourth record, and
  // seven more bytes inside Length.
  const BYTES SevenStray = {0x76, 0x20, 0x74, 0x61, 0x62, 0x6C, 0x65};
  BYTES LongInfo = Info();
  LongInfo.push_back(0);
  // The ID 00 00 11 BE is 4542, most significant byte first. The special-command rows depend on
  // it: value 0x06 draws a warning with this ID and none in the unpatched table.
  BYTES AsfRmcp = Patched(Full, kRmcp + 12, {0x00, 0x00, 0x11, 0xBE});

  // Limits come in pairs: poll wait 1 is refused and 2 accepted, watchdog 0 refused and 1
  // accepted. When a row adds or drops a record, later offsets shift, so the second info record
  // sits at 36 + 16 = 52. Keep names unique, since Named() returns the first match.
  return {
      {"WithAlert", Full, {}},
      {"WithoutAlert", WithoutAlert(), {}},
      {"BadChecksum", BadSum, {{E, 9, "header", "Checksum"}}},
      {"WrongHeaderLength", Completed(Lengthy), {{E, 4, "header", "Length"}}},
      {"WrongSignature", Changed(Full, 2, 'G'), {{E, 0, "header", "Signature"}}},
      {"LastRecordBitMissing",
       Table({Info(), Alert(), Control(), Rmcp(), AddressUnmarked}),
       {{E, kAddress, "ASF_ADDR", "Type"}}},
      {"LastRecordBitDoubled",
       Table({Info(), Alert(), Control(), RmcpMarked, Address()}),
       {{E, kAddress, "table", ""}}},
      {"StrayBytesAfterAMarkedRecord",
       Table({Info(), Alert(), Control(), RmcpMarked, SevenStray}),
       {{E, kAddress, "table", ""}}},
      {"AlertCountMismatch",
       Changed(Full, kAlert + 6, 4),
       {{E, kAlert + 6, "ASF_ALRT", "Number of alerts"}}},
      {"AlertElementLength",
       Changed(Full, kAlert + 7, 13),
       {{E, kAlert + 7, "ASF_ALRT", "Array element length"}}},
      {"NineAlerts",
       Table({Info(), Sized(NineAlerts), Control(), Rmcp(), Address()}),
       {{E, kAlert + 6, "ASF_ALRT", "Number of alerts"}}},
      {"NoAlerts",
       Table({Info(), Sized(NoAlerts), Control(), Rmcp(), Address()}),
       {{E, kAlert + 6, "ASF_ALRT", "Number of alerts"}}},
      {"ControlCountMismatch",
       Changed(Full, kControl + 4, 3),
       {{E, kControl + 4, "ASF_RCTL", "Number of controls"}}},
      {"ControlFunctionUnknown",
       Changed(Full, kControl + 12, 7),
       {{E, kControl + 12, "ASF_RCTL", "Control 2 Function"}}},
      {"ControlFunctionTwice",
       Changed(Full, kControl + 12, 0),
       {{W, kControl + 12, "ASF_RCTL", "Control 2 Function"}}},
      {"RmcpLength",
       Table({Info(), Alert(), Control(), Sized(LongRmcp), Address()}),
       {{E, kRmcp + 2, "ASF_RMCP", "Record length"}}},
      {"AddressCountMismatch",
       Changed(Full, kAddress + 5, 10),
       {{E, kAddress + 5, "ASF_ADDR", "Number of devices"}}},
      {"TruncatedInsideARecord",
       Table({Info(), Alert(), Control(), Rmcp(), Slice(Address(), 0, 7)}),
       {{E, kAddress + 2, "ASF_ADDR", "Record length"}}},
      {"CutFile",
       Cut,
       {{E, 4, "header", "Length"},
        {E, 9, "header", "Checksum"},
        {E, kAddress + 2, "ASF_ADDR", "Record length"}}},
      {"UnknownType",
       Table({Info(), Alert(), Control(), Rmcp(), Sized(Unknown), Address()}),
       {{W, kAddress, "type 0x07", "Type"}}},
      {"RecordLengthZero", Completed(LengthZero), {{E, kControl + 2, "ASF_RCTL", "Record length"}}},
      {"RecordPastTheTable", Completed(PastTheEnd), {{E, kRmcp + 2, "ASF_RMCP", "Record length"}}},
      {"StrayBytesAfterTheLastRecord", Completed(Stray), {{E, 160, "table", ""}}},
      {"NoInfo", Table({Alert(), Control(), Rmcp(), Address()}), {{E, 36, "table", ""}}},
      {"InfoTwice",
       Table({Info(), Info(), Alert(), Control(), Rmcp(), Address()}),
       {{E, 52, "ASF_INFO", "Type"}}},
      {"RmcpTwice",
       Table({Info(), Alert(), Control(), Rmcp(), Rmcp(), Address()}),
       {{W, kRmcp + 23, "ASF_RMCP", "Type"}}},
      {"InfoTooShort",
       Table({Sized(ShortInfo), Alert(), Control(), Rmcp(), Address()}),
       {{E, kInfo + 2, "ASF_INFO", "Record length"}}},
      {"RecordReservedSet",
       Changed(Full, kAlert + 1, 1),
       {{W, kAlert + 1, "ASF_ALRT", "Reserved"}}},
      {"InfoReservedSet", Changed(Full, kInfo + 14, 1), {{W, kInfo + 14, "ASF_INFO", "Reserved"}}},
      {"ControlReservedSet",
       Changed(Full, kControl + 7, 1),
       {{W, kControl + 7, "ASF_RCTL", "Reserved"}}},
      {"PollWaitZero",
       Changed(Full, kInfo + 5, 0),
       {{E, kInfo + 5, "ASF_INFO", "Minimum sensor poll wait time"}}},
      {"PollWaitOne",
       Changed(Full, kInfo + 5, 1),
       {{E, kInfo + 5, "ASF_INFO", "Minimum sensor poll wait time"}}},
      {"PollWaitTwo", Changed(Full, kInfo + 5, 2), {}},
      {"WatchdogZero",
       Changed(Full, kInfo + 4, 0),
       {{E, kInfo + 4, "ASF_INFO", "Minimum watchdog reset value"}}},
      {"WatchdogOne", Changed(Full, kInfo + 4, 1), {}},
      {"InfoTooLong",
       Table({Sized(LongInfo), Alert(), Control(), Rmcp(), Address()}),
       {{E, kInfo + 2, "ASF_INFO", "Record length"}}},
      {"FeatureFlagsReserved",
       Changed(Full, kInfo + 12, 0x02),
       {{W, kInfo + 12, "ASF_INFO", "Feature flags"}}},
      {"FeatureFlagsBitZero", Changed(Full, kInfo + 12, 0x01), {}},
      {"RevisionOne", Changed(Full, 8, 0x10), {{W, 8, "header", "Revision"}}},
      {"RevisionOther", Changed(Full, 8, 0x21), {{W, 8, "header", "Revision"}}},
      {"IanaLeastSignificantFirst11",
       Patched(Full, kInfo + 8, {0x0B, 0x00, 0x00, 0x00}),
       {{W, kInfo + 8, "ASF_INFO", "IANA manufacturer ID"}}},
      {"IanaLeastSignificantFirst19046",
       Patched(Full, kInfo + 8, {0x66, 0x4A, 0x00, 0x00}),
       {{W, kInfo + 8, "ASF_INFO", "IANA manufacturer ID"}}},
      {"RmcpIanaLeastSignificantFirst4542",
       Patched(Full, kRmcp + 12, {0xBE, 0x11, 0x00, 0x00}),
       {{W, kRmcp + 12, "ASF_RMCP", "RMCP IANA ID"}}},
      {"IanaMostSignificantFirst", Patched(Full, kInfo + 8, {0x00, 0x00, 0x11, 0xBE}), {}},
      {"IanaLargeBothWays", Patched(Full, kInfo + 8, {0x01, 0x02, 0x03, 0x04}), {}},
      {"SpecialCommandReserved",
       Changed(AsfRmcp, kRmcp + 16, 0x06),
       {{W, kRmcp + 16, "ASF_RMCP", "Special command"}}},
      {"SpecialCommandOem", Changed(AsfRmcp, kRmcp + 16, 0xC0), {}},
      {"SpecialCommandReservedOtherIana", Changed(Full, kRmcp + 16, 0x06), {}},
      {"HeaderOnly", Table({}), {{E, 36, "table", ""}}},
      {"TooShortForAHeader", Slice(Full, 0, 35), {{E, 0, "table", ""}}},
      {"Empty", {}, {{E, 0, "table", ""}}},
  };
}

// The fixture of that name; an empty one named "missing" when there is none.
inline FIXTURE Named(const std::string &Name) {
  // All() builds every fixture anew on each call, and the match is returned as a copy because the
  // list dies with the loop.
  for (const FIXTURE &Fixture : All()) {
    if (Fixture.Name == Name) return Fixture;
  }
  return {"missing", {}, {}};
}

// Our two tables as this build's driver publishes them.
inline BYTES DriverTable(bool WithAlert) {
  ASF_PLATFORM Platform = DefaultAsfPlatform();
  // The variable is 56 zero bytes apart from byte 34, which switches the alert record on or off.
  Platform.Setup = std::vector<UINT8>(56, 0);
  (*Platform.Setup)[34] = WithAlert ? 1 : 0;
  const ASF_RUN_RESULT Run = RunNativeAsfDriver(Platform);
  // An empty result stands for a run that installed nothing; front() on an empty list would be
  // undefined.
  return Run.Installed() ? Run.Tables.front().Bytes : BYTES{};
}

}  // namespace fixtures
