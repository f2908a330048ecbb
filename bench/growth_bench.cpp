// Growth: one large node rendered and parsed at increasing sizes, with time,
// exact pool figures and the growth factor per doubling of the size.
//   vendor  - a VenHw node with 1, 4, 16 KiB and the largest data that fits
//             (65,535 - 20 bytes: a node's Length is 16-bit)
//   acpiadr - an AcpiAdr node with 1,000 to 16,382 values (the most that fit)
//   dns     - a Dns node with 100 to 4,095 IPv4 addresses (the most that fit)
// A size's path and text are made on first use, so a filtered run builds
// only the sizes it measures.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "devpath/from_text/device_path_from_text.h"
#include "devpath/to_text/device_path_to_text.h"
#include "memory_pool.h"

namespace {

struct FAMILY {
  // Also the key that BuildPath switches on: a name other than "vendor" or "acpiadr" builds a Dns
  // node.
  const char *Name;
  const char *Unit;
  // Keep these strictly ascending. Summary compares each size with the one before it, and two
  // equal sizes would give zero doublings to divide by.
  std::vector<UINTN> Sizes;
  const char *RenderNote;
  const char *ParseNote;
};

// The last size of each family is the largest that fits a 16-bit Length: 20 + 65,515 = 65,535, 4 +
// 4 * 16,382 = 65,532 and 5 + 16 * 4,095 = 65,525. One more value or address would pass 65,535.
const FAMILY kFamilies[] = {
    {"vendor",
     "data bytes",
     {1024, 4096, 16384, 65515},
     "one \"%02x\" append per byte; the text buffer grows by twice the piece plus 2 "
     "characters, not geometrically, so it reallocates every second byte and copies "
     "its whole text each time (quadratic, bounded by the 65,535-byte node)",
     "one node of the final size; linear"},
    {"acpiadr",
     "values",
     {1000, 2000, 4000, 8000, 16382},
     "one \",0x%x\" append per value; the same non-geometric growth reallocates every "
     "second value (quadratic, bounded by the 65,535-byte node)",
     "the node grows by one 4-byte value at a time through PoolReallocate, copying "
     "itself each time (quadratic, bounded by the 65,535-byte node)"},
    {"dns",
     "addresses",
     {100, 200, 400, 800, 1600, 3200, 4095},
     "an address append and a \",\" append per address; the same non-geometric growth "
     "leaves room for the comma only, so it reallocates once per address (quadratic, "
     "bounded by the 65,535-byte node)",
     "two passes: count, then one node; linear"},
};

// Path and Text stay empty until Ready() has filled and checked them; the flag records that.
struct SHAPE {
  const FAMILY *Family;
  UINTN Size;
  std::vector<UINT8> Path;
  std::u16string Text;
  bool Ready = false;
};

// Held by pointer because the benchmark lambdas keep the address of a SHAPE while later
// registrations still grow the list.
std::vector<std::unique_ptr<SHAPE>> &Shapes() {
  static std::vector<std::unique_ptr<SHAPE>> List;
  return List;
}

void PutNodeHeader(std::vector<UINT8> &Path, UINT8 Type, UINT8 SubType, UINTN Length) {
  // Length is stored low byte first and counts these four bytes too. A vendor node with 1,024 data
  // bytes has length 1,044, or 0x0414, stored as 0x14, 0x04.
  Path.insert(Path.end(),
              {Type, SubType, static_cast<UINT8>(Length), static_cast<UINT8>(Length >> 8)});
}

std::vector<UINT8> BuildPath(const std::string &Family, UINTN Size) {
  std::vector<UINT8> Path;
  if (Family == "vendor") {
    PutNodeHeader(Path, HARDWARE_DEVICE_PATH, 4, 20 + Size);
    // The first three GUID fields are little-endian in a node, so a leading 7CE88FB3 is stored as
    // B3 8F E8 7C.
    const UINT8 Guid[16] = {0xB3, 0x8F, 0xE8, 0x7C, 0xD7, 0x4B, 0x79, 0x46,
                            0x87, 0xA8, 0xA8, 0xD8, 0xDE, 0xE5, 0x0D, 0x2B};
    Path.insert(Path.end(), Guid, Guid + 16);
    // The bytes run 1, 8, 15 and so on. Neighbours differ, so a lost or swapped byte shows up in
    // the round-trip check.
    for (UINTN Index = 0; Index < Size; ++Index) Path.push_back(static_cast<UINT8>(Index * 7 + 1));
  } else if (Family == "acpiadr") {
    PutNodeHeader(Path, ACPI_DEVICE_PATH, 3, 4 + 4 * Size);
    for (UINTN Index = 0; Index < Size; ++Index) {
      // The values are distinct and all print as eight hexadecimal digits, up to 0x800140FD at the
      // largest size, so the text grows evenly with the count.
      const UINT32 Adr = 0x80010100u + static_cast<UINT32>(Index);
      for (int Shift = 0; Shift < 32; Shift += 8) Path.push_back(static_cast<UINT8>(Adr >> Shift));
    }
  } else {
    // The fixed 5 bytes are the node header and the address-family byte. Each address takes 16
    // bytes, even for IPv4.
    PutNodeHeader(Path, MESSAGING_DEVICE_PATH, 31, 5 + 16 * Size);
    Path.push_back(0);  // IPv4 addresses
    for (UINTN Index = 0; Index < Size; ++Index) {
      // Only the first four bytes carry the address and the rest are zero. Index 300 gives
      // 10.1.44.53.
      const UINT8 Entry[16] = {10, static_cast<UINT8>(Index >> 8), static_cast<UINT8>(Index), 53};
      Path.insert(Path.end(), Entry, Entry + 16);
    }
  }
  // Checked before the end node is added, while Path holds just the one node. A longer node would
  // already have had its Length cut to 16 bits.
  if (Path.size() > kMaximumNodeLength) BenchFailure(Family + ": node too long");
  PutNodeHeader(Path, END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4);
  return Path;
}

// The text comes from the pool, and the caller releases it with PoolFree.
CHAR16 *Render(const SHAPE &Shape) {
  return ConvertDevicePathToText(
      reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Shape.Path.data()), Shape.Path.size(),
      FALSE, TRUE, nullptr);
}

