// The strict text check: a table of texts that the lenient parsers would turn
// into something else, each with where and why it is refused; texts that
// convert as written pass; and nothing that the library renders is refused.
#include "host/devpath/device_path_text_check.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "devpath/round_trip/round_trip_support.h"
#include "host/firmware/host_pool.h"

// Failures name the reason by its word.
static void PrintTo(TEXT_FINDING_REASON Reason, std::ostream *Out) {
  *Out << TextFindingReasonWord(Reason);
}

namespace {

using round_trip::Narrow;

// One refused text. Node selects how CheckDevicePathText reads it: true as a single node, false as
// a whole path. Offset counts UTF-16 units from the start of Text.
struct FINDING_CASE {
  const char *Label;
  std::u16string Text;
  bool Node;
  size_t Offset;  // of the first finding
  TEXT_FINDING_REASON Reason;
};

// GoogleTest finds this overload through the argument's namespace and prints the label instead of
// the bytes of the struct.
void PrintTo(const FINDING_CASE &Case, std::ostream *Out) { *Out << Case.Label; }

// Gives one line per finding and an empty string for none. The tests for accepted texts compare
// the result with "", so a failure shows every finding and not just a count.
std::string Describe(const std::vector<DEVICE_PATH_TEXT_FINDING> &Findings) {
  std::string Out;
  for (const DEVICE_PATH_TEXT_FINDING &Finding : Findings) {
    Out += "\n  " + std::to_string(Finding.Offset) + " " + TextFindingReasonWord(Finding.Reason) +
           ": " + Finding.Message;
  }
  return Out;
}

using enum TEXT_FINDING_REASON;

// Offsets point at the start of what is refused, mostly a name or a parameter. In
// PciRoot(0)/Foo(1) the first node takes units 0 to 9 and the slash 10, so Foo is at 11. An
// unclosed parenthesis is reported at the parenthesis itself: PciRoot(0)/Pci( puts it at 14.
// Single characters count too: in the SsidCut row the name starts at 6 and 32 units are kept, so
// the first lost one is at 6 + 32 = 38.
const FINDING_CASE kFindingCases[] = {
    // Node names and parentheses.
    {"LowerCaseName", u"pci(0x1F,0x2)", false, 0, UnknownNodeName},
    {"UnknownNameInPath", u"PciRoot(0)/Foo(1)", false, 11, UnknownNodeName},
    {"ParenthesisWithoutName", u"(1)", true, 0, UnknownNodeName},
    {"FilePathWithParentheses", u"\\EFI\\a(1).efi", false, 0, UnknownNodeName},
    {"UnclosedParenthesis", u"Pci(0x1F", false, 3, UnbalancedParenthesis},
    {"UnclosedSwallowsThePath", u"PciRoot(0)/Pci(1,2/Pci(3,4)", false, 14, UnbalancedParenthesis},
    {"TextAfterNode", u"Pci(1,2)x", true, 8, TextAfterNode},
    // Numbers.
    {"DeviceTooLarge", u"Pci(0x1FFFF,0x2)", false, 4, NumberTooLarge},
    {"FunctionTooLarge", u"Pci(0x1F,256)", false, 9, NumberTooLarge},
    {"Above64Bits", u"Fibre(0x10000000000000000,0)", true, 6, NumberTooLarge},
    {"DecimalStopsAtLetter", u"Pci(1F,2)", true, 4, NotANumber},
    {"HexWithoutDigits", u"Ctrl(0x)", true, 5, NotANumber},
    {"TabBeforeNumber", u"Ctrl(\t0x10)", true, 5, NotANumber},
    {"SignedNumber", u"Scsi(-1,0)", true, 5, NotANumber},
    {"HexOnlyNumberTooLarge", u"BMC(0,FFFFFFFFFFFFFFFFF)", true, 6, NumberTooLarge},
    {"DriveBayPast256", u"SAS(0x12,0,0,SATA,External,Expanded,257,0)", true, 36, NumberTooLarge},
    {"LocationBitsLost", u"SasEx(0x12,0,0,SAS,2,Direct,1)", true, 19, NumberTooLarge},
    // Fixed forms.
    {"MalformedGuid", u"HD(1,GPT,not-a-guid,0x800,0x1000)", false, 9, MalformedValue},
    {"GuidWithBrace", u"Fv(12345678-9ABC-DEF0-1122-334455667788})", true, 3, MalformedValue},
    {"Ipv4ByteTooLarge", u"IPv4(300.1.1.1)", false, 5, MalformedValue},
    {"Ipv4PrefixDropped", u"IPv4(1.2.3.4/24)", true, 5, MalformedValue},
    {"Ipv6NineGroups", u"IPv6(1:2:3:4:5:6:7:8:9)", true, 5, MalformedValue},
    {"Ipv6TwoGaps", u"IPv6(1::2::3)", true, 5, MalformedValue},
    {"MacTooShort", u"MAC(0011223344,1)", true, 4, MalformedValue},
    {"MacDigitsDropped", u"MAC(00112233445566,1)", true, 4, MalformedValue},
    {"MacLengthOfItsType", u"MAC(001122334455,6)", true, 4, MalformedValue},
    {"BluetoothShort", u"Bluetooth(0011)", true, 10, MalformedValue},
    {"OddVendorData", u"VenHw(12345678-9ABC-DEF0-1122-334455667788,ABC)", true, 43, MalformedValue},
    {"OddGenericData", u"HardwarePath(7,123)", true, 15, MalformedValue},
    {"FourLetterEisaId", u"Acpi(ACPI0004,1)", true, 5, MalformedValue},
    {"EisaIdWrittenAsNumber", u"Acpi(0x41D0,0)", true, 5, MalformedValue},
    {"AcpiExpCidStartingWithZero", u"AcpiExp(PNP0A03,0x1234,XYZ)", true, 16, MalformedValue},
    {"Eui64GroupTooWide", u"NVMe(1,123-4)", true, 7, MalformedValue},
    {"Eui64NineGroups", u"NVMe(1,1-2-3-4-5-6-7-8-9)", true, 7, MalformedValue},
    {"MbrSignatureTooLarge", u"HD(1,MBR,0x100000000,0,0)", true, 9, NumberTooLarge},
    {"DnsOtherFamily", u"Dns(1.2.3.4,fe80::1)", true, 12, MalformedValue},
    {"DnsEmptyServer", u"Dns(1.2.3.4,,5.6.7.8)", true, 12, MalformedValue},
    // Keywords.
    {"LowerCaseSignatureType", u"HD(1,mbr,5,0,0)", true, 5, UnknownKeyword},
    {"LowerCaseAtaChannel", u"Ata(primary,Master,0)", true, 4, UnknownKeyword},
    {"UnknownFlowControl", u"UartFlowCtrl(xonxoff)", true, 13, UnknownKeyword},
    {"ParityWordOfAnotherLetter", u"Uart(9600,8,Nonsense,1)", true, 12, UnknownKeyword},
    {"StopBitsDefault", u"Uart(9600,8,N,DEFAULT)", true, 14, UnknownKeyword},
    {"IscsiChapLowerCase", u"iSCSI(t,1,0,None,None,none,TCP)", true, 22, UnknownKeyword},
    {"IscsiProtocolUdp", u"iSCSI(t,1,0,None,None,None,UDP)", true, 27, UnknownKeyword},
    {"Ipv4StaticLowerCase", u"IPv4(1.2.3.4,TCP,static)", true, 17, UnknownKeyword},
    {"BbsLowerCaseType", u"BBS(hd,,0)", true, 4, UnknownKeyword},
    // Parameters the parser ignores.
    {"UriEndsAtComma", u"Uri(http://example.com/a,b)", true, 25, ExtraParameter},
    {"ThirdPciParameter", u"Pci(1,2,3)", true, 8, ExtraParameter},
    {"TerminalTakesNothing", u"VenVt100(anything)", true, 9, ExtraParameter},
    {"AcpiAdrAfterEmpty", u"AcpiAdr(1,,3)", true, 11, IgnoredParameter},
    {"GatewayWithoutMask", u"IPv4(1.2.3.4,TCP,Static,1.2.3.5,10.0.0.1)", true, 32,
     IgnoredParameter},
    {"PrefixWithoutGateway", u"IPv6(::1,TCP,Static,::2,64)", true, 24, IgnoredParameter},
    {"HdSignatureNotRead", u"HD(1,3,5,0,0)", true, 7, IgnoredParameter},
    {"TopologyOfNoKind", u"SAS(0x12,0,0,NoTopology,External,0,0,0)", true, 24, IgnoredParameter},
    // Texts the node keeps otherwise.
    {"CharacterAboveLatin1", u"Wi-Fi(a\u0100b)", true, 7, CharacterNotKept},
    {"SsidCut", u"Wi-Fi(" + std::u16string(33, u'S') + u")", true, 38, TextTooLong},
};

// Value-parameterized, so each row of the table runs and fails as a test of its own.
class TextCheckFinds : public ::testing::TestWithParam<FINDING_CASE> {};

// Only the first finding is compared. A text may have further ones, which are free to change; they
// appear in the failure output through Describe.
TEST_P(TextCheckFinds, FirstFindingAtItsOffset) {
  const FINDING_CASE &Case = GetParam();
  const std::vector<DEVICE_PATH_TEXT_FINDING> Findings = CheckDevicePathText(Case.Text, Case.Node);
  // Must be an ASSERT: the lines below index element 0, which does not exist when nothing was
  // found.
  ASSERT_FALSE(Findings.empty()) << Narrow(Case.Text);
  EXPECT_EQ(Findings[0].Reason, Case.Reason) << Describe(Findings);
  EXPECT_EQ(Findings[0].Offset, Case.Offset) << Describe(Findings);
  EXPECT_FALSE(Findings[0].Message.empty());
}

// The label becomes part of the test's name, so a new row needs a label that is unique in the
// table and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, TextCheckFinds, ::testing::ValuesIn(kFindingCases),
                         [](const auto &Info) { return std::string(Info.param.Label); });

