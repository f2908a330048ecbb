// The text of a SAS DeviceTopology word (UEFI 2.10 §10.3.4, SAS device path),
// shared by the SAS vendor node and the SasEx node.
#pragma once

#include "devpath/to_text/text_buffer.h"

// Appends the four topology fields, e.g. "SATA,Internal,Direct,0x4", with no
// comma before or after.
VOID AppendSasTopology(TEXT_BUFFER *Text, UINT16 DeviceTopology);
