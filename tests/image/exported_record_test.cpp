// The exported tables as a firmware caller uses them: its TEXT_BUFFER is a
// record of exactly 24 bytes, and the parameter list it hands a parser is a
// copy of exactly the text. Both are placed directly before a page that may
// not be touched, so a formatter or parser that reads or writes one byte past
// them faults. Natively and through the loaded image, every corpus node and
// every corpus text must give what the walkers give.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "devpath/from_text/device_path_from_text.h"
#include "devpath/from_text/text_to_node_table.h"
#include "devpath/round_trip/round_trip_corpus.h"
#include "devpath/to_text/device_path_to_text.h"
#include "devpath/to_text/node_to_text_table.h"
#include "host/firmware/driver_image.h"
#include "host/firmware/host_firmware.h"
#include "host/firmware/host_pool.h"
#include "image/image_support.h"
#include "memory_pool.h"

namespace {

using Bytes = std::vector<UINT8>;

// The record as a caller lays it out: Buffer, UsedCharacters, CapacityBytes.
constexpr size_t kRecordBytes = 24;

// One readable and writable page followed by one that is neither.
class GUARDED_PAGE {
 public:
  GUARDED_PAGE() : PageSize(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
    void *Mapped =
        mmap(nullptr, 2 * PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Mapped == MAP_FAILED) return;
    Base = static_cast<UINT8 *>(Mapped);
    if (mprotect(Base + PageSize, PageSize, PROT_NONE) != 0) {
      (void)munmap(Base, 2 * PageSize);
      Base = nullptr;
    }
  }
  ~GUARDED_PAGE() {
    if (Base != nullptr) (void)munmap(Base, 2 * PageSize);
  }
  GUARDED_PAGE(const GUARDED_PAGE &) = delete;
  GUARDED_PAGE &operator=(const GUARDED_PAGE &) = delete;

  bool Mapped() const { return Base != nullptr; }
  size_t Room() const { return PageSize; }
  // Size bytes that end where the guard page begins.
  UINT8 *Last(size_t Size) { return Base + PageSize - Size; }

 private:
  size_t PageSize;
  UINT8 *Base = nullptr;
};

struct TABLES {
  const NODE_TO_TEXT_ROW *NodeToText;
  const TEXT_TO_NODE_ROW *TextToNode;
};

const NODE_TO_TEXT_ROW *FindFormatter(const NODE_TO_TEXT_ROW *Table, UINT8 Type, UINT8 SubType) {
  for (const NODE_TO_TEXT_ROW *Row = Table; Row->Formatter != nullptr; ++Row) {
    if (Row->Type == Type && Row->SubType == SubType) return Row;
  }
  return nullptr;
}

const TEXT_TO_NODE_ROW *FindParser(const TEXT_TO_NODE_ROW *Table, const std::u16string &Name) {
  for (const TEXT_TO_NODE_ROW *Row = Table; Row->Name != nullptr; ++Row) {
    if (Name == Row->Name) return Row;
  }
  return nullptr;
}

std::string Narrow(const std::u16string &Text) {
  std::string Out;
  for (char16_t Character : Text) Out += Character < 0x80 ? static_cast<char>(Character) : '?';
  return Out;
}

Bytes NodeBytesOf(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return Bytes(NodeBytes(Node), NodeBytes(Node) + NodeLength(Node));
}

// Every node that the corpus texts build, and the byte images no parser builds.
std::vector<Bytes> CorpusNodes() {
  std::vector<Bytes> Nodes;
  for (const round_trip::TEXT_FAMILY &Family : round_trip::TextFamilies()) {
    for (const std::u16string &Text : Family.Members) {
      EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Text.c_str(), nullptr);
      if (Node == nullptr) continue;
      Nodes.push_back(NodeBytesOf(Node));
      PoolFree(Node);
    }
  }
  for (const round_trip::BYTE_IMAGE &Image : round_trip::ByteImages()) Nodes.push_back(Image.Node);
  return Nodes;
}

// Renders every corpus node that the walker hands to a formatter through the
// table's row, the record right before the guard page, with each flag pair;
// the text must be the walker's. Returns the number of renderings.
size_t ExpectGuardedRenderingsMatchTheWalker(const TABLES &Tables, GUARDED_PAGE &Guard) {
  size_t Rendered = 0;
  for (const Bytes &Node : CorpusNodes()) {
    const auto *Header = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node.data());
    for (BOOLEAN DisplayOnly : {FALSE, TRUE}) {
      for (BOOLEAN AllowShortcuts : {FALSE, TRUE}) {
        const NODE_RENDERING Rendering = ChooseNodeRendering(Header, DisplayOnly, AllowShortcuts);
        if (Rendering == kRenderGeneric) continue;
        const NODE_TO_TEXT_ROW *Row = FindFormatter(Tables.NodeToText, Node[0], Node[1]);
        if (Row == nullptr) {
          ADD_FAILURE() << "no row for " << int{Node[0]} << "," << int{Node[1]};
          return Rendered;
        }
        CHAR16 *Walked =
            ConvertDeviceNodeToText(Header, Node.size(), DisplayOnly, AllowShortcuts, nullptr);
        if (Walked == nullptr) {
          ADD_FAILURE() << "the walker refused a node it renders";
          return Rendered;
        }
        const std::u16string Expected = Walked;
        PoolFree(Walked);

        auto *Record = new (Guard.Last(kRecordBytes)) TEXT_BUFFER{};
        Row->Formatter(Record, Header, DisplayOnly,
                       Rendering == kRenderFormatter ? AllowShortcuts : FALSE);
        const std::u16string Got = Record->Buffer == nullptr ? u"" : std::u16string(Record->Buffer);
        if (Record->Buffer != nullptr) PoolFree(Record->Buffer);
        EXPECT_EQ(Narrow(Got), Narrow(Expected))
            << "DisplayOnly=" << int{DisplayOnly} << " AllowShortcuts=" << int{AllowShortcuts};
        ++Rendered;
      }
    }
  }
  return Rendered;
}

