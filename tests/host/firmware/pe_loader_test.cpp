// The loader against a small hand-made PE32+ image: it maps and runs it,
// relocates it and finds its exports, and refuses each kind of damaged file
// with a clear error and without reading outside the file (AddressSanitizer
// sees every read past the vector's end).
#include "host/firmware/pe_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "uefi_types.h"

namespace {

// Layout of the crafted image (PE/COFF: headers, then .text, .data, .edata
// and .reloc, each one file-aligned block and one page in memory).
constexpr uint32_t kNewHeader = 0x40;
constexpr uint32_t kCoff = kNewHeader + 4;
constexpr uint32_t kOptional = kCoff + 20;
constexpr uint32_t kOptionalSize = 112 + 16 * 8;
constexpr uint32_t kDirectories = kOptional + 112;
constexpr uint32_t kSectionTable = kOptional + kOptionalSize;
constexpr uint32_t kSectionCount = 4;
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kImageSize = 0x5000;
constexpr uint64_t kPreferredBase = 0x140000000ull;
constexpr uint32_t kFileSize = kFileAlignment * (1 + kSectionCount);

constexpr uint32_t kTextRva = 0x1000, kDataRva = 0x2000, kExportRva = 0x3000,
                   kRelocationRva = 0x4000;
constexpr uint32_t kTextRaw = 0x200, kDataRaw = 0x400, kExportRaw = 0x600, kRelocationRaw = 0x800;
constexpr uint32_t kExportSize = 0x60;
constexpr uint32_t kRelocationSize = 12;

constexpr uint32_t kCode = 0x60000020, kInitializedReadWrite = 0xC0000040,
                   kInitializedRead = 0x40000040;

uint32_t SectionHeader(uint32_t Index) { return kSectionTable + Index * 40; }
uint32_t DirectoryEntry(uint32_t Index) { return kDirectories + Index * 8; }

void Put16(std::vector<uint8_t> &File, uint32_t Offset, uint16_t Value) {
  std::memcpy(File.data() + Offset, &Value, 2);
}
void Put32(std::vector<uint8_t> &File, uint32_t Offset, uint32_t Value) {
  std::memcpy(File.data() + Offset, &Value, 4);
}
void Put64(std::vector<uint8_t> &File, uint32_t Offset, uint64_t Value) {
  std::memcpy(File.data() + Offset, &Value, 8);
}

// A valid image: entry "Answer" returns 42; .data holds one absolute pointer
// to it, fixed up by a DIR64 relocation; "Answer" and "Pointer" are exported.
std::vector<uint8_t> CraftedImage() {
  std::vector<uint8_t> File(kFileSize, 0);
  File[0] = 'M';
  File[1] = 'Z';
  Put32(File, 0x3C, kNewHeader);
  Put32(File, kNewHeader, 0x00004550);
  Put16(File, kCoff, 0x8664);
  Put16(File, kCoff + 2, kSectionCount);
  Put16(File, kCoff + 16, kOptionalSize);
  Put16(File, kCoff + 18, 0x0022);  // executable, large-address aware
  Put16(File, kOptional, 0x20B);
  Put32(File, kOptional + 16, kTextRva);
  Put64(File, kOptional + 24, kPreferredBase);
  Put32(File, kOptional + 32, kSectionAlignment);
  Put32(File, kOptional + 36, kFileAlignment);
  Put32(File, kOptional + 56, kImageSize);
  Put32(File, kOptional + 60, kFileAlignment);
  Put16(File, kOptional + 68, 11);
  Put32(File, kOptional + 108, 16);
  Put32(File, DirectoryEntry(0), kExportRva);
  Put32(File, DirectoryEntry(0) + 4, kExportSize);
  Put32(File, DirectoryEntry(5), kRelocationRva);
  Put32(File, DirectoryEntry(5) + 4, kRelocationSize);

  struct {
    const char *Name;
    uint32_t Rva, Raw, VirtualSize, Characteristics;
  } const Sections[kSectionCount] = {
      {".text", kTextRva, kTextRaw, 6, kCode},
      {".data", kDataRva, kDataRaw, 8, kInitializedReadWrite},
      {".edata", kExportRva, kExportRaw, kExportSize, kInitializedRead},
      {".reloc", kRelocationRva, kRelocationRaw, kRelocationSize, kInitializedRead},
  };
  for (uint32_t Index = 0; Index < kSectionCount; ++Index) {
    const uint32_t Header = SectionHeader(Index);
    std::memcpy(File.data() + Header, Sections[Index].Name, std::strlen(Sections[Index].Name));
    Put32(File, Header + 8, Sections[Index].VirtualSize);
    Put32(File, Header + 12, Sections[Index].Rva);
    Put32(File, Header + 16, kFileAlignment);
    Put32(File, Header + 20, Sections[Index].Raw);
    Put32(File, Header + 36, Sections[Index].Characteristics);
  }

  const uint8_t Code[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};  // mov eax, 42; ret
  std::memcpy(File.data() + kTextRaw, Code, sizeof Code);
  Put64(File, kDataRaw, kPreferredBase + kTextRva);

  // Export directory, then its three arrays and the names.
  const uint32_t E = kExportRaw;
  Put32(File, E + 12, kExportRva + 0x50);  // image name
  Put32(File, E + 16, 1);                  // ordinal base
  Put32(File, E + 20, 2);                  // functions
  Put32(File, E + 24, 2);                  // names
  Put32(File, E + 28, kExportRva + 0x28);
  Put32(File, E + 32, kExportRva + 0x30);
  Put32(File, E + 36, kExportRva + 0x38);
  Put32(File, E + 0x28, kTextRva);
  Put32(File, E + 0x2C, kDataRva);
  Put32(File, E + 0x30, kExportRva + 0x40);
  Put32(File, E + 0x34, kExportRva + 0x48);
  Put16(File, E + 0x38, 0);
  Put16(File, E + 0x3A, 1);
  std::memcpy(File.data() + E + 0x40, "Answer", 7);
  std::memcpy(File.data() + E + 0x48, "Pointer", 8);
  std::memcpy(File.data() + E + 0x50, "crafted", 8);

  Put32(File, kRelocationRaw, kDataRva);
  Put32(File, kRelocationRaw + 4, kRelocationSize);
  Put16(File, kRelocationRaw + 8, 0xA000);   // DIR64 at page offset 0
  Put16(File, kRelocationRaw + 10, 0x0000);  // padding
  return File;
}

typedef int(EFIAPI *ANSWER)();

TEST(PeLoader, MapsRelocatesAndRunsACraftedImage) {
  PeImage Image;
  std::string Error;
  ASSERT_TRUE(Image.Load(CraftedImage(), Error)) << Error;
  EXPECT_EQ(Image.Subsystem(), 11);
  EXPECT_EQ(Image.ImageSize(), kImageSize);
  EXPECT_EQ(Image.RelocationsApplied(), 1u);

  ANSWER Entry = reinterpret_cast<ANSWER>(Image.EntryPoint());
  EXPECT_EQ(Entry(), 42);

  void *Answer = Image.FindExport("Answer", Error);
  EXPECT_EQ(Answer, Image.EntryPoint()) << Error;
  void *Pointer = Image.FindExport("Pointer", Error);
  ASSERT_EQ(Pointer, Image.ImageBase() + kDataRva) << Error;
  uint64_t Stored;
  std::memcpy(&Stored, Pointer, 8);
  EXPECT_EQ(Stored, reinterpret_cast<uint64_t>(Image.ImageBase()) + kTextRva)
      << "the DIR64 relocation was not applied";
  // .data is writable after loading, as the image's globals need.
  static_cast<uint8_t *>(Pointer)[0] ^= 1;
}

TEST(PeLoader, FindExportRefusesUnknownAndForwardedNames) {
  std::string Error;
  PeImage Image;
  ASSERT_TRUE(Image.Load(CraftedImage(), Error)) << Error;
  EXPECT_EQ(Image.FindExport("Answe", Error), nullptr);
  EXPECT_NE(Error.find("exports no Answe"), std::string::npos) << Error;
  EXPECT_EQ(Image.FindExport("AnswerX", Error), nullptr);

  std::vector<uint8_t> Forwarded = CraftedImage();
  Put32(Forwarded, kExportRaw + 0x28, kExportRva + 0x50);  // points into the directory
  ASSERT_TRUE(Image.Load(Forwarded, Error)) << Error;
  EXPECT_EQ(Image.FindExport("Answer", Error), nullptr);
  EXPECT_NE(Error.find("forwarded"), std::string::npos) << Error;

  std::vector<uint8_t> BadOrdinal = CraftedImage();
  Put16(BadOrdinal, kExportRaw + 0x3A, 7);
  ASSERT_TRUE(Image.Load(BadOrdinal, Error)) << Error;
  EXPECT_EQ(Image.FindExport("Pointer", Error), nullptr);
  EXPECT_NE(Error.find("ordinal"), std::string::npos) << Error;
}

TEST(PeLoader, AMovedImageKeepsItsMapping) {
  std::string Error;
  PeImage First;
  ASSERT_TRUE(First.Load(CraftedImage(), Error)) << Error;
  void *Entry = First.EntryPoint();
  PeImage Second = std::move(First);
  EXPECT_FALSE(First.Loaded());  // NOLINT(bugprone-use-after-move): the moved-from state
  EXPECT_EQ(Second.EntryPoint(), Entry);
  EXPECT_EQ(reinterpret_cast<ANSWER>(Second.EntryPoint())(), 42);
}

// One base below 4 GiB and one above it, both away from the linked base, so
// a relocation cut to 32 bits or not applied at all shows.
constexpr uint64_t kRequestedBases[] = {0x40000000ull, 0x5A5A00000000ull};

TEST(PeLoader, LoadsAtARequestedBase) {
  for (uint64_t Requested : kRequestedBases) {
    PeImage Image;
    std::string Error;
    ASSERT_TRUE(Image.Load(CraftedImage(), Error, Requested)) << Error;
    EXPECT_EQ(reinterpret_cast<uint64_t>(Image.ImageBase()), Requested);
    EXPECT_EQ(Image.PreferredBase(), kPreferredBase);
    EXPECT_EQ(reinterpret_cast<ANSWER>(Image.EntryPoint())(), 42);
    void *Pointer = Image.FindExport("Pointer", Error);
    ASSERT_NE(Pointer, nullptr) << Error;
    uint64_t Stored;
    std::memcpy(&Stored, Pointer, 8);
    EXPECT_EQ(Stored, Requested + kTextRva);
  }
}

TEST(PeLoader, RefusesABaseItCannotHave) {
  std::string Error;
  PeImage Image;
  EXPECT_FALSE(Image.Load(CraftedImage(), Error, kRequestedBases[0] + 0x800));
  EXPECT_NE(Error.find("page-aligned"), std::string::npos) << Error;

  // Taken by an earlier image, which a refused load must leave alone.
  PeImage First;
  ASSERT_TRUE(First.Load(CraftedImage(), Error, kRequestedBases[0])) << Error;
  EXPECT_FALSE(Image.Load(CraftedImage(), Error, kRequestedBases[0]));
  EXPECT_FALSE(Image.Loaded());
  EXPECT_NE(Error.find("cannot map"), std::string::npos) << Error;
  EXPECT_EQ(reinterpret_cast<ANSWER>(First.EntryPoint())(), 42);
}

struct REFUSAL {
  const char *Name;
  std::function<void(std::vector<uint8_t> &)> Damage;
  const char *Expected;  // part of the error text
};

void PrintTo(const REFUSAL &Case, std::ostream *Stream) { *Stream << Case.Name; }

const REFUSAL kRefusals[] = {
    {"Empty", [](auto &F) { F.clear(); }, "truncated"},
    {"NoMzSignature", [](auto &F) { F[0] = 'X'; }, "MZ"},
    {"PeHeaderPastEnd", [](auto &F) { Put32(F, 0x3C, kFileSize - 8); }, "truncated"},
    {"PeHeaderOffsetHuge", [](auto &F) { Put32(F, 0x3C, 0xFFFFFFF0u); }, "truncated"},
    {"NoPeSignature", [](auto &F) { F[kNewHeader + 2] = 1; }, "PE signature"},
    {"MachineI386", [](auto &F) { Put16(F, kCoff, 0x014C); }, "x86-64"},
    {"MachineArm64", [](auto &F) { Put16(F, kCoff, 0xAA64); }, "x86-64"},
    {"ObjectFileNotImage", [](auto &F) { Put16(F, kCoff + 18, 0x0020); }, "executable"},
    {"Pe32NotPe32Plus", [](auto &F) { Put16(F, kOptional, 0x10B); }, "PE32+"},
    {"OptionalHeaderTooSmall", [](auto &F) { Put16(F, kCoff + 16, 100); }, "too small"},
    {"OptionalHeaderPastEnd", [](auto &F) { Put16(F, kCoff + 16, 0xFFF0); }, "truncated"},
    {"ImportTable",
     [](auto &F) {
       Put32(F, DirectoryEntry(1), kDataRva);
       Put32(F, DirectoryEntry(1) + 4, 20);
     },
     "import table"},
    {"DelayImportTable", [](auto &F) { Put32(F, DirectoryEntry(13), kDataRva); }, "import"},
    {"ImageSizeZero", [](auto &F) { Put32(F, kOptional + 56, 0); }, "image size"},
    {"ImageSizeHuge", [](auto &F) { Put32(F, kOptional + 56, 0xFFFFF000u); }, "image size"},
    {"HeadersLargerThanFile", [](auto &F) { Put32(F, kOptional + 60, kFileSize + 0x200); },
     "headers"},
    {"SectionTablePastEnd", [](auto &F) { Put16(F, kCoff + 2, 96); }, "section table"},
    {"SectionPastImageEnd", [](auto &F) { Put32(F, SectionHeader(1) + 12, kImageSize - 4); },
     "outside the image"},
    {"SectionVirtualSizeWraps", [](auto &F) { Put32(F, SectionHeader(1) + 8, 0xFFFFFFF8u); },
     "outside the image"},
    {"SectionOverHeaders", [](auto &F) { Put32(F, SectionHeader(1) + 12, 0); }, "headers"},
    {"SectionDataPastFileEnd", [](auto &F) { Put32(F, SectionHeader(3) + 20, kFileSize - 4); },
     "truncated"},
    {"SectionDataOffsetHuge", [](auto &F) { Put32(F, SectionHeader(0) + 20, 0xFFFFFFFFu); },
     "truncated"},
    {"EntryPointZero", [](auto &F) { Put32(F, kOptional + 16, 0); }, "entry point"},
    {"EntryPointPastImage", [](auto &F) { Put32(F, kOptional + 16, kImageSize + 0x100); },
     "entry point"},
    {"EntryPointInData", [](auto &F) { Put32(F, kOptional + 16, kDataRva); }, "entry point"},
    {"EntryPointPastCodeSection", [](auto &F) { Put32(F, kOptional + 16, kTextRva + 6); },
     "entry point"},
    {"RelocationDirectoryPastImage", [](auto &F) { Put32(F, DirectoryEntry(5), kImageSize - 4); },
     "relocation directory"},
    {"RelocationBlockTooShort", [](auto &F) { Put32(F, kRelocationRaw + 4, 4); }, "malformed"},
    {"RelocationBlockPastDirectory", [](auto &F) { Put32(F, kRelocationRaw + 4, 16); },
     "malformed"},
    {"RelocationDirectoryCutsHeader", [](auto &F) { Put32(F, DirectoryEntry(5) + 4, 6); },
     "truncated"},
    {"RelocationTargetPastImage", [](auto &F) { Put32(F, kRelocationRaw, kImageSize - 4); },
     "target lies outside"},
    {"RelocationTypeHighLow", [](auto &F) { Put16(F, kRelocationRaw + 8, 0x3000); },
     "relocation type 3"},
    {"StrippedRelocations",
     [](auto &F) {
       Put32(F, DirectoryEntry(5) + 4, 0);
       Put32(F, DirectoryEntry(5), 0);
       Put16(F, kCoff + 18, 0x0023);
     },
     "stripped"},
    {"ExportDirectoryPastImage", [](auto &F) { Put32(F, DirectoryEntry(0), kImageSize - 8); },
     "export directory"},
    {"ExportDirectoryTooSmall", [](auto &F) { Put32(F, DirectoryEntry(0) + 4, 8); },
     "export directory"},
};

class PeLoaderRefusal : public testing::TestWithParam<REFUSAL> {};

TEST_P(PeLoaderRefusal, RefusesWithAClearError) {
  std::vector<uint8_t> File = CraftedImage();
  GetParam().Damage(File);
  // Exactly the file's bytes, so any read past its end is an ASan report.
  std::vector<uint8_t> Exact(File.begin(), File.end());
  PeImage Image;
  std::string Error;
  EXPECT_FALSE(Image.Load(Exact, Error));
  EXPECT_FALSE(Image.Loaded());
  EXPECT_EQ(Image.EntryPoint(), nullptr);
  EXPECT_NE(Error.find(GetParam().Expected), std::string::npos) << "error was: " << Error;
}

INSTANTIATE_TEST_SUITE_P(Damaged, PeLoaderRefusal, testing::ValuesIn(kRefusals),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(PeLoader, RefusesEveryTruncation) {
  const std::vector<uint8_t> Whole = CraftedImage();
  for (size_t Length = 0; Length < Whole.size(); ++Length) {
    const std::vector<uint8_t> Cut(Whole.begin(), Whole.begin() + Length);
    PeImage Image;
    std::string Error;
    ASSERT_FALSE(Image.Load(Cut, Error)) << "a file cut to " << Length << " bytes loaded";
    EXPECT_FALSE(Error.empty());
  }
}

TEST(PeLoader, AFailedLoadReleasesTheEarlierImage) {
  PeImage Image;
  std::string Error;
  ASSERT_TRUE(Image.Load(CraftedImage(), Error)) << Error;
  std::vector<uint8_t> Bad = CraftedImage();
  Put16(Bad, kCoff, 0x014C);
  EXPECT_FALSE(Image.Load(Bad, Error));
  EXPECT_FALSE(Image.Loaded());
}

TEST(PeLoader, LoadFileNamesAMissingFile) {
  PeImage Image;
  std::string Error;
  EXPECT_FALSE(Image.LoadFile("/nonexistent/asf-driver.efi", Error));
  EXPECT_NE(Error.find("/nonexistent/asf-driver.efi"), std::string::npos) << Error;
}

}  // namespace
