// The structured fields of one node, read from its bytes through the node
// parameter table and the core's layouts and renderings, never from its text.
#pragma once

#include <string_view>

#include "host/devpath/device_path_listing.h"
#include "host/report/json_output.h"

// {"data": HEX} for a node in the generic form, {"path": TEXT} for a file
// path node, and for a node named Name (the name its full text begins with)
// its parameters: numbers as numbers, the formatter's words as strings,
// GUIDs, addresses and texts as the formatter writes them, null for a
// parameter the node's form does not show, an array for a repeating last
// parameter. {} for a node of no name or a name without parameters.
[[nodiscard]] JSON NodeFieldsJson(const DEVICE_PATH_NODE &Node, std::u16string_view Name);
