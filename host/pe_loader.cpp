// Every field is read through bounded little-endian readers over the file or
// the mapping, so a crafted or truncated file fails with an error instead of a
// read outside either.
#include "host/pe_loader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace {

// Field offsets of the Microsoft PE/COFF format.
constexpr size_t kDosHeaderSize = 0x40;
// The field here holds the file offset of the PE signature, so the MS-DOS stub may have a varying
// length.
constexpr size_t kDosNewHeaderOffset = 0x3C;
constexpr size_t kCoffHeaderSize = 20;
constexpr size_t kOptionalHeaderFixedSize = 112;  // PE32+, up to NumberOfRvaAndSizes
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kExportDirectorySize = 40;
constexpr uint16_t kMaximumSections = 96;
// Images above 64 MiB are refused before anything is mapped, and the cap keeps the later rounding
// up to whole pages far from overflow.
constexpr uint64_t kMaximumImageSize = 64ull << 20;

// Bits of the COFF header's characteristics come first, then bits of a section header's
// characteristics. Both are tested with a mask, as other bits may be set beside them.
constexpr uint16_t kFileRelocsStripped = 0x0001;
constexpr uint16_t kFileExecutableImage = 0x0002;
constexpr uint32_t kSectionCode = 0x00000020;
constexpr uint32_t kSectionExecute = 0x20000000;
constexpr uint32_t kSectionRead = 0x40000000;
constexpr uint32_t kSectionWrite = 0x80000000;

// Indexes into the data directory array at the end of the optional header, where an entry takes 8
// bytes: the RVA, then the size.
constexpr size_t kDirectoryExport = 0;
constexpr size_t kDirectoryImport = 1;
constexpr size_t kDirectoryBaseRelocation = 5;
constexpr size_t kDirectoryDelayImport = 13;

// The type is the top four bits of a 16-bit relocation entry. Absolute entries pad a block and
// change nothing.
constexpr uint16_t kRelocationAbsolute = 0;
constexpr uint16_t kRelocationDir64 = 10;

// A read-only byte range that answers every read with a bounds check.
struct BYTES {
  const uint8_t *Data;
  uint64_t Length;

  bool Has(uint64_t Offset, uint64_t Count) const {
    return Offset <= Length && Count <= Length - Offset;
  }
  uint16_t U16(uint64_t Offset) const {
    uint16_t Value;
    std::memcpy(&Value, Data + Offset, 2);
    return Value;
  }
  uint32_t U32(uint64_t Offset) const {
    uint32_t Value;
    std::memcpy(&Value, Data + Offset, 4);
    return Value;
  }
  uint64_t U64(uint64_t Offset) const {
    uint64_t Value;
    std::memcpy(&Value, Data + Offset, 8);
    return Value;
  }
};

// An entry counts as present when either field is set, so a half-filled entry still goes through
// the checks of a real one.
struct DIRECTORY {
  uint32_t Rva = 0, Size = 0;
  bool Present() const { return Rva != 0 || Size != 0; }
};

// Extent is the size the section takes in memory and RawCopied the part of it that comes from the
// file, so RawCopied is never larger than Extent.
struct SECTION {
  std::string Name;
  uint32_t VirtualAddress, Extent, RawOffset, RawCopied, Characteristics;
};

// Returns false so that a stage can set the message and leave in one return statement.
bool Fail(std::string &Error, std::string Message) {
  Error = std::move(Message);
  return false;
}

std::string SectionName(BYTES File, uint64_t Offset) {
  std::string Name(reinterpret_cast<const char *>(File.Data + Offset), 8);
  Name.resize(std::strlen(Name.c_str()));
  return Name;
}

// Write and execute rights bring read with them. A section marked as code becomes executable even
// without the execute bit, which matches the test for the entry point in ReadSections.
int Protection(uint32_t Characteristics) {
  int Flags = 0;
  if (Characteristics & kSectionRead) Flags |= PROT_READ;
  if (Characteristics & kSectionWrite) Flags |= PROT_READ | PROT_WRITE;
  if (Characteristics & (kSectionExecute | kSectionCode)) Flags |= PROT_READ | PROT_EXEC;
  return Flags;
}

}  // namespace

PeImage::~PeImage() { Release(); }

// The member initialisers in the class make this object empty first, so the assignment has nothing
// to release.
PeImage::PeImage(PeImage &&Other) noexcept { *this = std::move(Other); }

PeImage &PeImage::operator=(PeImage &&Other) noexcept {
  if (this != &Other) {
    Release();
    Base = std::exchange(Other.Base, nullptr);
    Size = std::exchange(Other.Size, 0);
    ImageLength = std::exchange(Other.ImageLength, 0);
    EntryRva = Other.EntryRva;
    SubsystemValue = Other.SubsystemValue;
    Relocations = Other.Relocations;
    ExportRva = Other.ExportRva;
    ExportSize = Other.ExportSize;
  }
  return *this;
}

// Unmaps with Size, the whole pages, and not with ImageLength. Clearing Base makes a second call
// harmless.
void PeImage::Release() {
  if (Base != nullptr) munmap(Base, Size);
  Base = nullptr;
  Size = 0;
  ImageLength = 0;
}

