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

#include "host/support/result.h"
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
  const STATUS Loaded = Image.Load(CraftedImage());
  ASSERT_TRUE(Loaded) << Loaded.Error().Message;
  EXPECT_EQ(Image.Subsystem(), 11);
  EXPECT_EQ(Image.ImageSize(), kImageSize);
  EXPECT_EQ(Image.RelocationsApplied(), 1u);

  ANSWER Entry = reinterpret_cast<ANSWER>(Image.EntryPoint());
  EXPECT_EQ(Entry(), 42);

  const RESULT<void *> Answer = Image.FindExport("Answer");
  ASSERT_TRUE(Answer) << Answer.Error().Message;
  EXPECT_EQ(*Answer, Image.EntryPoint());
  const RESULT<void *> Found = Image.FindExport("Pointer");
  ASSERT_TRUE(Found) << Found.Error().Message;
  void *Pointer = *Found;
  ASSERT_EQ(Pointer, Image.ImageBase() + kDataRva);
  uint64_t Stored;
  std::memcpy(&Stored, Pointer, 8);
  EXPECT_EQ(Stored, reinterpret_cast<uint64_t>(Image.ImageBase()) + kTextRva)
      << "the DIR64 relocation was not applied";
  // .data is writable after loading, as the image's globals need.
  static_cast<uint8_t *>(Pointer)[0] ^= 1;
}

// The export's refusal: its kind and a part of its message.
void ExpectExportRefused(const PeImage &Image, const char *Name, ERROR_KIND Kind,
                         const char *Words) {
  const RESULT<void *> Found = Image.FindExport(Name);
  ASSERT_FALSE(Found) << Name << " was found";
  EXPECT_EQ(Found.Error().Kind, Kind) << Found.Error().Message;
  EXPECT_NE(Found.Error().Message.find(Words), std::string::npos) << Found.Error().Message;
}

TEST(PeLoader, FindExportRefusesUnknownAndForwardedNames) {
  PeImage Image;
  EXPECT_FALSE(Image.FindExport("Answer")) << "an empty image exported";
  ASSERT_TRUE(Image.Load(CraftedImage()));
  ExpectExportRefused(Image, "Answe", ERROR_KIND::NotFound, "exports no Answe");
  ExpectExportRefused(Image, "AnswerX", ERROR_KIND::NotFound, "exports no AnswerX");

  std::vector<uint8_t> Forwarded = CraftedImage();
  Put32(Forwarded, kExportRaw + 0x28, kExportRva + 0x50);  // points into the directory
  ASSERT_TRUE(Image.Load(Forwarded));
  ExpectExportRefused(Image, "Answer", ERROR_KIND::Refused, "forwarded");

  std::vector<uint8_t> BadOrdinal = CraftedImage();
  Put16(BadOrdinal, kExportRaw + 0x3A, 7);
  ASSERT_TRUE(Image.Load(BadOrdinal));
  ExpectExportRefused(Image, "Pointer", ERROR_KIND::Malformed, "ordinal");
}

TEST(PeLoader, AMovedImageKeepsItsMapping) {
  PeImage First;
  ASSERT_TRUE(First.Load(CraftedImage()));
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
    const STATUS Loaded = Image.Load(CraftedImage(), Requested);
    ASSERT_TRUE(Loaded) << Loaded.Error().Message;
    EXPECT_EQ(reinterpret_cast<uint64_t>(Image.ImageBase()), Requested);
    EXPECT_EQ(Image.PreferredBase(), kPreferredBase);
    EXPECT_EQ(reinterpret_cast<ANSWER>(Image.EntryPoint())(), 42);
    const RESULT<void *> Pointer = Image.FindExport("Pointer");
    ASSERT_TRUE(Pointer) << Pointer.Error().Message;
    ASSERT_NE(*Pointer, nullptr);
    uint64_t Stored;
    std::memcpy(&Stored, *Pointer, 8);
    EXPECT_EQ(Stored, Requested + kTextRva);
  }
}

TEST(PeLoader, RefusesABaseItCannotHave) {
  PeImage Image;
  const STATUS Unaligned = Image.Load(CraftedImage(), kRequestedBases[0] + 0x800);
  ASSERT_FALSE(Unaligned);
  EXPECT_EQ(Unaligned.Error().Kind, ERROR_KIND::Usage);
  EXPECT_NE(Unaligned.Error().Message.find("page-aligned"), std::string::npos)
      << Unaligned.Error().Message;

  // Taken by an earlier image, which a refused load must leave alone.
  PeImage First;
  const STATUS Loaded = First.Load(CraftedImage(), kRequestedBases[0]);
  ASSERT_TRUE(Loaded) << Loaded.Error().Message;
  const STATUS Taken = Image.Load(CraftedImage(), kRequestedBases[0]);
  ASSERT_FALSE(Taken);
  EXPECT_FALSE(Image.Loaded());
  EXPECT_EQ(Taken.Error().Kind, ERROR_KIND::System);
  EXPECT_NE(Taken.Error().Message.find("cannot map"), std::string::npos) << Taken.Error().Message;
  EXPECT_EQ(reinterpret_cast<ANSWER>(First.EntryPoint())(), 42);
}

