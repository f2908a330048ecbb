// The generic node forms: a node of any kind written as its type, subtype and
// payload bytes in hexadecimal.
#include "devpath/from_text/text_scan.h"
#include "devpath/from_text/text_to_node_table.h"

DECLARE_NODE_PARSER(TextToNodePath) {
  const UINT8 Type = static_cast<UINT8>(TextToUintn(NextParameter(&Parameters)));
  return TextToGenericNode(Type, Parameters);
}

DECLARE_NODE_PARSER(TextToNodeHardwarePath) {
  return TextToGenericNode(HARDWARE_DEVICE_PATH, Parameters);
}

DECLARE_NODE_PARSER(TextToNodeAcpiPath) { return TextToGenericNode(ACPI_DEVICE_PATH, Parameters); }

DECLARE_NODE_PARSER(TextToNodeMsg) { return TextToGenericNode(MESSAGING_DEVICE_PATH, Parameters); }

DECLARE_NODE_PARSER(TextToNodeMediaPath) {
  return TextToGenericNode(MEDIA_DEVICE_PATH, Parameters);
}

DECLARE_NODE_PARSER(TextToNodeBbsPath) { return TextToGenericNode(BBS_DEVICE_PATH, Parameters); }
