// Allocation-failure sweeps: a conversion that makes N allocations is run N
// more times, allocation k failing in run k. Every such run must give NULL
// with an out-of-pool reason and leave no buffer outstanding, for every text
// and node of the round-trip corpus (every node name and every node kind),
// through both walkers in each direction.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devpath/from_text/device_path_from_text.h"
#include "devpath/from_text/text_to_node_table.h"
#include "devpath/round_trip/round_trip_corpus.h"
#include "devpath/to_text/device_path_to_text.h"
#include "devpath/to_text/node_to_text_table.h"
#include "host/firmware/host_pool.h"
#include "memory_pool.h"

namespace {

using round_trip::Bytes;

// Used for labels and messages. Units outside 0x20 to 0x7E become a question mark, so two
// different texts can share a label.
std::string Printable(const std::u16string &Text) {
  std::string Out;
  for (char16_t Unit : Text) Out += Unit >= 0x20 && Unit < 0x7F ? static_cast<char>(Unit) : '?';
  return Out;
}

std::string Hex(const Bytes &Data) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string Out;
  // The braces build a two-character string, high nibble first, so 0x7F gives 7F; parentheses
  // would pick the count-and-character constructor.
  for (UINT8 Byte : Data) Out += std::string{Digits[Byte >> 4], Digits[Byte & 15]};
  return Out;
}

// One conversion: returns its pool result (or NULL) and whether the reason it
// reported is the pool's.
using CONVERSION = std::function<VOID *(bool *OutOfPool)>;

// SweepText and SweepNode wrap the conversions as callbacks and hand them to Sweep, which does the
// failing and the checking. All of them share the pool in Scope and expect it to hold no buffers
// on entry, because Sweep compares the outstanding count with 0 and not with an earlier value.
class AllocationSweep : public ::testing::Test {
 protected:
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  void TearDown() override {
    EXPECT_TRUE(Scope.Pool().Errors().empty()) << Scope.Pool().Errors().front();
  }

  // Runs Convert unfailed, then once per allocation it made with that one
  // failing. Returns the number of allocations swept.
  size_t Sweep(const std::string &What, const CONVERSION &Convert) {
    HostPool &Pool = Scope.Pool();
    // Attempts keeps counting over all conversions of the test, so one run's share is the
    // difference.
    const UINTN Before = Pool.Attempts();
    bool OutOfPool = false;
    VOID *Whole = Convert(&OutOfPool);
    const UINTN Made = Pool.Attempts() - Before;
    // Without a successful run there is no allocation count to sweep, and a NULL in the failing
    // runs would prove nothing.
    if (Whole == nullptr) {
      ADD_FAILURE() << What << ": no result without a failure";
      return 0;
    }
    PoolFree(Whole);
    EXPECT_EQ(Pool.Outstanding(), 0u) << What << " unfailed";
    for (UINTN Failing = 1; Failing <= Made; ++Failing) {
      // The number to fail is absolute: after 40 attempts, Failing 3 arms attempt 43, the third of
      // the coming run. This relies on the conversion repeating the same allocations each time.
      Pool.FailAllocationNumber(Pool.Attempts() + Failing);
      // Reset so that a reason from the previous run cannot satisfy the check.
      OutOfPool = false;
      VOID *Result = Convert(&OutOfPool);
      // Disarmed before the checks, so a fault that was not reached cannot strike a later run.
      Pool.ClearFaults();
      EXPECT_EQ(Result, nullptr) << What << ": allocation " << Failing << " of " << Made
                                 << " failed, yet a result came back";
      EXPECT_TRUE(OutOfPool) << What << ": allocation " << Failing << " of " << Made
                             << " failed without an out-of-pool reason";
      // An unexpected result is freed here so that the next check reports only what the conversion
      // itself left behind.
      if (Result != nullptr) PoolFree(Result);
      EXPECT_EQ(Pool.Outstanding(), 0u)
          << What << ": allocation " << Failing << " of " << Made << " failed and buffers leaked";
    }
    return Made;
  }

