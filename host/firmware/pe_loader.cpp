// Loading goes in stages: read the headers, read and place the sections, map,
// relocate, protect. Every field is read through a bounded reader over the
// file or the mapping, and the mapping is owned by one object until the last
// stage succeeds, so a crafted or truncated file fails with an error, never
// with a read outside either or a mapping left behind.
#include "host/firmware/pe_loader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
  // File offsets of the fields, for errors.
  uint64_t EntryPointField = 0, RelocationField = 0, ExportField = 0;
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

// Most refusals are of a file that breaks the format; Offset is the file
// offset of the field or structure at fault, where there is one.
HOST_ERROR Malformed(std::string Message, uint64_t Offset = kNoOffset) {
  return MakeError(ERROR_KIND::Malformed, std::move(Message), Offset);
}
HOST_ERROR Refused(std::string Message, uint64_t Offset = kNoOffset) {
  return MakeError(ERROR_KIND::Refused, std::move(Message), Offset);
}
HOST_ERROR SystemError(std::string Message) {
  return MakeError(ERROR_KIND::System, std::move(Message));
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
STATUS ReadHeaders(const BYTE_READS &File, LAYOUT &Layout) {
  if (!File.Has(0, kDosHeaderSize)) return Malformed("truncated: no MS-DOS header", 0);
  if (File.U16(0) != 0x5A4D) return Malformed("not a PE image: no MZ signature", 0);
  const uint64_t PeOffset = File.U32(kDosNewHeaderOffset);
  if (!File.Has(PeOffset, 4 + kCoffHeaderSize))
    return Malformed("truncated: PE header outside the file", PeOffset);
  if (File.U32(PeOffset) != 0x00004550)
    return Malformed("not a PE image: no PE signature", PeOffset);

  const uint64_t Coff = PeOffset + 4;
  const uint16_t Machine = File.U16(Coff);
  Layout.SectionCount = File.U16(Coff + 2);
  const uint16_t OptionalSize = File.U16(Coff + 16);
  Layout.FileFlags = File.U16(Coff + 18);
  if (Machine != kPeMachineX64)
    return Refused("not an x86-64 image (machine " + std::to_string(Machine) + ")", Coff);
  if ((Layout.FileFlags & kFileExecutableImage) == 0)
    return Refused("not an executable image", Coff + 18);
  if (Layout.SectionCount > kMaximumSections)
    return MakeError(ERROR_KIND::TooLarge, "too many sections", Coff + 2);

  const uint64_t Optional = Coff + kCoffHeaderSize;
  if (!File.Has(Optional, 2)) return Malformed("truncated: no optional header", Optional);
  if (OptionalSize < 2 || File.U16(Optional) != kPeMagicPe32Plus)
    return Refused("not a PE32+ image", Optional);
  if (OptionalSize < kOptionalHeaderFixedSize)
    return Malformed("optional header too small for PE32+", Coff + 16);
  if (!File.Has(Optional, OptionalSize)) return Malformed("truncated: optional header", Optional);
  Layout.EntryPoint = File.U32(Optional + 16);
  Layout.PreferredBase = File.U64(Optional + 24);
  Layout.ImageSize = File.U32(Optional + 56);
  Layout.HeadersSize = File.U32(Optional + 60);
  Layout.Subsystem = File.U16(Optional + 68);
  Layout.SectionTable = Optional + OptionalSize;
  // Only the entries that both the count and the header's size hold.
  const uint64_t DirectoryCount =
      std::min<uint64_t>(File.U32(Optional + 108), (OptionalSize - kOptionalHeaderFixedSize) / 8);
  const auto DirectoryField = [&](size_t Index) {
    return Optional + kOptionalHeaderFixedSize + Index * 8;
  };
  auto Directory = [&](size_t Index) {
    DIRECTORY Entry;
    if (Index < DirectoryCount) {
      Entry.Rva = File.U32(DirectoryField(Index));
      Entry.Size = File.U32(DirectoryField(Index) + 4);
    }
    return Entry;
  };
  Layout.Relocation = Directory(kDirectoryBaseRelocation);
  Layout.Export = Directory(kDirectoryExport);
  Layout.RelocationField = DirectoryField(kDirectoryBaseRelocation);
  Layout.ExportField = DirectoryField(kDirectoryExport);
  Layout.EntryPointField = Optional + 16;

  if (Layout.ImageSize == 0 || Layout.ImageSize > kMaximumImageSize)
    return MakeError(Layout.ImageSize == 0 ? ERROR_KIND::Malformed : ERROR_KIND::TooLarge,
                     "image size " + std::to_string(Layout.ImageSize) + " out of range",
                     Optional + 56);
  if (Layout.HeadersSize > Layout.ImageSize)
    return Malformed("headers larger than the image", Optional + 60);
  if (!File.Has(0, Layout.HeadersSize)) return Malformed("truncated: headers", 0);
  if (Directory(kDirectoryImport).Present())
    return Refused("the image has an import table", DirectoryField(kDirectoryImport));
  if (Directory(kDirectoryDelayImport).Present())
    return Refused("the image has a delay-load import table",
                   DirectoryField(kDirectoryDelayImport));
  if (File.Overrun()) return Malformed("truncated: headers");
  return {};
}

// The section table, then what must lie inside the image: every section,
// the entry point (in code) and the two directories the loader uses.
STATUS ReadSections(const BYTE_READS &File, LAYOUT &Layout) {
  if (!File.Has(Layout.SectionTable, uint64_t{Layout.SectionCount} * kSectionHeaderSize))
    return Malformed("truncated: section table", Layout.SectionTable);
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
      return Malformed("section " + Section.Name + " lies outside the image", Header);
    if (Section.VirtualAddress < Layout.HeadersSize && Section.Extent != 0)
      return Malformed("section " + Section.Name + " overlaps the headers", Header);
    // The whole declared raw data must be there, not only the part mapped.
    if (RawSize != 0 && !File.Has(Section.RawOffset, RawSize))
      return Malformed("truncated: data of section " + Section.Name, Section.RawOffset);
    Layout.Sections.push_back(std::move(Section));
  }
  if (File.Overrun()) return Malformed("truncated: section table", Layout.SectionTable);

  const uint32_t EntryPoint = Layout.EntryPoint;
  const bool EntryInCode =
      std::any_of(Layout.Sections.begin(), Layout.Sections.end(), [&](const SECTION &Section) {
        return (Section.Characteristics & (kSectionExecute | kSectionCode)) != 0 &&
               EntryPoint >= Section.VirtualAddress &&
               EntryPoint - Section.VirtualAddress < Section.Extent;
      });
  if (EntryPoint == 0 || EntryPoint >= Layout.ImageSize || !EntryInCode)
    return Malformed("entry point lies outside the image's code", Layout.EntryPointField);
  if (!Image.Holds(Layout.Relocation.Rva, Layout.Relocation.Size))
    return Malformed("relocation directory lies outside the image", Layout.RelocationField);
  if (Layout.Export.Present() && (Layout.Export.Size < kExportDirectorySize ||
                                  !Image.Holds(Layout.Export.Rva, Layout.Export.Size)))
    return Malformed("export directory lies outside the image", Layout.ExportField);
  return {};
}

