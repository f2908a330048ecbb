// Paths of N nodes of Pci(0x1F,0x2), N from 16 to 65,536, rendered whole
// (ConvertDevicePathToText). A walker that is linear in the node count keeps
// the instructions per character flat and the allocations few as N grows.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "devpath/to_text/device_path_to_text.h"
#include "memory_pool.h"

namespace {

// From 8,192 to 65,536 nodes the path grows eightfold, so a walker with quadratic cost would do 64
// times the work and its figure per character would rise eightfold, where a linear one stays flat.
constexpr UINTN kNodeCounts[] = {16, 256, 1024, 8192, 65536};
// Type 1, subtype 1 and a little-endian length of 6, then function 2 before device 0x1F; the text
// names the device first.
constexpr UINT8 kPciNode[] = {1, 1, 6, 0, 2, 0x1F};
// The end of the entire path: type 0x7F, subtype 0xFF, length 4.
constexpr UINT8 kEndNode[] = {0x7F, 0xFF, 4, 0};

struct PREPARED {
  UINTN Nodes;
  std::vector<UINT8> Path;
  // Without the terminator; Summary divides by it.
  UINTN Characters;
};

// Held by pointer, so the entries that the registered lambdas point to stay where they are when
// the list grows.
std::vector<std::unique_ptr<PREPARED>> &Prepared() {
  static std::vector<std::unique_ptr<PREPARED>> List;
  return List;
}

// The text comes from the pool, and the caller returns it with PoolFree.
CHAR16 *Render(const PREPARED &Entry) {
  return ConvertDevicePathToText(
      reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Entry.Path.data()), Entry.Path.size(),
      FALSE, FALSE, nullptr);
}

// Builds the path and checks its text: every node's, with "/" between them.
const PREPARED *Prepare(UINTN Nodes) {
  auto Entry = std::make_unique<PREPARED>();
  Entry->Nodes = Nodes;
  for (UINTN Index = 0; Index < Nodes; ++Index) {
    Entry->Path.insert(Entry->Path.end(), std::begin(kPciNode), std::end(kPciNode));
  }
  Entry->Path.insert(Entry->Path.end(), std::begin(kEndNode), std::end(kEndNode));
  CHAR16 *Text = Render(*Entry);
  if (Text == nullptr) BenchFailure(std::to_string(Nodes) + " nodes: the path does not render");
  std::u16string Expected;
  for (UINTN Index = 0; Index < Nodes; ++Index) {
    // 13 characters a node and a slash between nodes make 14N - 1: 223 for 16 nodes, 917,503 for
    // 65,536.
    Expected += Index == 0 ? u"Pci(0x1F,0x2)" : u"/Pci(0x1F,0x2)";
  }
  const bool Same = Expected == Text;
  PoolFree(Text);
  if (!Same) BenchFailure(std::to_string(Nodes) + " nodes: not the text of every node");
  Entry->Characters = Expected.size();
  Prepared().push_back(std::move(Entry));
  // Entry was moved from above, so the pointer is taken from the list.
  return Prepared().back().get();
}

std::string Label(UINTN Nodes) { return "node_count/render/" + std::to_string(Nodes); }

void RegisterPaths() {
  for (const UINTN Nodes : kNodeCounts) {
    // Built and checked here, outside the measured lambda.
    const PREPARED *Entry = Prepare(Nodes);
    // Enough calls under callgrind for a steady figure, few for the long paths.
    const UINTN Iterations = Nodes >= 8192 ? 1 : 64;
    AddOperation(
        Label(Nodes),
        [Entry] {
          CHAR16 *Text = Render(*Launder(Entry));
          benchmark::DoNotOptimize(Text);
          PoolFree(Text);
        },
        Iterations);
  }
}

void Summary(const BENCH_RESULTS &Results) {
  std::vector<std::vector<std::string>> Rows;
  for (const auto &Entry : Prepared()) {
    const double PerPath = Results.Of(Label(Entry->Nodes));
    // A negative figure means the path was not measured, as when a filter leaves it out.
    if (PerPath < 0) continue;
    // One more rendering, apart from the measured ones, gives the pool figures.
    const POOL_FIGURES Pool = CountPool([&Entry] { PoolFree(Render(*Entry)); });
    Rows.push_back({Grouped(static_cast<double>(Entry->Nodes)),
                    Grouped(static_cast<double>(Entry->Characters)),
                    Fixed(PerPath / static_cast<double>(Entry->Characters), 1),
                    std::to_string(Pool.Allocations),
                    Grouped(static_cast<double>(Pool.BytesAllocated)),
                    Grouped(static_cast<double>(Pool.BytesCopied))});
  }
  PrintTable(std::string("Paths of N nodes of Pci(0x1F,0x2), rendered") +
                 (Results.Instructions ? " (instructions per character)" : " (ns per character)"),
             {"nodes", "characters", std::string(Results.Unit()) + "/char", "pool allocations",
              "bytes allocated", "bytes copied"},
             Rows);
}

}  // namespace

int main(int argc, char **argv) {
  // Must stand before RegisterPaths, whose checks already render from the pool, and last until
  // BenchMain returns.
  FastPoolScope Pool;
  RegisterPaths();
  return BenchMain(argc, argv, "paths of many nodes rendered", Summary);
}