// Texts a person writes that convert as written, including the forms that
// differ from the rendered ones: decimal, leading blanks, lower-case hex,
// empty parameters (their documented defaults) and file paths.
const char16_t *const kCleanTexts[] = {
    u"",
    (u"PciRoot(0)/Pci(31,2)/Sata(0,,0)/HD(1,GPT,a1b2c3d4-e5f6-4789-abcd-ef0123456789,0x800,"
     u"0x100000)/\\EFI\\BOOT\\BOOTX64.EFI"),
    u"Pci( 0x1f, 2)",
    u"Pci()",
    u"Pci(1,2,)",
    u"\\EFI\\BOOT\\BOOTX64.EFI",
    u"/Pci(0,0)//,,Pci(1,0)/",
    u"Acpi(pnp0a03,0)",
    u"AcpiAdr(1,2,3)",
    u"IPv4(192.168.000.001,UDP,DHCP)",
    u"IPv6(::,6,StatefulAutoConfigure,fe80::1,64,::)",
    u"Dns(1.2.3.4,)",
    u"Uart(DEFAULT,DEFAULT,Even,1.5)",
    u"SAS(0x12,0,0,NoTopology,0,0,0,0)",
    u"SAS(0x12,0,0,SATA,External,Expanded,256,0)",
    u"HD(1,MBR,0xA1B2C3,0x800,0x100000)",
    u"HD(1,3,0,0,0)",
    u"NVMe(1,AB)",
    u"UsbWwid(1,2,3,\"AB\")",
    u"Wi-Fi(caf\u00E9)",
};

