// Loading goes in stages: read the headers, read and place the sections, map,
// relocate, protect. Every field is read through a bounded reader over the
// file or the mapping, and the mapping is owned by one object until the last
// stage succeeds, so a crafted or truncated file fails with an error, never
// with a read outside either or a mapping left behind.
#include "host/firmware/pe_loader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "host/support/byte_view.h"

namespace {

// Field offsets of the Microsoft PE/COFF format.
constexpr size_t kDosHeaderSize = 0x40;
constexpr size_t kDosNewHeaderOffset = 0x3C;
constexpr size_t kCoffHeaderSize = 20;
constexpr size_t kOptionalHeaderFixedSize = 112;  // PE32+, up to NumberOfRvaAndSizes
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kExportDirectorySize = 40;
constexpr uint16_t kMaximumSections = 96;
constexpr uint64_t kMaximumImageSize = 64ull << 20;

constexpr uint16_t kFileRelocsStripped = 0x0001;
constexpr uint16_t kFileExecutableImage = 0x0002;
constexpr uint32_t kSectionCode = 0x00000020;
constexpr uint32_t kSectionExecute = 0x20000000;
constexpr uint32_t kSectionRead = 0x40000000;
constexpr uint32_t kSectionWrite = 0x80000000;

constexpr size_t kDirectoryExport = 0;
constexpr size_t kDirectoryImport = 1;
constexpr size_t kDirectoryBaseRelocation = 5;
constexpr size_t kDirectoryDelayImport = 13;

constexpr uint16_t kRelocationAbsolute = 0;
constexpr uint16_t kRelocationDir64 = 10;

struct DIRECTORY {
  uint32_t Rva = 0, Size = 0;
  bool Present() const { return Rva != 0 || Size != 0; }
};

struct SECTION {
  std::string Name;
  uint32_t VirtualAddress, Extent, RawOffset, RawCopied, Characteristics;
};

// What the headers say, checked against the file; the later stages trust it.
struct LAYOUT {
  uint16_t FileFlags = 0, Subsystem = 0, SectionCount = 0;
  uint32_t EntryPoint = 0, ImageSize = 0, HeadersSize = 0;
  uint64_t PreferredBase = 0, SectionTable = 0;
  DIRECTORY Relocation, Export;
  std::vector<SECTION> Sections;
};

// The pages of one image, unmapped when this goes unless handed over: the
// one clean-up of every failed load.
class MAPPING {
 public:
  MAPPING() = default;
  ~MAPPING() {
    if (Base != nullptr) munmap(Base, Size);
  }
  MAPPING(const MAPPING &) = delete;
  MAPPING &operator=(const MAPPING &) = delete;

  uint8_t *HandOver() {
    Size = 0;
    return std::exchange(Base, nullptr);
  }

