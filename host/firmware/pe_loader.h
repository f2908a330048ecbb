// Maps a PE32+ x86-64 image (Microsoft PE/COFF format: MS-DOS stub, COFF file
// header, optional header, section table, base relocations, export directory)
// into executable host memory so its code can be called with the ms_abi
// convention. Refuses images it cannot run safely: a wrong format or machine,
// an import table, truncation, or anything that lies outside the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint16_t kPeMachineX64 = 0x8664;
inline constexpr uint16_t kPeMagicPe32Plus = 0x20B;
inline constexpr uint16_t kPeSubsystemEfiBootServiceDriver = 11;

class PeImage {
 public:
  PeImage() = default;
  ~PeImage();
  PeImage(PeImage &&Other) noexcept;
  PeImage &operator=(PeImage &&Other) noexcept;
  PeImage(const PeImage &) = delete;
  PeImage &operator=(const PeImage &) = delete;

  // Maps the image held in File at RequestedBase, a page-aligned address
  // that must be free, or wherever the system chooses for kAnyBase. On
  // failure returns false, leaves this empty and says why in Error.
  static constexpr uint64_t kAnyBase = 0;
  [[nodiscard]] bool Load(const std::vector<uint8_t> &File, std::string &Error,
                          uint64_t RequestedBase = kAnyBase);
  [[nodiscard]] bool LoadFile(const std::string &Path, std::string &Error,
                              uint64_t RequestedBase = kAnyBase);

  bool Loaded() const { return Base != nullptr; }
  uint8_t *ImageBase() const { return Base; }
  size_t ImageSize() const { return ImageLength; }
  uint16_t Subsystem() const { return SubsystemValue; }
  // The base the image was linked for (its ImageBase field).
  uint64_t PreferredBase() const { return LinkedBase; }
  // The address of the entry point inside the mapping.
  void *EntryPoint() const { return Base == nullptr ? nullptr : Base + EntryRva; }
  // Relocation entries applied while loading (padding entries not counted).
  size_t RelocationsApplied() const { return Relocations; }

  // The address that the export directory gives for Name, or NULL (with the
  // reason in Error) when the image exports no such name.
  [[nodiscard]] void *FindExport(const std::string &Name, std::string &Error) const;

 private:
  void Release();

  uint8_t *Base = nullptr;
  size_t Size = 0;         // of the mapping, whole pages
  size_t ImageLength = 0;  // SizeOfImage
  uint64_t LinkedBase = 0;
  uint32_t EntryRva = 0;
  uint16_t SubsystemValue = 0;
  size_t Relocations = 0;
  uint32_t ExportRva = 0, ExportSize = 0;
};
