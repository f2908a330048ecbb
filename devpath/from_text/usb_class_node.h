// The builder behind every USB class node parser (UEFI 2.10 §10.3.4).
#pragma once

#include "device_path.h"
#include "uefi_types.h"

// Which of class and subclass the name fixes; a field marked FromText is read
// from the parameter list instead.
struct USB_CLASS_PRESET {
  BOOLEAN ClassFromText;
  UINT8 Class;
  BOOLEAN SubClassFromText;
  UINT8 SubClass;
};
static_assert(sizeof(USB_CLASS_PRESET) == 4);

EFI_DEVICE_PATH_PROTOCOL *TextToUsbClassNode(CHAR16 *Parameters, const USB_CLASS_PRESET &Preset);
