// Arbitrary files through the host PE loader. A refused file leaves nothing
// mapped and says why; an accepted one has its entry point and every export
// it names inside the mapping. Nothing of a loaded image is ever run.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "host/firmware/pe_loader.h"

namespace {

const char *const kExportNames[] = {"NodeToTextTable", "NodeTypeNameTable", "TextToNodeTable",
                                    "AsfDriverEntry", ""};

bool Inside(const PeImage &Image, const void *Address) {
  const auto *Byte = static_cast<const uint8_t *>(Address);
  return Byte >= Image.ImageBase() && Byte < Image.ImageBase() + Image.ImageSize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const std::vector<uint8_t> File(Data, Data + Size);
  PeImage Image;
  if (const STATUS Loaded = Image.Load(File); !Loaded) {
    FUZZ_CHECK(!Image.Loaded() && Image.EntryPoint() == nullptr, "a refused image stayed mapped");
    FUZZ_CHECK(!Loaded.Error().Message.empty(), "a refusal without a reason");
    return 0;
  }
  FUZZ_CHECK(Image.ImageSize() != 0 && Inside(Image, Image.EntryPoint()),
             "the entry point lies outside the image");
  for (const char *Name : kExportNames) {
    const RESULT<void *> Address = Image.FindExport(Name);
    FUZZ_CHECK(Address ? Inside(Image, *Address) : !Address.Error().Message.empty(),
               std::string("export ") + Name + ": " + (Address ? "" : Address.Error().Message));
  }
  // A moved image keeps its mapping; the empty one is refused as such.
  PeImage Moved(std::move(Image));
  FUZZ_CHECK(Moved.Loaded() && !Image.Loaded(), "a move lost the mapping");
  FUZZ_CHECK(!Image.FindExport("AsfDriverEntry"), "an empty image exported");
  return 0;
}