  uint8_t *Base = nullptr;
  size_t Size = 0;
};

bool Fail(std::string &Error, std::string Message) {
  Error = std::move(Message);
  return false;
}

std::string Hex(uint64_t Value) {
  char Text[19];
  std::snprintf(Text, sizeof Text, "0x%llx", static_cast<unsigned long long>(Value));
  return Text;
}

size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

std::string SectionName(const BYTE_READS &File, uint64_t Offset) {
  const uint8_t *Field = File.At(Offset, 8);
  if (Field == nullptr) return "";
  const char *Text = reinterpret_cast<const char *>(Field);
  return std::string(Text, std::find(Text, Text + 8, '\0'));
}

int Protection(uint32_t Characteristics) {
  int Flags = 0;
  if (Characteristics & kSectionRead) Flags |= PROT_READ;
  if (Characteristics & kSectionWrite) Flags |= PROT_READ | PROT_WRITE;
  if (Characteristics & (kSectionExecute | kSectionCode)) Flags |= PROT_READ | PROT_EXEC;
  return Flags;
}

// MS-DOS stub, PE signature, COFF file header and PE32+ optional header.
bool ReadHeaders(const BYTE_READS &File, LAYOUT &Layout, std::string &Error) {
  if (!File.Has(0, kDosHeaderSize)) return Fail(Error, "truncated: no MS-DOS header");
  if (File.U16(0) != 0x5A4D) return Fail(Error, "not a PE image: no MZ signature");
  const uint64_t PeOffset = File.U32(kDosNewHeaderOffset);
  if (!File.Has(PeOffset, 4 + kCoffHeaderSize))
    return Fail(Error, "truncated: PE header outside the file");
  if (File.U32(PeOffset) != 0x00004550) return Fail(Error, "not a PE image: no PE signature");

  const uint64_t Coff = PeOffset + 4;
  const uint16_t Machine = File.U16(Coff);
  Layout.SectionCount = File.U16(Coff + 2);
  const uint16_t OptionalSize = File.U16(Coff + 16);
  Layout.FileFlags = File.U16(Coff + 18);
  if (Machine != kPeMachineX64)
    return Fail(Error, "not an x86-64 image (machine " + std::to_string(Machine) + ")");
  if ((Layout.FileFlags & kFileExecutableImage) == 0) return Fail(Error, "not an executable image");
  if (Layout.SectionCount > kMaximumSections) return Fail(Error, "too many sections");

  const uint64_t Optional = Coff + kCoffHeaderSize;
  if (!File.Has(Optional, 2)) return Fail(Error, "truncated: no optional header");
  if (OptionalSize < 2 || File.U16(Optional) != kPeMagicPe32Plus)
    return Fail(Error, "not a PE32+ image");
  if (OptionalSize < kOptionalHeaderFixedSize)
    return Fail(Error, "optional header too small for PE32+");
  if (!File.Has(Optional, OptionalSize)) return Fail(Error, "truncated: optional header");
  Layout.EntryPoint = File.U32(Optional + 16);
  Layout.PreferredBase = File.U64(Optional + 24);
  Layout.ImageSize = File.U32(Optional + 56);
  Layout.HeadersSize = File.U32(Optional + 60);
  Layout.Subsystem = File.U16(Optional + 68);
  Layout.SectionTable = Optional + OptionalSize;
  // Only the entries that both the count and the header's size hold.
  const uint64_t DirectoryCount =
      std::min<uint64_t>(File.U32(Optional + 108), (OptionalSize - kOptionalHeaderFixedSize) / 8);
  auto Directory = [&](size_t Index) {
    DIRECTORY Entry;
    if (Index < DirectoryCount) {
      Entry.Rva = File.U32(Optional + kOptionalHeaderFixedSize + Index * 8);
      Entry.Size = File.U32(Optional + kOptionalHeaderFixedSize + Index * 8 + 4);
    }
    return Entry;
  };
  Layout.Relocation = Directory(kDirectoryBaseRelocation);
  Layout.Export = Directory(kDirectoryExport);

  if (Layout.ImageSize == 0 || Layout.ImageSize > kMaximumImageSize)
    return Fail(Error, "image size " + std::to_string(Layout.ImageSize) + " out of range");
  if (Layout.HeadersSize > Layout.ImageSize) return Fail(Error, "headers larger than the image");
  if (!File.Has(0, Layout.HeadersSize)) return Fail(Error, "truncated: headers");
  if (Directory(kDirectoryImport).Present()) return Fail(Error, "the image has an import table");
  if (Directory(kDirectoryDelayImport).Present())
    return Fail(Error, "the image has a delay-load import table");
  if (File.Overrun()) return Fail(Error, "truncated: headers");
  return true;
}

// The section table, then what must lie inside the image: every section,
// the entry point (in code) and the two directories the loader uses.
bool ReadSections(const BYTE_READS &File, LAYOUT &Layout, std::string &Error) {
  if (!File.Has(Layout.SectionTable, uint64_t{Layout.SectionCount} * kSectionHeaderSize))
    return Fail(Error, "truncated: section table");
  const BYTE_VIEW Image(nullptr, Layout.ImageSize);  // bounds only, never read
  for (uint16_t Index = 0; Index < Layout.SectionCount; ++Index) {
    const uint64_t Header = Layout.SectionTable + uint64_t{Index} * kSectionHeaderSize;
    SECTION Section;
    Section.Name = SectionName(File, Header);
    const uint32_t VirtualSize = File.U32(Header + 8);
    Section.VirtualAddress = File.U32(Header + 12);
    const uint32_t RawSize = File.U32(Header + 16);
    Section.RawOffset = File.U32(Header + 20);
    Section.Characteristics = File.U32(Header + 36);
    Section.Extent = VirtualSize != 0 ? VirtualSize : RawSize;
    Section.RawCopied = std::min(RawSize, Section.Extent);
    if (!Image.Holds(Section.VirtualAddress, Section.Extent))
      return Fail(Error, "section " + Section.Name + " lies outside the image");
    if (Section.VirtualAddress < Layout.HeadersSize && Section.Extent != 0)
      return Fail(Error, "section " + Section.Name + " overlaps the headers");
    // The whole declared raw data must be there, not only the part mapped.
    if (RawSize != 0 && !File.Has(Section.RawOffset, RawSize))
      return Fail(Error, "truncated: data of section " + Section.Name);
    Layout.Sections.push_back(std::move(Section));
  }
  if (File.Overrun()) return Fail(Error, "truncated: section table");

  const uint32_t EntryPoint = Layout.EntryPoint;
  const bool EntryInCode =
      std::any_of(Layout.Sections.begin(), Layout.Sections.end(), [&](const SECTION &Section) {
        return (Section.Characteristics & (kSectionExecute | kSectionCode)) != 0 &&
               EntryPoint >= Section.VirtualAddress &&
               EntryPoint - Section.VirtualAddress < Section.Extent;
      });
  if (EntryPoint == 0 || EntryPoint >= Layout.ImageSize || !EntryInCode)
    return Fail(Error, "entry point lies outside the image's code");
  if (!Image.Holds(Layout.Relocation.Rva, Layout.Relocation.Size))
    return Fail(Error, "relocation directory lies outside the image");
  if (Layout.Export.Present() && (Layout.Export.Size < kExportDirectorySize ||
                                  !Image.Holds(Layout.Export.Rva, Layout.Export.Size)))
    return Fail(Error, "export directory lies outside the image");
  return true;
}

// Fresh read-write pages at RequestedBase (or wherever the system likes, for
// 0), filled with the headers and each section's raw data.
bool MapImage(const BYTE_READS &File, const LAYOUT &Layout, uint64_t RequestedBase,
              MAPPING &Mapping, std::string &Error) {
  const size_t Page = PageSize();
  const size_t MappedSize = (size_t{Layout.ImageSize} + Page - 1) / Page * Page;
  if (RequestedBase % Page != 0)
    return Fail(Error, "requested base " + Hex(RequestedBase) + " is not page-aligned");
  int Flags = MAP_PRIVATE | MAP_ANONYMOUS;
  if (RequestedBase != 0) Flags |= MAP_FIXED_NOREPLACE;
  void *Pages = mmap(reinterpret_cast<void *>(RequestedBase), MappedSize, PROT_READ | PROT_WRITE,
                     Flags, -1, 0);
  if (Pages == MAP_FAILED)
    return Fail(Error, "cannot map " + std::to_string(MappedSize) + " bytes" +
                           (RequestedBase != 0 ? " at " + Hex(RequestedBase) : ""));
  Mapping.Base = static_cast<uint8_t *>(Pages);
  Mapping.Size = MappedSize;
  // A kernel without MAP_FIXED_NOREPLACE takes the address as a hint only.
  if (RequestedBase != 0 && Pages != reinterpret_cast<void *>(RequestedBase))
    return Fail(Error,
                "cannot map " + std::to_string(MappedSize) + " bytes at " + Hex(RequestedBase));

  const uint8_t *Headers = File.At(0, Layout.HeadersSize);
  if (Headers == nullptr) return Fail(Error, "truncated: headers");
  std::memcpy(Mapping.Base, Headers, Layout.HeadersSize);
  for (const SECTION &Section : Layout.Sections) {
    if (Section.RawCopied == 0) continue;
    const uint8_t *Raw = File.At(Section.RawOffset, Section.RawCopied);
    if (Raw == nullptr) return Fail(Error, "truncated: data of section " + Section.Name);
    std::memcpy(Mapping.Base + Section.VirtualAddress, Raw, Section.RawCopied);
  }
  return true;
}

// Applies the base relocation blocks for the distance between where the
// image was linked to run and where it is. Only DIR64 entries (and padding)
// belong in an x86-64 image.
bool Relocate(const LAYOUT &Layout, MAPPING &Mapping, size_t &Applied, std::string &Error) {
  const uint64_t Delta = reinterpret_cast<uint64_t>(Mapping.Base) - Layout.PreferredBase;
  Applied = 0;
  if (Delta != 0 && !Layout.Relocation.Present() && (Layout.FileFlags & kFileRelocsStripped) != 0)
    return Fail(Error, "the image cannot move: its relocations are stripped");
  const BYTE_READS Image(BYTE_VIEW(Mapping.Base, Layout.ImageSize));
  const uint8_t *Directory = Image.At(Layout.Relocation.Rva, Layout.Relocation.Size);
  if (Directory == nullptr) return Fail(Error, "relocation directory lies outside the image");
  const BYTE_READS Blocks(BYTE_VIEW(Directory, Layout.Relocation.Size));
  for (uint64_t Offset = 0; Offset < Layout.Relocation.Size;) {
    if (!Blocks.Has(Offset, 8)) return Fail(Error, "relocation block truncated");
    const uint32_t PageRva = Blocks.U32(Offset);
    const uint32_t BlockSize = Blocks.U32(Offset + 4);
    if (BlockSize < 8 || BlockSize % 2 != 0 || !Blocks.Has(Offset, BlockSize))
      return Fail(Error,
                  "relocation block of " + std::to_string(BlockSize) + " bytes is malformed");
    for (uint64_t Entry = Offset + 8; Entry < Offset + BlockSize; Entry += 2) {
      const uint16_t Value = Blocks.U16(Entry);
      const uint16_t Type = Value >> 12;
      const uint64_t Target = uint64_t{PageRva} + (Value & 0x0FFF);
      if (Type == kRelocationAbsolute) continue;
      if (Type != kRelocationDir64)
        return Fail(Error, "unsupported relocation type " + std::to_string(Type));
      if (!Image.Has(Target, 8)) return Fail(Error, "relocation target lies outside the image");
      const uint64_t Address = Image.U64(Target) + Delta;
      std::memcpy(Mapping.Base + Target, &Address, 8);
      ++Applied;
    }
    Offset += BlockSize;
  }
  if (Blocks.Overrun() || Image.Overrun()) return Fail(Error, "relocation block truncated");
  return true;
}

// Each page gets the rights of the sections on it; the rest stays read-only.
bool Protect(const LAYOUT &Layout, MAPPING &Mapping, std::string &Error) {
  const size_t Page = PageSize();
  std::vector<int> PageRights(Mapping.Size / Page, PROT_READ);
  for (const SECTION &Section : Layout.Sections) {
    if (Section.Extent == 0) continue;
    const size_t First = Section.VirtualAddress / Page;
    const size_t Last = (size_t{Section.VirtualAddress} + Section.Extent - 1) / Page;
    for (size_t Index = First; Index <= Last; ++Index)
      PageRights[Index] |= Protection(Section.Characteristics);
  }
  for (size_t Index = 0; Index < PageRights.size();) {
    size_t End = Index + 1;
    while (End < PageRights.size() && PageRights[End] == PageRights[Index]) ++End;
    if (mprotect(Mapping.Base + Index * Page, (End - Index) * Page, PageRights[Index]) != 0)
      return Fail(Error, "cannot set page protections");
    Index = End;
  }
  return true;
}

}  // namespace