  // Sweeps one text through the path parser and then the node parser. An empty text gets only the
  // path sweep, which must still yield a path.
  void SweepText(const std::u16string &Text) {
    if (Text == u"Dns()") return;  // refused whatever the pool does
    const std::string What = Printable(Text);
    Sweep(What + " as a path", [&](bool *OutOfPool) -> VOID * {
      DEVICE_PATH_FROM_TEXT_RESULT Result{};
      // Two reasons count as the pool's here. The same text has just converted without a fault, so
      // a refused node in a failing run stems from the failed allocation.
      EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Text.c_str(), &Result);
      *OutOfPool = Result.Reason == kDevicePathFromTextOutOfResources ||
                   Result.Reason == kDevicePathFromTextNodeRefused;
      return Path;
    });
    if (Text.empty()) return;  // no node text
    Sweep(What + " as a node", [&](bool *OutOfPool) -> VOID * {
      DEVICE_PATH_FROM_TEXT_RESULT Result{};
      EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Text.c_str(), &Result);
      *OutOfPool = Result.Reason == kDevicePathFromTextOutOfResources ||
                   Result.Reason == kDevicePathFromTextNodeRefused;
      return Node;
    });
  }

  // Renders one node both alone and as a path, under all four flag pairs, which makes eight
  // sweeps. Node must hold at least its type and subtype bytes, since both are read at once.
  void SweepNode(const std::string &Label, const Bytes &Node) {
    Bytes Path = Node;
    const bool EndsThePath =
        Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE;
    // A path needs a closing end node, added here as type, subtype and the length 4 with its low
    // byte first. A node that already ends the path gets none, or bytes would follow the end.
    if (!EndsThePath)
      Path.insert(Path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
    for (const BOOLEAN DisplayOnly : {FALSE, TRUE}) {
      for (const BOOLEAN Shortcuts : {FALSE, TRUE}) {
        const std::string What = Label + " " + Hex(Node) + " DisplayOnly " +
                                 std::to_string(DisplayOnly) + " AllowShortcuts " +
                                 std::to_string(Shortcuts);
        Sweep(What + " as a path", [&](bool *OutOfPool) -> VOID * {
          DEVICE_PATH_TEXT_RESULT Result{};
          CHAR16 *Text = ConvertDevicePathToText(
              reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path.data()), Path.size(),
              DisplayOnly, Shortcuts, &Result);
          *OutOfPool = Result.Reason == kDevicePathTextOutOfResources;
          return Text;
        });
        // Here the node goes in without an end node, bounded by its own size.
        Sweep(What + " as a node", [&](bool *OutOfPool) -> VOID * {
          DEVICE_PATH_TEXT_RESULT Result{};
          CHAR16 *Text = ConvertDeviceNodeToText(
              reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node.data()), Node.size(),
              DisplayOnly, Shortcuts, &Result);
          *OutOfPool = Result.Reason == kDevicePathTextOutOfResources;
          return Text;
        });
      }
    }
  }

  // Gives the node's bytes, or an empty vector if the text is refused. The bytes are copied out
  // and the pool block freed, so the pool is empty again for the next sweep.
  static Bytes ParseNode(const std::u16string &Text) {
    EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Text.c_str(), nullptr);
    if (Node == nullptr) return {};
    Bytes Out(NodeBytes(Node), NodeBytes(Node) + NodeLength(Node));
    PoolFree(Node);
    return Out;
  }

  // The fixture is built anew for each test, so counts and errors do not carry over; it is
  // destroyed after TearDown, which still reads the pool.
  NativePoolScope Scope;
};

class TextFamilySweep : public AllocationSweep,
                        public ::testing::WithParamInterface<round_trip::TEXT_FAMILY> {};

// Each text through the parsing walker, and its node through the rendering one.
TEST_P(TextFamilySweep, EveryFailedAllocationGivesNullAndLeavesNothing) {
  for (const std::u16string &Text : GetParam().Members) {
    SweepText(Text);
    const Bytes Node = ParseNode(Text);
    // A text that yields no node has nothing to render, so only its parsing is swept.
    if (!Node.empty()) SweepNode(GetParam().Name, Node);
  }
}

INSTANTIATE_TEST_SUITE_P(Families, TextFamilySweep, ::testing::ValuesIn(round_trip::TextFamilies()),
                         [](const auto &Info) {
                           std::string Name;
                           for (const char *C = Info.param.Name; *C != 0; ++C) {
                             // Hyphens are not allowed in test names and are dropped; two families
                             // whose names differ only in hyphens would clash.
                             if (*C != '-') Name += *C;
                           }
                           return Name;
                         });

class ByteImageSweep : public AllocationSweep,
                       public ::testing::WithParamInterface<round_trip::BYTE_IMAGE> {};