struct REFUSAL {
  const char *Name;
  std::function<void(std::vector<uint8_t> &)> Damage;
  const char *Expected;  // part of the error text
  ERROR_KIND Kind;
  uint64_t Offset;  // of the field at fault in the file; kNoOffset for faults found once mapped
};

void PrintTo(const REFUSAL &Case, std::ostream *Stream) { *Stream << Case.Name; }

const REFUSAL kRefusals[] = {
    {"Empty", [](auto &F) { F.clear(); }, "truncated", ERROR_KIND::Malformed, 0},
    {"NoMzSignature", [](auto &F) { F[0] = 'X'; }, "MZ", ERROR_KIND::Malformed, 0},
    {"PeHeaderPastEnd", [](auto &F) { Put32(F, 0x3C, kFileSize - 8); }, "truncated",
     ERROR_KIND::Malformed, kFileSize - 8},
    {"PeHeaderOffsetHuge", [](auto &F) { Put32(F, 0x3C, 0xFFFFFFF0u); }, "truncated",
     ERROR_KIND::Malformed, 0xFFFFFFF0u},
    {"NoPeSignature", [](auto &F) { F[kNewHeader + 2] = 1; }, "PE signature", ERROR_KIND::Malformed,
     kNewHeader},
    {"MachineI386", [](auto &F) { Put16(F, kCoff, 0x014C); }, "x86-64", ERROR_KIND::Refused, kCoff},
    {"MachineArm64", [](auto &F) { Put16(F, kCoff, 0xAA64); }, "x86-64", ERROR_KIND::Refused,
     kCoff},
    {"ObjectFileNotImage", [](auto &F) { Put16(F, kCoff + 18, 0x0020); }, "executable",
     ERROR_KIND::Refused, kCoff + 18},
    {"Pe32NotPe32Plus", [](auto &F) { Put16(F, kOptional, 0x10B); }, "PE32+", ERROR_KIND::Refused,
     kOptional},
    {"OptionalHeaderTooSmall", [](auto &F) { Put16(F, kCoff + 16, 100); }, "too small",
     ERROR_KIND::Malformed, kCoff + 16},
    {"OptionalHeaderPastEnd", [](auto &F) { Put16(F, kCoff + 16, 0xFFF0); }, "truncated",
     ERROR_KIND::Malformed, kOptional},
    {"ImportTable",
     [](auto &F) {
       Put32(F, DirectoryEntry(1), kDataRva);
       Put32(F, DirectoryEntry(1) + 4, 20);
     },
     "import table", ERROR_KIND::Refused, DirectoryEntry(1)},
    {"DelayImportTable", [](auto &F) { Put32(F, DirectoryEntry(13), kDataRva); }, "import",
     ERROR_KIND::Refused, DirectoryEntry(13)},
    {"ImageSizeZero", [](auto &F) { Put32(F, kOptional + 56, 0); }, "image size",
     ERROR_KIND::Malformed, kOptional + 56},
    {"ImageSizeHuge", [](auto &F) { Put32(F, kOptional + 56, 0xFFFFF000u); }, "image size",
     ERROR_KIND::TooLarge, kOptional + 56},
    {"HeadersLargerThanFile", [](auto &F) { Put32(F, kOptional + 60, kFileSize + 0x200); },
     "headers", ERROR_KIND::Malformed, 0},
    {"SectionTablePastEnd", [](auto &F) { Put16(F, kCoff + 2, 96); }, "section table",
     ERROR_KIND::Malformed, kSectionTable},
    {"SectionPastImageEnd", [](auto &F) { Put32(F, SectionHeader(1) + 12, kImageSize - 4); },
     "outside the image", ERROR_KIND::Malformed, SectionHeader(1)},
    {"SectionVirtualSizeWraps", [](auto &F) { Put32(F, SectionHeader(1) + 8, 0xFFFFFFF8u); },
     "outside the image", ERROR_KIND::Malformed, SectionHeader(1)},
    {"SectionOverHeaders", [](auto &F) { Put32(F, SectionHeader(1) + 12, 0); }, "headers",
     ERROR_KIND::Malformed, SectionHeader(1)},
    {"SectionDataPastFileEnd", [](auto &F) { Put32(F, SectionHeader(3) + 20, kFileSize - 4); },
     "truncated", ERROR_KIND::Malformed, kFileSize - 4},
    {"SectionDataOffsetHuge", [](auto &F) { Put32(F, SectionHeader(0) + 20, 0xFFFFFFFFu); },
     "truncated", ERROR_KIND::Malformed, 0xFFFFFFFFu},
    {"EntryPointZero", [](auto &F) { Put32(F, kOptional + 16, 0); }, "entry point",
     ERROR_KIND::Malformed, kOptional + 16},
    {"EntryPointPastImage", [](auto &F) { Put32(F, kOptional + 16, kImageSize + 0x100); },
     "entry point", ERROR_KIND::Malformed, kOptional + 16},
    {"EntryPointInData", [](auto &F) { Put32(F, kOptional + 16, kDataRva); }, "entry point",
     ERROR_KIND::Malformed, kOptional + 16},
    {"EntryPointPastCodeSection", [](auto &F) { Put32(F, kOptional + 16, kTextRva + 6); },
     "entry point", ERROR_KIND::Malformed, kOptional + 16},
    {"RelocationDirectoryPastImage", [](auto &F) { Put32(F, DirectoryEntry(5), kImageSize - 4); },
     "relocation directory", ERROR_KIND::Malformed, DirectoryEntry(5)},
    {"RelocationBlockTooShort", [](auto &F) { Put32(F, kRelocationRaw + 4, 4); }, "malformed",
     ERROR_KIND::Malformed, kNoOffset},
    {"RelocationBlockPastDirectory", [](auto &F) { Put32(F, kRelocationRaw + 4, 16); }, "malformed",
     ERROR_KIND::Malformed, kNoOffset},
    {"RelocationDirectoryCutsHeader", [](auto &F) { Put32(F, DirectoryEntry(5) + 4, 6); },
     "truncated", ERROR_KIND::Malformed, kNoOffset},
    {"RelocationTargetPastImage", [](auto &F) { Put32(F, kRelocationRaw, kImageSize - 4); },
     "target lies outside", ERROR_KIND::Malformed, kNoOffset},
    {"RelocationTypeHighLow", [](auto &F) { Put16(F, kRelocationRaw + 8, 0x3000); },
     "relocation type 3", ERROR_KIND::Refused, kNoOffset},
    {"StrippedRelocations",
     [](auto &F) {
       Put32(F, DirectoryEntry(5) + 4, 0);
       Put32(F, DirectoryEntry(5), 0);
       Put16(F, kCoff + 18, 0x0023);
     },
     "stripped", ERROR_KIND::Refused, kNoOffset},
    {"ExportDirectoryPastImage", [](auto &F) { Put32(F, DirectoryEntry(0), kImageSize - 8); },
     "export directory", ERROR_KIND::Malformed, DirectoryEntry(0)},
    {"ExportDirectoryTooSmall", [](auto &F) { Put32(F, DirectoryEntry(0) + 4, 8); },
     "export directory", ERROR_KIND::Malformed, DirectoryEntry(0)},
};

