// The binding of node kinds to formatters, made from node_kinds.def, and of
// node types to the names of the generic form (UEFI 2.10 §10.3).
#include "devpath/to_text/node_to_text_table.h"

#include "devpath/to_text/node_formatters.h"

namespace {

// By count, not up to the terminator: g++ under -fsanitize=undefined cannot
// compare a function's address with null in a constant expression.
constexpr bool PairsAreUnique(const NODE_TO_TEXT_ROW *Rows, UINTN Count) {
  for (UINTN First = 0; First < Count; ++First) {
    for (UINTN Second = First + 1; Second < Count; ++Second) {
      if (Rows[First].Type == Rows[Second].Type && Rows[First].SubType == Rows[Second].SubType) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" constexpr NODE_TO_TEXT_ROW NodeToTextTable[] = {
#define NODE_KIND(Kind, Type, SubType, Formatter, ...) {Type, SubType, Formatter},
#include "devpath/node_kinds.def"
    {0, 0, nullptr},
};
// Every row before the terminator names a formatter that node_formatters.h
// declares from the same list, so only the terminator's is null.
static_assert(sizeof(NodeToTextTable) / sizeof(NodeToTextTable[0]) == kNodeKindCount + 1);
static_assert(NodeToTextTable[kNodeKindCount].Formatter == nullptr);
static_assert(PairsAreUnique(NodeToTextTable, kNodeKindCount));

// Ends on a null Name, not on a null Formatter as above.
extern "C" constexpr NODE_TYPE_NAME_ROW NodeTypeNameTable[] = {
    {HARDWARE_DEVICE_PATH, u"HardwarePath"}, {ACPI_DEVICE_PATH, u"AcpiPath"},
    {MESSAGING_DEVICE_PATH, u"Msg"},         {MEDIA_DEVICE_PATH, u"MediaPath"},
    {BBS_DEVICE_PATH, u"BbsPath"},           {0, nullptr},
};

// The end row's {0, 0} is never compared, since the loop tests Formatter first.
const NODE_TO_TEXT_ROW *FindNodeToTextRow(UINT8 Type, UINT8 SubType) {
  for (const NODE_TO_TEXT_ROW *Row = NodeToTextTable; Row->Formatter != nullptr; ++Row) {
    if (Row->Type == Type && Row->SubType == SubType) return Row;
  }
  return nullptr;
}
