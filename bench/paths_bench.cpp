// Whole paths: a corpus of real-world path shapes, each rendered
// (ConvertDevicePathToText, shortcuts allowed) and parsed
// (ConvertTextToDevicePath). Timed on a plain heap pool; the pool figures are
// exact, from the host pool's accounting and a count of every MemCopy.
//
// Each corpus text is the library's own rendering of the path it parses to,
// checked at start, so rendering and parsing work on the same path.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "devpath/from_text/device_path_from_text.h"
#include "devpath/to_text/device_path_to_text.h"
#include "memory_pool.h"

namespace {

struct CORPUS_PATH {
  const char *Label;
  const char16_t *Text;
};

// Each text must be in the exact form the library renders, or Prepare ends the run: IPv6 groups in
// full, for instance, and the iSCSI unit as 16 hex digits. PrintSide pairs this table with
// Prepared() by index, so the two must keep the same order and length.
const CORPUS_PATH kCorpus[] = {
    {"sata-gpt-file",
     u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/"
     u"HD(1,GPT,0FC63DAF-8483-4772-8E79-3D69D8477DE4,0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI"},
    {"nvme-eui64",
     u"PciRoot(0x0)/Pci(0x1D,0x0)/Pci(0x0,0x0)/NVMe(0x1,00-11-22-33-44-55-66-77)/"
     u"HD(2,GPT,C12A7328-F81F-11D2-BA4B-00A0C93EC93B,0x100800,0x3A000000)"},
    {"usb-class", u"PciRoot(0x0)/Pci(0x14,0x0)/USB(0x2,0x0)/UsbHID(0x46D,0xC52B,0x1,0x2)"},
    {"usb-wwid", u"PciRoot(0x0)/Pci(0x14,0x0)/UsbWwid(0x781,0x5581,0x0,\"4C530001230722114093\")"},
    {"mac-ipv4-uri",
     u"PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(001122334455,0x1)/"
     u"IPv4(192.168.0.10,TCP,DHCP,192.168.0.20,192.168.0.1,255.255.255.0)/"
     u"Uri(http://boot.example.com/efi/bootx64.efi)"},
    {"ipv6-gateway",
     u"PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(001122334455,0x1)/"
     u"IPv6(2001:0DB8:0000:0000:0000:0000:0000:0010,TCP,StatefulAutoConfigure,"
     u"2001:0DB8:0000:0000:0000:0000:0000:0020,0x40,2001:0DB8:0000:0000:0000:0000:0000:0001)"},
    {"iscsi",
     u"PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(001122334455,0x1)/"
     u"IPv4(192.168.0.10,TCP,Static,192.168.0.20,192.168.0.1,255.255.255.0)/"
     u"iSCSI(iqn.2001-04.com.example:storage.disk1,0x1,0x0000000000000000,None,None,None,TCP)"},
    {"console-uart", u"PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenPcAnsi()"},
    {"two-instance",
     u"PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100),"
     u"PciRoot(0x0)/Pci(0x1F,0x0)/Keyboard(0x0)"},
};

// Both forms of one path: rendering reads Path, parsing reads Text.
struct PREPARED {
  std::u16string Text;
  std::vector<UINT8> Path;
};

// The lambdas keep plain pointers to the entries, which stay put because the list holds them
// through unique_ptr.
std::vector<std::unique_ptr<PREPARED>> &Prepared() {
  static std::vector<std::unique_ptr<PREPARED>> List;
  return List;
}

std::string Narrow(const std::u16string &Text) { return std::string(Text.begin(), Text.end()); }

CHAR16 *Render(const PREPARED &Entry) {
  return ConvertDevicePathToText(
      reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Entry.Path.data()), Entry.Path.size(),
      FALSE, TRUE, nullptr);
}

// Parses the text, copies the resulting bytes out of the pool, then renders that copy and
// compares. A mismatch at any step ends the program, so a registered entry is known to survive the
// round trip.
const PREPARED *Prepare(const CORPUS_PATH &Corpus) {
  auto Entry = std::make_unique<PREPARED>();
  Entry->Text = Corpus.Text;
  DEVICE_PATH_FROM_TEXT_RESULT Built{};
  EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Entry->Text.c_str(), &Built);
  if (Path == nullptr) BenchFailure(std::string(Corpus.Label) + ": the text does not parse");
  const UINT8 *Bytes = NodeBytes(Path);
  // The whole size comes from the parser's result, since the length in a node's header covers that
  // node alone. For the two-instance text it takes in both instances.
  Entry->Path.assign(Bytes, Bytes + Built.Size);
  PoolFree(Path);
  CHAR16 *Rendered = Render(*Entry);
  if (Rendered == nullptr) BenchFailure(std::string(Corpus.Label) + ": the path does not render");
  // Copied first, because the comparison and the failure message need the text after the pool
  // buffer is freed.
  const std::u16string Again = Rendered;
  PoolFree(Rendered);
  if (Again != Entry->Text) {
    BenchFailure(std::string(Corpus.Label) + ": renders as " + Narrow(Again) + ", not as " +
                 Narrow(Entry->Text));
  }
  Prepared().push_back(std::move(Entry));
  return Prepared().back().get();
}

