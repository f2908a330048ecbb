// The device-path tables that the image exports against the natively linked
// ones: the same rows in the same order, and for a corpus of node texts the
// same node bytes from each parser and the same text from each formatter, the
// image's code reached only through its exported tables.
//
// To extend the corpus, add a node text to kNodeTexts (or a node's bytes to
// kRawNodes for kinds that no parser builds). CorpusCoversEveryRow names any
// row that no entry reaches.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devpath/round_trip/round_trip_corpus.h"
#include "host/firmware/driver_image.h"
#include "host/firmware/host_firmware.h"
#include "image/image_support.h"
#include "memory_pool.h"

namespace {

constexpr const char16_t *kGuid = u"12345678-9ABC-DEF0-1122-334455667788";

// One or more texts per node name; several where a formatter or parser takes
// another branch for other values or keywords.
const std::u16string kNodeTexts[] = {
    // Generic forms, and the end of an instance through the generic parser.
    u"Path(1,1,0203)",
    u"Path(0x7F,1,)",
    u"HardwarePath(7,123)",
    u"AcpiPath(9,ABCD)",
    u"Msg(40,0102)",
    u"MediaPath(20,)",
    u"BbsPath(2,FF)",
    // Hardware.
    u"Pci(0x1F,0x3)",
    u"Pci()",
    u"PcCard(5)",
    u"MemoryMapped(11,0x1000,0x1FFF)",
    u"VenHw(" + std::u16string(kGuid) + u",ABCD)",
    u"VenHw(" + std::u16string(kGuid) + u")",
    u"Ctrl(1000)",
    u"BMC(1,1000)",
    // ACPI.
    u"Acpi(PNP0A03,0)",
    u"Acpi(PNP0A05,7)",
    u"Acpi(ACPI0004,1)",
    u"PciRoot(0)",
    u"PcieRoot(1)",
    u"Floppy(0)",
    u"Keyboard(0)",
    u"Serial(1)",
    u"ParallelPort(0)",
    u"AcpiEx(PNP0A03,PNP0A08,1,A,B,C)",
    u"AcpiEx(PNP0A03,0,0,,,)",
    u"AcpiEx(ABC0001,0,0x10,HIDSTR,,UIDSTR)",
    u"AcpiExp(PNP0A03,0,XYZ)",
    u"AcpiExp(PNP0A03,PNP0A08,)",
    u"AcpiAdr(1,2,3)",
    u"AcpiAdr(0x80010100)",
    // Messaging: storage and buses.
    u"Ata(Primary,Master,0)",
    u"Ata(Secondary,Slave,5)",
    u"Ata(0,1,2)",
    u"Scsi(1,2)",
    u"Fibre(0x1122334455667788,0x10)",
    u"FibreEx(0x0102030405060708,0x1112131415161718)",
    u"I1394(0x0001020304050607)",
    u"USB(1,2)",
    u"I2O(0x20)",
    u"Infiniband(1," + std::u16string(kGuid) + u",0x100,0x200,0x300)",
    u"VenMsg(" + std::u16string(kGuid) + u",0102)",
    u"VenPcAnsi()",
    u"VenVt100()",
    u"VenVt100Plus()",
    u"VenUtf8()",
    u"UartFlowCtrl(Hardware)",
    u"UartFlowCtrl(XonXoff)",
    u"UartFlowCtrl(None)",
    u"SAS(0x1122334455667788,0x10,0x1,SATA,External,Expanded,2,0x0)",
    u"SAS(0x1122334455667788,0x0,0x0,NoTopology,0,0,0,0x0)",
    u"SAS(0x1122334455667788,0x10,0x1,SAS,Internal,Direct,0,0x0)",
    u"SasEx(0x1122334455667788,0x0102030405060708,0x5,SAS,Internal,Direct,1)",
    u"SasEx(0x1122334455667788,0x0,0x0,SATA,External,Expanded,3)",
    u"NVMe(0x1,01-02-03-04-05-06-07-08)",
    u"UFS(1,2)",
    u"SD(3)",
    u"eMMC(4)",
    u"DebugPort()",
    u"MAC(001122334455,0x1)",
    u"Sata(1,2,3)",
    u"Sata(0,0xFFFF,0)",
    // Messaging: network, serial, USB classes and wireless.
    u"IPv4(192.168.0.1,TCP,Static,192.168.0.2,192.168.0.254,255.255.255.0)",
    u"IPv4(10.0.0.1,UDP,DHCP,10.0.0.2)",
    u"IPv4(10.0.0.1)",
    u"IPv6(2001:db8::1,UDP,StatelessAutoConfigure,fe80::1,64,2001:db8::ff)",
    u"IPv6(::1,TCP,Static,::2,0,::)",
    u"IPv6(2001:db8:1:2:3:4:5:6)",
    u"Uart(115200,8,N,1)",
    u"Uart(9600,7,E,1.5)",
    u"Uart(0,0,O,2)",
    u"Uart(,,M,)",
    u"UsbClass(0x1234,0x5678,0x3,0x1,0x2)",
    u"UsbAudio(0x1,0x2,0x3,0x4)",
    u"UsbCDCControl(0x1,0x2,0x3,0x4)",
    u"UsbHID(0x1,0x2,0x3,0x4)",
    u"UsbImage(0x1,0x2,0x3,0x4)",
    u"UsbPrinter(0x1,0x2,0x3,0x4)",
    u"UsbMassStorage(0x1,0x2,0x6,0x50)",
    u"UsbHub(0x1,0x2,0x3,0x4)",
    u"UsbCDCData(0x1,0x2,0x3,0x4)",
    u"UsbSmartCard(0x1,0x2,0x3,0x4)",
    u"UsbVideo(0x1,0x2,0x3,0x4)",
    u"UsbDiagnostic(0x1,0x2,0x3,0x4)",
    u"UsbWireless(0x1,0x2,0x3,0x4)",
    u"UsbDeviceFirmwareUpdate(0x1,0x2,0x3)",
    u"UsbIrdaBridge(0x1,0x2,0x3)",
    u"UsbTestAndMeasurement(0x1,0x2,0x3)",
    u"UsbWwid(0x1234,0x5678,1,SERIAL01)",
    u"Unit(3)",
    u"iSCSI(iqn.2001-04.com.example:target,1,0x0102030405060708,CRC32C,None,CHAP_BI,TCP)",
    u"iSCSI(t,0,0x0,None,CRC32C,None,TCP)",
    u"Vlan(100)",
    u"Dns(192.168.0.1,192.168.0.2)",
    u"Dns(2001:db8::1)",
    u"Uri(http://example.com/boot.efi)",
    u"Uri()",
    u"Bluetooth(001122334455)",
    u"Wi-Fi(MySSID)",
    u"BluetoothLE(001122334455,0)",
    u"BluetoothLE(AABBCCDDEEFF,1)",
    // Media and BBS.
    u"HD(1,GPT," + std::u16string(kGuid) + u",0x800,0x100000)",
    u"HD(2,MBR,0x12345678,0x3F,0x1000)",
    u"HD(0,0,0,0,0)",
    u"CDROM(0,0x10,0x20)",
    u"VenMedia(" + std::u16string(kGuid) + u",FF)",
    u"Media(" + std::u16string(kGuid) + u")",
    u"Fv(" + std::u16string(kGuid) + u")",
    u"FvFile(" + std::u16string(kGuid) + u")",
    u"Offset(0x1000,0x2000)",
    u"RamDisk(0x1000,0x2000,1," + std::u16string(kGuid) + u")",
    u"VirtualDisk(0x1000,0x1FFF,0)",
    u"VirtualCD(0x1000,0x1FFF,0)",
    u"PersistentVirtualDisk(0x1000,0x1FFF,0)",
    u"PersistentVirtualCD(0x1000,0x1FFF,0)",
    u"BBS(Floppy,DISK0,0x10)",
    u"BBS(0x80,Name,0)",
    u"BBS(Harddrive,,0)",
};

// Nodes that no parser builds, as bytes.
struct RAW_NODE {
  const char *Name;
  std::vector<UINT8> Bytes;
  const char *Text;  // as both sides render it without flags
};

std::vector<UINT8> FilePathNode(const std::u16string &Path) {
  std::vector<UINT8> Node = {MEDIA_DEVICE_PATH, 4, 0, 0};
  for (char16_t Character : Path) {
    Node.push_back(static_cast<UINT8>(Character));
    Node.push_back(static_cast<UINT8>(Character >> 8));
  }
  Node.push_back(0);
  Node.push_back(0);
  Node[2] = static_cast<UINT8>(Node.size());
  Node[3] = static_cast<UINT8>(Node.size() >> 8);
  return Node;
}

const RAW_NODE kRawNodes[] = {
    {"FilePath", FilePathNode(u"\\EFI\\BOOT\\BOOTX64.EFI"), "\\EFI\\BOOT\\BOOTX64.EFI"},
    {"EmptyFilePath", FilePathNode(u""), ""},
    {"EndInstance", {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, 4, 0}, ","},
};

std::u16string Text16(const CHAR16 *Text) { return Text == nullptr ? u"(null)" : Text; }

std::string Narrow(const std::u16string &Text) {
  std::string Out;
  for (char16_t Character : Text) Out += Character < 0x80 ? static_cast<char>(Character) : '?';
  return Out;
}

std::vector<UINT8> NodeBytesOf(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  const UINT8 *Bytes = NodeBytes(Node);
  return std::vector<UINT8>(Bytes, Bytes + NodeLength(Node));
}

const NODE_TO_TEXT_ROW *FindFormatterRow(const NODE_TO_TEXT_ROW *Table, UINT8 Type, UINT8 SubType) {
  for (const NODE_TO_TEXT_ROW *Row = Table; Row->Formatter != nullptr; ++Row) {
    if (Row->Type == Type && Row->SubType == SubType) return Row;
  }
  return nullptr;
}

const TEXT_TO_NODE_ROW *FindParserRow(const TEXT_TO_NODE_ROW *Table, const std::u16string &Name) {
  for (const TEXT_TO_NODE_ROW *Row = Table; Row->Name != nullptr; ++Row) {
    if (Name == Row->Name) return Row;
  }
  return nullptr;
}

std::pair<std::u16string, std::u16string> SplitNodeText(const std::u16string &Text) {
  const size_t Open = Text.find(u'(');
  const size_t Close = Text.rfind(u')');
  return {Text.substr(0, Open), Text.substr(Open + 1, Close - Open - 1)};
}

// A fresh image started against a fresh firmware; the native core's pool is
// the same firmware's, so either side may release the other's buffers.
class ImageTables : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DRIVER_IMAGE();
    Firmware = std::make_unique<HostFirmware>();
    const STATUS Loaded = Image.Load(KESTO_IMAGE_PATH);
    ASSERT_TRUE(Loaded) << Loaded.Error().Message;
    ASSERT_EQ(Image.Start(nullptr, Firmware->SystemTable()), EFI_SUCCESS);
    PreviousBootServices = SavedBootServices;
    SavedBootServices = Firmware->BootServices();
  }

  void TearDown() override {
    if (Firmware == nullptr) return;
    SavedBootServices = PreviousBootServices;
    EXPECT_EQ(Firmware->Pool().Outstanding(), 0u) << "a buffer was not released";
    EXPECT_TRUE(Firmware->Errors().empty()) << Firmware->Errors().front();
  }

  // The text of one node through a formatter; released before returning.
  static std::u16string Render(NODE_FORMATTER Formatter, const std::vector<UINT8> &Node,
                               BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
    TEXT_BUFFER Text{};
    Formatter(&Text, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node.data()), DisplayOnly,
              AllowShortcuts);
    std::u16string Result = Text16(Text.Buffer);
    if (TextBufferFailed(&Text)) Result += u" [incomplete]";
    if (Text.Buffer != nullptr) PoolFree(Text.Buffer);
    return Result;
  }

  // The image's formatter and the native one give the same text for Node
  // under every combination of the two flags.
  void ExpectSameRendering(const std::vector<UINT8> &Node, const std::string &What) {
    const NODE_TO_TEXT_ROW *Native = FindFormatterRow(NodeToTextTable, Node[0], Node[1]);
    const NODE_TO_TEXT_ROW *Loaded = Image.NodeToText() == nullptr
                                         ? nullptr
                                         : FindFormatterRow(Image.NodeToText(), Node[0], Node[1]);
    ASSERT_EQ(Native != nullptr, Loaded != nullptr) << What;
    if (Native == nullptr) return;
    for (BOOLEAN DisplayOnly : {FALSE, TRUE}) {
      for (BOOLEAN AllowShortcuts : {FALSE, TRUE}) {
        const std::u16string Expected =
            Render(Native->Formatter, Node, DisplayOnly, AllowShortcuts);
        EXPECT_EQ(Narrow(Render(Loaded->Formatter, Node, DisplayOnly, AllowShortcuts)),
                  Narrow(Expected))
            << What << " DisplayOnly=" << int{DisplayOnly}
            << " AllowShortcuts=" << int{AllowShortcuts};
      }
    }
  }

  std::unique_ptr<HostFirmware> Firmware;
  DriverImage Image;
  EFI_BOOT_SERVICES *PreviousBootServices = nullptr;
};