// Fresh read-write pages at RequestedBase (or wherever the system likes, for
// 0), filled with the headers and each section's raw data.
STATUS MapImage(const BYTE_READS &File, const LAYOUT &Layout, uint64_t RequestedBase,
                MAPPING &Mapping) {
  const size_t Page = PageSize();
  const size_t MappedSize = (size_t{Layout.ImageSize} + Page - 1) / Page * Page;
  if (RequestedBase % Page != 0)
    return MakeError(ERROR_KIND::Usage,
                     "requested base " + Hex(RequestedBase) + " is not page-aligned");
  int Flags = MAP_PRIVATE | MAP_ANONYMOUS;
  if (RequestedBase != 0) Flags |= MAP_FIXED_NOREPLACE;
  void *Pages = mmap(reinterpret_cast<void *>(RequestedBase), MappedSize, PROT_READ | PROT_WRITE,
                     Flags, -1, 0);
  if (Pages == MAP_FAILED)
    return SystemError("cannot map " + std::to_string(MappedSize) + " bytes" +
                       (RequestedBase != 0 ? " at " + Hex(RequestedBase) : ""));
  Mapping.Base = static_cast<uint8_t *>(Pages);
  Mapping.Size = MappedSize;
  // A kernel without MAP_FIXED_NOREPLACE takes the address as a hint only.
  if (RequestedBase != 0 && Pages != reinterpret_cast<void *>(RequestedBase))
    return SystemError("cannot map " + std::to_string(MappedSize) + " bytes at " +
                       Hex(RequestedBase));

  const uint8_t *Headers = File.At(0, Layout.HeadersSize);
  if (Headers == nullptr) return Malformed("truncated: headers", 0);
  std::memcpy(Mapping.Base, Headers, Layout.HeadersSize);
  for (const SECTION &Section : Layout.Sections) {
    if (Section.RawCopied == 0) continue;
    const uint8_t *Raw = File.At(Section.RawOffset, Section.RawCopied);
    if (Raw == nullptr)
      return Malformed("truncated: data of section " + Section.Name, Section.RawOffset);
    std::memcpy(Mapping.Base + Section.VirtualAddress, Raw, Section.RawCopied);
  }
  return {};
}

