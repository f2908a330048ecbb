// The driver image (built for size) against the native library (the build
// type's optimisation) in one run: each node of a corpus of realistic node
// texts parsed and rendered through the image's exported tables and through
// the native ones. Both sides allocate from the same plain heap pool, so the
// figures compare the code alone.
//
// Each node is checked at start: both sides build the same bytes and render
// the same text.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "host/firmware/driver_image.h"
#include "memory_pool.h"
#include "uefi_status.h"

namespace {

// Nodes of the paths a platform boots from: disks, USB, network, consoles.
const char16_t *const kNodeTexts[] = {
    u"PciRoot(0x0)",
    u"Pci(0x1F,0x2)",
    u"Sata(0x0,0xFFFF,0x0)",
    u"HD(1,GPT,0FC63DAF-8483-4772-8E79-3D69D8477DE4,0x800,0x100000)",
    u"HD(2,MBR,0x12345678,0x3F,0x1000)",
    u"NVMe(0x1,00-11-22-33-44-55-66-77)",
    u"Scsi(0x1,0x0)",
    u"USB(0x2,0x0)",
    u"UsbHID(0x46D,0xC52B,0x1,0x2)",
    u"MAC(001122334455,0x1)",
    u"IPv4(192.168.0.10,TCP,DHCP,192.168.0.20,192.168.0.1,255.255.255.0)",
    u"IPv6(2001:db8::10,TCP,StatefulAutoConfigure,2001:db8::20,0x40,2001:db8::1)",
    u"Uri(http://boot.example.com/efi/bootx64.efi)",
    u"iSCSI(iqn.2001-04.com.example:storage.disk1,0x1,0x0,None,None,None,TCP)",
    u"Vlan(100)",
    u"Uart(115200,8,N,1)",
    u"VenPcAnsi()",
    u"AcpiAdr(0x80010100)",
    u"CDROM(0x0,0x10,0x20)",
    u"Fv(7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1)",
};

// One side's tables: the image's, reached through its exports, or the native.
struct SIDE {
  const NODE_TO_TEXT_ROW *Formatters;
  const TEXT_TO_NODE_ROW *Parsers;
};

struct NODE_CASE {
  std::string Label;
  std::u16string Parameters;
  const TEXT_TO_NODE_ROW *Parser[2];
  const NODE_TO_TEXT_ROW *Formatter[2];
  std::vector<UINT8> Node;
};

constexpr const char *kSideNames[2] = {"native", "image"};

std::string Narrow(const std::u16string &Text) { return std::string(Text.begin(), Text.end()); }

const TEXT_TO_NODE_ROW *FindParser(const TEXT_TO_NODE_ROW *Table, const std::u16string &Name) {
  for (const TEXT_TO_NODE_ROW *Row = Table; Row->Name != nullptr; ++Row) {
    if (Name == Row->Name) return Row;
  }
  return nullptr;
}

const NODE_TO_TEXT_ROW *FindFormatter(const NODE_TO_TEXT_ROW *Table, UINT8 Type, UINT8 SubType) {
  for (const NODE_TO_TEXT_ROW *Row = Table; Row->Formatter != nullptr; ++Row) {
    if (Row->Type == Type && Row->SubType == SubType) return Row;
  }
  return nullptr;
}

// The parser splits its parameters in place, so each call gets a fresh copy
// in a buffer that both sides share.
EFI_DEVICE_PATH_PROTOCOL *Parse(const NODE_CASE &Case, size_t Side) {
  static CHAR16 Copy[256];
  std::memcpy(Copy, Case.Parameters.c_str(), (Case.Parameters.size() + 1) * sizeof(CHAR16));
  return Case.Parser[Side]->Parser(Copy);
}

CHAR16 *Render(const NODE_CASE &Case, size_t Side) {
  TEXT_BUFFER Text{};
  Case.Formatter[Side]->Formatter(
      &Text, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Case.Node.data()), FALSE, TRUE);
  return Text.Buffer;
}

std::vector<std::unique_ptr<NODE_CASE>> &Cases() {
  static std::vector<std::unique_ptr<NODE_CASE>> List;
  return List;
}

