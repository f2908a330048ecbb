// Formatters of the hardware (type 1) and ACPI (type 2) nodes and of the
// vendor-defined nodes of types 1, 3 and 4 (UEFI 2.10 §10.3.2 to §10.3.5).
// Lengths are checked by the walker before any formatter runs.
#include "devpath/to_text/node_formatters.h"
#include "devpath/to_text/sas_topology.h"
#include "devpath/vendor_guids.h"
#include "format.h"
#include "memory_pool.h"

namespace {

// PNP is the EISA vendor prefix of the standard ACPI ids; the product number
// is in the high half (ACPI 6.5 §6.1.5).
constexpr UINT32 kPnpVendorHalf = 0x41D0;
constexpr UINT32 ProductNumber(UINT32 EisaId) { return EisaId >> 16; }

constexpr UINTN kHidTextBytes = 22;

// Three 5-bit letters (code − 0x40) and four hexadecimal digits.
VOID EisaIdToText(UINT32 EisaId, CHAR16 (&Text)[kHidTextBytes / sizeof(CHAR16)]) {
  FormatUnicodeBytes(Text, kHidTextBytes, u"%c%c%c%04X", ((EisaId >> 10) & 0x1F) + 0x40,
                     ((EisaId >> 5) & 0x1F) + 0x40, (EisaId & 0x1F) + 0x40, ProductNumber(EisaId));
}

struct ACPI_SHORTCUT {
  UINT32 Product;
  const CHAR16 *Format;
};

constexpr ACPI_SHORTCUT AcpiShortcuts[] = {
    {0x0A03, u"PciRoot(0x%x)"},  {0x0A08, u"PcieRoot(0x%x)"}, {0x0604, u"Floppy(0x%x)"},
    {0x0301, u"Keyboard(0x%x)"}, {0x0501, u"Serial(0x%x)"},   {0x0401, u"ParallelPort(0x%x)"},
};

constexpr UINT32 kPciRootProduct = 0x0A03;
constexpr UINT32 kPcieRootProduct = 0x0A08;

// The messaging vendor GUIDs whose text does not depend on the payload.
struct VENDOR_SHORTCUT {
  const EFI_GUID *Guid;
  const CHAR16 *Text;
};

constexpr VENDOR_SHORTCUT FixedVendorShortcuts[] = {
    {&kPcAnsiGuid, u"VenPcAnsi()"},
    {&kVt100Guid, u"VenVt100()"},
    {&kVt100PlusGuid, u"VenVt100Plus()"},
    {&kVtUtf8Guid, u"VenUtf8()"},
};

const CHAR16 *VendorTypeWord(UINT8 Type) {
  switch (Type) {
    case HARDWARE_DEVICE_PATH:
      return u"Hw";
    case MESSAGING_DEVICE_PATH:
      return u"Msg";
    case MEDIA_DEVICE_PATH:
      return u"Media";
    default:
      return u"?";
  }
}

VOID AppendUartFlowControl(TEXT_BUFFER *Text, const UINT8 *Node) {
  static constexpr const CHAR16 *Modes[] = {u"None", u"Hardware", u"XonXoff"};
  const UINT32 Mode = ReadUnaligned32(Node + 20) & 3;
  // Both bits set names no flow control mode; the node has no text.
  if (Mode < 3) TextBufferAppend(Text, u"UartFlowCtrl(%s)", Modes[Mode]);
}

VOID AppendSasVendor(TEXT_BUFFER *Text, const UINT8 *Node) {
  TextBufferAppend(Text, u"SAS(0x%lx,0x%lx,0x%x,", ReadUnaligned64(Node + 24),
                   ReadUnaligned64(Node + 32), ReadUnaligned16(Node + 42));
  AppendSasTopology(Text, ReadUnaligned16(Node + 40));
  TextBufferAppend(Text, u",0x%x)", ReadUnaligned32(Node + 20));
}

// Writes the named form of a known messaging vendor GUID; FALSE when the GUID
// has no name and the generic vendor text is due.
BOOLEAN AppendVendorShortcut(TEXT_BUFFER *Text, const UINT8 *Node, const EFI_GUID &Guid) {
  for (const VENDOR_SHORTCUT &Shortcut : FixedVendorShortcuts) {
    if (GuidEquals(Guid, *Shortcut.Guid)) {
      TextBufferAppend(Text, Shortcut.Text);
      return TRUE;
    }
  }
  if (GuidEquals(Guid, kUartFlowControlGuid)) {
    AppendUartFlowControl(Text, Node);
    return TRUE;
  }
  if (GuidEquals(Guid, kSasGuid)) {
    AppendSasVendor(Text, Node);
    return TRUE;
  }
  if (GuidEquals(Guid, kDebugPortGuid)) {
    TextBufferAppend(Text, u"DebugPort()");
    return TRUE;
  }
  return FALSE;
}

}  // namespace