PeImage::~PeImage() { Release(); }

PeImage::PeImage(PeImage &&Other) noexcept { *this = std::move(Other); }

PeImage &PeImage::operator=(PeImage &&Other) noexcept {
  if (this != &Other) {
    Release();
    Base = std::exchange(Other.Base, nullptr);
    Size = std::exchange(Other.Size, 0);
    ImageLength = std::exchange(Other.ImageLength, 0);
    LinkedBase = Other.LinkedBase;
    EntryRva = Other.EntryRva;
    SubsystemValue = Other.SubsystemValue;
    Relocations = Other.Relocations;
    ExportRva = Other.ExportRva;
    ExportSize = Other.ExportSize;
  }
  return *this;
}

void PeImage::Release() {
  if (Base != nullptr) munmap(Base, Size);
  Base = nullptr;
  Size = 0;
  ImageLength = 0;
}

bool PeImage::LoadFile(const std::string &Path, std::string &Error, uint64_t RequestedBase) {
  std::ifstream Stream(Path, std::ios::binary);
  if (!Stream) return Fail(Error, "cannot open " + Path);
  std::vector<uint8_t> File((std::istreambuf_iterator<char>(Stream)),
                            std::istreambuf_iterator<char>());
  if (Stream.bad()) return Fail(Error, "cannot read " + Path);
  if (!Load(File, Error, RequestedBase)) {
    Error = Path + ": " + Error;
    return false;
  }
  return true;
}

