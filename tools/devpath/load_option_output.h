// A decoded load option as lines of text and as JSON, shared by the
// load-option and boot commands.
#pragma once

#include <ostream>
#include <string>

#include "host/efi_load_option.h"
#include "json_output.h"

// "Description: ...", "Attributes: ...", one "Path: ..." a path, the optional
// data, then one "Malformed: ..." a layout fault; each line begins with Indent.
void WriteLoadOptionText(std::ostream &Out, const EFI_LOAD_OPTION_VIEW &Option,
                         const std::string &Indent);

[[nodiscard]] JSON LoadOptionJson(const EFI_LOAD_OPTION_VIEW &Option);
