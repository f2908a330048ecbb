// Node texts for every node name of TextToNodeTable, one family per node kind,
// spanning keywords, numbers at field boundaries and empty parameters; and node
// byte images that no parser builds. Shared by the round-trip property tests
// and the image's table comparison.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "uefi_types.h"

namespace round_trip {

using Bytes = std::vector<UINT8>;
using Texts = std::vector<std::u16string>;

// One gtest parameter. The test name is Name without its dashes ("Wi-Fi" runs as WiFi), so names
// must stay unique after that step. Except in FilePath, the part of each text before "(" must
// equal Name, and a family needs at least three texts, one or more of which must round-trip alone
// and fit inside a path.
struct TEXT_FAMILY {
  // A borrowed pointer that is never copied. The families live for the whole run, so it has to
  // point at a string literal.
  const char *Name;
  Texts Members;
};

// One gtest parameter whose Label is used unchanged as the test name, so it must be unique and
// made of letters, digits or underscores. The coverage test reads Node[0] and Node[1] without a
// size check, so an image needs at least its type and subtype.
struct BYTE_IMAGE {
  const char *Label;
  Bytes Node;
};

// gtest names a failing case by its family or label, not by its bytes.
inline void PrintTo(const TEXT_FAMILY &Family, std::ostream *Out) { *Out << Family.Name; }
inline void PrintTo(const BYTE_IMAGE &Image, std::ostream *Out) { *Out << Image.Label; }

// Every text that Pattern gives when each "{}" is replaced, in turn, by one
// member of the matching set: the product of the sets.
inline Texts Product(const std::u16string &Pattern, const std::vector<Texts> &Sets) {
  // One empty prefix is the neutral start of the product. With no sets the result is the pattern
  // itself; an empty set, unlike a set holding an empty text, leaves no texts at all.
  Texts Results = {u""};
  size_t Start = 0;
  for (const Texts &Set : Sets) {
    // Holes are searched for in the pattern only, so a "{}" inside a member is not expanded. The
    // pattern needs a hole for each set: without one, find returns npos and Hole + 2 below wraps
    // round to 1. For "Pci({},{})" the first hole is at 4 and Start becomes 6; the second is at 7
    // and Start becomes 9.
    const size_t Hole = Pattern.find(u"{}", Start);
    const std::u16string Before = Pattern.substr(Start, Hole - Start);
    Texts Grown;
    for (const std::u16string &Prefix : Results) {
      // The last set varies fastest. Sample() and the mixed path test pick texts by position, so
      // the order of members within a set decides which texts they get.
      for (const std::u16string &Member : Set) Grown.push_back(Prefix + Before + Member);
    }
    Results = Grown;
    Start = Hole + 2;
  }
  // What follows the last hole, such as the closing ")", is the same for all results and is added
  // once at the end.
  for (std::u16string &Text : Results) Text += Pattern.substr(Start);
  return Results;
}

// Keeps the order of the pieces and any duplicates; a text that occurs twice is simply tested
// twice.
inline Texts Join(std::initializer_list<Texts> Pieces) {
  Texts Out;
  for (const Texts &Piece : Pieces) Out.insert(Out.end(), Piece.begin(), Piece.end());
  return Out;
}

// Field boundaries: the largest value, one past it (kept to the field's low
// bits), decimal and hexadecimal spellings, and the empty parameter (0).
inline const Texts kNumbers8 = {u"0", u"0x1F", u"0xFF", u"255", u"0x100", u""};
// 0x10000 is one past a 16-bit field, whose low bits are then 0.
inline const Texts kNumbers16 = {u"0", u"0xFFFF", u"65535", u"0x10000", u""};
inline const Texts kNumbers32 = {u"0", u"1000", u"0xFFFFFFFF", u"4294967295", u"0x100000000", u""};
// 2^64 - 1 in both spellings, and two texts that overflow (read as all ones).
inline const Texts kNumbers64 = {u"0",
                                 u"0x1000",
                                 u"0xFFFFFFFFFFFFFFFF",
                                 u"18446744073709551615",
                                 u"18446744073709551616",
                                 u"0x10000000000000000",
                                 u""};
// The short set for forms with several 64-bit fields, because set sizes multiply: Infiniband gives
// 2 * 3 * 3 * 3 * 3 = 162 texts with it, but would give 2058 with the seven members of kNumbers64.
inline const Texts kSmall64 = {u"0", u"0xFFFFFFFFFFFFFFFF", u""};

// All sixteen bytes differ, so a swapped or misplaced byte cannot go unnoticed in a comparison.
// The all-zero and all-ones GUIDs below would hide such a swap.
inline const std::u16string kGuid = u"12345678-9ABC-DEF0-1122-334455667788";
inline const std::u16string kZeroGuid = u"00000000-0000-0000-0000-000000000000";
inline const std::u16string kOnesGuid = u"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF";
inline const std::u16string kVt100Text = u"DFA66065-B419-11D3-9A2D-0090273FC14D";
// This GUID and kSasText are both spliced into the VenMsg texts and matched as a prefix by
// TableParserTexts(). The match is by exact characters, so both places must go on using the
// constants.
inline const std::u16string kUartFlowText = u"37499A9D-542F-4C89-A026-35DA142094E4";
inline const std::u16string kSasText = u"D487DDB4-008B-11D9-AFDC-001083FFCA4D";
// A GUID text that does not parse, one in lower case, one with a trailing brace.
inline const Texts kGuidTexts = {kGuid,        kZeroGuid, kOnesGuid,
                                 u"1234-5678", u"",       u"abcdef01-2345-6789-abcd-ef0123456789",
                                 kGuid + u"}"};
// Each member brings its own leading comma, so patterns write "{}{}" with none between the holes.
// That separates a missing data parameter (the empty member) from an empty one (","). ",ABC" has
// an odd number of digits and ",xyz" has no hexadecimal digit.
inline const Texts kVendorData = {u"", u",", u",AB", u",ABC", u",0102030405", u",xyz"};

// Topology parameters (device type, location, connection, drive bay) of the
// SAS forms: keywords, numbers for every bit field, and empty texts.
inline const Texts kTopologies =
    Product(u"{},{},{},{}",
            {{u"NoTopology", u"SATA", u"SAS", u"0x7", u"0x83", u"0x10", u"0x101", u"", u"sata"},
             {u"External", u"Internal", u"1", u""},
             {u"Expanded", u"Direct", u"2", u"3", u""},
             {u"0", u"1", u"256", u"257", u""}});

// Collects the families in the order the tests list them.
struct FAMILY_LIST {
  // Insertion order is kept: it is the order of the test parameters and of the nodes in the mixed
  // paths.
  std::vector<TEXT_FAMILY> Families;
  void Add(const char *Name, Texts Members) { Families.push_back({Name, std::move(Members)}); }
};

// Generic forms: kinds without a formatter, formatted kinds at their own
// length, nodes too short for their formatter, and bytes past a layout.
inline void AddGenericFamilies(FAMILY_LIST &List) {
  // Type and subtype are plain numbers here, so this form also reaches types that have no name.
  // Path(0x7F,0xFF,) is an end-of-path node, which FitsInPath() keeps out of the whole-path tests
  // because it would end the path early.
  List.Add("Path", {u"Path(0,0,)", u"Path(,,)", u"Path(6,1,AA)", u"Path(0xFF,0xFF,0102)",
                    u"Path(0x100,1,)", u"Path(32,1,42)", u"Path(1,1,0203)", u"Path(0x7F,0xFF,)",
                    u"Path(0x7F,2,)", u"Path(0x7F,1,)"});
  // The product covers subtypes and data digits, with "123" odd in length and "0g" not
  // hexadecimal. The extra texts measure a known layout: subtype 1 holds two payload bytes, so ""
  // is too short, "0203" is exact and "020304" has one byte too many.
  List.Add("HardwarePath",
           Join({Product(u"HardwarePath({},{})", {{u"0", u"7", u"0xFF", u"0x100", u""},
                                                  {u"", u"00", u"123", u"ABCDEF", u"0g"}}),
                 {u"HardwarePath(1,)", u"HardwarePath(1,0203)", u"HardwarePath(1,020304)",
                  u"HardwarePath(5,01000000)"}}));
  // Sixteen digits make the eight payload bytes that subtype 1 needs, two 32-bit fields; D041
  // supplies only two bytes, and subtype 3 is given no value at all.
  List.Add("AcpiPath",
           Join({Product(u"AcpiPath({},{})", {{u"0", u"4", u"0xFF"}, {u"", u"AB", u"0102030405"}}),
                 {u"AcpiPath(1,D041030A00000000)", u"AcpiPath(3,)", u"AcpiPath(1,D041)"}}));
  // Subtype 5 takes two payload bytes, so 010203 has one past the layout. Subtype 10 starts with a
  // 16-byte GUID, of which 01 is just the first byte, and subtype 12 gets no payload.
  List.Add("Msg",
           Join({Product(u"Msg({},{})", {{u"0", u"7", u"32", u"0xFF"}, {u"", u"AB", u"0102"}}),
                 {u"Msg(5,0102)", u"Msg(12,)", u"Msg(5,010203)", u"Msg(10,01)"}}));
  // Subtype 4 holds UTF-16 text, low byte first: 4100 is "A" without a terminator, 41000000 is "A"
  // with one, and the last text has no characters or terminator.
  List.Add("MediaPath",
           Join({Product(u"MediaPath({},{})", {{u"0", u"10", u"0xFF"}, {u"", u"AB", u"0102"}}),
                 {u"MediaPath(4,4100)", u"MediaPath(4,41000000)", u"MediaPath(4,)"}}));
  // Subtype 1 has two 16-bit fields and then an 8-bit string. After the four bytes 02000000, 41 is
  // an "A" that nothing ends, while 4100 ends it properly.
  List.Add("BbsPath",
           Join({Product(u"BbsPath({},{})", {{u"0", u"2", u"0xFF"}, {u"", u"AB", u"0102"}}),
                 {u"BbsPath(1,0200000041)", u"BbsPath(1,020000004100)"}}));
}

// Hardware.
inline void AddHardwareFamilies(FAMILY_LIST &List) {
  // Two sets of six give 36 texts, so each boundary value of one field meets each boundary value
  // of the other.
  List.Add("Pci", Product(u"Pci({},{})", {kNumbers8, kNumbers8}));
  List.Add("PcCard", Product(u"PcCard({})", {kNumbers8}));
  List.Add("MemoryMapped",
           Product(u"MemoryMapped({},{},{})",
                   {{u"0", u"11", u"0xFFFFFFFF", u""}, kNumbers64, {u"0x1FFF", u""}}));
  List.Add("VenHw", Product(u"VenHw({}{})", {kGuidTexts, kVendorData}));
  List.Add("Ctrl", Product(u"Ctrl({})", {kNumbers32}));
  List.Add("BMC",
           Product(u"BMC({},{})",
                   {kNumbers8, {u"0", u"1000", u"0xFFFFFFFFFFFFFFFF", u"FFFFFFFFFFFFFFFFF", u""}}));
}

// ACPI.
inline void AddAcpiFamilies(FAMILY_LIST &List) {
  // The first six IDs are those that the shorthand names in the loop below stand for, so such
  // nodes are reached from both spellings. The rest are IDs without a shorthand, lower case, too
  // many digits, no digits, and IDs that do not begin with PNP.
  List.Add("Acpi", Join({Product(u"Acpi({},{})", {{u"PNP0A03", u"PNP0A08", u"PNP0604", u"PNP0301",
                                                   u"PNP0501", u"PNP0401", u"PNP0A05", u"pnp0c02",
                                                   u"PNPFFFF", u"PNP10A03", u"PNP"},
                                                  {u"0", u"0xFFFFFFFF", u""}}),
                         {u"Acpi(ABC0001,0)", u"Acpi(ACPI0004,1)", u"Acpi(0x41D0,0)", u"Acpi(,0)",
                          u"Acpi(@@@0000,0)"}}));
  for (const char *Name : {"PciRoot", "PcieRoot", "Floppy", "Keyboard", "Serial", "ParallelPort"}) {
    // The range constructor widens char by char, which is right because node names are ASCII. Name
    // itself is stored by Add() and stays valid after the loop, as it points at a literal.
    const std::u16string Wide(Name, Name + std::char_traits<char>::length(Name));
    List.Add(Name, Product(Wide + u"({})", {kNumbers32}));
  }
  // U+0100 does not fit in a byte and its low byte is 0, so it tests a character that an 8-bit
  // string cannot hold. The same character serves this purpose in the iSCSI, Uri, Wi-Fi and BBS
  // texts, beside U+00E9, which fits in a byte but is not ASCII.
  List.Add("AcpiEx", Product(u"AcpiEx({},{},{},{},{},{})", {{u"PNP0A03", u"ABC0001", u""},
                                                            {u"PNP0A08", u"0", u""},
                                                            {u"0", u"0xFFFFFFFF"},
                                                            {u"", u"HIDSTR", u"A\u0100B"},
                                                            {u"", u"C"},
                                                            {u"", u"UID0"}}));
  List.Add("AcpiExp", Product(u"AcpiExp({},{},{})", {{u"PNP0A03", u"ABC0001", u""},
                                                     {u"0", u"", u"PNP0A08", u"0x1234"},
                                                     {u"", u"XYZ"}}));
  // The form takes a list of any length, so single texts are spelled out instead of a product: no
  // value, one, several, an empty one in the middle, and one past 32 bits.
  List.Add("AcpiAdr", {u"AcpiAdr()", u"AcpiAdr(0)", u"AcpiAdr(0xFFFFFFFF)", u"AcpiAdr(1,2,3)",
                       u"AcpiAdr(1,,3)", u"AcpiAdr(0x80010100,0x100000000)"});
}

// Messaging: storage and buses.
inline void AddMessagingStorageFamilies(FAMILY_LIST &List) {
  const std::u16string G = kGuid;
  // Keywords are mixed with numbers: 0 and 1, 2 as a value beyond the two keywords, and "primary"
  // to show how case matters.
  List.Add("Ata", Product(u"Ata({},{},{})",
                          {{u"Primary", u"Secondary", u"0", u"1", u"2", u"0xFF", u"", u"primary"},
                           {u"Master", u"Slave", u"0", u"1", u"2", u""},
                           {u"0", u"0xFFFF", u"0x10000"}}));
  List.Add("Scsi", Product(u"Scsi({},{})", {kNumbers16, kNumbers16}));
  List.Add("Fibre", Product(u"Fibre({},{})", {kNumbers64, kSmall64}));
  List.Add("FibreEx", Product(u"FibreEx({},{})", {kNumbers64, kSmall64}));
  // These texts tell number bases apart: 1234 and 0x1234 differ only in the prefix, and
  // 10000000000000000 overflows 64 bits when read as hexadecimal but not as decimal.
  List.Add("I1394", {u"I1394(0)", u"I1394(1234)", u"I1394(0x1234)", u"I1394(FFFFFFFFFFFFFFFF)",
                     u"I1394(10000000000000000)", u"I1394()"});
  List.Add("USB", Product(u"USB({},{})", {kNumbers8, kNumbers8}));
  List.Add("I2O", Product(u"I2O({})", {kNumbers32}));
  List.Add("Infiniband",
           Product(u"Infiniband({},{},{},{},{})",
                   {{u"0", u"0xFFFFFFFF"}, {G, kZeroGuid, u"bad"}, kSmall64, kSmall64, kSmall64}));
  // Three groups: assorted GUIDs with short data; the flow-control GUID with zero to five data
  // bytes around its four-byte value; and the SAS GUID, whose full data is 8 + 32 + 4 + 4 = 48
  // digits, or 24 bytes. The final text adds AA as a 25th byte, and ",0011" stops after two.
  List.Add(
      "VenMsg",
      Join({Product(u"VenMsg({}{})", {Join({kGuidTexts,
                                            {kVt100Text, u"E0C14753-F9BE-11D2-9A0C-0090273FC14D",
                                             u"7BAEC70B-57E0-4C76-8E87-2F9E28088343",
                                             u"AD15A0D6-8BEC-4ACF-A073-D01DE77E2D88",
                                             u"EBA4E8D2-3858-41EC-A281-2647BA9660D0"}}),
                                      {u"", u",AB", u",0102030405"}}),
            Product(u"VenMsg(" + kUartFlowText + u"{})",
                    {{u"", u",00", u",00000000", u",01000000", u",02000000", u",03000000",
                      u",04000000", u",0200000000"}}),
            Product(u"VenMsg(" + kSasText + u"{})",
                    {{u"", u",0011", u",00000000" + std::u16string(32, u'0') + u"3201" + u"0500",
                      u",FFFFFFFF" + std::u16string(32, u'F') + u"1000" + u"FFFF",
                      u",00000000" + std::u16string(32, u'0') + u"0101" + u"0000",
                      u",00000000" + std::u16string(32, u'0') + u"0100" + u"0000" + u"AA"}})}));
  // The name alone identifies these nodes and the notation gives them no parameters, so the
  // members put nothing, a word and two parameters between the parentheses.
  for (const char *Name : {"VenPcAnsi", "VenVt100", "VenVt100Plus", "VenUtf8", "DebugPort"}) {
    const std::u16string Wide(Name, Name + std::char_traits<char>::length(Name));
    List.Add(Name, Product(Wide + u"({})", {{u"", u"anything", u"1,2"}}));
  }
  List.Add("UartFlowCtrl", Product(u"UartFlowCtrl({})",
                                   {{u"XonXoff", u"Hardware", u"None", u"", u"xonxoff", u"2"}}));
  // A member of kTopologies fills one hole with four parameters. Varying the 900 topologies
  // against fixed addresses, and then the addresses against one fixed topology, gives 900 + 135
  // texts where a full product would give 121,500.
  List.Add("SAS", Join({Product(u"SAS(0x1122334455667788,0x10,0x1,{},0)", {kTopologies}),
                        Product(u"SAS({},{},{},SATA,External,Expanded,2,{})",
                                {kSmall64, kSmall64, kNumbers16, {u"0", u"0xFFFFFFFF", u""}})}));
  List.Add("SasEx", Join({Product(u"SasEx(0x1122334455667788,0x10,0x1,{})", {kTopologies}),
                          Product(u"SasEx({},{},{},SAS,Internal,Direct,1)",
                                  {kNumbers64, kSmall64, kNumbers16})}));
  // The second parameter is eight bytes as dash-separated pairs. The other members have too few
  // groups, nine groups, groups of one or three digits, and no hexadecimal digits.
  List.Add("NVMe", Product(u"NVMe({},{})",
                           {{u"0", u"1", u"0xFFFFFFFF", u""},
                            {u"", u"00-11-22-33-44-55-66-77", u"AB", u"FF-FF-FF-FF-FF-FF-FF-FF",
                             u"1-2-3-4-5-6-7-8-9", u"123-4", u"zz"}}));
  List.Add("UFS", Product(u"UFS({},{})", {kNumbers8, kNumbers8}));
  List.Add("SD", Product(u"SD({})", {kNumbers8}));
  List.Add("eMMC", Product(u"eMMC({})", {kNumbers8}));
  // Twelve digits are an ordinary six-byte address, with one byte fewer and one more beside it.
  // The 64-digit text fills all 32 bytes of the node's address field. Interface types vary too,
  // since they can decide how many of those bytes are shown.
  List.Add("MAC", Product(u"MAC({},{})",
                          {{u"001122334455", u"0011223344", u"00112233445566", u"", u"zz1122334455",
                            u"00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF"},
                           {u"0", u"1", u"6", u"0xFF", u"0x100", u""}}));
}

// Messaging: network, serial, USB classes and wireless.
inline void AddMessagingNetworkFamilies(FAMILY_LIST &List) {
  // The last hole carries its own comma, so the gateway and subnet mask can be absent, half given
  // or empty. The product has 4 * 7 * 4 * 2 * 5 = 1120 texts, so one more member in a set adds
  // hundreds.
  List.Add("IPv4",
           Product(u"IPv4({},{},{},{}{})", {{u"192.168.0.1", u"255.255.255.255", u"1.2.3", u""},
                                            {u"TCP", u"UDP", u"0", u"47", u"0xFFFF", u"", u"tcp"},
                                            {u"Static", u"DHCP", u"", u"static"},
                                            {u"10.0.0.2", u""},
                                            {u"", u",10.0.0.1,255.255.255.0", u",10.0.0.1",
                                             u",,255.0.0.0", u",1.2.3.4/24,255.255.255.0/8"}}));
  // The prefix length is a one-byte field: 300 is 0x12C, whose low byte is 44. ":1" is a malformed
  // address, and ",64," gives a prefix length with an empty gateway.
  List.Add("IPv6",
           Product(u"IPv6({},{},{},{}{})",
                   {{u"::1", u"::", u"fe80::1", u"1:2:3:4:5:6:7:8",
                     u"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", u"", u":1"},
                    {u"TCP", u"UDP", u"0xFFFF", u""},
                    {u"Static", u"StatelessAutoConfigure", u"StatefulAutoConfigure", u""},
                    {u"::2", u""},
                    {u"", u",64,fe80::1", u",0xFF,::", u",300,::1", u",,fe80::1", u",64,"}}));
  // Parity and stop bits are tried as letters, as words and as numbers. "None" beside "N" and
  // "1.5" beside "1" check spellings that share their first character.
  List.Add(
      "Uart",
      Product(u"Uart({},{},{},{})",
              {{u"DEFAULT", u"0", u"9600", u"0xFFFFFFFFFFFFFFFF", u"18446744073709551616", u""},
               {u"DEFAULT", u"0", u"7", u"0xFF", u""},
               {u"D", u"N", u"E", u"O", u"M", u"S", u"None", u"5", u"6", u""},
               {u"D", u"1", u"1.5", u"2", u"3", u"4", u""}}));
  // Classes with a name of their own stand beside classes without one. For class 0xFE the subclass
  // matters as well: 1 and 3 have names, 0 and 4 do not.
  List.Add("UsbClass",
           Product(u"UsbClass({},{},{},{},{})",
                   {{u"0x046D", u"0xFFFF", u"0x10000", u""},
                    {u"0xC077", u""},
                    {u"0", u"1", u"3", u"5", u"0xDC", u"0xE0", u"0xFE", u"0xFF", u"0x100", u""},
                    {u"0", u"1", u"3", u"4", u""},
                    {u"0", u"0xFF", u""}}));
  for (const char *Name :
       {"UsbAudio", "UsbCDCControl", "UsbHID", "UsbImage", "UsbPrinter", "UsbMassStorage", "UsbHub",
        "UsbCDCData", "UsbSmartCard", "UsbVideo", "UsbDiagnostic", "UsbWireless"}) {
    const std::u16string Wide(Name, Name + std::char_traits<char>::length(Name));
    List.Add(Name, Product(Wide + u"({},{},{},{})",
                           {{u"0x1", u""}, {u"0xFFFF", u""}, {u"0", u"0xFF", u""}, {u"2", u""}}));
  }
  // Three parameters instead of four: each of these names fixes the subclass as well as the class
  // 0xFE, which leaves vendor, product and protocol.
  for (const char *Name : {"UsbDeviceFirmwareUpdate", "UsbIrdaBridge", "UsbTestAndMeasurement"}) {
    const std::u16string Wide(Name, Name + std::char_traits<char>::length(Name));
    List.Add(Name,
             Product(Wide + u"({},{},{})", {{u"0x1", u""}, {u"0x2", u""}, {u"0", u"0xFF", u""}}));
  }
  // The serial number may be written in quotes, so the members include a quoted text, an empty
  // pair, an opening quote without its partner, a lone quote and one in the middle.
  List.Add("UsbWwid",
           Product(u"UsbWwid({},0x5678,{},{})", {{u"0", u"0xFFFF", u"0x10000", u""},
                                                 {u"0", u"0xFFFF", u""},
                                                 {u"SERIAL01", u"\"AB\"", u"\"\"", u"\"ab", u"\"",
                                                  u"", u"a\"b", u"\u00C4\u00D6"}}));
  List.Add("Unit", Product(u"Unit({})", {kNumbers8}));
  // The first product varies digests, authentication and protocol for one target, the second
  // varies target, portal group and LUN with those fixed: 135 + 80 texts.
  List.Add("iSCSI", Join({Product(u"iSCSI(iqn.2001-04.com.example:t,1,0x5,{},{},{},{})",
                                  {{u"CRC32C", u"None", u""},
                                   {u"CRC32C", u"None", u""},
                                   {u"None", u"CHAP_UNI", u"CHAP_BI", u"", u"none"},
                                   {u"TCP", u"UDP", u""}}),
                          Product(u"iSCSI({},{},{},None,None,None,TCP)",
                                  {{u"t", u"", u"a\u0100b", u"caf\u00E9"},
                                   kNumbers16,
                                   {u"0", u"0x0102030405060708", u"0xFFFFFFFFFFFFFFFF", u""}})}));
  List.Add("Vlan", Product(u"Vlan({})", {kNumbers16}));
  // Addresses of both kinds, alone and mixed in either order, with empty and malformed entries.
  // Dns() yields no node, so code that walks the corpus has to cope with an empty result from
  // ParseNode().
  List.Add("Dns", {u"Dns()", u"Dns(192.168.0.1,192.168.0.2)", u"Dns(fe80::1)",
                   u"Dns(1.2.3.4,fe80::1)", u"Dns(::1,1.2.3.4)", u"Dns(,)", u"Dns(abc)",
                   u"Dns(255.255.255.255,1.1.1.1,8.8.8.8)", u"Dns(1.2.3.4,)"});
  List.Add("Uri", {u"Uri()", u"Uri(http://example.com/boot.efi)", u"Uri(a)",
                   u"Uri(tftp://10.0.0.1/x?y=1)", u"Uri(a\u0100b)", u"Uri(caf\u00E9)"});
  // Twelve digits are a full six-byte address; the others are lower case, too short, empty, one
  // byte too long, or begin with non-digits.
  const Texts Addresses = {u"001122334455",   u"AABBCCDDEEFF", u"ffffffffffff", u"0011", u"",
                           u"00112233445566", u"zz1122334455"};
  List.Add("Bluetooth", Product(u"Bluetooth({})", {Addresses}));
  // The SSID field has 32 bytes: 32 letters fill it and leave no room for a terminator, and 40 do
  // not fit.
  List.Add("Wi-Fi", Product(u"Wi-Fi({})", {{u"MySSID", u"", u"a b", u"a\u0100b", u"caf\u00E9",
                                            std::u16string(32, u'S'), std::u16string(40, u'L')}}));
  List.Add("BluetoothLE",
           Product(u"BluetoothLE({},{})", {Addresses, {u"0", u"1", u"0xFF", u"0x100", u""}}));
}

// Media and BBS.
inline void AddMediaBbsFamilies(FAMILY_LIST &List) {
  const std::u16string G = kGuid;
  // A member of the second set holds two parameters, type and signature, because the type decides
  // how the signature is read: a number for MBR, a GUID for GPT. Numeric types and mismatched
  // pairs are included.
  List.Add("HD", Product(u"HD({},{},{},{})",
                         {{u"0", u"1", u"0x7FFFFFFF", u"0xFFFFFFFF", u"0x100000000", u""},
                          {u"MBR,0x12345678", u"MBR,0xFFFFFFFF", u"MBR,0x100000000", u"MBR,",
                           u"GPT," + G, u"GPT,bad", u"GPT,", u"0,5", u"3,5", u"0xFF,0", u"mbr,5",
                           u",", u"1,5", u"2," + G},
                          {u"0x800", u"0xFFFFFFFFFFFFFFFF", u""},
                          {u"0x100000", u""}}));
  List.Add("CDROM", Product(u"CDROM({},{},{})", {kNumbers32, kSmall64, kSmall64}));
  List.Add("VenMedia", Product(u"VenMedia({}{})", {kGuidTexts, kVendorData}));
  List.Add("Media", Product(u"Media({})", {kGuidTexts}));
  List.Add("Fv", Product(u"Fv({})", {kGuidTexts}));
  List.Add("FvFile", Product(u"FvFile({})", {kGuidTexts}));
  List.Add("Offset", Product(u"Offset({},{})", {kNumbers64, kSmall64}));
  List.Add("RamDisk", Product(u"RamDisk({},{},{},{})",
                              {kSmall64,
                               {u"0x1FFF"},
                               {u"0", u"0xFFFF", u"0x10000", u""},
                               {G, u"77AB535A-45FC-624B-5560-F7B281D1F96E",
                                u"3D5ABD30-4175-87CE-6D64-D2ADE523C4BB",
                                u"5CEA02C9-4D07-69D3-269F-4496FBE096F9",
                                u"08018188-42CD-BB48-100F-5387D53DED3D", kZeroGuid, u""}}));
  for (const char *Name :
       {"VirtualDisk", "VirtualCD", "PersistentVirtualDisk", "PersistentVirtualCD"}) {
    const std::u16string Wide(Name, Name + std::char_traits<char>::length(Name));
    List.Add(Name,
             Product(Wide + u"({},{},{})", {kSmall64, {u"0x1FFF", u""}, {u"0", u"0xFFFF", u""}}));
  }
  // The device type accepts keywords or numbers; 0x10000 is one past its 16 bits, and "hd" tests
  // case. An empty description is distinct from one with a space in it.
  List.Add("BBS",
           Product(u"BBS({},{},{})", {{u"Floppy", u"HD", u"CDROM", u"PCMCIA", u"USB", u"Network",
                                       u"0", u"7", u"0x80", u"0xFFFF", u"0x10000", u"", u"hd"},
                                      {u"", u"DISK0", u"A b", u"a\u0100b", u"caf\u00E9"},
                                      {u"0", u"0x100", u"0xFFFF", u""}}));
  List.Add("Sata", Product(u"Sata({},{},{})",
                           {kNumbers16, {u"0", u"", u"0xFFFF", u"0x10000"}, kNumbers16}));

  // Texts that are no NAME(PARAMETERS) of a known name become file path nodes.
  List.Add("FilePath", {u"\\EFI\\BOOT\\BOOTX64.EFI", u"file.efi", u"Unknown(1,2)", u"pci(1,2)",
                        u"Pci", u" ", u"\\"});
}

inline std::vector<TEXT_FAMILY> BuildTextFamilies() {
  FAMILY_LIST List;
  AddGenericFamilies(List);
  AddHardwareFamilies(List);
  AddAcpiFamilies(List);
  AddMessagingStorageFamilies(List);
  AddMessagingNetworkFamilies(List);
  AddMediaBbsFamilies(List);
  // Families is a member of a local object, so a plain return would copy the whole list; std::move
  // hands its buffer over.
  return std::move(List.Families);
}

inline const std::vector<TEXT_FAMILY> &TextFamilies() {
  // Built on the first call and then shared, so references to a family stay valid for the whole
  // run. That call reads the text sets above, which are initialised at run time, so it must not
  // come before them.
  static const std::vector<TEXT_FAMILY> Families = BuildTextFamilies();
  return Families;
}

// A few members of a family (its first, last and some between), for checks
// that are costly per text.
inline Texts Sample(const TEXT_FAMILY &Family, size_t Count) {
  const size_t Size = Family.Members.size();
  // Rounds the division up so that the steps give at most Count texts. Count must not be 0 for a
  // family that has members. With 36 texts and Count 5, Step is 40 / 5 = 8, which picks indexes 0,
  // 8, 16, 24 and 32.
  const size_t Step = Size <= Count ? 1 : (Size + Count - 1) / Count;
  Texts Out;
  for (size_t Index = 0; Index < Size; Index += Step) Out.push_back(Family.Members[Index]);
  // Adds the last text when the steps miss it, so the result can hold Count + 1 texts: in the
  // example 35 % 8 is 3, and index 35 becomes the sixth. For an empty family Size - 1 wraps, but
  // Step is 1 and the remainder 0, so back() is not called.
  if ((Size - 1) % Step != 0) Out.push_back(Family.Members.back());
  return Out;
}

// Sampled texts whose parser builds a node that every formatter may read
// without the walker's checks: not Dns(), which builds none; no file path
// texts, which name no row; no generic forms, some of which are too short for
// their kind on purpose; no VenMsg with the flow-control or SAS GUID, whose
// named forms need longer nodes than some of these texts give.
inline Texts TableParserTexts(size_t PerFamily) {
  // Held as std::string so that std::find compares characters; with const char * elements it would
  // compare addresses with Family.Name.
  const std::string Skipped[] = {"FilePath", "Path",      "HardwarePath", "AcpiPath",
                                 "Msg",      "MediaPath", "BbsPath"};
  Texts Out;
  for (const TEXT_FAMILY &Family : TextFamilies()) {
    if (std::find(std::begin(Skipped), std::end(Skipped), Family.Name) != std::end(Skipped)) {
      continue;
    }
    for (const std::u16string &Text : Sample(Family, PerFamily)) {
      // rfind with position 0 can match only at the start, so this is a prefix test that does not
      // search the rest of the text.
      const bool NamedVendorGuid = Text.rfind(u"VenMsg(" + kUartFlowText, 0) == 0 ||
                                   Text.rfind(u"VenMsg(" + kSasText, 0) == 0;
      if (Text != u"Dns()" && !NamedVendorGuid) Out.push_back(Text);
    }
  }
  return Out;
}

// A node image from a type, a subtype and payload pieces; Length covers them.
inline Bytes NodeImage(UINT8 Type, UINT8 SubType, std::initializer_list<Bytes> Payload) {
  Bytes Node = {Type, SubType, 0, 0};
  for (const Bytes &Piece : Payload) Node.insert(Node.end(), Piece.begin(), Piece.end());
  // The length counts the four header bytes and is stored low byte first: 20 payload bytes give
  // 24, stored as 0x18, 0x00. It can be filled in only once the payload is in place, and a node
  // must stay below 65,536 bytes.
  Node[2] = static_cast<UINT8>(Node.size());
  Node[3] = static_cast<UINT8>(Node.size() >> 8);
  return Node;
}

// The parentheses matter: braces would select the initializer-list constructor and ask for two
// elements instead of Count copies.
inline Bytes Repeat(size_t Count, UINT8 Value) { return Bytes(Count, Value); }

// Low byte first, as in a node: "A" becomes 0x41, 0x00. No terminator is added, so an image that
// needs one appends {0, 0} itself, and the unended images leave it out.
inline Bytes Utf16Bytes(const std::u16string &Text) {
  Bytes Out;
  for (char16_t Unit : Text) {
    Out.push_back(static_cast<UINT8>(Unit));
    Out.push_back(static_cast<UINT8>(Unit >> 8));
  }
  return Out;
}

// Node images that no parser builds: kinds without a formatter (unknown
// subtypes and types, the end nodes), nodes too short for their formatter or
// whose texts do not end inside them (both written in the generic form), file
// paths, and fields that the text notation does not show.
inline const std::vector<BYTE_IMAGE> &ByteImages() {
  // NodeImage() sets every length to match the bytes present, so a short image is a consistent
  // node with too little payload, not a damaged header. AcpiTooShort has 7 of 8 payload bytes,
  // SasVendorTooShort has 10 bytes after the GUID where the layout has 24, and
  // UsbWwidOddSerialByte ends in half a UTF-16 unit. Images that only an exception covers must
  // stay, or EveryExceptionOccursInTheCorpus fails.
  static const std::vector<BYTE_IMAGE> Images = {
      {"HardwareSubType7", NodeImage(1, 7, {{0x12, 0x34}})},
      {"HardwareSubType0", NodeImage(1, 0, {})},
      {"AcpiSubType4", NodeImage(2, 4, {Repeat(3, 0xFF)})},
      {"MessagingSubType7", NodeImage(3, 7, {{0xAA}})},
      {"MessagingSubType32", NodeImage(3, 32, {})},
      {"MessagingSubType255", NodeImage(3, 255, {Repeat(20, 0x5A)})},
      {"MediaSubType10", NodeImage(4, 10, {{0x01, 0x02}})},
      {"BbsSubType2", NodeImage(5, 2, {{0x00}})},
      {"Type0", NodeImage(0, 0, {{0x01}})},
      {"Type6", NodeImage(6, 1, {})},
      {"Type0x80", NodeImage(0x80, 0x80, {{0xFF, 0xFE}})},
      {"EndOfPath", NodeImage(0x7F, 0xFF, {})},
      {"EndSubType2", NodeImage(0x7F, 2, {})},
      {"EndOfInstance", NodeImage(0x7F, 1, {})},
      {"PciTooShort", NodeImage(1, 1, {{0x03}})},
      {"PciHeaderOnly", NodeImage(1, 1, {})},
      {"AcpiTooShort", NodeImage(2, 1, {Repeat(7, 0x41)})},
      {"AcpiExStringsUnended", NodeImage(2, 2, {Repeat(12, 0), {'A', 0, 'B'}})},
      {"IPv4TooShortForFullText", NodeImage(3, 12, {Repeat(8, 1)})},
      {"UartFlowControlWithoutMap", NodeImage(3, 10,
                                              {{0x9D, 0x9A, 0x49, 0x37, 0x2F, 0x54, 0x89, 0x4C,
                                                0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4}})},
      {"SasVendorTooShort", NodeImage(3, 10,
                                      {{0xB4, 0xDD, 0x87, 0xD4, 0x8B, 0x00, 0xD9, 0x11, 0xAF, 0xDC,
                                        0x00, 0x10, 0x83, 0xFF, 0xCA, 0x4D},
                                       Repeat(10, 0)})},
      {"IscsiNameUnended", NodeImage(3, 19, {Repeat(14, 0), {'t'}})},
      {"BbsDescriptionUnended", NodeImage(5, 1, {{2, 0, 0, 0, 'A'}})},
      {"FilePathUnended", NodeImage(4, 4, {Utf16Bytes(u"AB")})},
      {"FilePath", NodeImage(4, 4, {Utf16Bytes(u"\\EFI\\BOOT\\BOOTX64.EFI"), {0, 0}})},
      {"FilePathEmpty", NodeImage(4, 4, {{0, 0}})},
      {"FilePathLikeANode", NodeImage(4, 4, {Utf16Bytes(u"Pci(1,2)"), {0, 0}})},
      {"BbsDescriptionUnpaired", NodeImage(5, 1, {{2, 0, 0, 0, 'a', '(', 'b', 0}})},
      {"UsbWwidUnended", NodeImage(3, 16, {{1, 0, 2, 0, 3, 0}, Utf16Bytes(u"AB")})},
      {"FibreReservedSet", NodeImage(3, 3, {{1, 0, 0, 0}, Repeat(16, 0x11)})},
      {"IPv4PortsSet",
       NodeImage(3, 12, {Repeat(8, 1), {0x50, 0, 0x51, 0}, {6, 0, 1}, Repeat(8, 0)})},
      {"AtaChannel2", NodeImage(3, 1, {{2, 0, 0, 0}})},
      {"UartParity9",
       NodeImage(3, 14, {Repeat(4, 0), {0x00, 0xC2, 0x01, 0, 0, 0, 0, 0}, {8, 9, 1}})},
      {"HdMbrTypeUnset",
       NodeImage(4, 1,
                 {{1, 0, 0, 0}, Repeat(16, 0), {0x78, 0x56, 0x34, 0x12}, Repeat(12, 0), {0, 1}})},
      {"AcpiAdrPartialValue", NodeImage(2, 3, {{1, 0, 0, 0}, {7}})},
      {"DnsPartialSlot", NodeImage(3, 31, {{0}, {192, 168, 0, 1}, Repeat(12, 0), {0xAB}})},
      {"UsbWwidOddSerialByte", NodeImage(3, 16, {{1, 0, 2, 0, 3, 0}, Utf16Bytes(u"A"), {'B'}})},
      {"DnsIpv4SlotTail", NodeImage(3, 31, {{0}, {192, 168, 0, 1}, {1}, Repeat(11, 0)})},
      {"DnsIsIpv6Two", NodeImage(3, 31, {{2}, {0xFE, 0x80}, Repeat(13, 0), {1}})},
      {"UartFlowControlMap3", NodeImage(3, 10,
                                        {{0x9D, 0x9A, 0x49, 0x37, 0x2F, 0x54, 0x89, 0x4C, 0xA0,
                                          0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4},
                                         {3, 0, 0, 0}})},
  };
  return Images;
}

}  // namespace round_trip
