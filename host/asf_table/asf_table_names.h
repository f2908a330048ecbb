// What ASF! field values mean: the Platform Event Trap codes an alert entry
// carries (sensor type, event type, event offset, severity; the PET codes are
// IPMI's), and the RMCP capability and boot option bits of DMTF DSP0136.
// One list per meaning, shared by the text and the JSON decode.
#pragma once

#include <string>
#include <vector>

#include "uefi_types.h"

// ASF's own IANA enterprise number, under which the RMCP special commands
// are DSP0136's.
inline constexpr UINT32 kAsfIanaEnterprise = 4542;

// NULL where the standard gives the value no name.
[[nodiscard]] const char *AsfSensorTypeName(UINT8 SensorType);
[[nodiscard]] const char *AsfEventTypeName(UINT8 EventType);
[[nodiscard]] const char *AsfEventOffsetName(UINT8 SensorType, UINT8 EventType, UINT8 Offset);
[[nodiscard]] const char *AsfEventSeverityName(UINT8 Severity);
[[nodiscard]] const char *AsfSpecialCommandName(UINT8 Command);

// One name per bit set, in byte and bit order; a bit with no name is
// "byte N bit B". Capabilities is the 7-byte field, BootOptions the 2-byte one.
[[nodiscard]] std::vector<std::string> AsfRmcpCapabilityNames(const UINT8 *Capabilities);
[[nodiscard]] std::vector<std::string> AsfBootOptionNames(const UINT8 *BootOptions);
