// Network, serial and wireless messaging nodes rendered through their rows.
#include <gtest/gtest.h>

#include "devpath/to_text/network_text.h"
#include "devpath/to_text/node_formatters.h"
#include "devpath/to_text/node_case_support.h"
#include "support/node_test_support.h"

namespace {

using namespace node_test;
using namespace node_case;

// Address bytes are written in the order they print, first octet first, while ports and protocol
// go through Le because the node stores them little-endian.
const Bytes kIpv4Local = Hex({"0A000002"});    // 10.0.0.2
const Bytes kIpv4Remote = Hex({"C0A80001"});   // 192.168.0.1
const Bytes kIpv4Gateway = Hex({"0A000001"});  // 10.0.0.1
const Bytes kIpv4Mask = Hex({"FFFFFF00"});     // 255.255.255.0

// IPv4 node (3, 12) up to StaticIpAddress: 19 bytes.
Bytes Ipv4Head(UINT16 Protocol, UINT8 Static) {
  // The local address is stored first, but the text leads with the remote one. The ports are
  // distinct and nonzero so that a port leaking into the text would show up.
  return Node(3, 12,
              {kIpv4Local, kIpv4Remote, Le(0x1234, 2), Le(0x5678, 2), Le(Protocol, 2), {Static}});
}
// Gateway and mask add 8 bytes to the 19 of Ipv4Head, giving the length of 27 at which the text
// includes them. The 23-byte case, with a gateway but no mask, prints neither.
Bytes Ipv4Full(UINT16 Protocol, UINT8 Static) {
  return Node(3, 12,
              {kIpv4Local,
               kIpv4Remote,
               Le(0x1234, 2),
               Le(0x5678, 2),
               Le(Protocol, 2),
               {Static},
               kIpv4Gateway,
               kIpv4Mask});
}

const Bytes kIpv6Local = Hex({"FE80 0000 0000 0000 0000 0000 0000 0002"});
const Bytes kIpv6Remote = Hex({"0000 0000 0000 0000 0000 0000 0000 0001"});
const Bytes kIpv6Gateway = Hex({"2001 0DB8 ABCD 0000 0000 0000 0000 0001"});
// The text keeps eight groups of four digits, 39 characters in all; runs of zeros are not
// shortened to a double colon.
const std::string kIpv6LocalText = "FE80:0000:0000:0000:0000:0000:0000:0002";
const std::string kIpv6RemoteText = "0000:0000:0000:0000:0000:0000:0000:0001";
const std::string kIpv6GatewayText = "2001:0DB8:ABCD:0000:0000:0000:0000:0001";

// IPv6 node (3, 13) up to IpAddressOrigin: 43 bytes.
Bytes Ipv6Head(UINT16 Protocol, UINT8 Origin) {
  // Origin 0 prints Static, 1 StatelessAutoConfigure, and 2 and 5 both StatefulAutoConfigure. A
  // full node adds a prefix length byte and a 16-byte gateway: 43 + 1 + 16 = 60.
  return Node(3, 13, {kIpv6Local, kIpv6Remote, Le(1, 2), Le(2, 2), Le(Protocol, 2), {Origin}});
}

Bytes Uart(UINT64 BaudRate, UINT8 DataBits, UINT8 Parity, UINT8 StopBits) {
  // Zero means the default: baud rate and data bits print DEFAULT, parity and stop bits print D.
  // Parity 1 to 5 maps to N, E, O, M, S and stop bits 1 to 3 to 1, 1.5, 2; the larger values tried
  // print x. The text does not show the four leading zero bytes.
  return Node(3, 14, {Zeros(4), Le(BaudRate, 8), {DataBits, Parity, StopBits}});
}

Bytes Iscsi(UINT16 NetworkProtocol, UINT16 LoginOption, const std::string &Name) {
  // LoginOption is a bit set. Bit 1 turns on the header digest, bit 3 the data digest, bit 11
  // means no authentication, and bit 12 selects one-way CHAP when bit 11 is clear. 0x1002 has bits
  // 1 and 12 and prints CRC32C,None,CHAP_UNI; 0x1800 has bits 11 and 12 and prints None three
  // times. The LUN is given as raw bytes in the order they print.
  return Node(3, 19,
              {Le(NetworkProtocol, 2),
               Le(LoginOption, 2),
               Hex({"0000000000000005"}),
               Le(1, 2),
               Ascii(Name),
               {0}});
}

// Matches what Iscsi writes for the name iqn.x. One case takes just the first six characters,
// iSCSI(, and puts another name behind them, so the opening must keep that length.
const std::string kIscsiHead = "iSCSI(iqn.x,0x1,0x0000000000000005,";

const Bytes kMac = Hex({"00 11 22 33 44 AA"});
// Serves both as hex input and as expected text. Two copies fill the 32-byte MAC field, which
// prints whole for interface type 6.
const std::string k16Bytes = "00112233445566778899AABBCCDDEEFF";  // 16 bytes

class MessagingNetworkRender : public testing::TestWithParam<RENDER_CASE> {};

TEST_P(MessagingNetworkRender, RendersExpectedText) { ExpectRendersAsExpected(GetParam()); }

TEST_P(MessagingNetworkRender, EveryAllocationFailureIsReported) {
  ExpectRenderAllocationFailuresAreReported(GetParam());
}

TEST_P(MessagingNetworkRender, TruncatedNodeIsNeverReadPast) {
  ExpectTruncationsStayInside(GetParam());
}

// Several cases sit at a length boundary. DNS entries take 16 bytes even for IPv4, whose address
// is in the first four: the partial case holds a flag byte, two entries and three stray bytes, so
// two addresses print. A URI has no terminator and an SSID may fill all 32 bytes without one, so
// both texts must end where the field ends.
const RENDER_CASE kCases[] = {
    // MAC: Ethernet types show 6 bytes, any other type the whole 32-byte field.
    {"MacIfType0", Node(3, 11, {kMac, Zeros(26), {0}}), FALSE, "MAC(0011223344AA,0x0)"},
    {"MacIfType1", Node(3, 11, {kMac, Zeros(26), {1}}), TRUE, "MAC(0011223344AA,0x1)"},
    {"MacIfType6", Node(3, 11, {Hex({k16Bytes, k16Bytes}), {6}}), FALSE,
     "MAC(" + k16Bytes + k16Bytes + ",0x6)"},

    // IPv4: the remote address first, the ports never, gateway and mask only at Length 27.
    {"Ipv4Full", Ipv4Full(6, 1), FALSE,
     "IPv4(192.168.0.1,TCP,Static,10.0.0.2,10.0.0.1,255.255.255.0)"},
    {"Ipv4FullDisplayOnly", Ipv4Full(6, 1), TRUE, "IPv4(192.168.0.1)"},
    {"Ipv4DisplayOnlyShortest", Node(3, 12, {kIpv4Local, kIpv4Remote}), TRUE, "IPv4(192.168.0.1)"},
    {"Ipv4NoMask", Ipv4Head(17, 0), FALSE, "IPv4(192.168.0.1,UDP,DHCP,10.0.0.2)"},
    {"Ipv4LengthBetween",
     Node(3, 12, {kIpv4Local, kIpv4Remote, Zeros(4), Le(6, 2), {2}, kIpv4Gateway}), FALSE,
     "IPv4(192.168.0.1,TCP,Static,10.0.0.2)"},
    {"Ipv4ProtocolNumber", Ipv4Head(1, 0), FALSE, "IPv4(192.168.0.1,0x1,DHCP,10.0.0.2)"},
    {"Ipv4ProtocolWide", Ipv4Head(0xFFFF, 0), FALSE, "IPv4(192.168.0.1,0xFFFF,DHCP,10.0.0.2)"},

    // IPv6: full groups, no compression; prefix and gateway only at Length 60.
    {"Ipv6Full",
     Node(3, 13, {kIpv6Local, kIpv6Remote, Zeros(4), Le(6, 2), {1}, {64}, kIpv6Gateway}), FALSE,
     "IPv6(" + kIpv6RemoteText + ",TCP,StatelessAutoConfigure," + kIpv6LocalText + ",0x40," +
         kIpv6GatewayText + ")"},
    {"Ipv6Static", Ipv6Head(17, 0), FALSE,
     "IPv6(" + kIpv6RemoteText + ",UDP,Static," + kIpv6LocalText + ")"},
    {"Ipv6Stateful", Ipv6Head(6, 2), FALSE,
     "IPv6(" + kIpv6RemoteText + ",TCP,StatefulAutoConfigure," + kIpv6LocalText + ")"},
    {"Ipv6OriginBeyondNames", Ipv6Head(0x2F, 5), FALSE,
     "IPv6(" + kIpv6RemoteText + ",0x2F,StatefulAutoConfigure," + kIpv6LocalText + ")"},
    {"Ipv6DisplayOnlyShortest", Node(3, 13, {kIpv6Local, kIpv6Remote}), TRUE,
     "IPv6(" + kIpv6RemoteText + ")"},

    // InfiniBand: the GID shown as a GUID, read from an odd address too.
    {"Infiniband",
     Node(3, 9,
          {Le(1, 4), Guid("7CE88FB3-4BD7-4679-87A8-A8D8DEE50D2B"), Le(0x1122334455667788, 8),
           Le(0xABC, 8), Le(0xFFFFFFFFFFFFFFFF, 8)}),
     FALSE,
     "Infiniband(0x1,7CE88FB3-4BD7-4679-87A8-A8D8DEE50D2B,0x1122334455667788,0xABC,"
     "0xFFFFFFFFFFFFFFFF)",
     true},

    // UART: every parity letter and stop-bits text, defaults and fallbacks.
    {"Uart115200N1", Uart(115200, 8, 1, 1), FALSE, "Uart(115200,8,N,1)"},
    {"UartDefaults", Uart(0, 0, 0, 0), FALSE, "Uart(DEFAULT,DEFAULT,D,D)"},
    {"UartEven15", Uart(9600, 7, 2, 2), FALSE, "Uart(9600,7,E,1.5)"},
    {"UartOdd2", Uart(300, 5, 3, 3), FALSE, "Uart(300,5,O,2)"},
    {"UartMark", Uart(1, 255, 4, 1), FALSE, "Uart(1,255,M,1)"},
    {"UartSpace", Uart(1, 6, 5, 1), FALSE, "Uart(1,6,S,1)"},
    {"UartUnnamedParity6", Uart(1, 8, 6, 4), FALSE, "Uart(1,8,x,x)"},
    {"UartUnnamed9", Uart(1, 8, 9, 9), FALSE, "Uart(1,8,x,x)"},
    // A UINT64 rate above the signed range still reads back as the same number.
    {"UartHugeBaud", Uart(0x8000000000000000, 8, 1, 1), FALSE, "Uart(9223372036854775808,8,N,1)"},
    {"UartLargestBaud", Uart(0xFFFFFFFFFFFFFFFF, 8, 1, 1), FALSE,
     "Uart(18446744073709551615,8,N,1)", true},

    // iSCSI: login option bits and protocol.
    {"IscsiDigestsMutualChap", Iscsi(0, 0x000A, "iqn.x"), FALSE,
     kIscsiHead + "CRC32C,CRC32C,CHAP_BI,TCP)"},
    {"IscsiNoAuthentication", Iscsi(0, 0x1800, "iqn.x"), FALSE, kIscsiHead + "None,None,None,TCP)"},
    {"IscsiOneWayChap", Iscsi(0, 0x1002, "iqn.x"), FALSE, kIscsiHead + "CRC32C,None,CHAP_UNI,TCP)"},
    {"IscsiDataDigestReservedProtocol", Iscsi(1, 0x0008, "iqn.x"), FALSE,
     kIscsiHead + "None,CRC32C,CHAP_BI,reserved)"},
    {"IscsiEmptyName",
     Node(3, 19, {Le(0, 2), Le(0x0800, 2), Hex({"0102030405060708"}), Le(0xFFFF, 2), {0}}), FALSE,
     "iSCSI(,0xFFFF,0x0102030405060708,None,None,None,TCP)"},
    // Without the walker's check: a name with no NUL shows only the bytes inside the node.
    {"IscsiNameWithoutNul",
     Node(3, 19, {Le(0, 2), Le(0, 2), Hex({"0000000000000005"}), Le(1, 2), Ascii("iqn.y")}), FALSE,
     kIscsiHead.substr(0, 6) + "iqn.y,0x1,0x0000000000000005,None,None,CHAP_BI,TCP)"},

    {"Vlan", Node(3, 20, {Le(100, 2)}), FALSE, "Vlan(100)"},
    {"VlanLargest", Node(3, 20, {Le(0xFFFF, 2)}), FALSE, "Vlan(65535)", true},

    // DNS: whole 16-byte entries only; IsIpv6 is zero or not.
    {"DnsEmpty", Node(3, 31, {{0}}), FALSE, "Dns()"},
    {"DnsTwoIpv4", Node(3, 31, {{0}, Hex({"0A000035"}), Zeros(12), Hex({"0A000036"}), Zeros(12)}),
     FALSE, "Dns(10.0.0.53,10.0.0.54)"},
    {"DnsPartialEntryIgnored",
     Node(3, 31,
          {{0}, Hex({"0A000035"}), Zeros(12), Hex({"0A000036"}), Zeros(12), Hex({"0A0000"})}),
     FALSE, "Dns(10.0.0.53,10.0.0.54)"},
    {"DnsIpv6", Node(3, 31, {{1}, kIpv6Local, kIpv6Remote}), FALSE,
     "Dns(" + kIpv6LocalText + "," + kIpv6RemoteText + ")"},
    {"DnsIpv6AnyNonZero", Node(3, 31, {{0x80}, kIpv6Gateway}), FALSE,
     "Dns(" + kIpv6GatewayText + ")", true},

    // URI: no NUL in the node; the copy supplies it.
    {"UriEmpty", Node(3, 24, {}), FALSE, "Uri()"},
    {"Uri", Node(3, 24, {Ascii("http://192.168.0.1/boot.efi")}), FALSE,
     "Uri(http://192.168.0.1/boot.efi)"},
    {"UriOdd", Node(3, 24, {Ascii("tftp://h/x")}), FALSE, "Uri(tftp://h/x)", true},

    {"Bluetooth", Node(3, 27, {kMac}), FALSE, "Bluetooth(0011223344AA)"},
    {"BluetoothLE", Node(3, 30, {kMac, {1}}), FALSE, "BluetoothLE(0011223344AA,0x01)"},
    {"BluetoothLEType", Node(3, 30, {Hex({"ABCDEF012345"}), {0xFE}}), TRUE,
     "BluetoothLE(ABCDEF012345,0xFE)"},

    // Wi-Fi: the SSID up to its NUL, or all 32 bytes.
    {"WiFiShort", Node(3, 28, {Ascii("home"), Zeros(28)}), FALSE, "Wi-Fi(home)"},
    {"WiFiFull", Node(3, 28, {Ascii("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef")}), FALSE,
     "Wi-Fi(ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef)", true},
    {"WiFiEmpty", Node(3, 28, {Zeros(32)}), FALSE, "Wi-Fi()"},
};

INSTANTIATE_TEST_SUITE_P(Nodes, MessagingNetworkRender, testing::ValuesIn(kCases), RenderCaseName);

// Nodes in the form the parsers build: their text must parse back to the same bytes.
const Bytes kCanonicalNodes[] = {
    Node(3, 11, {kMac, Zeros(26), {1}}),
    Node(3, 11, {Hex({k16Bytes, k16Bytes}), {6}}),
    Node(3, 12, {kIpv4Local, kIpv4Remote, Zeros(4), Le(6, 2), {1}, kIpv4Gateway, kIpv4Mask}),
    Node(3, 12, {kIpv4Local, kIpv4Remote, Zeros(4), Le(17, 2), {0}, kIpv4Gateway, kIpv4Mask}),
    Node(3, 13, {kIpv6Local, kIpv6Remote, Zeros(4), Le(6, 2), {1}, {64}, kIpv6Gateway}),
    Node(3, 13, {kIpv6Local, kIpv6Remote, Zeros(4), Le(0x99, 2), {2}, {128}, kIpv6Gateway}),
    Node(3, 9,
         {Le(1, 4), Guid("7CE88FB3-4BD7-4679-87A8-A8D8DEE50D2B"), Le(0x1122334455667788, 8),
          Le(0xABC, 8), Le(0xFFFFFFFFFFFFFFFF, 8)}),
    Uart(115200, 8, 1, 1),
    Uart(9600, 7, 2, 2),
    Uart(300, 5, 3, 3),
    Uart(0xFFFFFFFFFFFFFFFF, 6, 4, 0),
    Uart(0x8000000000000000, 8, 5, 1),
    Iscsi(0, 0x000A, "iqn.x"),
    Iscsi(0, 0x0800, "iqn.2004-01.example:disk"),
    Iscsi(0, 0x1002, "t"),
    Node(3, 20, {Le(4094, 2)}),
    Node(3, 31, {{0}, Hex({"0A000035"}), Zeros(12), Hex({"0A000036"}), Zeros(12)}),
    Node(3, 31, {{1}, kIpv6Local, kIpv6Remote}),
    Node(3, 24, {Ascii("http://192.168.0.1/boot.efi")}),
    Node(3, 27, {kMac}),
    Node(3, 28, {Ascii("home"), Zeros(28)}),
    Node(3, 28, {Ascii("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef")}),
    Node(3, 30, {kMac, {1}}),
};

// Fields that the text leaves out must hold what the parser writes, or the bytes could not match.
// That is why these IPv4 and IPv6 nodes have zero ports, unlike Ipv4Full, and why the MAC of type
// 1 has a zero tail. Login option 0x1800 cannot be listed: it prints the same as 0x0800, and one
// text cannot parse back to two values.
TEST(MessagingNetworkRoundTrip, TextParsesBackToTheNode) { ExpectTextsParseBack(kCanonicalNodes); }

TEST(MessagingNetworkRows, EveryNodeKindHasItsFormatter) {
  // Ties each type and subtype pair to the exact function, which the render tests know only by its
  // output.
  ExpectFormatterRows({
      {3, 11, NodeToTextMAC},
      {3, 12, NodeToTextIPv4},
      {3, 13, NodeToTextIPv6},
      {3, 9, NodeToTextInfiniband},
      {3, 14, NodeToTextUart},
      {3, 19, NodeToTextiSCSI},
      {3, 20, NodeToTextVlan},
      {3, 31, NodeToTextDns},
      {3, 24, NodeToTextUri},
      {3, 27, NodeToTextBluetooth},
      {3, 28, NodeToTextWiFi},
      {3, 30, NodeToTextBluetoothLE},
  });
}

class UriCopyFailure : public testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so each test has its own Scope. Its pool
  // counts attempts and blocks still held, and can fail a chosen attempt.
  NativePoolScope Scope;
};

