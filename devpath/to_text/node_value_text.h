// Renderings of one node value that the formatters write inside a node's text
// and that host code shows on their own, so both show the value alike.
#pragma once

#include "devpath/to_text/text_buffer.h"

// A compressed EISA id: three letters (code − 0x40), then the product number
// in four hexadecimal digits: "PNP0A03".
inline constexpr UINTN kHidTextBytes = 22;
VOID EisaIdToText(UINT32 EisaId, CHAR16 (&Text)[kHidTextBytes / sizeof(CHAR16)]);

// The text of a SAS DeviceTopology word, e.g. "SATA,Internal,Direct,0x4": its
// four parameters, with no comma before or after.
VOID AppendSasTopology(TEXT_BUFFER *Text, UINT16 DeviceTopology);