TEST_F(ImageTables, FormatterRowsMatchTheNativeTable) {
  ASSERT_NE(Image.NodeToText(), nullptr) << "the image does not export NodeToTextTable";
  const NODE_TO_TEXT_ROW *Native = NodeToTextTable;
  const NODE_TO_TEXT_ROW *Loaded = Image.NodeToText();
  size_t Index = 0;
  for (; Native[Index].Formatter != nullptr; ++Index) {
    ASSERT_NE(Loaded[Index].Formatter, nullptr) << "the image's table ends at row " << Index;
    EXPECT_EQ(Loaded[Index].Type, Native[Index].Type) << "row " << Index;
    EXPECT_EQ(Loaded[Index].SubType, Native[Index].SubType) << "row " << Index;
    // The image's pointers point into the image, relocated.
    const auto Address = reinterpret_cast<const UINT8 *>(Loaded[Index].Formatter);
    EXPECT_GE(Address, Image.Pe().ImageBase()) << "row " << Index;
    EXPECT_LT(Address, Image.Pe().ImageBase() + Image.Pe().ImageSize()) << "row " << Index;
    // Rows that share a formatter natively share it in the image too.
    for (size_t Earlier = 0; Earlier < Index; ++Earlier) {
      EXPECT_EQ(Native[Earlier].Formatter == Native[Index].Formatter,
                Loaded[Earlier].Formatter == Loaded[Index].Formatter)
          << "rows " << Earlier << " and " << Index;
    }
  }
  EXPECT_EQ(Loaded[Index].Formatter, nullptr) << "the image's table has more rows";
  EXPECT_EQ(Loaded[Index].Type, 0);
  EXPECT_EQ(Loaded[Index].SubType, 0);
}

