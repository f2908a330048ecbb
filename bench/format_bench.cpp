// The format engine against the C library on the formats the device-path
// formatters use: ASCII format and output against snprintf (printing, and
// measuring with a NULL buffer), UTF-16 against swprintf (printing; the C
// library cannot measure wide output, so the engine's UTF-16 measuring pass is
// set against snprintf's count of the same text).
//
// The engine always prints hexadecimal in upper case, so the C side uses "%X".
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/bench_support.h"
#include "format.h"

namespace {

// Each row's text must fit with its terminator. swprintf returns a negative count when it does
// not, and CheckRow then rejects the row.
constexpr UINTN kCells = 128;
// Both the format string and the output are UTF-16 here. The two flags together are the 0x0140
// shown in the notes, and the measuring flag makes it 0x2140.
constexpr UINTN kUtf16 = FMT_OUTPUT_UTF16 | FMT_FORMAT_UTF16;

// One row's inputs, kept in place for the lambdas that point into it.
struct FORMAT_ROW {
  std::string Format;
  std::u16string Format16;
  std::vector<UINT64> Slots;
};

// The list holds pointers so that its growth moves the pointers and not the rows. The registered
// lambdas keep a raw FORMAT_ROW pointer, and the static list keeps the rows alive until the
// benchmarks have run.
std::vector<std::unique_ptr<FORMAT_ROW>> &Rows() {
  static std::vector<std::unique_ptr<FORMAT_ROW>> List;
  return List;
}

// All rows share these three buffers, and the engine prints into the same AsciiOut as snprintf. A
// result has to be copied or compared before the next print.
char AsciiOut[kCells];
CHAR16 Utf16Out[kCells];
wchar_t WideOut[kCells];

// The same 21 characters are kept in three widths because wchar_t need not have the size of
// CHAR16.
const CHAR8 kAsciiText[] = "\\EFI\\BOOT\\BOOTX64.EFI";
const CHAR16 kUtf16Text[] = u"\\EFI\\BOOT\\BOOTX64.EFI";
const wchar_t kWideText[] = L"\\EFI\\BOOT\\BOOTX64.EFI";
const EFI_GUID kGuid = {
    0x7CE88FB3, 0x4BD7, 0x4679, {0x87, 0xA8, 0xA8, 0xD8, 0xDE, 0xE5, 0x0D, 0x2B}};

// Each char becomes one UTF-16 unit without decoding, which is right only for ASCII formats.
std::u16string Widen(const std::string &Text) { return std::u16string(Text.begin(), Text.end()); }

// Checks, once, that the engine's four modes give the C library's characters.
void CheckRow(const std::string &Label, const FORMAT_ROW &Row, int AsciiCount, int WideCount) {
  if (AsciiCount < 0 || WideCount < 0) BenchFailure(Label + ": the C library refused the row");
  // Copied out now because the engine's first print below overwrites AsciiOut.
  const std::string Expected(AsciiOut, static_cast<UINTN>(AsciiCount));
  const std::wstring ExpectedWide(WideOut, static_cast<UINTN>(WideCount));
  const FORMAT_ARGUMENTS Arguments{Row.Slots.data(), Row.Slots.size()};
  const UINTN Printed = FormatToBuffer(AsciiOut, kCells, 0, Row.Format.c_str(), Arguments);
  if (std::string(AsciiOut, Printed) != Expected) {
    BenchFailure(Label + ": engine \"" + std::string(AsciiOut, Printed) + "\", snprintf \"" +
                 Expected + "\"");
  }
  const UINTN Printed16 = FormatToBuffer(Utf16Out, kCells, kUtf16, Row.Format16.c_str(), Arguments);
  // The lengths are compared first, so the loop never indexes past the end of the expected text.
  bool Same = Printed16 == ExpectedWide.size();
  for (UINTN Index = 0; Same && Index < Printed16; ++Index) {
    Same = Utf16Out[Index] == static_cast<CHAR16>(ExpectedWide[Index]);
  }
  if (!Same) BenchFailure(Label + ": the UTF-16 engine output differs from swprintf's");
  const UINTN Measured =
      FormatToBuffer(nullptr, 0, FMT_MEASURE_ONLY, Row.Format.c_str(), Arguments);
  const UINTN Measured16 =
      FormatToBuffer(nullptr, 0, FMT_MEASURE_ONLY | kUtf16, Row.Format16.c_str(), Arguments);
  // The rows produce only ASCII characters, so one length holds for all modes. The "pci" row gives
  // Pci(0x1F,0x3), which is 13 characters whether printed or measured, narrow or wide.
  if (Measured != Expected.size() || Measured16 != Expected.size()) {
    BenchFailure(Label + ": a measured count differs from the printed length");
  }
}

// Registers the four modes of one row. Snprintf(Buffer, Size) and
// Swprintf(Buffer, Size) are the C library's calls for the same text.
template <typename SNPRINTF, typename SWPRINTF>
void AddRow(const std::string &Label, const std::string &Format, std::vector<UINT64> Slots,
            SNPRINTF Snprintf, SWPRINTF Swprintf) {
  Rows().push_back(
      std::make_unique<FORMAT_ROW>(FORMAT_ROW{Format, Widen(Format), std::move(Slots)}));
  // The lambdas run long after this function returns, so they capture this pointer into the stored
  // row and not the parameters.
  const FORMAT_ROW *Row = Rows().back().get();
  const std::string Shown = "\"" + Format + "\"";

  // The C library fills AsciiOut and WideOut here, and CheckRow reads them straight afterwards. A
  // row whose texts differ is therefore reported during registration, before anything is timed.
  const int AsciiCount = Snprintf(AsciiOut, kCells);
  const int WideCount = Swprintf(WideOut, kCells);
  CheckRow(Label, *Row, AsciiCount, WideCount);

  // The argument descriptor is built anew inside every timed call, so its small cost counts
  // towards the engine's side.
  auto Arguments = [Row] {
    return FORMAT_ARGUMENTS{Launder(Row->Slots.data()), Row->Slots.size()};
  };
  AddComparison(
      "format/" + Label + "/ascii-print", "snprintf",
      [Row, Arguments] {
        benchmark::DoNotOptimize(
            FormatToBuffer(AsciiOut, kCells, 0, Launder(Row->Format.c_str()), Arguments()));
      },
      [Snprintf] { benchmark::DoNotOptimize(Snprintf(Launder(AsciiOut), kCells)); }, Shown);
  // snprintf with a NULL buffer and size 0 writes nothing and returns the full length, which
  // matches what the engine's measuring pass does.
  AddComparison(
      "format/" + Label + "/ascii-measure", "snprintf",
      [Row, Arguments] {
        benchmark::DoNotOptimize(FormatToBuffer(nullptr, 0, FMT_MEASURE_ONLY,
                                                Launder(Row->Format.c_str()), Arguments()));
      },
      [Snprintf] { benchmark::DoNotOptimize(Snprintf(Launder<char *>(nullptr), 0)); },
      "snprintf(NULL, 0, ...)");
  AddComparison(
      "format/" + Label + "/utf16-print", "swprintf",
      [Row, Arguments] {
        benchmark::DoNotOptimize(
            FormatToBuffer(Utf16Out, kCells, kUtf16, Launder(Row->Format16.c_str()), Arguments()));
      },
      [Swprintf] { benchmark::DoNotOptimize(Swprintf(Launder(WideOut), kCells)); }, "flags 0x0140");
  AddComparison(
      "format/" + Label + "/utf16-measure", "snprintf",
      [Row, Arguments] {
        benchmark::DoNotOptimize(FormatToBuffer(nullptr, 0, FMT_MEASURE_ONLY | kUtf16,
                                                Launder(Row->Format16.c_str()), Arguments()));
      },
      [Snprintf] { benchmark::DoNotOptimize(Snprintf(Launder<char *>(nullptr), 0)); },
      "flags 0x2140; C has no wide measure");
}

void RegisterRows() {
  AddRow(
      "pci", "Pci(0x%x,0x%x)", {0x1F, 3},
      [](char *B, size_t N) {
        return std::snprintf(B, N, "Pci(0x%X,0x%X)", Launder(0x1Fu), Launder(3u));
      },
      [](wchar_t *B, size_t N) {
        return std::swprintf(B, N, L"Pci(0x%X,0x%X)", Launder(0x1Fu), Launder(3u));
      });
  // The engine's "l" selects a 64-bit value, while C's long may have only 32 bits, so the C side
  // needs "ll".
  AddRow(
      "hex64", "0x%lx", {0xFEDCBA9876543210ULL},
      [](char *B, size_t N) {
        return std::snprintf(B, N, "0x%llX", Launder(0xFEDCBA9876543210ULL));
      },
      [](wchar_t *B, size_t N) {
        return std::swprintf(B, N, L"0x%llX", Launder(0xFEDCBA9876543210ULL));
      });
  // The value has four digits and the width is eight, so the text is 0000BEEF.
  AddRow(
      "zero-pad", "%08x", {0xBEEF},
      [](char *B, size_t N) { return std::snprintf(B, N, "%08X", Launder(0xBEEFu)); },
      [](wchar_t *B, size_t N) { return std::swprintf(B, N, L"%08X", Launder(0xBEEFu)); });
  // Slots are UINT64, so FormatSlot carries the signed value into one and "%d" must bring the sign
  // back out.
  AddRow(
      "negative", "%d", {FormatSlot(-1234567)},
      [](char *B, size_t N) { return std::snprintf(B, N, "%d", Launder(-1234567)); },
      [](wchar_t *B, size_t N) { return std::swprintf(B, N, L"%d", Launder(-1234567)); });
  // The smallest INT32 has no positive counterpart in 32 bits, which makes it the edge case for
  // printing a sign and then the magnitude. It is written as a subtraction because 2147483648 does
  // not fit an int.
  AddRow(
      "int32-min", "%d", {FormatSlot(INT32(-2147483647 - 1))},
      [](char *B, size_t N) { return std::snprintf(B, N, "%d", Launder(-2147483647 - 1)); },
      [](wchar_t *B, size_t N) { return std::swprintf(B, N, L"%d", Launder(-2147483647 - 1)); });
  AddRow(
      "int32-max", "%d", {FormatSlot(INT32(2147483647))},
      [](char *B, size_t N) { return std::snprintf(B, N, "%d", Launder(2147483647)); },
      [](wchar_t *B, size_t N) { return std::swprintf(B, N, L"%d", Launder(2147483647)); });
  // The same edge at 64 bits: the magnitude 9223372036854775808 does not fit a signed 64-bit
  // literal, hence the subtraction.
  AddRow(
      "int64-min", "%ld", {FormatSlot(INT64(-9223372036854775807LL - 1))},
      [](char *B, size_t N) {
        return std::snprintf(B, N, "%lld", Launder(-9223372036854775807LL - 1));
      },
      [](wchar_t *B, size_t N) {
        return std::swprintf(B, N, L"%lld", Launder(-9223372036854775807LL - 1));
      });
  // In the engine "%a" takes ASCII text and "%s" takes UTF-16. In C "%s" takes narrow text in both
  // calls, so swprintf has to widen it while printing.
  AddRow(
      "text-a", "%a", {FormatSlot(kAsciiText)},
      [](char *B, size_t N) { return std::snprintf(B, N, "%s", Launder(kAsciiText)); },
      [](wchar_t *B, size_t N) { return std::swprintf(B, N, L"%s", Launder(kAsciiText)); });
  // C's "%ls" expects wchar_t, so the C side gets kWideText and not the CHAR16 array. snprintf
  // also narrows the text here, a conversion the "text-a" row does not need.
  AddRow(
      "text-s", "%s", {FormatSlot(kUtf16Text)},
      [](char *B, size_t N) { return std::snprintf(B, N, "%ls", Launder(kWideText)); },
      [](wchar_t *B, size_t N) { return std::swprintf(B, N, L"%ls", Launder(kWideText)); });
  // The C side prints the GUID's fields as the engine's rendering text does.
  AddRow(
      "guid", "%g", {FormatSlot(&kGuid)},
      [](char *B, size_t N) {
        // The first two bytes of Data4 form the fourth group and the other six the last. kGuid
        // prints as 7CE88FB3-4BD7-4679-87A8-A8D8DEE50D2B, 36 characters.
        const EFI_GUID *G = Launder(&kGuid);
        return std::snprintf(B, N, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", G->Data1,
                             G->Data2, G->Data3, G->Data4[0], G->Data4[1], G->Data4[2], G->Data4[3],
                             G->Data4[4], G->Data4[5], G->Data4[6], G->Data4[7]);
      },
      [](wchar_t *B, size_t N) {
        const EFI_GUID *G = Launder(&kGuid);
        return std::swprintf(B, N, L"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", G->Data1,
                             G->Data2, G->Data3, G->Data4[0], G->Data4[1], G->Data4[2], G->Data4[3],
                             G->Data4[4], G->Data4[5], G->Data4[6], G->Data4[7]);
      });
}

}  // namespace

int main(int argc, char **argv) {
  // Registration has to come before BenchMain, which runs what has been registered.
  RegisterRows();
  return BenchMain(argc, argv, "format engine against snprintf and swprintf");
}