TEST(TextCheckPasses, TextsThatConvertAsWritten) {
  // Every text is checked as a whole path, which is why separators, several nodes and the empty
  // text can stand in the same list.
  for (const char16_t *Text : kCleanTexts) {
    EXPECT_EQ(Describe(CheckDevicePathText(Text, false)), "") << Narrow(Text);
  }
}

// What the library renders is never refused: every corpus node that
// round-trips, rendered with and without shortcuts, alone and as one path.
// The one exception is by design: a file path whose name holds "(" reads
// like a mistyped node name, and strict refuses both alike.
bool Checkable(const round_trip::Bytes &Node) {
  // Keeps out nodes that have no text to check: an empty one, and the end-of-path node (type 0x7F,
  // subtype 0xFF), which only closes a path.
  if (Node.empty() || round_trip::IsKind(Node, 0x7F, 0xFF)) return false;
  // Type 4, subtype 4 is a file path node. Its name is written bare, so one with a parenthesis
  // meets the same refusal as the FilePathWithParentheses row above.
  if (round_trip::IsKind(Node, 4, 4)) {
    for (const std::u16string &Name : round_trip::ShownStrings(Node)) {
      if (Name.find(u'(') != std::u16string::npos) return false;
    }
  }
  return true;
}
// Scope is a member so that the pool is in place before the body parses its first node and stays
// until the body is done.
class RenderedTextsPass : public ::testing::Test {
 protected:
  NativePoolScope Scope;
};