TEST_F(ImageTables, TypeNameRowsMatchTheNativeTable) {
  ASSERT_NE(Image.NodeTypeNames(), nullptr) << "the image does not export NodeTypeNameTable";
  const NODE_TYPE_NAME_ROW *Native = NodeTypeNameTable;
  const NODE_TYPE_NAME_ROW *Loaded = Image.NodeTypeNames();
  size_t Index = 0;
  for (; Native[Index].Name != nullptr; ++Index) {
    ASSERT_NE(Loaded[Index].Name, nullptr) << "the image's table ends at row " << Index;
    EXPECT_EQ(Loaded[Index].Type, Native[Index].Type) << "row " << Index;
    EXPECT_EQ(Narrow(Loaded[Index].Name), Narrow(Native[Index].Name)) << "row " << Index;
  }
  EXPECT_EQ(Loaded[Index].Name, nullptr) << "the image's table has more rows";
  EXPECT_EQ(Loaded[Index].Type, 0u);
}

class ImageRawNodes : public ImageTables, public testing::WithParamInterface<RAW_NODE> {};

TEST_P(ImageRawNodes, RenderLikeTheNativeFormatters) {
  const NODE_TO_TEXT_ROW *Row =
      FindFormatterRow(Image.NodeToText(), GetParam().Bytes[0], GetParam().Bytes[1]);
  ASSERT_NE(Row, nullptr);
  EXPECT_EQ(Narrow(Render(Row->Formatter, GetParam().Bytes, FALSE, FALSE)), GetParam().Text);
  ExpectSameRendering(GetParam().Bytes, GetParam().Name);
}