VOID AppendSasTopology(TEXT_BUFFER *Text, UINT16 DeviceTopology) {
  const UINT16 Kind = DeviceTopology & 0x0F;
  const bool Reserved = (DeviceTopology & 0x80) != 0;
  if (Kind == 0 && !Reserved) {
    TextBufferAppend(Text, u"NoTopology,0,0,0");
    return;
  }
  if (Kind > 2 || Reserved) {
    TextBufferAppend(Text, u"0x%x,0,0,0", DeviceTopology);
    return;
  }
  TextBufferAppend(Text, u"%s,%s,%s,", (DeviceTopology & 0x10) != 0 ? u"SATA" : u"SAS",
                   (DeviceTopology & 0x20) != 0 ? u"External" : u"Internal",
                   (DeviceTopology & 0x40) != 0 ? u"Expanded" : u"Direct");
  if (Kind == 1) {
    TextBufferAppend(Text, u"0");
  } else {
    // The word holds the bay number minus one, so bays run from 1 to 256.
    TextBufferAppend(Text, u"0x%x", (DeviceTopology >> 8) + 1);
  }
}

VOID EFIAPI NodeToTextPci(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                          BOOLEAN) {
  TextBufferAppend(Text, u"Pci(0x%x,0x%x)", NodeBytes(Node)[5], NodeBytes(Node)[4]);
}

VOID EFIAPI NodeToTextPcCard(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                             BOOLEAN) {
  TextBufferAppend(Text, u"PcCard(0x%x)", NodeBytes(Node)[4]);
}

VOID EFIAPI NodeToTextMemoryMapped(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                                   BOOLEAN) {
  const UINT8 *Field = NodeBytes(Node);
  TextBufferAppend(Text, u"MemoryMapped(0x%x,0x%lx,0x%lx)", ReadUnaligned32(Field + 4),
                   ReadUnaligned64(Field + 8), ReadUnaligned64(Field + 16));
}

VOID EFIAPI NodeToTextVendor(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                             BOOLEAN AllowShortcuts) {
  const UINT8 *Field = NodeBytes(Node);
  // A local copy: the GUID sits at an odd offset in many paths.
  const EFI_GUID Guid = ReadUnalignedGuid(Field + 4);
  if (Node->Type == MESSAGING_DEVICE_PATH && AllowShortcuts &&
      AppendVendorShortcut(Text, Field, Guid)) {
    return;
  }
  TextBufferAppend(Text, u"Ven%s(%g", VendorTypeWord(Node->Type), &Guid);
  const UINTN Length = NodeLength(Node);
  if (Length != kVendorNodeMinimumLength) {
    TextBufferAppend(Text, u",");
    TextBufferAppendHexBytes(Text, Field + kVendorNodeMinimumLength,
                             Length - kVendorNodeMinimumLength);
  }
  TextBufferAppend(Text, u")");
}

VOID EFIAPI NodeToTextCtrl(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  TextBufferAppend(Text, u"Ctrl(0x%x)", ReadUnaligned32(NodeBytes(Node) + 4));
}

VOID EFIAPI NodeToTextBMC(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                          BOOLEAN) {
  TextBufferAppend(Text, u"BMC(0x%x,0x%lx)", NodeBytes(Node)[4],
                   ReadUnaligned64(NodeBytes(Node) + 5));
}

