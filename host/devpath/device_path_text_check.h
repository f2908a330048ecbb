// The strict check of a device path text: every place where the library's
// lenient parsers would quietly build something other than what the text
// says. The text is split into node texts as the parsing walker splits it, and
// each node's parameters are read as the node parameter table describes them.
// The check builds nothing; the conversion itself stays the library's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct DEVICE_PATH_TEXT_FINDING {
  size_t Offset;  // UTF-16 code units from the start of the text
  // One of: unknown-node-name, unbalanced-parenthesis, text-after-node,
  // not-a-number, number-too-large, malformed-value, unknown-keyword,
  // extra-parameter, ignored-parameter, character-not-kept, text-too-long.
  std::string Reason;
  std::string Message;  // the words, naming the node and parameter; no offset
};

// All findings, in text order; empty when the text converts as written.
// Node: the text is one node text (ConvertTextToDeviceNode), not a path. Texts
// that the walker refuses itself (too long, an empty node) give no finding.
[[nodiscard]] std::vector<DEVICE_PATH_TEXT_FINDING> CheckDevicePathText(std::u16string_view Text,
                                                                        bool Node);
