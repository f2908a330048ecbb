// The library against the limit: ConvertTextToDevicePath and
// ConvertDevicePathToText beside a hand-written converter of the seven kinds
// most boot entries are made of (bench/support/hand_converter.h), per line of
// a generated corpus of only those kinds: disks behind SATA, NVMe and USB,
// GPT or MBR partitions, mostly with a file. At start every line is checked:
// the library renders its own parse back to the line, and the hand-written
// converter gives the same bytes and the same text; a mismatch stops the
// program with status 1.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "bench/support/hand_converter.h"
#include "devpath/from_text/device_path_from_text.h"
#include "devpath/to_text/device_path_to_text.h"
#include "memory_pool.h"

namespace {

constexpr size_t kLines = 1000;

struct LINE {
  std::u16string Text;
  std::vector<UINT8> Path;
};

std::vector<LINE> &Corpus() {
  static std::vector<LINE> Lines;
  return Lines;
}

std::string Hex(uint64_t Value, int Width = 0) {
  char Digits[24];
  std::snprintf(Digits, sizeof Digits, "%0*llX", Width, static_cast<unsigned long long>(Value));
  return Digits;
}

// The shapes of make_path_corpus.py's sata, nvme and usb paths.
std::string MakeLine(std::mt19937_64 &Random) {
  auto Below = [&Random](uint64_t Limit) { return Random() % Limit; };
  auto Pci = [&] { return "Pci(0x" + Hex(Below(32)) + ",0x" + Hex(Below(8)) + ")"; };
  std::string Line = "PciRoot(0x" + Hex(Below(4)) + ")/" + Pci();
  switch (Below(3)) {
    case 0:
      Line += "/Sata(0x" + Hex(Below(6)) + ",0xFFFF,0x0)";
      break;
    case 1:
      Line += "/" + Pci() + "/NVMe(0x" + Hex(1 + Below(3)) + ",";
      for (int Index = 0; Index < 8; ++Index) Line += (Index ? "-" : "") + Hex(Below(256), 2);
      Line += ")";
      break;
    default:
      Line += "/USB(0x" + Hex(Below(16)) + ",0x0)/USB(0x" + Hex(Below(8)) + ",0x0)";
      break;
  }
  Line += "/HD(" + std::to_string(1 + Below(8));
  if (Below(10) < 7) {
    const std::string G = Hex(Random(), 16) + Hex(Random(), 16);
    Line += ",GPT," + G.substr(0, 8) + "-" + G.substr(8, 4) + "-" + G.substr(12, 4) + "-" +
            G.substr(16, 4) + "-" + G.substr(20, 12);
  } else {
    Line += ",MBR,0x" + Hex(Random() & 0xFFFFFFFF, 8);
  }
  Line +=
      ",0x" + Hex((1 + Below(1 << 20)) * 0x800) + ",0x" + Hex((1 + Below(1 << 16)) * 0x800) + ")";
  static const char *const kFiles[] = {"\\EFI\\BOOT\\BOOTX64.EFI", "\\EFI\\debian\\shimx64.efi",
                                       "\\EFI\\Microsoft\\Boot\\bootmgfw.efi",
                                       "\\EFI\\Linux\\linux-6.1.0-13-amd64.efi"};
  if (Below(10) < 8) Line += std::string("/") + kFiles[Below(4)];
  return Line;
}

std::string Narrow(const std::u16string &Text) { return std::string(Text.begin(), Text.end()); }

void Prepare() {
  std::mt19937_64 Random(17);
  for (size_t Index = 0; Index < kLines; ++Index) {
    const std::string Line = MakeLine(Random);
    LINE Entry{std::u16string(Line.begin(), Line.end()), {}};
    DEVICE_PATH_FROM_TEXT_RESULT Built{};
    EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Entry.Text.c_str(), &Built);
    if (Path == nullptr) BenchFailure(Line + ": the library does not parse it");
    Entry.Path.assign(NodeBytes(Path), NodeBytes(Path) + Built.Size);
    PoolFree(Path);
    CHAR16 *Text = ConvertDevicePathToText(
        reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Entry.Path.data()), Entry.Path.size(),
        FALSE, TRUE, nullptr);
    if (Text == nullptr || Entry.Text != Text) BenchFailure(Line + ": the library renders it else");
    PoolFree(Text);
    std::vector<UINT8> Hand(4096);
    const size_t Size = HandTextToPath(Entry.Text.data(), Entry.Text.size(), Hand.data(), 4096);
    Hand.resize(Size);
    if (Hand != Entry.Path) {
      std::string Both;
      for (const std::vector<UINT8> *Bytes : {&Entry.Path, &Hand}) {
        Both += " ";
        for (const UINT8 Byte : *Bytes) Both += Hex(Byte, 2);
      }
      BenchFailure(Line + ": the hand-written parser builds other bytes (library, hand):" + Both);
    }
    std::u16string Rendered(4096, u'\0');
    const size_t Length =
        HandPathToText(Entry.Path.data(), Entry.Path.size(), Rendered.data(), Rendered.size());
    if (Length == SIZE_MAX || Rendered.substr(0, Length) != Entry.Text) {
      BenchFailure(Line + ": the hand-written renderer writes " +
                   (Length == SIZE_MAX ? "nothing" : Narrow(Rendered.substr(0, Length))));
    }
    Corpus().push_back(std::move(Entry));
  }
}

