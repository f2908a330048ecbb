// The ASF! description table (DMTF ASF 2.0, DSP0136): its ACPI header (ACPI 6.5
// §5.2.6), the fixed record contents and the writer of the records.
#pragma once

#include "asf/asf_record_layout.h"
#include "uefi_types.h"

inline constexpr UINTN kAcpiHeaderSize = 36;
inline constexpr UINTN kAcpiLengthOffset = 4;
inline constexpr UINTN kAcpiRevisionOffset = 8;
inline constexpr UINTN kAcpiChecksumOffset = 9;
inline constexpr UINTN kAcpiOemIdOffset = 10;
inline constexpr UINTN kAcpiOemIdSize = 6;
inline constexpr UINTN kAcpiOemTableIdOffset = 16;
inline constexpr UINTN kAcpiOemRevisionOffset = 24;
inline constexpr UINTN kAcpiCreatorIdOffset = 28;
inline constexpr UINTN kAcpiCreatorRevisionOffset = 32;

inline constexpr UINT32 kAsfTableSizeWithAlert = 160;
inline constexpr UINT32 kAsfTableSizeWithoutAlert = 116;
inline constexpr UINT32 kAsfCreatorRevision = 0x01000013;

// Record type byte: bits 0-6 the type, bit 7 marks the last record.
inline constexpr UINT8 kAsfRecordInfo = 0x00;
inline constexpr UINT8 kAsfRecordAlert = 0x01;
inline constexpr UINT8 kAsfRecordRemoteControl = 0x02;
inline constexpr UINT8 kAsfRecordRmcp = 0x03;
inline constexpr UINT8 kAsfRecordAddress = 0x04;
inline constexpr UINT8 kAsfLastRecord = 0x80;

inline constexpr UINT16 kAsfInfoLength = 16;
inline constexpr UINT16 kAsfAlertLength = 44;
inline constexpr UINT16 kAsfRemoteControlLength = 24;
inline constexpr UINT16 kAsfRmcpLength = 23;
inline constexpr UINT16 kAsfAddressLength = 17;

static_assert(kAcpiHeaderSize + kAsfInfoLength + kAsfAlertLength + kAsfRemoteControlLength +
                  kAsfRmcpLength + kAsfAddressLength ==
              kAsfTableSizeWithAlert);
static_assert(kAcpiHeaderSize + kAsfInfoLength + kAsfRemoteControlLength + kAsfRmcpLength +
                  kAsfAddressLength ==
              kAsfTableSizeWithoutAlert);
static_assert(kAsfInfoReservedOffset + kAsfInfoReservedSize == kAsfInfoLength);
static_assert(kAsfAlertRowsOffset + 3 * kAsfAlertElementLength == kAsfAlertLength);
static_assert(kAsfControlRowsOffset + 4 * kAsfControlElementLength == kAsfRemoteControlLength);
static_assert(kAsfRmcpOemParametersOffset + kAsfRmcpPairSize == kAsfRmcpLength);
static_assert(kAsfAddressListOffset + 11 == kAsfAddressLength);

// The manufacturer's IANA private enterprise number, fixed at build time.
extern const UINT32 AsfIanaManufacturerId;

extern const UINT8 AsfHeaderTemplate[kAcpiHeaderSize];
extern const UINT8 AsfAlertRows[3][kAsfAlertElementLength];
extern const UINT8 AsfControlRows[4][kAsfControlElementLength];
extern const UINT8 AsfRmcpCapabilities[kAsfRmcpCapabilitiesSize];
extern const UINT8 AsfFixedSmbusAddresses[11];

// Writes the records behind a cleared buffer's header; the buffer holds
// kAsfTableSizeWithAlert bytes when WithAlert is set, else
// kAsfTableSizeWithoutAlert.
VOID AsfWriteRecords(UINT8 *Table, BOOLEAN WithAlert);