// The copy is the first allocation: its failure must release the text already
// in the buffer and leave the record failed, so no text with the node missing
// reaches the holder.
TEST_F(UriCopyFailure, ReleasesTheTextAndFailsTheRecord) {
  const Bytes Uri = Node(3, 24, {Ascii("http://x/")});
  TEXT_BUFFER Text{};
  // Gives the buffer something to lose: without this text there would be no block to release, and
  // the null check after the failure would prove nothing.
  TextBufferAppend(&Text, u"Before/");
  ASSERT_NE(Text.Buffer, nullptr);
  // The attempts so far include the append above, so adding one picks the next allocation, which
  // is the URI copy.
  Scope.Pool().FailAllocationNumber(Scope.Pool().Attempts() + 1);
  // Called directly and not through Render, so that the record itself can be examined after the
  // failure.
  NodeToTextUri(&Text, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Uri.data()), FALSE,
                FALSE);
  EXPECT_TRUE(TextBufferFailed(&Text));
  EXPECT_EQ(Text.Buffer, nullptr);
  EXPECT_EQ(Text.UsedCharacters, 0u);
  // This test has no PoolFree: a count of zero shows that the failing path itself released the
  // block that held Before/.
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

TEST_F(UriCopyFailure, FreshBufferStaysEmpty) {
  const Bytes Uri = Node(3, 24, {Ascii("http://x/")});
  // Nothing has been appended yet, so the copy is attempt number 1 here, and the result must
  // report failure without holding a buffer.
  Scope.Pool().FailAllocationNumber(1);
  const RENDERED Result = Render(Uri, FALSE);
  EXPECT_TRUE(Result.Incomplete);
  EXPECT_FALSE(Result.HasBuffer);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

// The IPv4, IPv6 and DNS texts share one address rendering each.
TEST(NetworkText, AddressesRenderAlone) {
  NativePoolScope Scope;
  TEXT_BUFFER Text{};
  const UINT8 V4[] = {255, 0, 9, 10};
  // Chosen for padding: the byte pair 0, 1 must print as 0001, while IPv4 octets such as 9 get no
  // leading zeros.
  const UINT8 V6[] = {0xAB, 0xCD, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFE};
  TextBufferAppendIpv4(&Text, V4);
  TextBufferAppend(&Text, u"|");
  TextBufferAppendIpv6(&Text, V6);
  TextBufferAppend(&Text, u"|");
  // 17 has a name and prints UDP; 0 has none and prints as the number 0x0. The bars keep the four
  // results apart in one string.
  TextBufferAppendIpProtocol(&Text, 17);
  TextBufferAppend(&Text, u"|");
  TextBufferAppendIpProtocol(&Text, 0);
  ASSERT_NE(Text.Buffer, nullptr);
  EXPECT_EQ(Narrow(Text.Buffer, Text.UsedCharacters),
            "255.0.9.10|ABCD:0001:0000:0000:0000:0000:0000:FFFE|UDP|0x0");
  // Nothing failed here, so the buffer is still held and the test must free it before the count
  // can reach zero.
  PoolFree(Text.Buffer);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
}

}  // namespace