void RegisterPaths() {
  for (const CORPUS_PATH &Corpus : kCorpus) {
    // Preparation happens once, before anything is measured.
    const PREPARED *Entry = Prepare(Corpus);
    AddOperation(
        std::string("paths/render/") + Corpus.Label,
        [Entry] {
          CHAR16 *Text = Render(*Launder(Entry));
          benchmark::DoNotOptimize(Text);
          PoolFree(Text);
        },
        200);
    AddOperation(
        std::string("paths/parse/") + Corpus.Label,
        [Entry] {
          // The measured call passes no result structure; Prepare needed one for the size.
          EFI_DEVICE_PATH_PROTOCOL *Path =
              ConvertTextToDevicePath(Launder(Entry)->Text.c_str(), nullptr);
          benchmark::DoNotOptimize(Path);
          PoolFree(Path);
        },
        200);
  }
}

// Prints one table for Side, which must be "render" or "parse": it is part of the operation's
// name, and any value but "render" counts the pool use of parsing. Paths without a figure are left
// out of both the rows and the totals.
void PrintSide(const BENCH_RESULTS &Results, const std::string &Side) {
  const bool Counted = Results.Instructions;
  std::vector<std::vector<std::string>> Rows;
  double Sum = 0, Characters = 0;
  UINTN Paths = 0;
  for (UINTN Index = 0; Index < Prepared().size(); ++Index) {
    const PREPARED &Entry = *Prepared()[Index];
    // Entry and label share an index because RegisterPaths prepares the corpus in table order.
    const std::string Label = kCorpus[Index].Label;
    const double PerPath = Results.Of("paths/" + Side + "/" + Label);
    if (PerPath < 0) continue;
    // The pool use is counted in a separate run of the operation, so the accounting does not weigh
    // on the measured figure.
    const POOL_FIGURES Pool = CountPool([&Entry, &Side] {
      if (Side == "render") {
        PoolFree(Render(Entry));
      } else {
        PoolFree(ConvertTextToDevicePath(Entry.Text.c_str(), nullptr));
      }
    });
    Sum += PerPath;
    Characters += static_cast<double>(Entry.Text.size());
    ++Paths;
    std::vector<std::string> Row = {Label, std::to_string(Entry.Text.size()),
                                    std::to_string(Entry.Path.size())};
    if (Counted) {
      Row.push_back(Grouped(PerPath));
    } else {
      // PerPath is in nanoseconds here. A path of 100 characters at 2,000 ns gives 2.00 us,
      // 500,000 paths/s and 100 * 1e3 / 2000 = 50.0 million characters per second.
      Row.push_back(Fixed(PerPath / 1000.0, 2));
      Row.push_back(Grouped(1e9 / PerPath));
      Row.push_back(Fixed(static_cast<double>(Entry.Text.size()) * 1e3 / PerPath, 1));
    }
    Row.push_back(std::to_string(Pool.Allocations));
    Row.push_back(Grouped(static_cast<double>(Pool.BytesAllocated)));
    Row.push_back(Grouped(static_cast<double>(Pool.BytesCopied)));
    Rows.push_back(Row);
  }
  // Also keeps the averages below from dividing by zero paths.
  if (Rows.empty()) return;
  // The average length of the measured paths; the bytes column stays blank.
  std::vector<std::string> Total = {"whole corpus (per path)", Fixed(Characters / Paths, 1), ""};
  if (Counted) {
    Total.push_back(Grouped(Sum / Paths));
  } else {
    Total.push_back(Fixed(Sum / Paths / 1000.0, 2));
    // The rate comes from the summed time, not from the mean of the rows' rates: paths of 1,000
    // and 3,000 ns give 2 * 1e9 / 4000 = 500,000 paths/s, where the mean of the two rates would be
    // about 666,667.
    Total.push_back(Grouped(Paths * 1e9 / Sum));
    Total.push_back(Fixed(Characters * 1e3 / Sum, 1));
  }
  // Blanks for the three pool columns, so the row keeps the width of the others.
  Total.insert(Total.end(), {"", "", ""});
  Rows.push_back(Total);
  // The columns must follow the order in which the cells were pushed above: seven when counting
  // instructions, nine when timing. PrintTable does not check that they agree.
  std::vector<std::string> Header = {"path", "characters", "bytes"};
  if (Counted) {
    Header.push_back("instructions");
  } else {
    Header.insert(Header.end(), {"us/path", "paths/s", "Mchars/s"});
  }
  Header.insert(Header.end(), {"pool allocations", "bytes allocated", "bytes copied"});
  PrintTable("Whole paths, " + Side + (Counted ? " (instructions per path)" : " (median CPU time)"),
             Header, Rows);
}

void Summary(const BENCH_RESULTS &Results) {
  PrintSide(Results, "render");
  PrintSide(Results, "parse");
}

}  // namespace

int main(int argc, char **argv) {
  // Set up first, because preparing the corpus already allocates from the pool and frees to it.
  FastPoolScope Pool;
  RegisterPaths();
  return BenchMain(argc, argv, "whole paths rendered and parsed", Summary);
}
