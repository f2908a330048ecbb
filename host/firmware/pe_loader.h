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

#include "host/support/result.h"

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
  // failure leaves this empty. A file that breaks the format is Malformed,
  // one this loader will not run is Refused (both with the file offset of
  // the field at fault where there is one); a mapping that fails is System.
  static constexpr uint64_t kAnyBase = 0;
  [[nodiscard]] STATUS Load(const std::vector<uint8_t> &File, uint64_t RequestedBase = kAnyBase);
  // As Load, with Path before the message; a missing file is NotFound.
  [[nodiscard]] STATUS LoadFile(const std::string &Path, uint64_t RequestedBase = kAnyBase);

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

  // The address that the export directory gives for Name; NotFound when the
  // image exports no such name.
  [[nodiscard]] RESULT<void *> FindExport(const std::string &Name) const;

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
