// The ASF! records, written byte by byte: the table is packed and its last
// record starts at an odd offset.
#include "asf/asf_table.h"

#include "memory_pool.h"
#include "unaligned.h"

#ifndef ASF_IANA_MANUFACTURER_ID
#define ASF_IANA_MANUFACTURER_ID 0
#endif
static_assert(static_cast<UINT64>(ASF_IANA_MANUFACTURER_ID) <= 0xFFFFFFFFULL,
              "an IANA enterprise number is a 32-bit number");

const UINT32 AsfIanaManufacturerId = static_cast<UINT32>(ASF_IANA_MANUFACTURER_ID);

const UINT8 AsfHeaderTemplate[kAcpiHeaderSize] = {
    'A',  'S', 'F', '!',  // Signature
    0,    0,   0,   0,    // Length
    0x20,                 // Revision
};

// Device address, command, data mask, compare value, event sensor type, event
// type, event offset, event source type, event severity, sensor number,
// entity, entity instance (DMTF DSP0136, ASF_ALRT).
const UINT8 AsfAlertRows[3][kAsfAlertElementLength] = {
    {0x89, 0x04, 0x01, 0x01, 0x05, 0x6F, 0x00, 0x68, 0x08, 0x88, 0x17, 0x00},
    {0x89, 0x04, 0x04, 0x04, 0x07, 0x6F, 0x00, 0x68, 0x20, 0x88, 0x03, 0x00},
    {0x89, 0x05, 0x01, 0x01, 0x19, 0x6F, 0x00, 0x68, 0x20, 0x88, 0x22, 0x00},
};
static_assert(sizeof AsfAlertRows == 36);

// Function, device address, command, data value (DMTF DSP0136, ASF_RCTL).
const UINT8 AsfControlRows[4][kAsfControlElementLength] = {
    {0x00, 0x88, 0x00, 0x03},
    {0x01, 0x88, 0x00, 0x02},
    {0x02, 0x88, 0x00, 0x01},
    {0x03, 0x88, 0x00, 0x04},
};
static_assert(sizeof AsfControlRows == 16);

const UINT8 AsfRmcpCapabilities[kAsfRmcpCapabilitiesSize] = {0x20, 0x18, 0x00, 0x00,
                                                             0x00, 0x13, 0xF0};

const UINT8 AsfFixedSmbusAddresses[11] = {0x5C, 0x68, 0x88, 0xC2, 0xD2, 0xDC,
                                          0xA0, 0xA2, 0xA4, 0xA6, 0xC8};

namespace {

UINT8 *StartRecord(UINT8 *Record, UINT8 Type, UINT16 Length) {
  MemZero(Record, Length);
  Record[kAsfRecordTypeOffset] = Type;
  WriteUnaligned16(Record + kAsfRecordLengthOffset, Length);
  return Record;
}

}  // namespace

VOID AsfWriteRecords(UINT8 *Table, BOOLEAN WithAlert) {
  UINT8 *Record = Table + kAcpiHeaderSize;

  StartRecord(Record, kAsfRecordInfo, kAsfInfoLength);
  Record[kAsfInfoWatchdogOffset] = 0xFF;
  Record[kAsfInfoPollWaitOffset] = 0xFF;
  WriteUnaligned16(Record + kAsfInfoSystemIdOffset, 0x0001);
  // The enterprise number travels in network byte order.
  Record[kAsfInfoIanaOffset] = static_cast<UINT8>(AsfIanaManufacturerId >> 24);
  Record[kAsfInfoIanaOffset + 1] = static_cast<UINT8>(AsfIanaManufacturerId >> 16);
  Record[kAsfInfoIanaOffset + 2] = static_cast<UINT8>(AsfIanaManufacturerId >> 8);
  Record[kAsfInfoIanaOffset + 3] = static_cast<UINT8>(AsfIanaManufacturerId);
  Record += kAsfInfoLength;

  if (WithAlert) {
    StartRecord(Record, kAsfRecordAlert, kAsfAlertLength);
    Record[kAsfAlertCountOffset] = sizeof AsfAlertRows / sizeof AsfAlertRows[0];
    Record[kAsfAlertElementLengthOffset] = kAsfAlertElementLength;
    MemCopy(Record + kAsfAlertRowsOffset, AsfAlertRows, sizeof AsfAlertRows);
    Record += ReadUnaligned16(Record + kAsfRecordLengthOffset);
  }

  StartRecord(Record, kAsfRecordRemoteControl, kAsfRemoteControlLength);
  Record[kAsfControlCountOffset] = sizeof AsfControlRows / sizeof AsfControlRows[0];
  Record[kAsfControlElementLengthOffset] = kAsfControlElementLength;
  MemCopy(Record + kAsfControlRowsOffset, AsfControlRows, sizeof AsfControlRows);
  Record += ReadUnaligned16(Record + kAsfRecordLengthOffset);

  StartRecord(Record, kAsfRecordRmcp, kAsfRmcpLength);
  MemCopy(Record + kAsfRmcpCapabilitiesOffset, AsfRmcpCapabilities, sizeof AsfRmcpCapabilities);
  Record[kAsfRmcpCompletionOffset] = 0x01;
  Record += kAsfRmcpLength;

  StartRecord(Record, kAsfRecordAddress | kAsfLastRecord, kAsfAddressLength);
  Record[kAsfAddressCountOffset] = sizeof AsfFixedSmbusAddresses;
  MemCopy(Record + kAsfAddressListOffset, AsfFixedSmbusAddresses, sizeof AsfFixedSmbusAddresses);
}