TEST_F(RenderedTextsPass, EveryRoundTrippingCorpusNode) {
  // Filled from two sources: the text families, which are parsed into bytes first, and the byte
  // images, which are taken as they are and so bring in nodes that were not made from a text here.
  std::vector<round_trip::Bytes> Nodes;
  for (const round_trip::TEXT_FAMILY &Family : round_trip::TextFamilies()) {
    for (const std::u16string &Text : Family.Members) Nodes.push_back(round_trip::ParseNode(Text));
  }
  for (const round_trip::BYTE_IMAGE &Image : round_trip::ByteImages()) Nodes.push_back(Image.Node);
  size_t Checked = 0;
  for (const round_trip::Bytes &Node : Nodes) {
    if (!Checkable(Node)) continue;
    for (BOOLEAN Shortcuts : {FALSE, TRUE}) {
      // The exceptions depend on the shortcut setting, so this sits inside the inner loop: a node
      // excepted in one rendering is still checked in the other. Each node thus adds 0, 1 or 2 to
      // Checked.
      if (round_trip::FindException(Node, Shortcuts != FALSE) != nullptr) continue;
      const std::u16string Text = round_trip::RenderNode(Node, Shortcuts);
      EXPECT_EQ(Describe(CheckDevicePathText(Text, true)), "")
          << Narrow(Text) << " from " << round_trip::HexOf(Node);
      ++Checked;
    }
  }
  // Without a lower bound the test would also pass if the corpus were empty or the filters above
  // skipped everything.
  EXPECT_GT(Checked, 1000u);
}

TEST_F(RenderedTextsPass, CorpusNodesAsOnePath) {
  round_trip::Bytes Path;
  size_t Count = 0;
  for (const round_trip::TEXT_FAMILY &Family : round_trip::TextFamilies()) {
    // A sample: the rendering of a long path grows its buffer piece by piece.
    for (const std::u16string &Text : round_trip::Sample(Family, 8)) {
      const round_trip::Bytes Node = round_trip::ParseNode(Text);
      // One byte path serves both renderings below, so a node excepted under either setting has to
      // stay out, unlike in the test above, where the settings are judged one by one.
      if (!Checkable(Node) || round_trip::FindException(Node, false) != nullptr ||
          round_trip::FindException(Node, true) != nullptr) {
        continue;
      }
      // Puts an end-of-instance node (type 0x7F, subtype 1, length 4) before every fifth node
      // kept, so the text also holds instance separators. Since Count is raised first, the
      // earliest one comes before the fifth node and the path never begins with a separator.
      if (++Count % 5 == 0) Path.insert(Path.end(), {0x7F, 0x01, 4, 0});
      Path.insert(Path.end(), Node.begin(), Node.end());
    }
  }
  // The end-of-path node must come last and once: it closes the path for the conversion below.
  Path.insert(Path.end(), {0x7F, 0xFF, 4, 0});
  for (BOOLEAN Shortcuts : {FALSE, TRUE}) {
    CHAR16 *Text =
        ConvertDevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path.data()),
                                Path.size(), FALSE, Shortcuts, nullptr);
    // Stops the test here, because the next line reads Text up to its terminator.
    ASSERT_NE(Text, nullptr);
    // The converted text is a pool buffer that the caller frees. It is copied first because the
    // check and its failure message run after PoolFree.
    const std::u16string Wide = Text;
    PoolFree(Text);
    EXPECT_EQ(Describe(CheckDevicePathText(Wide, false)), "");
  }
}

}  // namespace
