// The boot listing as the devpath boot command writes it: the full text, one
// line an entry (--brief), and one JSON document.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "host/report/boot_listing.h"
#include "host/report/json_output.h"

// The global variables, their faults and the order's problems, then a block
// an entry (its load option as load-option writes it, each path followed by
// where it points when ShowResolution), then the boot loader's variables.
void WriteListingText(std::ostream &Out, const BOOT_LISTING &Listing, bool ShowResolution);

// The same head, then one line an entry: "Boot0003* DESCRIPTION  PATH", with
// [STATE] when ShowResolution and the first path is resolved and not ok.
void WriteListingBrief(std::ostream &Out, const BOOT_LISTING &Listing, bool ShowResolution);

// Where the document says the listing was read from.
struct LISTING_JSON_SOURCE {
  std::string Efivars;              // the folder, as named
  std::optional<std::string> Root;  // the system the paths are related to; none when not
};

// The document with nothing read, every field there: a refusal sets "error".
[[nodiscard]] JSON EmptyListingJson(const LISTING_JSON_SOURCE &Source);

// The document on one line as PrintJson writes it, from Head as
// ReadListingHead gives it: each entry read, written and let go in turn, so
// that memory holds one entry, not all of them. Seen gets every entry first.
void WriteListingJson(
    std::ostream &Out, const BOOT_LISTING &Head, const LISTING_JSON_SOURCE &Source,
    const VARIABLE_FOLDER &Folder, const LISTING_READING &Reading,
    const std::function<void(const OPTION_SECTION &, const OPTION_ENTRY &)> &Seen);
