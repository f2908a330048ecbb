// The ASF! decoder, checker and input reader on any bytes, taken both as a
// raw table and as acpidump text. Nothing may be read outside the input (an
// exact-size copy makes that a sanitizer report), and the findings must agree
// with what the bytes plainly are: a table the checker passes has its
// signature, its Length, a complete checksum and records that end exactly at
// its end; a table too short for its header has exactly one finding; a table
// that starts "ASF!" comes back whole through its acpidump text.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "host/firmware/asf_platform.h"
#include "host/asf_table/asf_table_check.h"
#include "host/asf_table/asf_table_input.h"
#include "host/asf_table/asf_table_text.h"

namespace {

void CheckTable(const std::vector<UINT8> &Bytes) {
  const std::unique_ptr<UINT8[]> Copy = ExactCopy(Bytes.data(), Bytes.size());
  const BYTE_VIEW Table(Copy.get(), Bytes.size());
  const ASF_TABLE Decoded = DecodeAsfTable(Table);
  UINTN Next = kAcpiHeaderSize;
  for (const ASF_RECORD &Record : Decoded.Records) {
    FUZZ_CHECK(Record.Offset == Next, "records follow each other");
    if (Record.Fit == ASF_RECORD_FIT::Whole) {
      FUZZ_CHECK(Record.Length >= 4 && Record.End() <= Bytes.size(), "a whole record fits");
      Next = Record.End();
    }
    for (const ASF_FIELD &Field : Record.Fields) {
      FUZZ_CHECK(Field.CutOff || Field.Offset + Field.Size <= Bytes.size(), Field.Name);
      (void)AsfFieldText(Table, Field);
    }
    for (const ASF_ROW &Row : Record.Rows) {
      for (const ASF_FIELD &Field : Row.Fields) (void)AsfFieldText(Table, Field);
    }
  }
  (void)DescribeAsfTable(Bytes);
  UINTN Covered = 0;
  for (const ASF_SPAN &Span : AsfTableSpans(Decoded)) {
    FUZZ_CHECK(Span.Offset == Covered && Span.Size != 0, "spans follow each other: " + Span.Name);
    Covered += Span.Size;
  }
  FUZZ_CHECK(Covered == Bytes.size(), "the spans cover the table");

  const std::vector<ASF_FINDING> Findings = CheckAsfTable(Table);
  bool Errors = false;
  for (const ASF_FINDING &Finding : Findings) {
    FUZZ_CHECK(Finding.Offset <= Bytes.size() || Bytes.size() < kAcpiHeaderSize,
               "finding at " + std::to_string(Finding.Offset));
    FUZZ_CHECK(!Finding.Problem.empty(), "a finding says what is wrong");
    Errors = Errors || Finding.Severity == ASF_SEVERITY::Error;
  }
  if (Bytes.size() < kAcpiHeaderSize) {
    FUZZ_CHECK(Findings.size() == 1 && Errors, "one finding for a table without a header");
    return;
  }
  if (!Errors) {
    UINT32 Length;
    std::memcpy(&Length, Bytes.data() + kAcpiLengthOffset, sizeof Length);
    FUZZ_CHECK(std::memcmp(Bytes.data(), "ASF!", 4) == 0, "signature");
    FUZZ_CHECK(Length == Bytes.size(), "Length");
    FUZZ_CHECK(TableByteSum(Bytes) == 0, "checksum");
    FUZZ_CHECK(Decoded.Walked() && !Decoded.Records.empty() && Decoded.Records.back().Last(),
               "records fill the table up to a last record");
  }

  // The driver's table is compared field by field with whatever came in.
  static const std::vector<UINT8> Driver =
      RunNativeAsfDriver(DefaultAsfPlatform()).Tables.at(0).Bytes;
  const BYTE_VIEW Expected(Driver);
  for (bool Identity : {false, true}) {
    const std::vector<ASF_FINDING> Differences = CompareAsfTable(Table, Expected, Identity);
    if (Identity && Differences.empty())
      FUZZ_CHECK(Bytes == Driver, "identical when nothing differs");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const std::vector<UINT8> Bytes(Data, Data + Size);
  const RESULT<ASF_INPUT> Input = ReadAsfInput(Bytes, Size == 0 ? 0 : Data[0] % 3);
  if (Input) CheckTable(Input->Table);
  CheckTable(Bytes);
  (void)HexSpanLines(Bytes);
  if (Size >= 4 && std::memcmp(Data, "ASF!", 4) == 0) {
    const std::string Dump = AcpidumpText(Bytes);
    const RESULT<ASF_INPUT> Back = ReadAsfInput(std::vector<UINT8>(Dump.begin(), Dump.end()), 0);
    FUZZ_CHECK(Back && Back->Table == Bytes,
               "acpidump text round trip: " + (Back ? std::string() : Back.Error().Message));
  }
  return 0;
}
