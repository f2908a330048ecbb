// The node-name table, made from the NODE_NAME rows of node_kinds.def.
#include "devpath/from_text/text_to_node_table.h"

#include "devpath/from_text/text_scan.h"

extern "C" constexpr TEXT_TO_NODE_ROW TextToNodeTable[] = {
#define NODE_NAME(Name, Parser) {Name, Parser},
#include "devpath/node_kinds.def"
    {nullptr, nullptr},
};

namespace {

// Names are looked up exactly, so a repeated name would hide its second row.
constexpr bool NamesAreUnique(const TEXT_TO_NODE_ROW *Rows) {
  for (UINTN First = 0; Rows[First].Name != nullptr; ++First) {
    for (UINTN Second = First + 1; Rows[Second].Name != nullptr; ++Second) {
      if (ParameterIs(Rows[First].Name, Rows[Second].Name)) return false;
    }
  }
  return true;
}

constexpr UINTN RowCount(const TEXT_TO_NODE_ROW *Rows) {
  UINTN Count = 0;
  while (Rows[Count].Name != nullptr) ++Count;
  return Count;
}

static_assert(NamesAreUnique(TextToNodeTable), "a node name repeats");
static_assert(RowCount(TextToNodeTable) == kNodeNameCount, "one row per node name");
static_assert(sizeof TextToNodeTable / sizeof TextToNodeTable[0] == kNodeNameCount + 1,
              "rows and terminator");

}  // namespace