// These nodes start out as bytes, so only the rendering direction is swept.
TEST_P(ByteImageSweep, EveryFailedAllocationGivesNullAndLeavesNothing) {
  SweepNode(GetParam().Label, GetParam().Node);
}

INSTANTIATE_TEST_SUITE_P(Images, ByteImageSweep, ::testing::ValuesIn(round_trip::ByteImages()),
                         [](const auto &Info) { return std::string(Info.param.Label); });

// Paths of several nodes and instances, where the walkers' own buffers grow
// between the nodes' allocations.
TEST_F(AllocationSweep, WholePathsOfSeveralInstances) {
  // The first and last text of every family.
  std::vector<std::u16string> Samples;
  // front() and back() need at least one member in each family; a family with one member adds it
  // twice.
  for (const round_trip::TEXT_FAMILY &Family : round_trip::TextFamilies()) {
    Samples.push_back(Family.Members.front());
    Samples.push_back(Family.Members.back());
  }
  std::u16string Text;
  for (const std::u16string &Member : Samples) {
    if (Member == u"Dns()" || Member.empty()) continue;
    // The length so far picks the separator, which mixes both in a repeatable way: at 9 units a
    // comma starts a new instance, at 10 a slash adds a node to the current one.
    Text += Text.empty() ? u"" : (Text.size() % 3 == 0 ? u"," : u"/");
    Text += Member;
    // Samples gather until the text passes 600 units; it is then swept in both directions and
    // cleared for the next batch.
    if (Text.size() > 600) {
      SweepText(Text);
      EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Text.c_str(), nullptr);
      ASSERT_NE(Path, nullptr) << Printable(Text);
      size_t Size = 0;
      const UINT8 *At = NodeBytes(Path);
      // Steps from node to node by the 16-bit length at offset 2. An end node that closes just one
      // instance has another subtype, so the walk goes on past it to the end of the whole path.
      while (
          !(At[Size] == END_DEVICE_PATH_TYPE && At[Size + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE)) {
        Size += ReadUnaligned16(At + Size + 2);
      }
      const Bytes Image(At, At + Size + kDevicePathHeaderSize);
      // Freed before the sweep, which would otherwise report this path as a leak.
      PoolFree(Path);
      const size_t Made = Sweep(
          "a path of " + std::to_string(Image.size()) + " bytes", [&](bool *OutOfPool) -> VOID * {
            DEVICE_PATH_TEXT_RESULT Result{};
            CHAR16 *Rendered = ConvertDevicePathToText(
                reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Image.data()), Image.size(),
                FALSE, TRUE, &Result);
            *OutOfPool = Result.Reason == kDevicePathTextOutOfResources;
            return Rendered;
          });
      // With a single allocation there would be no failure in the middle of the work, which is the
      // point of these long paths.
      EXPECT_GT(Made, 1u);
      Text.clear();
    }
  }
}

// The sweep reaches every parser row and every formatter row.
TEST_F(AllocationSweep, CorpusReachesEveryNodeKind) {
  std::set<std::u16string> Names;
  std::set<std::pair<UINT8, UINT8>> Kinds;
  for (const round_trip::TEXT_FAMILY &Family : round_trip::TextFamilies()) {
    for (const std::u16string &Text : Family.Members) {
      // The name is what precedes the parenthesis; with none, find gives npos and substr keeps the
      // whole text.
      Names.insert(Text.substr(0, Text.find(u'(')));
      const Bytes Node = ParseNode(Text);
      if (!Node.empty()) Kinds.insert({Node[0], Node[1]});
    }
  }
  // Adds the kinds supplied as bytes to those the texts produced.
  for (const round_trip::BYTE_IMAGE &Image : round_trip::ByteImages())
    Kinds.insert({Image.Node[0], Image.Node[1]});
  // This table ends at a null Name and the next at a null Formatter. The check runs one way: names
  // in the corpus without a row are not reported.
  for (const TEXT_TO_NODE_ROW *Row = TextToNodeTable; Row->Name != nullptr; ++Row) {
    EXPECT_TRUE(Names.count(Row->Name)) << "no text for " << Printable(Row->Name);
  }
  for (const NODE_TO_TEXT_ROW *Row = NodeToTextTable; Row->Formatter != nullptr; ++Row) {
    // The int casts make the message show numbers, since a UINT8 would be streamed as a character.
    EXPECT_TRUE(Kinds.count({Row->Type, Row->SubType}))
        << "no node of type " << int{Row->Type} << ", subtype " << int{Row->SubType};
  }
}

}  // namespace