void Prepare(const SIDE (&Sides)[2]) {
  for (const char16_t *Text : kNodeTexts) {
    auto Case = std::make_unique<NODE_CASE>();
    const std::u16string Whole = Text;
    const size_t Open = Whole.find(u'(');
    const std::u16string Name = Whole.substr(0, Open);
    Case->Label = Narrow(Name);
    // A second text of the same node name is labelled NAME-2, and so on.
    const size_t Same = std::count_if(Cases().begin(), Cases().end(), [&](const auto &Earlier) {
      return Earlier->Label == Case->Label || Earlier->Label.rfind(Case->Label + "-", 0) == 0;
    });
    if (Same != 0) Case->Label += "-" + std::to_string(Same + 1);
    Case->Parameters = Whole.substr(Open + 1, Whole.size() - Open - 2);
    if (Case->Parameters.size() >= 256) BenchFailure(Case->Label + ": parameters too long");
    std::vector<UINT8> Built[2];
    std::u16string Rendered[2];
    for (size_t Side = 0; Side < 2; ++Side) {
      Case->Parser[Side] = FindParser(Sides[Side].Parsers, Name);
      if (Case->Parser[Side] == nullptr || Case->Parser[Side]->Parser == nullptr)
        BenchFailure(Case->Label + ": no parser on the " + kSideNames[Side] + " side");
      EFI_DEVICE_PATH_PROTOCOL *Node = Parse(*Case, Side);
      if (Node == nullptr)
        BenchFailure(Case->Label + ": the " + kSideNames[Side] + " parser failed");
      Built[Side].assign(NodeBytes(Node), NodeBytes(Node) + NodeLength(Node));
      PoolFree(Node);
    }
    if (Built[0] != Built[1]) BenchFailure(Case->Label + ": the two sides build different nodes");
    Case->Node = Built[0];
    for (size_t Side = 0; Side < 2; ++Side) {
      Case->Formatter[Side] = FindFormatter(Sides[Side].Formatters, Case->Node[0], Case->Node[1]);
      if (Case->Formatter[Side] == nullptr)
        BenchFailure(Case->Label + ": no formatter on the " + kSideNames[Side] + " side");
      CHAR16 *Out = Render(*Case, Side);
      if (Out == nullptr) BenchFailure(Case->Label + ": rendering failed");
      Rendered[Side] = Out;
      PoolFree(Out);
    }
    if (Rendered[0] != Rendered[1])
      BenchFailure(Case->Label + ": the two sides render differently");
    Cases().push_back(std::move(Case));
  }
}

void Register() {
  for (const auto &Owned : Cases()) {
    const NODE_CASE *Case = Owned.get();
    for (size_t Side = 0; Side < 2; ++Side) {
      AddOperation("image/parse/" + Case->Label + "/" + kSideNames[Side], [Case, Side] {
        EFI_DEVICE_PATH_PROTOCOL *Node = Parse(*Launder(Case), Side);
        benchmark::DoNotOptimize(Node);
        PoolFree(Node);
      });
      AddOperation("image/render/" + Case->Label + "/" + kSideNames[Side], [Case, Side] {
        CHAR16 *Text = Render(*Launder(Case), Side);
        benchmark::DoNotOptimize(Text);
        PoolFree(Text);
      });
    }
  }
}

EFI_STATUS EFIAPI NeverSignalled(UINT32, EFI_TPL, EFI_EVENT_NOTIFY, const VOID *, const EFI_GUID *,
                                 EFI_EVENT *Event) {
  if (Event != nullptr) *Event = nullptr;
  return EFI_SUCCESS;
}

void Summary(const BENCH_RESULTS &Results) {
  for (const char *Operation : {"parse", "render"}) {
    const std::string Doing = std::string(Operation) == "parse" ? "parsed" : "rendered";
    std::vector<std::vector<std::string>> Rows;
    double Sums[2] = {0, 0};
    bool Complete = true;
    for (const auto &Case : Cases()) {
      double Figures[2];
      for (size_t Side = 0; Side < 2; ++Side) {
        Figures[Side] = Results.Of(std::string("image/") + Operation + "/" + Case->Label + "/" +
                                   kSideNames[Side]);
      }
      if (Figures[0] < 0 || Figures[1] < 0) {
        Complete = false;
        continue;
      }
      Sums[0] += Figures[0];
      Sums[1] += Figures[1];
      Rows.push_back({Case->Label, Fixed(Figures[0], Results.Instructions ? 0 : 1),
                      Fixed(Figures[1], Results.Instructions ? 0 : 1),
                      Fixed(Figures[1] / Figures[0], 2)});
    }
    if (Rows.empty()) continue;
    if (Complete) {
      Rows.push_back({"whole corpus", Fixed(Sums[0], Results.Instructions ? 0 : 1),
                      Fixed(Sums[1], Results.Instructions ? 0 : 1), Fixed(Sums[1] / Sums[0], 2)});
    }
    PrintTable("One node " + Doing + " through the image's tables and the native ones (" +
                   Results.Unit() + " per node)",
               {"node", "native", "image", "image / native"}, Rows);
  }
}

}  // namespace

int main(int argc, char **argv) {
  FastPoolScope Pool;
  // The image's pool calls go to the same plain pool as the native side's;
  // it registers its ready-to-boot event with a stand-in that never fires.
  static EFI_BOOT_SERVICES ImageServices = *SavedBootServices;
  ImageServices.CreateEventEx = &NeverSignalled;
  static EFI_RUNTIME_SERVICES NoRuntimeServices{};
  static EFI_SYSTEM_TABLE SystemTable{};
  SystemTable.Hdr.Revision = 0x00020046;
  SystemTable.BootServices = &ImageServices;
  SystemTable.RuntimeServices = &NoRuntimeServices;

  static DriverImage Image;
  if (const STATUS Loaded = Image.Load(DefaultDriverImagePath()); !Loaded)
    BenchFailure(Loaded.Error().Message);
  if (Image.Start(nullptr, &SystemTable) != EFI_SUCCESS) BenchFailure("the image did not start");
  if (Image.NodeToText() == nullptr || Image.TextToNode() == nullptr)
    BenchFailure("the image does not export its tables");
  const SIDE Sides[2] = {{NodeToTextTable, TextToNodeTable},
                         {Image.NodeToText(), Image.TextToNode()}};
  Prepare(Sides);
  Register();
  return BenchMain(argc, argv, "the driver image against the native library", Summary);
}