// Applies the base relocation blocks for the distance between where the
// image was linked to run and where it is. Only DIR64 entries (and padding)
// belong in an x86-64 image.
// The blocks are read from the mapping, so their faults have no file offset.
STATUS Relocate(const LAYOUT &Layout, MAPPING &Mapping, size_t &Applied) {
  const uint64_t Delta = reinterpret_cast<uint64_t>(Mapping.Base) - Layout.PreferredBase;
  Applied = 0;
  if (Delta != 0 && !Layout.Relocation.Present() && (Layout.FileFlags & kFileRelocsStripped) != 0)
    return Refused("the image cannot move: its relocations are stripped");
  const BYTE_READS Image(BYTE_VIEW(Mapping.Base, Layout.ImageSize));
  const uint8_t *Directory = Image.At(Layout.Relocation.Rva, Layout.Relocation.Size);
  if (Directory == nullptr) return Malformed("relocation directory lies outside the image");
  const BYTE_READS Blocks(BYTE_VIEW(Directory, Layout.Relocation.Size));
  for (uint64_t Offset = 0; Offset < Layout.Relocation.Size;) {
    if (!Blocks.Has(Offset, 8)) return Malformed("relocation block truncated");
    const uint32_t PageRva = Blocks.U32(Offset);
    const uint32_t BlockSize = Blocks.U32(Offset + 4);
    if (BlockSize < 8 || BlockSize % 2 != 0 || !Blocks.Has(Offset, BlockSize))
      return Malformed("relocation block of " + std::to_string(BlockSize) + " bytes is malformed");
    for (uint64_t Entry = Offset + 8; Entry < Offset + BlockSize; Entry += 2) {
      const uint16_t Value = Blocks.U16(Entry);
      const uint16_t Type = Value >> 12;
      const uint64_t Target = uint64_t{PageRva} + (Value & 0x0FFF);
      if (Type == kRelocationAbsolute) continue;
      if (Type != kRelocationDir64)
        return Refused("unsupported relocation type " + std::to_string(Type));
      if (!Image.Has(Target, 8)) return Malformed("relocation target lies outside the image");
      const uint64_t Address = Image.U64(Target) + Delta;
      std::memcpy(Mapping.Base + Target, &Address, 8);
      ++Applied;
    }
    Offset += BlockSize;
  }
  if (Blocks.Overrun() || Image.Overrun()) return Malformed("relocation block truncated");
  return {};
}

// Each page gets the rights of the sections on it; the rest stays read-only.
STATUS Protect(const LAYOUT &Layout, MAPPING &Mapping) {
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
      return SystemError("cannot set page protections");
    Index = End;
  }
  return {};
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