bool PeImage::Load(const std::vector<uint8_t> &Contents, std::string &Error,
                   uint64_t RequestedBase) {
  Release();
  const BYTE_READS File(BYTE_VIEW(Contents.data(), Contents.size()));
  LAYOUT Layout;
  if (!ReadHeaders(File, Layout, Error) || !ReadSections(File, Layout, Error)) return false;
  MAPPING Mapping;
  size_t Applied = 0;
  if (!MapImage(File, Layout, RequestedBase, Mapping, Error) ||
      !Relocate(Layout, Mapping, Applied, Error) || !Protect(Layout, Mapping, Error))
    return false;

  Size = Mapping.Size;
  Base = Mapping.HandOver();
  ImageLength = Layout.ImageSize;
  LinkedBase = Layout.PreferredBase;
  EntryRva = Layout.EntryPoint;
  SubsystemValue = Layout.Subsystem;
  Relocations = Applied;
  ExportRva = Layout.Export.Rva;
  ExportSize = Layout.Export.Size;
  return true;
}

void *PeImage::FindExport(const std::string &Name, std::string &Error) const {
  Error.clear();
  if (Base == nullptr) {
    Error = "no image loaded";
    return nullptr;
  }
  if (ExportSize == 0) {
    Error = "the image has no export directory";
    return nullptr;
  }
  const BYTE_READS Image(BYTE_VIEW(Base, ImageLength));
  const uint64_t Directory = ExportRva;
  if (!Image.Has(Directory, kExportDirectorySize)) {
    Error = "export directory lies outside the image";
    return nullptr;
  }
  const uint32_t FunctionCount = Image.U32(Directory + 20);
  const uint32_t NameCount = Image.U32(Directory + 24);
  const uint64_t Functions = Image.U32(Directory + 28);
  const uint64_t Names = Image.U32(Directory + 32);
  const uint64_t Ordinals = Image.U32(Directory + 36);
  if (!Image.Has(Functions, uint64_t{FunctionCount} * 4) ||
      !Image.Has(Names, uint64_t{NameCount} * 4) || !Image.Has(Ordinals, uint64_t{NameCount} * 2)) {
    Error = "export tables lie outside the image";
    return nullptr;
  }
  const uint64_t Wanted = Name.size() + 1;  // with its terminating NUL
  for (uint32_t Index = 0; Index < NameCount; ++Index) {
    const uint64_t NameRva = Image.U32(Names + uint64_t{Index} * 4);
    // A name that runs past the image is not this one.
    if (!Image.Has(NameRva, Wanted)) continue;
    if (std::memcmp(Image.At(NameRva, Wanted), Name.c_str(), Wanted) != 0) continue;
    const uint16_t Ordinal = Image.U16(Ordinals + uint64_t{Index} * 2);
    if (Ordinal >= FunctionCount) {
      Error = "export " + Name + " has an ordinal outside the export table";
      return nullptr;
    }
    const uint32_t Rva = Image.U32(Functions + uint64_t{Ordinal} * 4);
    if (Rva >= ExportRva && Rva - ExportRva < ExportSize) {
      Error = "export " + Name + " is forwarded to another image";
      return nullptr;
    }
    if (Rva == 0 || Rva >= ImageLength) {
      Error = "export " + Name + " lies outside the image";
      return nullptr;
    }
    return Base + Rva;
  }
  Error = "the image exports no " + Name;
  return nullptr;
}
