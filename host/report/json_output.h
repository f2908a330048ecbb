// The JSON documents the devpath commands write with --json: one document a
// line, each an object that begins with "schema_version" and "command".
#pragma once

#include <iostream>
#include <nlohmann/json.hpp>

// Raised when a field changes meaning or goes away; new fields keep it.
inline constexpr int kJsonSchemaVersion = 2;

using JSON = nlohmann::ordered_json;

[[nodiscard]] inline JSON JsonDocument(const char *Command) {
  JSON Document = JSON::object();
  Document["schema_version"] = kJsonSchemaVersion;
  Document["command"] = Command;
  return Document;
}

// Strings that are not valid UTF-8 (a text given on the command line) are
// written with U+FFFD in place of the bad bytes.
inline void PrintJson(const JSON &Document) {
  std::cout << Document.dump(-1, ' ', false, JSON::error_handler_t::replace) << "\n";
}
