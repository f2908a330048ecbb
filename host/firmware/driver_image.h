// The driver's PE image on the host: load it, start it against a firmware
// stand-in (so the image's own SavedSystemTable and SavedBootServices point at
// the host's services and pool), and reach the device-path tables it exports.
// Each DriverImage is a fresh copy of the image with its own globals.
#pragma once

#include <string>

#include "devpath/from_text/text_to_node_table.h"
#include "devpath/to_text/node_to_text_table.h"
#include "host/firmware/pe_loader.h"
#include "host/support/result.h"
#include "uefi_tables.h"

typedef EFI_STATUS(EFIAPI *EFI_IMAGE_ENTRY_POINT)(EFI_HANDLE ImageHandle,
                                                  EFI_SYSTEM_TABLE *SystemTable);

// asf-driver.efi beside the running program.
std::string DefaultDriverImagePath();

class DriverImage {
 public:
  // Maps the image (at RequestedBase, see PeImage::Load) and checks that it
  // is an EFI boot service driver (Refused if not). The tables it does not
  // export stay NULL.
  [[nodiscard]] STATUS Load(const std::string &Path, uint64_t RequestedBase = PeImage::kAnyBase);

  // Calls the entry point once with the firmware's system table; the result
  // is the entry point's status.
  [[nodiscard]] EFI_STATUS Start(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) const;

  bool Loaded() const { return Image.Loaded(); }
  EFI_IMAGE_ENTRY_POINT EntryPoint() const {
    return reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(Image.EntryPoint());
  }
  const PeImage &Pe() const { return Image; }

  const NODE_TO_TEXT_ROW *NodeToText() const { return NodeToTextRows; }
  const NODE_TYPE_NAME_ROW *NodeTypeNames() const { return NodeTypeNameRows; }
  const TEXT_TO_NODE_ROW *TextToNode() const { return TextToNodeRows; }

 private:
  PeImage Image;
  const NODE_TO_TEXT_ROW *NodeToTextRows = nullptr;
  const NODE_TYPE_NAME_ROW *NodeTypeNameRows = nullptr;
  const TEXT_TO_NODE_ROW *TextToNodeRows = nullptr;
};
