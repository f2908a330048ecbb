// Where each field of an ASF! record lies, from the start of its record (or
// of its array entry), after DMTF DSP0136 (ASF 2.0) §4.1.2. The driver writes
// through these offsets and the host decoder reads through them, so the two
// cannot disagree about the layout.
#pragma once

#include "uefi_types.h"

// Every record: type byte (bit 7 marks the last record), reserved, length.
inline constexpr UINTN kAsfRecordTypeOffset = 0;
inline constexpr UINTN kAsfRecordReservedOffset = 1;
inline constexpr UINTN kAsfRecordLengthOffset = 2;
inline constexpr UINTN kAsfRecordHeaderSize = 4;

// ASF_INFO.
inline constexpr UINTN kAsfInfoWatchdogOffset = 4;
inline constexpr UINTN kAsfInfoPollWaitOffset = 5;
inline constexpr UINTN kAsfInfoSystemIdOffset = 6;
inline constexpr UINTN kAsfInfoIanaOffset = 8;  // most significant byte first
inline constexpr UINTN kAsfInfoIanaSize = 4;
inline constexpr UINTN kAsfInfoFlagsOffset = 12;
inline constexpr UINTN kAsfInfoReservedOffset = 13;
inline constexpr UINTN kAsfInfoReservedSize = 3;

// ASF_ALRT and its entries.
inline constexpr UINTN kAsfAlertAssertMaskOffset = 4;
inline constexpr UINTN kAsfAlertDeassertMaskOffset = 5;
inline constexpr UINTN kAsfAlertCountOffset = 6;
inline constexpr UINTN kAsfAlertElementLengthOffset = 7;
inline constexpr UINTN kAsfAlertRowsOffset = 8;
inline constexpr UINTN kAsfAlertElementLength = 12;
inline constexpr UINTN kAsfAlertEntryAddressOffset = 0;
inline constexpr UINTN kAsfAlertEntryCommandOffset = 1;
inline constexpr UINTN kAsfAlertEntryDataMaskOffset = 2;
inline constexpr UINTN kAsfAlertEntryCompareOffset = 3;
inline constexpr UINTN kAsfAlertEntrySensorTypeOffset = 4;
inline constexpr UINTN kAsfAlertEntryEventTypeOffset = 5;
inline constexpr UINTN kAsfAlertEntryEventOffsetOffset = 6;
inline constexpr UINTN kAsfAlertEntrySourceTypeOffset = 7;
inline constexpr UINTN kAsfAlertEntrySeverityOffset = 8;
inline constexpr UINTN kAsfAlertEntrySensorNumberOffset = 9;
inline constexpr UINTN kAsfAlertEntryEntityOffset = 10;
inline constexpr UINTN kAsfAlertEntryInstanceOffset = 11;

// ASF_RCTL and its entries.
inline constexpr UINTN kAsfControlCountOffset = 4;
inline constexpr UINTN kAsfControlElementLengthOffset = 5;
inline constexpr UINTN kAsfControlReservedOffset = 6;
inline constexpr UINTN kAsfControlReservedSize = 2;
inline constexpr UINTN kAsfControlRowsOffset = 8;
inline constexpr UINTN kAsfControlElementLength = 4;
inline constexpr UINTN kAsfControlEntryFunctionOffset = 0;
inline constexpr UINTN kAsfControlEntryAddressOffset = 1;
inline constexpr UINTN kAsfControlEntryCommandOffset = 2;
inline constexpr UINTN kAsfControlEntryDataOffset = 3;

// ASF_RMCP.
inline constexpr UINTN kAsfRmcpCapabilitiesOffset = 4;
inline constexpr UINTN kAsfRmcpCapabilitiesSize = 7;
inline constexpr UINTN kAsfRmcpCompletionOffset = 11;
inline constexpr UINTN kAsfRmcpIanaOffset = 12;  // most significant byte first
inline constexpr UINTN kAsfRmcpIanaSize = 4;
inline constexpr UINTN kAsfRmcpSpecialCommandOffset = 16;
inline constexpr UINTN kAsfRmcpSpecialParameterOffset = 17;
inline constexpr UINTN kAsfRmcpBootOptionsOffset = 19;
inline constexpr UINTN kAsfRmcpOemParametersOffset = 21;
inline constexpr UINTN kAsfRmcpPairSize = 2;  // the three BYTE[2] fields

// ASF_ADDR.
inline constexpr UINTN kAsfAddressSeepromOffset = 4;
inline constexpr UINTN kAsfAddressCountOffset = 5;
inline constexpr UINTN kAsfAddressListOffset = 6;
