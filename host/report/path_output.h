// What the listing says about one device path beyond its text: where it
// points on this system, and its nodes one by one with their fields.
#pragma once

#include <string>
#include <vector>

#include "host/devpath/device_path_listing.h"
#include "host/boot/path_resolution.h"
#include "host/report/json_output.h"

// The words after "On this system: ", on one line whatever the names found.
[[nodiscard]] std::string ResolutionText(const PATH_RESOLUTION &Resolved);

// {"device", "partuuid", "partition", "partition_matches", "mismatches",
//  "mount_point", "file", "file_exists", "state", "reason"}; null where unknown.
[[nodiscard]] JSON ResolutionJson(const PATH_RESOLUTION &Resolved);

// One object a node: {"offset", "type", "subtype", "length", "name", "text",
// "fields"}; the fields are named as the node-name table's parameters.
[[nodiscard]] JSON NodesJson(const std::vector<DEVICE_PATH_NODE> &Nodes);
