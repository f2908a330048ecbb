// Renderings of network addresses and protocol numbers that several messaging
// formatters share.
#pragma once

#include "devpath/to_text/text_buffer.h"

// Dotted decimal of 4 bytes in network order: "192.168.0.1".
VOID TextBufferAppendIpv4(TEXT_BUFFER *Text, const UINT8 *Address);
// Eight groups of four upper-case digits, never compressed:
// "0000:0000:0000:0000:0000:0000:0000:0001".
VOID TextBufferAppendIpv6(TEXT_BUFFER *Text, const UINT8 *Address);
// "TCP", "UDP" or the number as "0x%x".
VOID TextBufferAppendIpProtocol(TEXT_BUFFER *Text, UINT16 Protocol);
