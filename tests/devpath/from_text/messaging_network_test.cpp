#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devpath/from_text/messaging_network.h"
#include "devpath/from_text/text_to_node_table.h"
#include "host/firmware/host_pool.h"
#include "memory_pool.h"
#include "support/node_test_support.h"

namespace {

using namespace node_test;

// 40 characters, 8 more than the Wi-Fi field holds; the first 32 end at the digit 5.
const std::u16string kLongSsid = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
// Byte N has the value N, so a shifted or swapped byte shows up in the comparison.
const std::string kMac32 = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

// NOLINTNEXTLINE(readability-function-size): a case table, one case a row
const std::vector<ParseCase> &NodeCases() {
  static const std::vector<ParseCase> Cases = {
      // MAC: the interface type decides how many digits are needed.
      {"MacEthernet", u"MAC", u"001122334455,1",
       Hex({"030B2500", "001122334455", Zeros(26), "01"})},
      {"MacIfTypeZero", u"MAC", u"aabbccddeeff,0",
       Hex({"030B2500", "AABBCCDDEEFF", Zeros(26), "00"})},
      {"MacShortForIfType6", u"MAC", u"001122334455,6", Hex({"030B2500", Zeros(32), "06"})},
      {"MacExtraDigitsIgnored", u"MAC", u"00112233445566,1",
       Hex({"030B2500", "001122334455", Zeros(26), "01"})},
      {"MacFullField", u"MAC",
       u"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f,6",
       Hex({"030B2500", kMac32, "06"})},
      {"MacTooFewDigits", u"MAC", u"0011223344,1", Hex({"030B2500", Zeros(32), "01"})},
      {"MacNonHexInside", u"MAC", u"00112233445G,1", Hex({"030B2500", Zeros(32), "01"})},
      {"MacEmpty", u"MAC", u"", Hex({"030B2500", Zeros(33)})},

      {"Infiniband", u"Infiniband", u"1,12345678-9ABC-DEF0-1122-334455667788,0x10,20,0x30",
       Hex({"03093000", "01000000", "78563412 BC9A F0DE 1122 334455667788", "1000000000000000",
            "1400000000000000", "3000000000000000"})},
      {"InfinibandBadGuid", u"Infiniband",
       u"0x80000001,{12345678-9ABC-DEF0-1122-334455667788},,0xFFFFFFFFFFFFFFFF",
       Hex({"03093000", "01000080", Zeros(16), Zeros(8), "FFFFFFFFFFFFFFFF", Zeros(8)})},

      // IPv4: remote first in the text, local first in the node.
      {"Ipv4Static", u"IPv4", u"192.168.0.1,UDP,Static,192.168.0.2",
       Hex({"030C1B00", "C0A80002", "C0A80001", "0000 0000", "1100", "01", Zeros(8)})},
      {"Ipv4Dhcp", u"IPv4", u"192.168.0.1,UDP,DHCP,192.168.0.2",
       Hex({"030C1B00", "C0A80002", "C0A80001", "0000 0000", "1100", "00", Zeros(8)})},
      {"Ipv4GatewayWithoutMask", u"IPv4", u"10.0.0.1,TCP,Static,10.0.0.2,10.0.0.254",
       Hex({"030C1B00", "0A000002", "0A000001", "0000 0000", "0600", "01", Zeros(8)})},
      {"Ipv4MaskWithoutGateway", u"IPv4", u"10.0.0.1,TCP,Static,10.0.0.2,,255.0.0.0",
       Hex({"030C1B00", "0A000002", "0A000001", "0000 0000", "0600", "01", Zeros(8)})},
      {"Ipv4GatewayAndMask", u"IPv4", u"192.168.0.1,TCP,Static,10.0.0.2,10.0.0.1,255.255.255.0",
       Hex({"030C1B00", "0A000002", "C0A80001", "0000 0000", "0600", "01", "0A000001",
            "FFFFFF00"})},
      {"Ipv4NumericProtocol", u"IPv4", u"1.2.3.4,47",
       Hex({"030C1B00", Zeros(4), "01020304", Zeros(4), "2F00", Zeros(9)})},
      {"Ipv4HexProtocol", u"IPv4", u"1.2.3.4,0x1",
       Hex({"030C1B00", Zeros(4), "01020304", Zeros(4), "0100", Zeros(9)})},
      {"Ipv4LowercaseKeywords", u"IPv4", u"1.2.3.4,udp,static",
       Hex({"030C1B00", Zeros(4), "01020304", Zeros(4), "0000", Zeros(9)})},
      {"Ipv4BadAddresses", u"IPv4", u"1.2.3,TCP,Static,1.2.3.256,1.2.3.4,x",
       Hex({"030C1B00", Zeros(8), Zeros(4), "0600", "01", "01020304", Zeros(4)})},
      {"Ipv4Empty", u"IPv4", u"", Hex({"030C1B00", Zeros(23)})},

      // IPv6: the prefix length and the gateway only come as a pair.
      {"Ipv6Stateless", u"IPv6", u"::1,TCP,StatelessAutoConfigure,::2,64,fe80::1",
       Hex({"030D3C00", Zeros(15), "02", Zeros(15), "01", "0000 0000", "0600", "01", "40", "FE80",
            Zeros(13), "01"})},
      {"Ipv6Static", u"IPv6", u"::1,TCP,Static,::2,64,fe80::1",
       Hex({"030D3C00", Zeros(15), "02", Zeros(15), "01", "0000 0000", "0600", "00", "40", "FE80",
            Zeros(13), "01"})},
      {"Ipv6Stateful", u"IPv6", u"::1,UDP,StatefulAutoConfigure,::2",
       Hex({"030D3C00", Zeros(15), "02", Zeros(15), "01", "0000 0000", "1100", "02", "00",
            Zeros(16)})},
      {"Ipv6PrefixWithoutGateway", u"IPv6", u"::1,TCP,Static,::2,64,",
       Hex({"030D3C00", Zeros(15), "02", Zeros(15), "01", "0000 0000", "0600", "00", "00",
            Zeros(16)})},
      {"Ipv6GatewayWithoutPrefix", u"IPv6", u"::1,TCP,Static,::2,,fe80::1",
       Hex({"030D3C00", Zeros(15), "02", Zeros(15), "01", "0000 0000", "0600", "00", "00",
            Zeros(16)})},
      {"Ipv6FullAddresses", u"IPv6",
       u"2001:db8:0:0:0:0:0:ff,6,Static,0000:0000:0000:0000:0000:0000:0000:0001,0x80,::",
       Hex({"030D3C00", Zeros(15), "01", "20010DB8", Zeros(11), "FF", "0000 0000", "0600", "00",
            "80", Zeros(16)})},
      {"Ipv6Empty", u"IPv6", u"", Hex({"030D3C00", Zeros(38), "02", Zeros(17)})},

      // Uart: parity by its first letter, stop bits by whole text.
      {"UartDefaults", u"Uart", u"DEFAULT,DEFAULT,N,1",
       Hex({"030E1300", "00000000", "00C2010000000000", "08", "01", "01"})},
      {"UartWords", u"Uart", u"9600,7,Even,1.5",
       Hex({"030E1300", "00000000", "8025000000000000", "07", "02", "02"})},
      {"UartEmpty", u"Uart", u"", Hex({"030E1300", Zeros(15)})},
      {"UartDefaultLetters", u"Uart", u"DEFAULT,DEFAULT,D,D",
       Hex({"030E1300", "00000000", "00C2010000000000", "08", "00", "00"})},
      {"UartStopBitsDefaultIsNumber", u"Uart", u"1,8,Space,DEFAULT",
       Hex({"030E1300", "00000000", "0100000000000000", "08", "05", "00"})},
      {"UartMarkTwo", u"Uart", u"0x1C200,5,Mark,2",
       Hex({"030E1300", "00000000", "00C2010000000000", "05", "04", "03"})},
      {"UartNumericFallbacks", u"Uart", u"4294967296,0x108,3,9",
       Hex({"030E1300", "00000000", "0000000001000000", "08", "03", "09"})},
      {"UartLowercaseParity", u"Uart", u"1,8,odd,0x1",
       Hex({"030E1300", "00000000", "0100000000000000", "08", "00", "01"})},
      {"UartStopBitsWholeText", u"Uart", u"1,8,O,1.50",
       Hex({"030E1300", "00000000", "0100000000000000", "08", "03", "01"})},

      // iSCSI: the LUN is stored in network order, the name as ASCII with its NUL.
      {"IscsiChapUni", u"iSCSI", u"iqn.x,1,5,CRC32C,CRC32C,CHAP_UNI,TCP",
       Hex({"03131800", "0000", "0A10", "0000000000000005", "0100", Ascii("iqn.x"), "00"})},
      {"IscsiNoneUdp", u"iSCSI", u"t,0,0,None,None,None,UDP",
       Hex({"03131400", "0100", "0008", Zeros(8), "0000", "74", "00"})},
      {"IscsiChapBiNoProtocol", u"iSCSI", u"t,0x1234,0x0102030405060708,None,CRC32C,CHAP_BI",
       Hex({"03131400", "0000", "0800", "0102030405060708", "3412", "74", "00"})},
      {"IscsiLowercaseKeywords", u"iSCSI", u"t,0,0,crc32c,crc32c,none,tcp",
       Hex({"03131400", "0100", "0000", Zeros(8), "0000", "74", "00"})},
      {"IscsiEmpty", u"iSCSI", u"", Hex({"03131300", Zeros(15)})},

      {"Vlan", u"Vlan", u"100", Hex({"03140600", "6400"})},
      {"VlanTruncated", u"Vlan", u"0x1FFFF", Hex({"03140600", "FFFF"})},

      // Dns: the first separator decides the family of every slot.
      {"DnsTwoIpv4", u"Dns", u"192.168.0.1,192.168.0.2",
       Hex({"031F2500", "00", "C0A80001", Zeros(12), "C0A80002", Zeros(12)})},
      {"DnsIpv6", u"Dns", u"fe80::1", Hex({"031F1500", "01", "FE80", Zeros(13), "01"})},
      {"DnsMixedFamiliesFirstWins", u"Dns", u"1.2.3.4,fe80::1",
       Hex({"031F2500", "00", "01020304", Zeros(12), Zeros(16)})},
      {"DnsMixedFamiliesIpv6First", u"Dns", u"::1,1.2.3.4",
       Hex({"031F2500", "01", Zeros(15), "01", Zeros(16)})},
      {"DnsEmptyItemCounts", u"Dns", u",1.2.3.4",
       Hex({"031F2500", "00", Zeros(16), "01020304", Zeros(12)})},
      {"DnsTrailingCommaAddsNothing", u"Dns", u"1.2.3.4,",
       Hex({"031F1500", "00", "01020304", Zeros(12)})},
      {"DnsNoAddress", u"Dns", u"abc", Hex({"031F1500", "00", Zeros(16)})},

      // Uri: one byte a character, no terminator, ends at the first comma.
      {"Uri", u"Uri", u"abc", Hex({"03180700", "616263"})},
      {"UriEndsAtComma", u"Uri", u"http://a/b,c", Hex({"03180E00", Ascii("http://a/b")})},
      {"UriEmpty", u"Uri", u"", Hex({"03180400"})},

      {"Bluetooth", u"Bluetooth", u"001122334455", Hex({"031B0A00", "001122334455"})},
      {"BluetoothShort", u"Bluetooth", u"0011", Hex({"031B0A00", Zeros(6)})},
      {"BluetoothRestIgnored", u"Bluetooth", u"aabbccddeeff99,1",
       Hex({"031B0A00", "AABBCCDDEEFF"})},
      {"BluetoothLE", u"BluetoothLE", u"001122334455,1", Hex({"031E0B00", "001122334455", "01"})},
      {"BluetoothLEBadAddress", u"BluetoothLE", u"00112233445x,0x101",
       Hex({"031E0B00", Zeros(6), "01"})},

      // Wi-Fi: at most 32 characters, low byte of each.
      {"WiFi", u"Wi-Fi", u"home", Hex({"031C2400", Ascii("home"), Zeros(28)})},
      {"WiFiCutTo32", u"Wi-Fi", kLongSsid,
       Hex({"031C2400", Ascii("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345")})},
      {"WiFiExactly32", u"Wi-Fi", kLongSsid.substr(0, 32),
       Hex({"031C2400", Ascii("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345")})},
      {"WiFiLowByte", u"Wi-Fi", u"\u00E9\u4E2D", Hex({"031C2400", "E92D", Zeros(30)})},
      {"WiFiEmpty", u"Wi-Fi", u"", Hex({"031C2400", Zeros(32)})},
  };
  return Cases;
}

class NodeFromText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(NodeFromText, BuildsTheNodeByteForByte) { ExpectParsesByteForByte(GetParam()); }

TEST_P(NodeFromText, FailedAllocationLeavesNothing) {
  ExpectParseAllocationFailuresAreClean(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Network, NodeFromText, ::testing::ValuesIn(NodeCases()), CaseLabel);

TEST(TextToIpProtocol, KeywordsInCapitalsElseNumber) {
  // Keywords must match the whole text: UDPX and "TCP " are read as numbers instead, and with no
  // leading digit they give 0. 0x2F and 47 are the same protocol number.
  const struct {
    std::u16string Text;
    UINTN Protocol;
  } Cases[] = {
      {u"UDP", 17}, {u"TCP", 6},  {u"47", 47},  {u"0x2F", 47}, {u"", 0},
      {u"udp", 0},  {u"TCP ", 0}, {u" TCP", 0}, {u"UDPX", 0},
  };
  for (const auto &Case : Cases) {
    EXPECT_EQ(TextToIpProtocol(Case.Text.c_str()), Case.Protocol)
        << std::string(Case.Text.begin(), Case.Text.end());
  }
}

class LengthLimits : public ::testing::Test {
 protected:
  // Each test gets a new fixture object and thus a new scope, which stays open until the test body
  // has ended.
  NativePoolScope Scope;
};

TEST_F(LengthLimits, IscsiNameUpToTheNodeLimit) {
  // The node needs 4 + 2 + 2 + 8 + 2 = 18 bytes before the name and 1 for its NUL, so 65,535 - 19
  // = 65,516 characters fit.
  const std::u16string Longest(65516, u'n');
  const ParseResult Result = Parse(u"iSCSI", Longest + u",1");
  ASSERT_TRUE(Result.Built);
  ASSERT_EQ(Result.Node.size(), 65535u);
  // The number after the name is stored before it, at offset 16, so the parser has to get past the
  // whole name to fill it.
  EXPECT_EQ(Result.Node[16], 1);
  EXPECT_EQ(Result.Node[18], 'n');
  EXPECT_EQ(Result.Node[65533], 'n');
  EXPECT_EQ(Result.Node[65534], 0);
}

TEST_F(LengthLimits, IscsiNameTooLongIsRefused) {
  // One character more makes 65,536 bytes, which is 0 in 16 bits. With 200,000 characters the cut
  // length would be 3,411, so only a check on the full count can refuse both.
  EXPECT_FALSE(Parse(u"iSCSI", std::u16string(65517, u'n') + u",1").Built);
  EXPECT_FALSE(Parse(u"iSCSI", std::u16string(200000, u'n')).Built);
  // The length is checked before memory is asked for, in both calls.
  EXPECT_EQ(Scope.Pool().Attempts(), 0u);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

std::u16string DnsList(size_t Count) {
  std::u16string Text;
  for (size_t Index = 0; Index < Count; ++Index) {
    if (Index != 0) Text += u',';
    Text += u"10.0.0.";
    for (char C : std::to_string(Index % 256)) Text += static_cast<char16_t>(C);
  }
  return Text;
}

TEST_F(LengthLimits, DnsUpTo4095Servers) {
  const ParseResult Result = Parse(u"Dns", DnsList(4095));
  ASSERT_TRUE(Result.Built);
  // Header and family byte take 5 bytes and a server 16, which makes 65,525. One more server would
  // need 65,541 and pass the 16-bit limit.
  ASSERT_EQ(Result.Node.size(), 5u + 16u * 4095u);
  const size_t Last = 5 + 16 * 4094;
  // Only the first 4 bytes of the 16-byte slot hold an IPv4 address. The last index, 4094, leaves
  // 254 (0xFE), which shows that the end of the list landed in the right slot.
  EXPECT_EQ(Bytes(Result.Node.begin() + Last, Result.Node.begin() + Last + 4),
            Hex({"0A0000FE"}));  // 4094 % 256
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

TEST_F(LengthLimits, DnsRefusesMoreServersAndWritesNothing) {
  std::u16string Text = DnsList(4096);
  // The parser is called directly on a buffer kept here, because the test has to look at the text
  // afterwards. A vector does not add the NUL that ends the text, so it is appended by hand.
  std::vector<CHAR16> Writable(Text.begin(), Text.end());
  Writable.push_back(0);
  const std::vector<CHAR16> Before = Writable;
  EXPECT_EQ(FindParser(u"Dns")(Writable.data()), nullptr);
  // The servers have to be counted before the text is split at its commas, so that a refusal
  // leaves the caller's text as it was.
  EXPECT_EQ(Writable, Before) << "the refused text was split";
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

TEST_F(LengthLimits, DnsTextOverTheImageLimitIsRefused) {
  // Takes off the 8 characters of the address and its comma. The spaces form a second item without
  // an address, and it does not stop the node from being built.
  const std::u16string Padding(1000000 - 8, u' ');
  EXPECT_TRUE(Parse(u"Dns", u"1.2.3.4," + Padding).Built);  // exactly 1,000,000 characters
  EXPECT_FALSE(Parse(u"Dns", u"1.2.3.4," + Padding + u" ").Built);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

TEST_F(LengthLimits, DnsWithoutParametersBuildsNothing) {
  // An empty text gives no node here, unlike abc in the table, which gives one zero slot.
  EXPECT_FALSE(Parse(u"Dns", u"").Built);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

TEST_F(LengthLimits, UriIsCutToTheNodeLimit) {
  // One below the limit, exactly at it, one above and far above: 4 + 65,531 = 65,535.
  for (size_t Length : {65530u, 65531u, 65532u, 70000u}) {
    std::u16string Text(Length, u'u');
    // A different first letter proves that the cut takes the end of the text and keeps its start.
    Text[0] = u'h';
    const ParseResult Result = Parse(u"Uri", Text);
    ASSERT_TRUE(Result.Built) << Length;
    const size_t Kept = Length < 65531 ? Length : 65531;
    ASSERT_EQ(Result.Node.size(), 4 + Kept) << Length;
    // The block is sized for the kept characters, not for the full text.
    EXPECT_EQ(Result.PoolBytes, 4 + Kept);
    EXPECT_EQ(Result.Node[4], 'h');
    EXPECT_EQ(Result.Node.back(), 'u');
  }
}

}  // namespace
