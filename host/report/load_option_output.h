// A decoded load option as lines of text and as JSON, shared by the
// load-option and boot commands.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/boot/efi_load_option.h"
#include "host/boot/path_resolution.h"
#include "host/boot/system_root.h"
#include "host/report/json_output.h"

// One resolution per path of Option, whose bytes are Data; Root null: every
// path not resolved.
[[nodiscard]] std::vector<PATH_RESOLUTION> ResolveOptionPaths(const SYSTEM_ROOT *Root,
                                                              const EFI_LOAD_OPTION_VIEW &Option,
                                                              const std::vector<uint8_t> &Data);

// "Description: ...", "Attributes: ...", one "Path: ..." a path (followed by
// an indented "On this system: ..." when Resolved is given), the optional
// data, then one "Malformed: ..." a layout fault; each line begins with Indent.
void WriteLoadOptionText(std::ostream &Out, const EFI_LOAD_OPTION_VIEW &Option,
                         const std::string &Indent,
                         const std::vector<PATH_RESOLUTION> *Resolved = nullptr);

// A path's text on one line, with the malformed rest.
[[nodiscard]] std::string PathLine(const DEVICE_PATH_LISTING &Path);

// What the JSON of an option shows beyond the view itself.
struct LOAD_OPTION_JSON_CONTEXT {
  const std::vector<uint8_t> *Data = nullptr;  // the option's bytes, for each path's nodes
  bool DisplayOnly = false;
  bool Shortcuts = false;
  const std::vector<PATH_RESOLUTION> *Resolved = nullptr;  // one per path, or none
};
[[nodiscard]] JSON LoadOptionJson(const EFI_LOAD_OPTION_VIEW &Option,
                                  const LOAD_OPTION_JSON_CONTEXT &Context);