class PeLoaderRefusal : public testing::TestWithParam<REFUSAL> {};

TEST_P(PeLoaderRefusal, RefusesWithAClearError) {
  std::vector<uint8_t> File = CraftedImage();
  GetParam().Damage(File);
  // Exactly the file's bytes, so any read past its end is an ASan report.
  std::vector<uint8_t> Exact(File.begin(), File.end());
  PeImage Image;
  const STATUS Loaded = Image.Load(Exact);
  ASSERT_FALSE(Loaded);
  EXPECT_FALSE(Image.Loaded());
  EXPECT_EQ(Image.EntryPoint(), nullptr);
  const HOST_ERROR &Error = Loaded.Error();
  EXPECT_NE(Error.Message.find(GetParam().Expected), std::string::npos)
      << "error was: " << Error.Message;
  EXPECT_EQ(Error.Kind, GetParam().Kind) << Error.Message;
  EXPECT_EQ(Error.Offset, GetParam().Offset) << Error.Message;
}

INSTANTIATE_TEST_SUITE_P(Damaged, PeLoaderRefusal, testing::ValuesIn(kRefusals),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(PeLoader, RefusesEveryTruncation) {
  const std::vector<uint8_t> Whole = CraftedImage();
  for (size_t Length = 0; Length < Whole.size(); ++Length) {
    const std::vector<uint8_t> Cut(Whole.begin(), Whole.begin() + Length);
    PeImage Image;
    const STATUS Loaded = Image.Load(Cut);
    ASSERT_FALSE(Loaded) << "a file cut to " << Length << " bytes loaded";
    EXPECT_FALSE(Loaded.Error().Message.empty());
    EXPECT_EQ(Loaded.Error().Kind, ERROR_KIND::Malformed)
        << Length << " bytes: " << Loaded.Error().Message;
  }
}

TEST(PeLoader, AFailedLoadReleasesTheEarlierImage) {
  PeImage Image;
  const STATUS Loaded = Image.Load(CraftedImage());
  ASSERT_TRUE(Loaded) << Loaded.Error().Message;
  std::vector<uint8_t> Bad = CraftedImage();
  Put16(Bad, kCoff, 0x014C);
  EXPECT_FALSE(Image.Load(Bad));
  EXPECT_FALSE(Image.Loaded());
}

TEST(PeLoader, LoadFileNamesAMissingFile) {
  PeImage Image;
  const STATUS Loaded = Image.LoadFile("/nonexistent/asf-driver.efi");
  ASSERT_FALSE(Loaded);
  EXPECT_EQ(Loaded.Error().Kind, ERROR_KIND::NotFound);
  EXPECT_NE(Loaded.Error().Message.find("/nonexistent/asf-driver.efi"), std::string::npos)
      << Loaded.Error().Message;
}

}  // namespace