// One line per call, the corpus in turn.
const LINE &NextLine() {
  static size_t Next = 0;
  const LINE &Line = Corpus()[Next];
  Next = Next + 1 == Corpus().size() ? 0 : Next + 1;
  return *Launder(&Line);
}

void Register() {
  AddOperation(
      "hand/from-text/kesto",
      [] {
        EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(NextLine().Text.c_str(), nullptr);
        benchmark::DoNotOptimize(Path);
        PoolFree(Path);
      },
      kLines * 2);
  AddOperation(
      "hand/from-text/hand",
      [] {
        static UINT8 Out[4096];
        const LINE &Line = NextLine();
        benchmark::DoNotOptimize(HandTextToPath(Line.Text.data(), Line.Text.size(), Out, 4096));
      },
      kLines * 2);
  AddOperation(
      "hand/to-text/kesto",
      [] {
        const LINE &Line = NextLine();
        CHAR16 *Text = ConvertDevicePathToText(
            reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Line.Path.data()), Line.Path.size(),
            FALSE, TRUE, nullptr);
        benchmark::DoNotOptimize(Text);
        PoolFree(Text);
      },
      kLines * 2);
  AddOperation(
      "hand/to-text/hand",
      [] {
        static char16_t Out[4096];
        const LINE &Line = NextLine();
        benchmark::DoNotOptimize(HandPathToText(Line.Path.data(), Line.Path.size(), Out, 4096));
      },
      kLines * 2);
}

void Summary(const BENCH_RESULTS &Results) {
  struct GOAL {
    const char *Direction;
    double Limit;
  };
  std::vector<std::vector<std::string>> Rows;
  for (const GOAL &Goal : {GOAL{"from-text", 2.5}, GOAL{"to-text", 10.0}}) {
    const double Ours = Results.Of(std::string("hand/") + Goal.Direction + "/kesto");
    const double Hand = Results.Of(std::string("hand/") + Goal.Direction + "/hand");
    if (Ours < 0 || Hand <= 0) continue;
    const double Ratio = Ours / Hand;
    Rows.push_back({Goal.Direction, Results.Instructions ? Grouped(Ours) : Fixed(Ours, 1),
                    Results.Instructions ? Grouped(Hand) : Fixed(Hand, 1), Fixed(Ratio, 2),
                    "<= " + Fixed(Goal.Limit, 2), Ratio <= Goal.Limit ? "yes" : "no"});
  }
  if (Rows.empty()) return;
  const std::string Unit = Results.Instructions ? "instructions" : "ns";
  PrintTable(std::string("Per line of the seven-kind corpus, library against the hand-written "
                         "converter (") +
                 (Results.Instructions ? "instructions" : "median CPU time") + ")",
             {"direction", "library " + Unit, "hand-written " + Unit, "ratio", "goal", "met"},
             Rows);
}

}  // namespace

int main(int argc, char **argv) {
  FastPoolScope Pool;
  Prepare();
  Register();
  return BenchMain(argc, argv, "the library against a hand-written converter", Summary);
}
