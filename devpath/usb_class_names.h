// USB class codes with a node name of their own in the device path text
// notation (USB-IF defined class codes), shared by the formatter and the parsers.
#pragma once

#include "uefi_types.h"

struct USB_CLASS_NAME {
  UINT8 Code;
  const CHAR16 *Name;
};

// Classes whose node text takes the class from the name.
inline constexpr USB_CLASS_NAME UsbClassNames[] = {
    {1, u"UsbAudio"},
    {2, u"UsbCDCControl"},
    {3, u"UsbHID"},
    {6, u"UsbImage"},
    {7, u"UsbPrinter"},
    {8, u"UsbMassStorage"},
    {9, u"UsbHub"},
    {10, u"UsbCDCData"},
    {11, u"UsbSmartCard"},
    {14, u"UsbVideo"},
    {220, u"UsbDiagnostic"},
    {224, u"UsbWireless"},
};

// The application-specific class, whose subclasses below take both class and
// subclass from the name.
inline constexpr UINT8 kUsbApplicationSpecificClass = 254;
inline constexpr USB_CLASS_NAME UsbApplicationSubClassNames[] = {
    {1, u"UsbDeviceFirmwareUpdate"},
    {2, u"UsbIrdaBridge"},
    {3, u"UsbTestAndMeasurement"},
};

template <UINTN N>
constexpr const CHAR16 *FindUsbClassName(const USB_CLASS_NAME (&Names)[N], UINT8 Code) {
  for (const USB_CLASS_NAME &Row : Names) {
    if (Row.Code == Code) return Row.Name;
  }
  return nullptr;
}

template <UINTN N>
constexpr bool UsbClassCodesAreUnique(const USB_CLASS_NAME (&Names)[N]) {
  for (UINTN A = 0; A < N; ++A) {
    for (UINTN B = A + 1; B < N; ++B) {
      if (Names[A].Code == Names[B].Code) return false;
    }
  }
  return true;
}
static_assert(sizeof(UsbClassNames) / sizeof(UsbClassNames[0]) == 12);
static_assert(UsbClassCodesAreUnique(UsbClassNames));
static_assert(sizeof(UsbApplicationSubClassNames) / sizeof(UsbApplicationSubClassNames[0]) == 3);
static_assert(UsbClassCodesAreUnique(UsbApplicationSubClassNames));