STATUS PeImage::LoadFile(const std::string &Path, uint64_t RequestedBase) {
  errno = 0;
  std::ifstream Stream(Path, std::ios::binary);
  if (!Stream)
    return MakeError(errno == ENOENT ? ERROR_KIND::NotFound : ERROR_KIND::System,
                     "cannot open " + Path);
  std::vector<uint8_t> File((std::istreambuf_iterator<char>(Stream)),
                            std::istreambuf_iterator<char>());
  if (Stream.bad()) return SystemError("cannot read " + Path);
  STATUS Loaded = Load(File, RequestedBase);
  if (!Loaded) {
    HOST_ERROR Error = std::move(Loaded).Error();
    Error.Message = Path + ": " + Error.Message;
    return Error;
  }
  return {};
}

STATUS PeImage::Load(const std::vector<uint8_t> &Contents, uint64_t RequestedBase) {
  Release();
  const BYTE_READS File(BYTE_VIEW(Contents.data(), Contents.size()));
  LAYOUT Layout;
  if (STATUS Read = ReadHeaders(File, Layout); !Read) return Read;
  if (STATUS Read = ReadSections(File, Layout); !Read) return Read;
  MAPPING Mapping;
  size_t Applied = 0;
  if (STATUS Mapped = MapImage(File, Layout, RequestedBase, Mapping); !Mapped) return Mapped;
  if (STATUS Moved = Relocate(Layout, Mapping, Applied); !Moved) return Moved;
  if (STATUS Protected = Protect(Layout, Mapping); !Protected) return Protected;

  Size = Mapping.Size;
  Base = Mapping.HandOver();
  ImageLength = Layout.ImageSize;
  LinkedBase = Layout.PreferredBase;
  EntryRva = Layout.EntryPoint;
  SubsystemValue = Layout.Subsystem;
  Relocations = Applied;
  ExportRva = Layout.Export.Rva;
  ExportSize = Layout.Export.Size;
  return {};
}

// Export faults are in the mapped image, where file offsets no longer hold.
RESULT<void *> PeImage::FindExport(const std::string &Name) const {
  if (Base == nullptr) return MakeError(ERROR_KIND::Usage, "no image loaded");
  if (ExportSize == 0) return MakeError(ERROR_KIND::NotFound, "the image has no export directory");
  const BYTE_READS Image(BYTE_VIEW(Base, ImageLength));
  const uint64_t Directory = ExportRva;
  if (!Image.Has(Directory, kExportDirectorySize))
    return Malformed("export directory lies outside the image");
  const uint32_t FunctionCount = Image.U32(Directory + 20);
  const uint32_t NameCount = Image.U32(Directory + 24);
  const uint64_t Functions = Image.U32(Directory + 28);
  const uint64_t Names = Image.U32(Directory + 32);
  const uint64_t Ordinals = Image.U32(Directory + 36);
  if (!Image.Has(Functions, uint64_t{FunctionCount} * 4) ||
      !Image.Has(Names, uint64_t{NameCount} * 4) || !Image.Has(Ordinals, uint64_t{NameCount} * 2))
    return Malformed("export tables lie outside the image");
  const uint64_t Wanted = Name.size() + 1;  // with its terminating NUL
  for (uint32_t Index = 0; Index < NameCount; ++Index) {
    const uint64_t NameRva = Image.U32(Names + uint64_t{Index} * 4);
    // A name that runs past the image is not this one.
    if (!Image.Has(NameRva, Wanted)) continue;
    if (std::memcmp(Image.At(NameRva, Wanted), Name.c_str(), Wanted) != 0) continue;
    const uint16_t Ordinal = Image.U16(Ordinals + uint64_t{Index} * 2);
    if (Ordinal >= FunctionCount)
      return Malformed("export " + Name + " has an ordinal outside the export table");
    const uint32_t Rva = Image.U32(Functions + uint64_t{Ordinal} * 4);
    if (Rva >= ExportRva && Rva - ExportRva < ExportSize)
      return Refused("export " + Name + " is forwarded to another image");
    if (Rva == 0 || Rva >= ImageLength)
      return Malformed("export " + Name + " lies outside the image");
    return static_cast<void *>(Base + Rva);
  }
  return MakeError(ERROR_KIND::NotFound, "the image exports no " + Name);
}