INSTANTIATE_TEST_SUITE_P(Corpus, ImageRawNodes, testing::ValuesIn(kRawNodes),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(ImageTables, ParserRowsMatchTheNativeTable) {
  ASSERT_NE(Image.TextToNode(), nullptr) << "the image does not export TextToNodeTable";
  const TEXT_TO_NODE_ROW *Native = TextToNodeTable;
  const TEXT_TO_NODE_ROW *Loaded = Image.TextToNode();
  size_t Index = 0;
  for (; Native[Index].Name != nullptr; ++Index) {
    ASSERT_NE(Loaded[Index].Name, nullptr) << "the image's table ends at row " << Index;
    EXPECT_EQ(Narrow(Loaded[Index].Name), Narrow(Native[Index].Name)) << "row " << Index;
    EXPECT_EQ(Loaded[Index].Parser != nullptr, Native[Index].Parser != nullptr) << "row " << Index;
  }
  EXPECT_EQ(Loaded[Index].Name, nullptr) << "the image's table has more rows";
  EXPECT_EQ(Loaded[Index].Parser, nullptr);
}

class ImageNodeTexts : public ImageTables, public testing::WithParamInterface<std::u16string> {};

// Each parser gets its own writable copy, as a walker hands it.
TEST_P(ImageNodeTexts, ParseAndRenderLikeTheNativeTables) {
  const auto [Name, Parameters] = SplitNodeText(GetParam());
  const TEXT_TO_NODE_ROW *Native = FindParserRow(TextToNodeTable, Name);
  const TEXT_TO_NODE_ROW *Loaded = FindParserRow(Image.TextToNode(), Name);
  ASSERT_NE(Native, nullptr) << Narrow(Name) << " has no parser row";
  ASSERT_NE(Loaded, nullptr) << Narrow(Name) << " has no parser row in the image";

  std::u16string NativeCopy = Parameters, LoadedCopy = Parameters;
  EFI_DEVICE_PATH_PROTOCOL *NativeNode = Native->Parser(NativeCopy.data());
  EFI_DEVICE_PATH_PROTOCOL *LoadedNode = Loaded->Parser(LoadedCopy.data());
  ASSERT_NE(NativeNode, nullptr);
  ASSERT_NE(LoadedNode, nullptr);
  const std::vector<UINT8> Expected = NodeBytesOf(NativeNode);
  EXPECT_EQ(NodeBytesOf(LoadedNode), Expected);
  // The split in place leaves the same text behind on both sides.
  EXPECT_EQ(Narrow(LoadedCopy), Narrow(NativeCopy));
  PoolFree(NativeNode);
  PoolFree(LoadedNode);

  ExpectSameRendering(Expected, Narrow(GetParam()));
}

std::string CaseName(const testing::TestParamInfo<std::u16string> &Info) {
  std::string Name = std::to_string(Info.index) + "_";
  for (char16_t Character : SplitNodeText(Info.param).first) {
    if ((Character >= u'A' && Character <= u'Z') || (Character >= u'a' && Character <= u'z') ||
        (Character >= u'0' && Character <= u'9'))
      Name += static_cast<char>(Character);
  }
  return Name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, ImageNodeTexts, testing::ValuesIn(kNodeTexts), CaseName);
// A sample of every node family of the round-trip property.
INSTANTIATE_TEST_SUITE_P(RoundTripCorpus, ImageNodeTexts,
                         testing::ValuesIn(round_trip::TableParserTexts(4)), CaseName);

// Every parser row is named by some text, and every formatter row is reached
// by a parsed text or a raw node, so no row of either table goes untested.
TEST_F(ImageTables, CorpusCoversEveryRow) {
  std::set<std::u16string> Named;
  std::set<std::pair<UINT8, UINT8>> Kinds;
  for (const RAW_NODE &Raw : kRawNodes) Kinds.insert({Raw.Bytes[0], Raw.Bytes[1]});
  for (const std::u16string &Text : kNodeTexts) {
    const auto [Name, Parameters] = SplitNodeText(Text);
    Named.insert(Name);
    const TEXT_TO_NODE_ROW *Row = FindParserRow(TextToNodeTable, Name);
    if (Row == nullptr) continue;
    std::u16string Copy = Parameters;
    EFI_DEVICE_PATH_PROTOCOL *Node = Row->Parser(Copy.data());
    ASSERT_NE(Node, nullptr);
    Kinds.insert({Node->Type, Node->SubType});
    PoolFree(Node);
  }
  for (const TEXT_TO_NODE_ROW *Row = TextToNodeTable; Row->Name != nullptr; ++Row) {
    EXPECT_TRUE(Named.count(Row->Name)) << "no corpus text for " << Narrow(Row->Name);
  }
  for (const NODE_TO_TEXT_ROW *Row = NodeToTextTable; Row->Formatter != nullptr; ++Row) {
    EXPECT_TRUE(Kinds.count({Row->Type, Row->SubType}))
        << "no corpus node of type " << int{Row->Type} << ", subtype " << int{Row->SubType};
  }
}

// Two more copies of the image, one mapped below 4 GiB and one above it, both
// away from the base it was linked for. The tables are nothing but absolute
// pointers, so the same corpus gives the same nodes and texts through both
// only if every relocation in them was applied, and applied in full 64 bits.
class ImageAtTwoBases : public ImageTables {
 protected:
  static constexpr uint64_t kBases[] = {0x40000000ull, 0x5A5A00000000ull};

  void SetUp() override {
    ImageTables::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (size_t Index = 0; Index < 2; ++Index) {
      const STATUS Loaded = Copies[Index].Load(KESTO_IMAGE_PATH, kBases[Index]);
      ASSERT_TRUE(Loaded) << Loaded.Error().Message;
      ASSERT_EQ(Copies[Index].Start(nullptr, Firmware->SystemTable()), EFI_SUCCESS);
    }
  }

  // Every pointer in the copy's tables points into that copy, so nothing
  // below calls or reads through a pointer that was left unrelocated.
  static void ExpectPointersInside(const DriverImage &Copy) {
    const UINT8 *Base = Copy.Pe().ImageBase();
    const UINT8 *End = Base + Copy.Pe().ImageSize();
    auto Inside = [&](const void *Pointer) {
      return static_cast<const UINT8 *>(Pointer) >= Base &&
             static_cast<const UINT8 *>(Pointer) < End;
    };
    ASSERT_NE(Copy.NodeToText(), nullptr);
    ASSERT_NE(Copy.NodeTypeNames(), nullptr);
    ASSERT_NE(Copy.TextToNode(), nullptr);
    for (const NODE_TO_TEXT_ROW *Row = Copy.NodeToText(); Row->Formatter != nullptr; ++Row) {
      ASSERT_TRUE(Inside(reinterpret_cast<const void *>(Row->Formatter)))
          << "formatter of type " << int{Row->Type} << ", subtype " << int{Row->SubType};
    }
    for (const NODE_TYPE_NAME_ROW *Row = Copy.NodeTypeNames(); Row->Name != nullptr; ++Row) {
      ASSERT_TRUE(Inside(Row->Name)) << "type name of type " << Row->Type;
    }
    for (const TEXT_TO_NODE_ROW *Row = Copy.TextToNode(); Row->Name != nullptr; ++Row) {
      ASSERT_TRUE(Inside(Row->Name)) << "a parser row's name";
      ASSERT_TRUE(Row->Parser == nullptr || Inside(reinterpret_cast<const void *>(Row->Parser)))
          << "parser of " << Narrow(Row->Name);
    }
  }

  // The node each copy's parser builds from Text, the same from both.
  std::vector<UINT8> ParseThroughBoth(const std::u16string &Text) {
    const auto [Name, Parameters] = SplitNodeText(Text);
    std::vector<UINT8> Nodes[2];
    for (size_t Index = 0; Index < 2; ++Index) {
      const TEXT_TO_NODE_ROW *Row = FindParserRow(Copies[Index].TextToNode(), Name);
      if (Row == nullptr || Row->Parser == nullptr) {
        ADD_FAILURE() << "no parser for " << Narrow(Name) << " at base " << kBases[Index];
        return {};
      }
      std::u16string Copy = Parameters;
      EFI_DEVICE_PATH_PROTOCOL *Node = Row->Parser(Copy.data());
      if (Node == nullptr) {
        ADD_FAILURE() << "the parser at base " << kBases[Index] << " returned NULL";
        return {};
      }
      Nodes[Index] = NodeBytesOf(Node);
      PoolFree(Node);
    }
    EXPECT_EQ(Nodes[0], Nodes[1]);
    return Nodes[0];
  }

  // Node's text through each copy's formatter under every flag setting.
  void ExpectSameTextThroughBoth(const std::vector<UINT8> &Node) {
    const NODE_TO_TEXT_ROW *Rows[2];
    for (size_t Index = 0; Index < 2; ++Index)
      Rows[Index] = FindFormatterRow(Copies[Index].NodeToText(), Node[0], Node[1]);
    ASSERT_EQ(Rows[0] != nullptr, Rows[1] != nullptr);
    if (Rows[0] == nullptr) return;  // rendered generically, outside the tables
    for (BOOLEAN DisplayOnly : {FALSE, TRUE}) {
      for (BOOLEAN AllowShortcuts : {FALSE, TRUE}) {
        EXPECT_EQ(Narrow(Render(Rows[1]->Formatter, Node, DisplayOnly, AllowShortcuts)),
                  Narrow(Render(Rows[0]->Formatter, Node, DisplayOnly, AllowShortcuts)))
            << "DisplayOnly=" << int{DisplayOnly} << " AllowShortcuts=" << int{AllowShortcuts};
      }
    }
  }

  DriverImage Copies[2];
};

TEST_F(ImageAtTwoBases, RenderAndParseTheCorpusAlike) {
  for (size_t Index = 0; Index < 2; ++Index) {
    SCOPED_TRACE("base " + std::to_string(kBases[Index]));
    ASSERT_EQ(reinterpret_cast<uint64_t>(Copies[Index].Pe().ImageBase()), kBases[Index]);
    ASSERT_NE(Copies[Index].Pe().PreferredBase(), kBases[Index]);
    ASSERT_NO_FATAL_FAILURE(ExpectPointersInside(Copies[Index]));
  }
  std::vector<std::u16string> Texts(std::begin(kNodeTexts), std::end(kNodeTexts));
  for (const std::u16string &Text : round_trip::TableParserTexts(4)) Texts.push_back(Text);
  for (const std::u16string &Text : Texts) {
    SCOPED_TRACE(Narrow(Text));
    const std::vector<UINT8> Node = ParseThroughBoth(Text);
    if (Node.empty()) continue;
    ExpectSameTextThroughBoth(Node);
  }
  for (const RAW_NODE &Raw : kRawNodes) {
    SCOPED_TRACE(Raw.Name);
    ExpectSameTextThroughBoth(Raw.Bytes);
  }
}

}  // namespace