VOID EFIAPI NodeToTextAcpi(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  const UINT32 Hid = ReadUnaligned32(NodeBytes(Node) + 4);
  const UINT32 Uid = ReadUnaligned32(NodeBytes(Node) + 8);
  if ((Hid & 0xFFFF) != kPnpVendorHalf) {
    TextBufferAppend(Text, u"Acpi(0x%08x,0x%x)", Hid, Uid);
    return;
  }
  for (const ACPI_SHORTCUT &Shortcut : AcpiShortcuts) {
    if (Shortcut.Product == ProductNumber(Hid)) {
      TextBufferAppend(Text, Shortcut.Format, Uid);
      return;
    }
  }
  TextBufferAppend(Text, u"Acpi(PNP%04x,0x%x)", ProductNumber(Hid), Uid);
}

VOID EFIAPI NodeToTextAcpiEx(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node,
                             BOOLEAN DisplayOnly, BOOLEAN) {
  const UINT8 *Field = NodeBytes(Node);
  const UINT32 Hid = ReadUnaligned32(Field + 4);
  const UINT32 Uid = ReadUnaligned32(Field + 8);
  const UINT32 Cid = ReadUnaligned32(Field + 12);
  // The walker has checked that all three strings end inside the node.
  const CHAR8 *HidString = reinterpret_cast<const CHAR8 *>(Field + 16);
  const CHAR8 *UidString = HidString + AsciiLengthLimited(HidString) + 1;
  const CHAR8 *CidString = UidString + AsciiLengthLimited(UidString) + 1;

  if (DisplayOnly) {
    const UINT32 HidProduct = ProductNumber(Hid);
    const UINT32 CidProduct = ProductNumber(Cid);
    const CHAR16 *Root = nullptr;
    if (HidProduct == kPciRootProduct ||
        (CidProduct == kPciRootProduct && HidProduct != kPcieRootProduct)) {
      Root = u"PciRoot";
    } else if (HidProduct == kPcieRootProduct || CidProduct == kPcieRootProduct) {
      Root = u"PcieRoot";
    }
    if (Root != nullptr) {
      if (Uid != 0) {
        TextBufferAppend(Text, u"%s(0x%x)", Root, Uid);
      } else {
        TextBufferAppend(Text, u"%s(%a)", Root, UidString);
      }
      return;
    }
  }

  CHAR16 HidText[kHidTextBytes / sizeof(CHAR16)];
  CHAR16 CidText[kHidTextBytes / sizeof(CHAR16)];
  EisaIdToText(Hid, HidText);
  EisaIdToText(Cid, CidText);

  if (HidString[0] == 0 && CidString[0] == 0 && UidString[0] != 0) {
    if (Cid == 0) {
      TextBufferAppend(Text, u"AcpiExp(%s,0,%a)", HidText, UidString);
    } else {
      TextBufferAppend(Text, u"AcpiExp(%s,%s,%a)", HidText, CidText, UidString);
    }
    return;
  }

  if (DisplayOnly) {
    if (Hid == 0) {
      TextBufferAppend(Text, u"AcpiEx(%a,", HidString);
    } else {
      TextBufferAppend(Text, u"AcpiEx(%s,", HidText);
    }
    if (Cid == 0) {
      TextBufferAppend(Text, u"%a,", CidString);
    } else {
      TextBufferAppend(Text, u"%s,", CidText);
    }
    if (Uid == 0) {
      TextBufferAppend(Text, u"%a)", UidString);
    } else {
      TextBufferAppend(Text, u"0x%x)", Uid);
    }
    return;
  }

  TextBufferAppend(Text, u"AcpiEx(%s,%s,0x%x,%a,%a,%a)", HidText, CidText, Uid, HidString,
                   CidString, UidString);
}

VOID EFIAPI NodeToTextAcpiAdr(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                              BOOLEAN) {
  const UINT8 *Field = NodeBytes(Node);
  // Trailing bytes that do not make a whole UINT32 are not an ADR.
  const UINTN Count = 1 + (NodeLength(Node) - 8) / 4;
  TextBufferAppend(Text, u"AcpiAdr(0x%x", ReadUnaligned32(Field + 4));
  for (UINTN Index = 1; Index < Count; ++Index) {
    TextBufferAppend(Text, u",0x%x", ReadUnaligned32(Field + 4 + 4 * Index));
  }
  TextBufferAppend(Text, u")");
}
