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

bool DriverImage::Load(const std::string &Path, std::string &Error, uint64_t RequestedBase) {
  NodeToTextRows = nullptr;
  NodeTypeNameRows = nullptr;
  TextToNodeRows = nullptr;
  if (!Image.LoadFile(Path, Error, RequestedBase)) return false;
  if (Image.Subsystem() != kPeSubsystemEfiBootServiceDriver) {
    Error = Path + ": subsystem " + std::to_string(Image.Subsystem()) +
            ", not an EFI boot service driver (11)";
    Image = PeImage();
    return false;
  }
  // A table the image does not export is simply absent.
  std::string Missing;
  NodeToTextRows =
      static_cast<const NODE_TO_TEXT_ROW *>(Image.FindExport("NodeToTextTable", Missing));
  NodeTypeNameRows =
      static_cast<const NODE_TYPE_NAME_ROW *>(Image.FindExport("NodeTypeNameTable", Missing));
  TextToNodeRows =
      static_cast<const TEXT_TO_NODE_ROW *>(Image.FindExport("TextToNodeTable", Missing));
  return true;
}

EFI_STATUS DriverImage::Start(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) const {
  if (!Image.Loaded()) return EFI_NOT_READY;
  return EntryPoint()(ImageHandle, SystemTable);
}
