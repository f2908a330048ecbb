// Formatters of the hardware (type 1) and ACPI (type 2) nodes and of the
// vendor-defined nodes of types 1, 3 and 4 (UEFI 2.10 §10.3.2 to §10.3.5).
// Every read goes through the node's NODE_VIEW and stays inside the node.
#include "devpath/to_text/node_formatters.h"
#include "devpath/to_text/node_view.h"
#include "devpath/to_text/node_value_text.h"
#include "devpath/hardware_acpi_layout.h"
#include "format.h"
#include "memory_pool.h"

namespace {

// Turns hardware, ACPI and vendor-defined nodes into text. Each formatter takes a NODE_VIEW of its
// node, reads fields at fixed offsets and appends pieces to the caller's TEXT_BUFFER in the order
// in which they must appear. Formatters return nothing, so the buffer is the only state that
// passes from one step to the next. The ACPI formatters split a 32-bit id into a vendor half (low
// 16 bits) and a product half (high 16 bits): 0x0A0341D0 has product 0x0A03. Vendor nodes of three
// types share one formatter, which first offers messaging nodes to the named forms.
constexpr UINT32 ProductNumber(UINT32 EisaId) { return EisaId >> 16; }

}  // namespace

// Three 5-bit letters (code − 0x40) and four hexadecimal digits.
VOID EisaIdToText(UINT32 EisaId, CHAR16 (&Text)[kHidTextBytes / sizeof(CHAR16)]) {
  // 0x0A0341D0 has the low half 0x41D0, whose 5-bit groups are 0x10, 0x0E and 0x10. Adding 0x40
  // gives P, N, P, and the product gives 0A03, so the text is PNP0A03.
  FormatUnicodeBytes(Text, kHidTextBytes, u"%c%c%c%04X", ((EisaId >> 10) & 0x1F) + 0x40,
                     ((EisaId >> 5) & 0x1F) + 0x40, (EisaId & 0x1F) + 0x40, ProductNumber(EisaId));
}

namespace {

// Completes the "Ven" prefix: VenHw, VenMsg or VenMedia. The default keeps the %s argument from
// ever being NULL.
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

}  // namespace

// The text gives the device before the function, although the UEFI node stores the function byte
// first.
VOID EFIAPI NodeToTextPci(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                          BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  TextBufferAppend(Text, u"Pci(0x%x,0x%x)", View.Read8(kPciDeviceOffset),
                   View.Read8(kPciFunctionOffset));
}

VOID EFIAPI NodeToTextPcCard(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                             BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  TextBufferAppend(Text, u"PcCard(0x%x)", View.Read8(kPcCardFunctionOffset));
}

VOID EFIAPI NodeToTextMemoryMapped(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                                   BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  TextBufferAppend(Text, u"MemoryMapped(0x%x,0x%lx,0x%lx)", View.Read32(kMemoryMappedTypeOffset),
                   View.Read64(kMemoryMappedStartOffset), View.Read64(kMemoryMappedEndOffset));
}

VOID EFIAPI NodeToTextVendor(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                             BOOLEAN AllowShortcuts) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  // A local copy: the GUID sits at an odd offset in many paths.
  const EFI_GUID Guid = View.ReadGuid(kVendorGuidOffset);
  // TRUE means the node is finished, even when the named form appended nothing, so the Ven form
  // must not follow it.
  if (Node->Type == MESSAGING_DEVICE_PATH && AllowShortcuts &&
      AppendMessagingVendorShortcut(Text, View, Guid)) {
    return;
  }
  TextBufferAppend(Text, u"Ven%s(%g", VendorTypeWord(Node->Type), &Guid);
  // The comma belongs to the payload: a node that ends after its GUID reads VenHw(guid), with no
  // empty second field.
  if (View.Length != kVendorNodeMinimumLength) {
    TextBufferAppend(Text, u",");
    AppendHexField(Text, View, kVendorNodeMinimumLength, View.BytesFrom(kVendorNodeMinimumLength));
  }
  TextBufferAppend(Text, u")");
}

VOID EFIAPI NodeToTextCtrl(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  TextBufferAppend(Text, u"Ctrl(0x%x)", View.Read32(kCtrlNumberOffset));
}

VOID EFIAPI NodeToTextBMC(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                          BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  TextBufferAppend(Text, u"BMC(0x%x,0x%lx)", View.Read8(kBmcInterfaceTypeOffset),
                   View.Read64(kBmcBaseAddressOffset));
}