bool PeImage::LoadFile(const std::string &Path, std::string &Error) {
  std::ifstream Stream(Path, std::ios::binary);
  if (!Stream) return Fail(Error, "cannot open " + Path);
  std::vector<uint8_t> File((std::istreambuf_iterator<char>(Stream)),
                            std::istreambuf_iterator<char>());
  if (Stream.bad()) return Fail(Error, "cannot read " + Path);
  if (!Load(File, Error)) {
    Error = Path + ": " + Error;
    return false;
  }
  return true;
}

bool PeImage::Load(const std::vector<uint8_t> &Contents, std::string &Error) {
  Release();
  const BYTES File{Contents.data(), Contents.size()};

  // MS-DOS stub and PE signature.
  if (!File.Has(0, kDosHeaderSize)) return Fail(Error, "truncated: no MS-DOS header");
  if (File.U16(0) != 0x5A4D) return Fail(Error, "not a PE image: no MZ signature");
  const uint64_t PeOffset = File.U32(kDosNewHeaderOffset);
  if (!File.Has(PeOffset, 4 + kCoffHeaderSize))
    return Fail(Error, "truncated: PE header outside the file");
  if (File.U32(PeOffset) != 0x00004550) return Fail(Error, "not a PE image: no PE signature");

  // COFF file header.
  const uint64_t Coff = PeOffset + 4;
  const uint16_t Machine = File.U16(Coff);
  const uint16_t SectionCount = File.U16(Coff + 2);
  const uint16_t OptionalSize = File.U16(Coff + 16);
  const uint16_t FileFlags = File.U16(Coff + 18);
  if (Machine != kPeMachineX64)
    return Fail(Error, "not an x86-64 image (machine " + std::to_string(Machine) + ")");
  if ((FileFlags & kFileExecutableImage) == 0) return Fail(Error, "not an executable image");
  if (SectionCount > kMaximumSections) return Fail(Error, "too many sections");

  // Optional header.
  const uint64_t Optional = Coff + kCoffHeaderSize;
  if (!File.Has(Optional, 2)) return Fail(Error, "truncated: no optional header");
  if (OptionalSize < 2 || File.U16(Optional) != kPeMagicPe32Plus)
    return Fail(Error, "not a PE32+ image");
  if (OptionalSize < kOptionalHeaderFixedSize)
    return Fail(Error, "optional header too small for PE32+");
  if (!File.Has(Optional, OptionalSize)) return Fail(Error, "truncated: optional header");
  const uint32_t EntryPoint = File.U32(Optional + 16);
  const uint64_t PreferredBase = File.U64(Optional + 24);
  const uint32_t ImageSize = File.U32(Optional + 56);
  const uint32_t HeadersSize = File.U32(Optional + 60);
  const uint16_t Subsystem = File.U16(Optional + 68);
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

  if (ImageSize == 0 || ImageSize > kMaximumImageSize)
    return Fail(Error, "image size " + std::to_string(ImageSize) + " out of range");
  if (HeadersSize > ImageSize) return Fail(Error, "headers larger than the image");
  if (!File.Has(0, HeadersSize)) return Fail(Error, "truncated: headers");
  if (Directory(kDirectoryImport).Present()) return Fail(Error, "the image has an import table");
  if (Directory(kDirectoryDelayImport).Present())
    return Fail(Error, "the image has a delay-load import table");

  // Section table.
  const uint64_t SectionTable = Optional + OptionalSize;
  if (!File.Has(SectionTable, uint64_t{SectionCount} * kSectionHeaderSize))
    return Fail(Error, "truncated: section table");
  std::vector<SECTION> Sections;
  for (uint16_t Index = 0; Index < SectionCount; ++Index) {
    const uint64_t Header = SectionTable + uint64_t{Index} * kSectionHeaderSize;
    SECTION Section;
    Section.Name = SectionName(File, Header);
    const uint32_t VirtualSize = File.U32(Header + 8);
    Section.VirtualAddress = File.U32(Header + 12);
    const uint32_t RawSize = File.U32(Header + 16);
    Section.RawOffset = File.U32(Header + 20);
    Section.Characteristics = File.U32(Header + 36);
    Section.Extent = VirtualSize != 0 ? VirtualSize : RawSize;
    Section.RawCopied = std::min(RawSize, Section.Extent);
    if (!BYTES{nullptr, ImageSize}.Has(Section.VirtualAddress, Section.Extent))
      return Fail(Error, "section " + Section.Name + " lies outside the image");
    if (Section.VirtualAddress < HeadersSize && Section.Extent != 0)
      return Fail(Error, "section " + Section.Name + " overlaps the headers");
    // The whole declared raw data must be there, not only the part mapped.
    if (RawSize != 0 && !File.Has(Section.RawOffset, RawSize))
      return Fail(Error, "truncated: data of section " + Section.Name);
    Sections.push_back(Section);
  }

  // The entry point must be code inside the image.
  bool EntryInCode = false;
  for (const SECTION &Section : Sections) {
    if ((Section.Characteristics & (kSectionExecute | kSectionCode)) != 0 &&
        EntryPoint >= Section.VirtualAddress &&
        EntryPoint - Section.VirtualAddress < Section.Extent)
      EntryInCode = true;
  }
  if (EntryPoint == 0 || EntryPoint >= ImageSize || !EntryInCode)
    return Fail(Error, "entry point lies outside the image's code");

  const DIRECTORY Relocation = Directory(kDirectoryBaseRelocation);
  const DIRECTORY Export = Directory(kDirectoryExport);
  if (!BYTES{nullptr, ImageSize}.Has(Relocation.Rva, Relocation.Size))
    return Fail(Error, "relocation directory lies outside the image");
  if (Export.Present() && (Export.Size < kExportDirectorySize ||
                           !BYTES{nullptr, ImageSize}.Has(Export.Rva, Export.Size)))
    return Fail(Error, "export directory lies outside the image");

  // Map read-write, fill, relocate, then give each page its section's rights.
  const size_t PageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t MappedSize = (size_t{ImageSize} + PageSize - 1) / PageSize * PageSize;
  void *Mapping =
      mmap(nullptr, MappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Mapping == MAP_FAILED)
    return Fail(Error, "cannot map " + std::to_string(MappedSize) + " bytes");
  Base = static_cast<uint8_t *>(Mapping);
  Size = MappedSize;
  std::memcpy(Base, File.Data, HeadersSize);
  for (const SECTION &Section : Sections) {
    if (Section.RawCopied != 0)
      std::memcpy(Base + Section.VirtualAddress, File.Data + Section.RawOffset, Section.RawCopied);
  }

  const uint64_t Delta = reinterpret_cast<uint64_t>(Base) - PreferredBase;
  Relocations = 0;
  if (Delta != 0 && !Relocation.Present() && (FileFlags & kFileRelocsStripped) != 0) {
    Release();
    return Fail(Error, "the image cannot move: its relocations are stripped");
  }
  const BYTES Blocks{Base + Relocation.Rva, Relocation.Size};
  for (uint64_t Offset = 0; Offset < Blocks.Length;) {
    if (!Blocks.Has(Offset, 8)) {
      Release();
      return Fail(Error, "relocation block truncated");
    }
    const uint32_t PageRva = Blocks.U32(Offset);
    const uint32_t BlockSize = Blocks.U32(Offset + 4);
    if (BlockSize < 8 || BlockSize % 2 != 0 || !Blocks.Has(Offset, BlockSize)) {
      Release();
      return Fail(Error,
                  "relocation block of " + std::to_string(BlockSize) + " bytes is malformed");
    }
    for (uint64_t Entry = Offset + 8; Entry < Offset + BlockSize; Entry += 2) {
      const uint16_t Value = Blocks.U16(Entry);
      const uint16_t Type = Value >> 12;
      const uint64_t Target = uint64_t{PageRva} + (Value & 0x0FFF);
      if (Type == kRelocationAbsolute) continue;
      if (Type != kRelocationDir64) {
        Release();
        return Fail(Error, "unsupported relocation type " + std::to_string(Type));
      }
      if (!BYTES{nullptr, ImageSize}.Has(Target, 8)) {
        Release();
        return Fail(Error, "relocation target lies outside the image");
      }
      uint64_t Address;
      std::memcpy(&Address, Base + Target, 8);
      Address += Delta;
      std::memcpy(Base + Target, &Address, 8);
      ++Relocations;
    }
    Offset += BlockSize;
  }

  std::vector<int> PageRights(MappedSize / PageSize, PROT_READ);
  for (const SECTION &Section : Sections) {
    if (Section.Extent == 0) continue;
    const size_t First = Section.VirtualAddress / PageSize;
    const size_t Last = (size_t{Section.VirtualAddress} + Section.Extent - 1) / PageSize;
    for (size_t Page = First; Page <= Last; ++Page)
      PageRights[Page] |= Protection(Section.Characteristics);
  }
  for (size_t Page = 0; Page < PageRights.size();) {
    size_t End = Page + 1;
    while (End < PageRights.size() && PageRights[End] == PageRights[Page]) ++End;
    if (mprotect(Base + Page * PageSize, (End - Page) * PageSize, PageRights[Page]) != 0) {
      Release();
      return Fail(Error, "cannot set page protections");
    }
    Page = End;
  }

  ImageLength = ImageSize;
  EntryRva = EntryPoint;
  SubsystemValue = Subsystem;
  ExportRva = Export.Rva;
  ExportSize = Export.Size;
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
  const BYTES Image{Base, ImageLength};
  const uint64_t Directory = ExportRva;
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
  for (uint32_t Index = 0; Index < NameCount; ++Index) {
    const uint64_t NameRva = Image.U32(Names + uint64_t{Index} * 4);
    if (!Image.Has(NameRva, Name.size() + 1)) continue;
    if (std::memcmp(Base + NameRva, Name.c_str(), Name.size() + 1) != 0) continue;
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
