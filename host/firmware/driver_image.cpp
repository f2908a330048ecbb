#include "host/firmware/driver_image.h"

#include <unistd.h>

#include <climits>

#include "uefi_status.h"

std::string DefaultDriverImagePath() {
  char Path[PATH_MAX];
  const ssize_t Length = readlink("/proc/self/exe", Path, sizeof Path - 1);
  if (Length <= 0) return "asf-driver.efi";
  std::string Program(Path, static_cast<size_t>(Length));
  const size_t Slash = Program.rfind('/');
  return Program.substr(0, Slash + 1) + "asf-driver.efi";
}

namespace {

// A table the image does not export is simply absent.
const void *ExportOrNull(const PeImage &Image, const char *Name) {
  const RESULT<void *> Found = Image.FindExport(Name);
  return Found ? *Found : nullptr;
}

}  // namespace

STATUS DriverImage::Load(const std::string &Path, uint64_t RequestedBase) {
  NodeToTextRows = nullptr;
  NodeTypeNameRows = nullptr;
  TextToNodeRows = nullptr;
  if (STATUS Loaded = Image.LoadFile(Path, RequestedBase); !Loaded) return Loaded;
  if (Image.Subsystem() != kPeSubsystemEfiBootServiceDriver) {
    const uint16_t Subsystem = Image.Subsystem();
    Image = PeImage();
    return MakeError(ERROR_KIND::Refused, Path + ": subsystem " + std::to_string(Subsystem) +
                                              ", not an EFI boot service driver (11)");
  }
  NodeToTextRows = static_cast<const NODE_TO_TEXT_ROW *>(ExportOrNull(Image, "NodeToTextTable"));
  NodeTypeNameRows =
      static_cast<const NODE_TYPE_NAME_ROW *>(ExportOrNull(Image, "NodeTypeNameTable"));
  TextToNodeRows = static_cast<const TEXT_TO_NODE_ROW *>(ExportOrNull(Image, "TextToNodeTable"));
  return {};
}

EFI_STATUS DriverImage::Start(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) const {
  if (!Image.Loaded()) return EFI_NOT_READY;
  return EntryPoint()(ImageHandle, SystemTable);
}
