#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/node_test_support.h"
#include "devpath/from_text/text_to_node_table.h"
#include "host/firmware/host_pool.h"

namespace {

using namespace node_test;

const std::u16string kGuidText = u"12345678-9ABC-DEF0-1122-334455667788";
const Bytes kGuid = Guid("12345678-9ABC-DEF0-1122-334455667788");
// Type GUIDs that the four named RAM disk forms store by themselves. The PersistentVirtualCd row
// gives kGuidText as a fourth parameter and still expects kPersistentCd, so such a parameter has
// no effect.
const Bytes kVirtualDisk = Guid("77AB535A-45FC-624B-5560-F7B281D1F96E");
const Bytes kVirtualCd = Guid("3D5ABD30-4175-87CE-6D64-D2ADE523C4BB");
const Bytes kPersistentDisk = Guid("5CEA02C9-4D07-69D3-269F-4496FBE096F9");
const Bytes kPersistentCd = Guid("08018188-42CD-BB48-100F-5387D53DED3D");

// A RAM disk node: start and end at the unaligned offsets 4 and 12.
Bytes RamDisk(const Bytes &Type, const std::string &Instance) {
  // The length 0x26 is 4 + 8 + 8 + 16 + 2 = 38. Start and end are fixed at 0x1000 and 0x1FFF, so a
  // row that uses this helper must have those values in its text. Instance is hex with the low
  // byte first.
  return Hex({"04092600", "0010000000000000", "FF1F000000000000", Type, Instance});
}

const std::vector<ParseCase> &NodeCases() {
  // HD keeps start and size ahead of the signature, though the text gives the signature first. MBR
  // ends the node with 01 01 and GPT with 02 02; another format is read as a number into the last
  // byte, so 3 gives 00 03 and mbr gives 00 00, with the signature left zero. A GUID in braces is
  // not accepted. BBS stores the status flag before the description, and its length is 8 +
  // characters + NUL: Boot gives 13, or 0x0D.
  static const std::vector<ParseCase> Cases = {
      // HD: the format decides MBRType, SignatureType and how the signature is read.
      {"HdMbr", u"HD", u"1,MBR,0xA1B2C3,0x800,0x100000",
       Hex({"04012A00", "01000000", "0008000000000000", "0000100000000000", "C3B2A100", Zeros(12),
            "01 01"})},
      {"HdMbrSignatureKeepsLow32Bits", u"HD", u"1,MBR,0x1FFFFFFFF,0,0",
       Hex({"04012A00", "01000000", Zeros(16), "FFFFFFFF", Zeros(12), "01 01"})},
      {"HdGpt", u"HD", u"2,GPT," + kGuidText + u",0x22,0x1000",
       Hex({"04012A00", "02000000", "2200000000000000", "0010000000000000", kGuid, "02 02"})},
      {"HdGptBadGuid", u"HD", u"2,GPT,{" + kGuidText + u"},0,0",
       Hex({"04012A00", "02000000", Zeros(16), Zeros(16), "02 02"})},
      {"HdLowercaseFormatIsNumber", u"HD", u"1,mbr,5,0,0",
       Hex({"04012A00", "01000000", Zeros(32), "00 00"})},
      {"HdNumericFormatSkipsSignature", u"HD", u"1,3,5,0,0",
       Hex({"04012A00", "01000000", Zeros(32), "00 03"})},
      {"HdRenderedUnsignedForm", u"HD", u"1,0,0,0x800,0x100000",
       Hex({"04012A00", "01000000", "0008000000000000", "0000100000000000", Zeros(16), "00 00"})},
      {"HdEmpty", u"HD", u"", Hex({"04012A00", Zeros(38)})},

      {"CdromEmpty", u"CDROM", u"", Hex({"04021800", Zeros(20)})},
      {"Cdrom", u"CDROM", u"1,0x10,0x20",
       Hex({"04021800", "01000000", "1000000000000000", "2000000000000000"})},

      {"VenMedia", u"VenMedia", kGuidText + u",0A0B", Hex({"04031600", kGuid, "0A0B"})},
      {"Media", u"Media", kGuidText, Hex({"04051400", kGuid})},
      {"MediaBadGuid", u"Media", u"1234", Hex({"04051400", Zeros(16)})},
      {"FvFile", u"FvFile", kGuidText, Hex({"04061400", kGuid})},
      {"Fv", u"Fv", kGuidText, Hex({"04071400", kGuid})},

      {"Offset", u"Offset", u"0x200,0x3FF",
       Hex({"04081800", "00000000", "0002000000000000", "FF03000000000000"})},
      {"OffsetOverflowIsAllOnes", u"Offset", u"18446744073709551616,0xFFFFFFFFFFFFFFFF",
       Hex({"04081800", "00000000", "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF"})},

      // RAM disks: the four named forms fix the type GUID.
      {"RamDisk", u"RamDisk", u"0x1000,0x1FFF,0," + kGuidText, RamDisk(kGuid, "0000")},
      {"RamDiskInstanceTruncated", u"RamDisk", u"0x1000,0x1FFF,0x10001",
       RamDisk(Zeros(16), "0100")},
      {"VirtualDisk", u"VirtualDisk", u"0x1000,0x1FFF,0", RamDisk(kVirtualDisk, "0000")},
      {"VirtualCd", u"VirtualCD", u"0x1000,0x1FFF,0", RamDisk(kVirtualCd, "0000")},
      {"VirtualCdSameAsRamDisk", u"RamDisk",
       u"0x1000,0x1FFF,0,3D5ABD30-4175-87CE-6D64-D2ADE523C4BB", RamDisk(kVirtualCd, "0000")},
      {"PersistentVirtualDisk", u"PersistentVirtualDisk", u"0x1000,0x1FFF,2",
       RamDisk(kPersistentDisk, "0200")},
      {"PersistentVirtualCd", u"PersistentVirtualCD", u"0x1000,0x1FFF,3," + kGuidText,
       RamDisk(kPersistentCd, "0300")},

      // BBS: device type keywords, else a number; description stored as ASCII.
      {"BbsHd", u"BBS", u"HD,Boot,0", Hex({"05010D00", "0200", "0000", "426F6F7400"})},
      {"BbsNumberEmptyDescription", u"BBS", u"0x80,,1", Hex({"05010900", "8000", "0100", "00"})},
      {"BbsLowercaseIsNumber", u"BBS", u"hd,,0", Hex({"05010900", "0000", "0000", "00"})},
      {"BbsFloppy", u"BBS", u"Floppy,A,0", Hex({"05010A00", "0100", "0000", "4100"})},
      {"BbsCdrom", u"BBS", u"CDROM,A,0", Hex({"05010A00", "0300", "0000", "4100"})},
      {"BbsPcmcia", u"BBS", u"PCMCIA,A,0", Hex({"05010A00", "0400", "0000", "4100"})},
      {"BbsUsb", u"BBS", u"USB,A,0", Hex({"05010A00", "0500", "0000", "4100"})},
      {"BbsNetwork", u"BBS", u"Network,Disk,0x100",
       Hex({"05010D00", "0600", "0001", "4469736B00"})},
      {"BbsWideNumbersTruncated", u"BBS", u"0x12345,A,0x10001",
       Hex({"05010A00", "4523", "0100", "4100"})},
      {"BbsDescriptionLowBytes", u"BBS", u"1,\u00e9\u4e2d",
       Hex({"05010B00", "0100", "0000", "E92D00"})},

      // SATA: an empty multiplier port means none (0xFFFF).
      {"SataEmptyMultiplier", u"Sata", u"0,,0", Hex({"03120A00", "0000 FFFF 0000"})},
      {"SataZeroMultiplier", u"Sata", u"0,0,0", Hex({"03120A00", "0000 0000 0000"})},
      {"SataPortOnly", u"Sata", u"1", Hex({"03120A00", "0100 FFFF 0000"})},
      {"SataTruncated", u"Sata", u"0x1FFFF,2,3", Hex({"03120A00", "FFFF 0200 0300"})},
  };
  return Cases;
}

class MediaBbsParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MediaBbsParse, BuildsTheNodeByteForByte) {
  // One allocation is the whole budget: these nodes get their final size at once, with no growth
  // and no temporary pool blocks.
  EXPECT_EQ(ExpectParsesByteForByte(GetParam()).Attempts, 1u);
}

