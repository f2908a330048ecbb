// Readers that the network node parsers share.
#pragma once

#include "uefi_types.h"

// "UDP" and "TCP" by their IANA protocol numbers, any other text as a number.
UINTN TextToIpProtocol(const CHAR16 *Text);
