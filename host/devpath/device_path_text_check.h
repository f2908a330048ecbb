// The strict check of a device path text: every place where the library's
// lenient parsers would quietly build something other than what the text
// says. The text is split into node texts as the parsing walker splits it, and
// each node's parameters are read as the node parameter table describes them.
// The check builds nothing; the conversion itself stays the library's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// Why the check refused a place in the text. Callers switch on it; the tools
// print its word (JSON's "reason").
enum class TEXT_FINDING_REASON : uint8_t {
  UnknownNodeName,        // not a node name, so the text would be a file path
  UnbalancedParenthesis,  // a '(' with no ')' to close it
  TextAfterNode,          // text after the ')' that closes the parameters
  NotANumber,             // the parser would stop reading the number early
  NumberTooLarge,         // more than the field holds
  MalformedValue,         // a GUID, address, EISA id or data string not of its form
  UnknownKeyword,         // a word the parser does not know, read as something else
  ExtraParameter,         // a parameter past those the parser reads
  IgnoredParameter,       // a parameter the parser reads past without keeping
  CharacterNotKept,       // a character the node's text field cannot hold
  TextTooLong,            // more characters than the node's text field holds
};

struct TEXT_FINDING_REASON_ROW {
  TEXT_FINDING_REASON Reason;
  const char *Word;  // stable: what JSON and the messages print
};

inline constexpr TEXT_FINDING_REASON_ROW kTextFindingReasonRows[] = {
    {TEXT_FINDING_REASON::UnknownNodeName, "unknown-node-name"},
    {TEXT_FINDING_REASON::UnbalancedParenthesis, "unbalanced-parenthesis"},
    {TEXT_FINDING_REASON::TextAfterNode, "text-after-node"},
    {TEXT_FINDING_REASON::NotANumber, "not-a-number"},
    {TEXT_FINDING_REASON::NumberTooLarge, "number-too-large"},
    {TEXT_FINDING_REASON::MalformedValue, "malformed-value"},
    {TEXT_FINDING_REASON::UnknownKeyword, "unknown-keyword"},
    {TEXT_FINDING_REASON::ExtraParameter, "extra-parameter"},
    {TEXT_FINDING_REASON::IgnoredParameter, "ignored-parameter"},
    {TEXT_FINDING_REASON::CharacterNotKept, "character-not-kept"},
    {TEXT_FINDING_REASON::TextTooLong, "text-too-long"},
};

// Every value has its row, at its own index.
consteval bool TextFindingReasonRowsInOrder() {
  for (size_t Index = 0; Index < std::size(kTextFindingReasonRows); ++Index) {
    if (static_cast<size_t>(kTextFindingReasonRows[Index].Reason) != Index) return false;
  }
  return std::size(kTextFindingReasonRows) ==
         static_cast<size_t>(TEXT_FINDING_REASON::TextTooLong) + 1;
}
static_assert(TextFindingReasonRowsInOrder());

[[nodiscard]] inline const char *TextFindingReasonWord(TEXT_FINDING_REASON Reason) {
  return kTextFindingReasonRows[static_cast<size_t>(Reason)].Word;
}

struct DEVICE_PATH_TEXT_FINDING {
  size_t Offset;  // UTF-16 code units from the start of the text
  TEXT_FINDING_REASON Reason;
  std::string Message;  // the words, naming the node and parameter; no offset
};

// All findings, in text order; empty when the text converts as written.
// Node: the text is one node text (ConvertTextToDeviceNode), not a path. Texts
// that the walker refuses itself (too long, an empty node) give no finding.
[[nodiscard]] std::vector<DEVICE_PATH_TEXT_FINDING> CheckDevicePathText(std::u16string_view Text,
                                                                        bool Node);