TEST_P(MediaBbsParse, AllocationFailureReturnsNullAndHoldsNothing) {
  ExpectParseAllocationFailuresAreClean(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, MediaBbsParse, ::testing::ValuesIn(NodeCases()), CaseLabel);

// A description of 65,526 characters fills the node to 65,535 bytes; one more
// cannot be counted by the 16-bit Length and is refused before any allocation.
class BbsLimit : public ::testing::TestWithParam<LIMIT_CASE> {
 protected:
  NativePoolScope Scope;
};

TEST_P(BbsLimit, RefusesDescriptionsPastTheNodeLimit) {
  const LIMIT_CASE &Case = GetParam();
  ParseResult Result = Parse(Case.Name, Case.Text);
  ASSERT_EQ(Result.Built, Case.Length != 0);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
  if (Case.Length == 0) {
    EXPECT_EQ(Result.Attempts, 0u) << "a refused description must not allocate";
    return;
  }
  ASSERT_EQ(Result.Node.size(), Case.Length);
  EXPECT_EQ(Result.Node[6], 0x01);  // the status flag after the long text
  EXPECT_EQ(Result.Node[Case.Length - 2], 'D');
  EXPECT_EQ(Result.Node.back(), 0);
}

// The node's 9 bytes besides the description, and the description.
LIMIT_CASE BbsCase(const char *Label, size_t DescriptionLength, bool Built) {
  return {Label, u"BBS", u"HD," + std::u16string(DescriptionLength, u'D') + u",0x1",
          Built ? 9 + DescriptionLength : 0};
}

INSTANTIATE_TEST_SUITE_P(Lengths, BbsLimit,
                         ::testing::Values(BbsCase("Largest", 65526, true),
                                           BbsCase("OneTooMany", 65527, false),
                                           BbsCase("FarTooMany", 300000, false)),
                         LimitCaseName);

}  // namespace
