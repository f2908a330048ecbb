// Media and BBS nodes rendered through their rows.
#include <gtest/gtest.h>

#include "devpath/to_text/node_formatters.h"
#include "devpath/to_text/node_case_support.h"
#include "support/node_test_support.h"

namespace {

using namespace node_test;
using namespace node_case;

const std::string kGuidText = "7CE88FB3-4BD7-4679-87A8-A8D8DEE50D2B";

Bytes HardDrive(UINT32 PartitionNumber, const Bytes &Signature, UINT8 MbrType,
                UINT8 SignatureType) {
  // Start and size are fixed at 0x800 and 0x100000. Signature must be exactly 16 bytes: nothing
  // pads it, and a shorter one would shift the two type bytes that follow.
  return Node(
      4, 1,
      {Le(PartitionNumber, 4), Le(0x800, 8), Le(0x100000, 8), Signature, {MbrType, SignatureType}});
}

// Eight hex digits plus 24 zero digits make the 16-byte signature field. The digits are in stored
// order: 78563412 is read as a little-endian number and prints as 0x12345678.
Bytes Mbr(const std::string &FirstFourBytes) { return Hex({FirstFourBytes, std::string(24, '0')}); }

Bytes RamDisk(const Bytes &TypeGuid, UINT16 Instance) {
  // TypeGuid must be 16 bytes so that Instance lands right behind it. The instance prints in
  // decimal, 65535 and not 0xFFFF, while the two addresses print in hex.
  return Node(4, 9, {Le(0x1000, 8), Le(0x1FFF, 8), TypeGuid, Le(Instance, 2)});
}

// The parameters follow the order of the text, BBS(type,description,status), whereas the node
// stores the status flag before the description. The final zero ends the string.
Bytes Bbs(UINT16 DeviceType, const std::string &Description, UINT16 StatusFlag) {
  return Node(5, 1, {Le(DeviceType, 2), Le(StatusFlag, 2), Ascii(Description), {0}});
}

class MediaBbsRender : public testing::TestWithParam<RENDER_CASE> {};

TEST_P(MediaBbsRender, RendersExpectedText) { ExpectRendersAsExpected(GetParam()); }

TEST_P(MediaBbsRender, EveryAllocationFailureIsReported) {
  ExpectRenderAllocationFailuresAreReported(GetParam());
}

TEST_P(MediaBbsRender, TruncatedNodeIsNeverReadPast) { ExpectTruncationsStayInside(GetParam()); }

// Each row is name, node, DisplayOnly and expected text; a last true marks the odd-address cases.
// For a hard drive, SignatureType 1 prints the first four signature bytes as a number and 2 prints
// all 16 as a GUID. Types 0 and 255 print in decimal with 0 in place of the signature, even if its
// bytes are set. DisplayOnly drops the start and size of a CDROM and the status flag of a BBS
// node. A file path ends at its first NUL or its last whole character: abc plus the lone byte 'd'
// gives abc.
const RENDER_CASE kCases[] = {
    // Hard drive: by SignatureType; MBRType is not shown.
    {"HdMbr", HardDrive(1, Mbr("78563412"), 1, 1), FALSE, "HD(1,MBR,0x12345678,0x800,0x100000)"},
    {"HdMbrLeadingZeros", HardDrive(3, Mbr("01000000"), 0, 1), FALSE,
     "HD(3,MBR,0x00000001,0x800,0x100000)"},
    {"HdGpt", HardDrive(2, Guid(kGuidText), 2, 2), FALSE,
     "HD(2,GPT," + kGuidText + ",0x800,0x100000)", true},
    {"HdNoSignature", HardDrive(1, Mbr("78563412"), 1, 0), FALSE, "HD(1,0,0,0x800,0x100000)"},
    {"HdUnnamedSignatureType", HardDrive(1, Zeros(16), 0, 0xFF), TRUE,
     "HD(1,255,0,0x800,0x100000)"},
    // PartitionNumber is a UINT32: no minus sign above the signed range.
    {"HdLargestPartitionNumber", HardDrive(0xFFFFFFFF, Zeros(16), 0, 0), FALSE,
     "HD(4294967295,0,0,0x800,0x100000)"},
    {"HdFullWidthSizes",
     Node(4, 1, {Le(1, 4), Le(0xFFFFFFFFFFFFFFFF, 8), Le(0x123456789A, 8), Zeros(16), {0, 0}}),
     FALSE, "HD(1,0,0,0xFFFFFFFFFFFFFFFF,0x123456789A)", true},

    {"Cdrom", Node(4, 2, {Le(1, 4), Le(0x10, 8), Le(0xFFFFFFFFFF, 8)}), FALSE,
     "CDROM(0x1,0x10,0xFFFFFFFFFF)"},
    {"CdromDisplayOnly", Node(4, 2, {Le(0xABCDEF01, 4), Le(0x10, 8), Le(0x20, 8)}), TRUE,
     "CDROM(0xABCDEF01)"},

    // File path: the path itself, no node name.
    {"FilePath", Node(4, 4, {Utf16(u"\\EFI\\BOOT\\BOOTX64.EFI"), {0, 0}}), FALSE,
     "\\EFI\\BOOT\\BOOTX64.EFI"},
    {"FilePathEmpty", Node(4, 4, {{0, 0}}), FALSE, ""},
    {"FilePathOddAddress", Node(4, 4, {Utf16(u"a.efi"), {0, 0}}), FALSE, "a.efi", true},
    {"FilePathStopsAtNul", Node(4, 4, {Utf16(u"ab"), {0, 0}, Utf16(u"cd"), {0, 0}}), FALSE, "ab"},
    {"FilePathNonAscii", Node(4, 4, {Hex({"E900 3201"}), {0, 0}}), FALSE, "\\x{00E9}\\x{0132}"},
    // Without the walker's check: no NUL, an odd byte at the end.
    {"FilePathWithoutNul", Node(4, 4, {Utf16(u"abc"), {'d'}}), FALSE, "abc"},
    {"FilePathWithoutNulOdd", Node(4, 4, {Utf16(u"xy")}), FALSE, "xy", true},

    {"Media", Node(4, 5, {Guid(kGuidText)}), FALSE, "Media(" + kGuidText + ")"},
    {"Fv", Node(4, 7, {Guid(kGuidText)}), FALSE, "Fv(" + kGuidText + ")", true},
    {"FvFile", Node(4, 6, {Guid("00000000-0000-0000-0000-000000000001")}), FALSE,
     "FvFile(00000000-0000-0000-0000-000000000001)"},

    {"Offset", Node(4, 8, {Zeros(4), Le(0x1000, 8), Le(0xFFFFFFFFFFFFFFFF, 8)}), FALSE,
     "Offset(0x1000,0xFFFFFFFFFFFFFFFF)"},

    // RAM disk: the four named types, then the GUID form.
    {"RamDiskVirtualDisk", RamDisk(Guid("77AB535A-45FC-624B-5560-F7B281D1F96E"), 0), FALSE,
     "VirtualDisk(0x1000,0x1FFF,0)"},
    {"RamDiskVirtualCd", RamDisk(Guid("3D5ABD30-4175-87CE-6D64-D2ADE523C4BB"), 1), FALSE,
     "VirtualCD(0x1000,0x1FFF,1)"},
    {"RamDiskPersistentVirtualDisk", RamDisk(Guid("5CEA02C9-4D07-69D3-269F-4496FBE096F9"), 2),
     FALSE, "PersistentVirtualDisk(0x1000,0x1FFF,2)"},
    {"RamDiskPersistentVirtualCd", RamDisk(Guid("08018188-42CD-BB48-100F-5387D53DED3D"), 65535),
     FALSE, "PersistentVirtualCD(0x1000,0x1FFF,65535)", true},
    {"RamDiskZeroGuid", RamDisk(Zeros(16), 0), FALSE,
     "RamDisk(0x1000,0x1FFF,0,00000000-0000-0000-0000-000000000000)"},
    // One byte off a named GUID is no longer that type.
    {"RamDiskNearMiss", RamDisk(Guid("77AB535A-45FC-624B-5560-F7B281D1F96F"), 7), FALSE,
     "RamDisk(0x1000,0x1FFF,7,77AB535A-45FC-624B-5560-F7B281D1F96F)"},
    {"RamDiskFullWidthAddresses",
     Node(4, 9, {Le(0x8000000000000000, 8), Le(0xFFFFFFFFFFFFFFFF, 8), Guid(kGuidText), Le(3, 2)}),
     FALSE, "RamDisk(0x8000000000000000,0xFFFFFFFFFFFFFFFF,3," + kGuidText + ")", true},

    // BBS: every named device type, the number fallback and the short form.
    {"BbsFloppy", Bbs(1, "A", 0), FALSE, "BBS(Floppy,A,0x0)"},
    {"BbsHd", Bbs(2, "Disk", 0x100), FALSE, "BBS(HD,Disk,0x100)"},
    {"BbsHdDisplayOnly", Bbs(2, "Disk", 0x100), TRUE, "BBS(HD,Disk)"},
    {"BbsCdrom", Bbs(3, "CD", 1), FALSE, "BBS(CDROM,CD,0x1)"},
    {"BbsPcmcia", Bbs(4, "Card", 2), FALSE, "BBS(PCMCIA,Card,0x2)"},
    {"BbsUsb", Bbs(5, "Stick", 0xFFFF), FALSE, "BBS(USB,Stick,0xFFFF)", true},
    {"BbsNetwork", Bbs(6, "PXE", 3), FALSE, "BBS(Network,PXE,0x3)"},
    {"BbsUnnamedType", Bbs(0x80, "Disk", 0x100), FALSE, "BBS(0x80,Disk,0x100)"},
    {"BbsTypeZero", Bbs(0, "", 0), TRUE, "BBS(0x0,)"},
    {"BbsTypeSeven", Bbs(7, "x", 0), FALSE, "BBS(0x7,x,0x0)"},
    // Without the walker's check: a description with no NUL stays inside the node.
    {"BbsDescriptionWithoutNul", Node(5, 1, {Le(2, 2), Le(0x100, 2), Ascii("Disk")}), FALSE,
     "BBS(HD,Disk,0x100)"},
};

// One row becomes one instance of each of the three tests above, so a case name may appear only
// once in kCases.
INSTANTIATE_TEST_SUITE_P(Nodes, MediaBbsRender, testing::ValuesIn(kCases), RenderCaseName);

// Nodes in the form the parsers build: their text must parse back to the same bytes.
const Bytes kCanonicalNodes[] = {
    HardDrive(1, Mbr("78563412"), 1, 1),
    HardDrive(0xFFFFFFFF, Guid(kGuidText), 2, 2),
    HardDrive(0x80000000, Zeros(16), 0, 0),
    HardDrive(7, Zeros(16), 0, 9),
    Node(4, 2, {Le(1, 4), Le(0x10, 8), Le(0xFFFFFFFFFF, 8)}),
    Node(4, 5, {Guid(kGuidText)}),
    Node(4, 7, {Guid(kGuidText)}),
    Node(4, 6, {Guid("00000000-0000-0000-0000-000000000001")}),
    Node(4, 8, {Zeros(4), Le(0x1000, 8), Le(0xFFFFFFFFFFFFFFFF, 8)}),
    RamDisk(Guid("77AB535A-45FC-624B-5560-F7B281D1F96E"), 0),
    RamDisk(Guid("3D5ABD30-4175-87CE-6D64-D2ADE523C4BB"), 1),
    RamDisk(Guid("5CEA02C9-4D07-69D3-269F-4496FBE096F9"), 2),
    RamDisk(Guid("08018188-42CD-BB48-100F-5387D53DED3D"), 65535),
    RamDisk(Guid(kGuidText), 3),
    Bbs(1, "A", 0),
    Bbs(2, "Disk", 0x100),
    Bbs(6, "PXE boot", 0xFFFF),
    Bbs(0x80, "Other", 3),
};

// A node fits the list only if its text is enough to rebuild it. HD text omits the MBR type, so
// the rows use 1 with MBR, 2 with GPT and 0 with other signature types, and the signature is zero
// where the text shows 0. The HdNoSignature node could not be listed: its text drops 78563412, so
// parsing has nothing to restore it from. The four leading Offset bytes are zero for the same
// reason.
TEST(MediaBbsRoundTrip, TextParsesBackToTheNode) { ExpectTextsParseBack(kCanonicalNodes); }

TEST(MediaBbsRows, EveryNodeKindHasItsFormatter) {
  // Rows are type, subtype and the function expected for that pair. The render tests see only the
  // resulting text, while this names the formatter itself. A node kind added to the cases above
  // needs a row here as well.
  ExpectFormatterRows({
      {4, 1, NodeToTextHD},
      {4, 2, NodeToTextCDROM},
      {4, 5, NodeToTextMedia},
      {4, 4, NodeToTextFilePath},
      {4, 7, NodeToTextFv},
      {4, 6, NodeToTextFvFile},
      {4, 8, NodeToTextOffset},
      {4, 9, NodeToTextRamDisk},
      {5, 1, NodeToTextBBS},
  });
}

}  // namespace
