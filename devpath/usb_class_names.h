// USB class codes with a node name of their own in the device path text
// notation (USB-IF defined class codes), shared by the formatter and the parsers.
#pragma once

#include "devpath/node_value_names.h"
#include "uefi_types.h"

// Classes whose node text takes the class from the name.
inline constexpr NODE_VALUE_NAME UsbClassNames[] = {
    {1, u"UsbAudio"},      {2, u"UsbCDCControl"},  {3, u"UsbHID"},          {6, u"UsbImage"},
    {7, u"UsbPrinter"},    {8, u"UsbMassStorage"}, {9, u"UsbHub"},          {10, u"UsbCDCData"},
    {11, u"UsbSmartCard"}, {14, u"UsbVideo"},      {220, u"UsbDiagnostic"}, {224, u"UsbWireless"},
};

// The application-specific class, whose subclasses below take both class and
// subclass from the name.
inline constexpr UINT8 kUsbApplicationSpecificClass = 254;
inline constexpr NODE_VALUE_NAME UsbApplicationSubClassNames[] = {
    {1, u"UsbDeviceFirmwareUpdate"},
    {2, u"UsbIrdaBridge"},
    {3, u"UsbTestAndMeasurement"},
};

// Class and subclass are byte fields of the node.
template <UINTN N>
constexpr bool UsbCodesFitAByte(const NODE_VALUE_NAME (&Names)[N]) {
  for (const NODE_VALUE_NAME &Row : Names) {
    if (Row.Value > 0xFF) return false;
  }
  return true;
}

static_assert(sizeof(UsbClassNames) / sizeof(UsbClassNames[0]) == 12);
static_assert(NodeValuesAreUnique(UsbClassNames));
static_assert(sizeof(UsbApplicationSubClassNames) / sizeof(UsbApplicationSubClassNames[0]) == 3);
static_assert(NodeValuesAreUnique(UsbApplicationSubClassNames));
static_assert(UsbCodesFitAByte(UsbClassNames));
static_assert(UsbCodesFitAByte(UsbApplicationSubClassNames));