// The path, its text, and the check that the text parses back to the path.
SHAPE &Ready(SHAPE &Shape) {
  // The render and parse benchmarks of a size share one SHAPE. Whichever runs first prepares it,
  // and later calls return here.
  if (Shape.Ready) return Shape;
  const std::string Label = std::string(Shape.Family->Name) + "/" + std::to_string(Shape.Size);
  Shape.Path = BuildPath(Shape.Family->Name, Shape.Size);
  CHAR16 *Text = Render(Shape);
  if (Text == nullptr) BenchFailure(Label + ": no text");
  // The assignment copies the text up to its terminator, so the pool buffer can be freed at once.
  Shape.Text = Text;
  PoolFree(Text);
  EFI_DEVICE_PATH_PROTOCOL *Parsed = ConvertTextToDevicePath(Shape.Text.c_str(), nullptr);
  if (Parsed == nullptr) BenchFailure(Label + ": the text does not parse");
  const bool Same = std::equal(Shape.Path.begin(), Shape.Path.end(), NodeBytes(Parsed));
  PoolFree(Parsed);
  if (!Same) BenchFailure(Label + ": the text parses to other bytes");
  // Set last, so a shape counts as ready only after its round trip has been checked.
  Shape.Ready = true;
  return Shape;
}

// Freeing the result is part of the measured work, here and in ParseOnce.
void RenderOnce(const SHAPE &Shape) { PoolFree(Render(Shape)); }
void ParseOnce(const SHAPE &Shape) {
  PoolFree(ConvertTextToDevicePath(Shape.Text.c_str(), nullptr));
}