VOID EFIAPI NodeToTextAcpi(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                           BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  const UINT32 Hid = View.Read32(kAcpiHidOffset);
  const UINT32 Uid = View.Read32(kAcpiUidOffset);
  // Names and the PNP prefix hold only for ids of the PNP vendor. Other vendors show the raw
  // 32-bit id, padded to eight digits.
  if ((Hid & 0xFFFF) != kPnpVendorHalf) {
    TextBufferAppend(Text, u"Acpi(0x%08x,0x%x)", Hid, Uid);
    return;
  }
  // The table is searched by product number alone, so the vendor half has to be checked first.
  if (const CHAR16 *Name = FindNodeValueName(AcpiShortcutNames, ProductNumber(Hid))) {
    TextBufferAppend(Text, u"%s(0x%x)", Name, Uid);
    return;
  }
  TextBufferAppend(Text, u"Acpi(PNP%04x,0x%x)", ProductNumber(Hid), Uid);
}

VOID EFIAPI NodeToTextAcpiEx(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node,
                             BOOLEAN DisplayOnly, BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  const UINT32 Hid = View.Read32(kAcpiHidOffset);
  const UINT32 Uid = View.Read32(kAcpiUidOffset);
  const UINT32 Cid = View.Read32(kAcpiCidOffset);
  // Each string is read only when it ends inside the node; the walker has
  // checked that all three do.
  const UINTN UidAt = View.NextAsciiText(kAcpiExStringsOffset);
  // The strings lie in the node as Hid, Uid, Cid, and each starts just after the NUL of the one
  // before. The offsets must therefore be found in this order, though the full text below prints
  // Cid before Uid.
  const UINTN CidAt = View.NextAsciiText(UidAt);
  const CHAR8 *HidString = View.Ascii(kAcpiExStringsOffset);
  const CHAR8 *UidString = View.Ascii(UidAt);
  const CHAR8 *CidString = View.Ascii(CidAt);

  // Root bridges get a short name in display text only, because that form leaves out the Hid and
  // Cid. It is tried before the AcpiExp and AcpiEx forms, which would otherwise take these nodes.
  if (DisplayOnly) {
    const UINT32 HidProduct = ProductNumber(Hid);
    const UINT32 CidProduct = ProductNumber(Cid);
    const CHAR16 *Root = nullptr;
    // Hid outranks Cid. A PCIe root often carries the PCI root id as its Cid, and without the
    // second Hid test it would be shown as PciRoot.
    if (HidProduct == kPciRootProduct ||
        (CidProduct == kPciRootProduct && HidProduct != kPcieRootProduct)) {
      Root = u"PciRoot";
    } else if (HidProduct == kPcieRootProduct || CidProduct == kPcieRootProduct) {
      Root = u"PcieRoot";
    }
    if (Root != nullptr) {
      // A nonzero number wins over the string. With Uid 0 and an empty UidString the result is
      // PciRoot().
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
  // A zero id converts to @@@0000, which is why branches below test Hid and Cid for zero before
  // using these texts.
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

  // Each of the three ids shows its number when nonzero and its string otherwise. Hid 0 with
  // HidString "ACME0001", Cid 0x030341D0 and Uid 1 gives AcpiEx(ACME0001,PNP0303,0x1).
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

  // The full form keeps all six values, numbers first and then strings, so neither kind hides the
  // other.
  TextBufferAppend(Text, u"AcpiEx(%s,%s,0x%x,%a,%a,%a)", HidText, CidText, Uid, HidString,
                   CidString, UidString);
}

VOID EFIAPI NodeToTextAcpiAdr(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                              BOOLEAN) {
  const NODE_VIEW View = NODE_VIEW::Of(Node);
  // Trailing bytes that do not make a whole UINT32 are not an ADR.
  const UINTN Count = View.Length < kAcpiAdrNodeMinimumLength
                          ? 1
                          : 1 + (View.Length - kAcpiAdrNodeMinimumLength) / kAcpiAdrValueSize;
  // With 9 bytes beyond the minimum length, Count is 1 + 9 / 4 = 3 and the last byte is ignored.
  // The length test above keeps the unsigned subtraction from wrapping on a short node.
  TextBufferAppend(Text, u"AcpiAdr(0x%x", View.Read32(kAcpiAdrFirstOffset));
  for (UINTN Index = 1; Index < Count; ++Index) {
    TextBufferAppend(Text, u",0x%x", View.Read32(kAcpiAdrFirstOffset + kAcpiAdrValueSize * Index));
  }
  TextBufferAppend(Text, u")");
}