// Parses every corpus text whose name has a row through that row, its
// parameter copy right before the guard page; the node must be the walker's.
// Returns the number of parses.
size_t ExpectGuardedParsesMatchTheWalker(const TABLES &Tables, GUARDED_PAGE &Guard) {
  size_t Parsed = 0;
  for (const round_trip::TEXT_FAMILY &Family : round_trip::TextFamilies()) {
    for (const std::u16string &Text : Family.Members) {
      const size_t Open = Text.find(u'(');
      if (Open == std::u16string::npos || Text.back() != u')') continue;
      const TEXT_TO_NODE_ROW *Row = FindParser(Tables.TextToNode, Text.substr(0, Open));
      if (Row == nullptr) continue;
      const std::u16string Parameters = Text.substr(Open + 1, Text.size() - Open - 2);
      const size_t CopyBytes = (Parameters.size() + 1) * sizeof(CHAR16);
      if (CopyBytes > Guard.Room()) continue;

      EFI_DEVICE_PATH_PROTOCOL *Walked = ConvertTextToDeviceNode(Text.c_str(), nullptr);
      auto *Copy = reinterpret_cast<CHAR16 *>(Guard.Last(CopyBytes));
      std::memcpy(Copy, Parameters.c_str(), CopyBytes);
      EFI_DEVICE_PATH_PROTOCOL *Built = Row->Parser(Copy);
      EXPECT_EQ(Built != nullptr, Walked != nullptr) << Narrow(Text);
      if (Built != nullptr && Walked != nullptr) {
        EXPECT_EQ(NodeBytesOf(Built), NodeBytesOf(Walked)) << Narrow(Text);
      }
      if (Built != nullptr) PoolFree(Built);
      if (Walked != nullptr) PoolFree(Walked);
      ++Parsed;
    }
  }
  return Parsed;
}

TEST(ExportedRecord, TextBufferIsTheThreeFieldRecord) {
  EXPECT_EQ(sizeof(TEXT_BUFFER), kRecordBytes);
  EXPECT_EQ(offsetof(TEXT_BUFFER, Buffer), 0u);
  EXPECT_EQ(offsetof(TEXT_BUFFER, UsedCharacters), 8u);
  EXPECT_EQ(offsetof(TEXT_BUFFER, CapacityBytes), 16u);
}

TEST(ExportedRecord, NativeTablesStayInsideTheCallersRecordAndCopy) {
  NativePoolScope Scope;
  GUARDED_PAGE Guard;
  ASSERT_TRUE(Guard.Mapped());
  const TABLES Native = {NodeToTextTable, TextToNodeTable};
  EXPECT_GT(ExpectGuardedRenderingsMatchTheWalker(Native, Guard), 0u);
  EXPECT_GT(ExpectGuardedParsesMatchTheWalker(Native, Guard), 0u);
  EXPECT_EQ(Scope.Pool().Outstanding(), 0u);
  EXPECT_TRUE(Scope.Pool().Errors().empty());
}

// The native core shares the firmware's pool, so the walkers' results and the
// image's may be released by either side.
TEST(ExportedRecord, ImageTablesStayInsideTheCallersRecordAndCopy) {
  REQUIRE_DRIVER_IMAGE();
  auto Firmware = std::make_unique<HostFirmware>();
  DriverImage Image;
  const STATUS Opened = Image.Load(KESTO_IMAGE_PATH);
  ASSERT_TRUE(Opened) << Opened.Error().Message;
  ASSERT_EQ(Image.Start(nullptr, Firmware->SystemTable()), EFI_SUCCESS);
  ASSERT_NE(Image.NodeToText(), nullptr);
  ASSERT_NE(Image.TextToNode(), nullptr);
  EFI_BOOT_SERVICES *const Previous = SavedBootServices;
  SavedBootServices = Firmware->BootServices();

  GUARDED_PAGE Guard;
  ASSERT_TRUE(Guard.Mapped());
  const TABLES Loaded = {Image.NodeToText(), Image.TextToNode()};
  EXPECT_GT(ExpectGuardedRenderingsMatchTheWalker(Loaded, Guard), 0u);
  EXPECT_GT(ExpectGuardedParsesMatchTheWalker(Loaded, Guard), 0u);

  SavedBootServices = Previous;
  EXPECT_EQ(Firmware->Pool().Outstanding(), 0u);
  EXPECT_TRUE(Firmware->Errors().empty());
}

}  // namespace