void RegisterGrowth() {
  for (const FAMILY &Family : kFamilies) {
    for (UINTN Size : Family.Sizes) {
      Shapes().push_back(std::make_unique<SHAPE>());
      SHAPE *Shape = Shapes().back().get();
      Shape->Family = &Family;
      Shape->Size = Size;
      const std::string Suffix = std::string(Family.Name) + "/" + std::to_string(Size) + "/";
      // Summary rebuilds this name to look up the time, so the two spellings must stay the same.
      benchmark::RegisterBenchmark(("growth/render/" + Suffix).c_str(),
                                   [Shape](benchmark::State &State) {
                                     // Preparation comes before the State loop, where timing
                                     // starts, so building the path does not count.
                                     const SHAPE &Prepared = Ready(*Shape);
                                     for (auto _ : State) RenderOnce(Prepared);
                                   });
      benchmark::RegisterBenchmark(("growth/parse/" + Suffix).c_str(),
                                   [Shape](benchmark::State &State) {
                                     const SHAPE &Prepared = Ready(*Shape);
                                     for (auto _ : State) ParseOnce(Prepared);
                                   });
    }
  }
}

// (Later / Earlier) per doubling of the size.
std::string PerDoubling(double Later, double Earlier, UINTN LaterSize, UINTN EarlierSize) {
  // No factor can be taken from a zero figure, for example when nothing was copied, so the cell
  // stays empty.
  if (Earlier <= 0 || Later <= 0) return "";
  // The ratio is spread over the doublings between the sizes. From 1,024 to 4,096 there are two,
  // so a time 16 times as long gives 16^(1/2) = 4.00, which is quadratic.
  const double Doublings = std::log2(static_cast<double>(LaterSize) / EarlierSize);
  return Fixed(std::pow(Later / Earlier, 1.0 / Doublings), 2);
}

void Summary(const BENCH_RESULTS &Results) {
  for (const char *Side : {"render", "parse"}) {
    for (const FAMILY &Family : kFamilies) {
      std::vector<std::vector<std::string>> Rows;
      double PreviousTime = 0, PreviousCopied = 0;
      UINTN PreviousSize = 0;
      for (auto &Entry : Shapes()) {
        if (Entry->Family != &Family) continue;
        const std::string Name = std::string("growth/") + Side + "/" + Family.Name + "/" +
                                 std::to_string(Entry->Size) + "/";
        const double Time = Results.Of(Name);
        // A size without a time is passed over and leaves the previous figures alone, so the next
        // factor spans the gap between the measured sizes.
        if (Time < 0) continue;
        // Prepared outside CountPool, so the pool work of building and checking is not counted.
        const SHAPE &Shape = Ready(*Entry);
        const bool Rendering = std::string(Side) == "render";
        // The pool figures come from one separate, untimed operation.
        const POOL_FIGURES Pool = CountPool([&Shape, Rendering] {
          if (Rendering) {
            RenderOnce(Shape);
          } else {
            ParseOnce(Shape);
          }
        });
        const double Copied = static_cast<double>(Pool.BytesCopied);
        Rows.push_back(
            {Grouped(static_cast<double>(Entry->Size)),
             Grouped(static_cast<double>(Shape.Text.size())), Fixed(Time / 1e6, 3),
             Grouped(static_cast<double>(Pool.Allocations)),
             Grouped(static_cast<double>(Pool.BytesAllocated)), Grouped(Copied),
             PreviousSize == 0 ? "" : PerDoubling(Time, PreviousTime, Entry->Size, PreviousSize),
             PreviousSize == 0 ? ""
                               : PerDoubling(Copied, PreviousCopied, Entry->Size, PreviousSize)});
        PreviousTime = Time;
        PreviousCopied = Copied;
        PreviousSize = Entry->Size;
      }
      if (Rows.empty()) continue;
      PrintTable(std::string("Growth, ") + Side + " " + Family.Name +
                     " (per doubling: 2.00 is linear, 4.00 quadratic)",
                 {Family.Unit, "text characters", "ms", "pool allocations", "bytes allocated",
                  "bytes copied", "time x per doubling", "copied x per doubling"},
                 Rows);
      std::printf("Cost imposed by the design: %s.\n\n",
                  std::string(Side) == "render" ? Family.RenderNote : Family.ParseNote);
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  // Declared first so that it outlives registration, the runs and Summary. Ready() frees its pool
  // buffers itself, and the shapes that remain after main hold only standard containers.
  FastPoolScope Pool;
  RegisterGrowth();
  return BenchMain(argc, argv, "growth of rendering and parsing with node size", Summary);
}
