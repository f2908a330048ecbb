// The host's stand-in for the firmware a boot-service driver meets: a system
// table, pool (the HostPool), events and event groups, a protocol database,
// a variable store, an ACPI table protocol and a platform configuration
// database. Tests and tools fill it, run a driver against it and inspect what
// the driver left behind. Every service is EFIAPI, so a loaded PE image can
// call it as well as the native core.
//
// The services are plain function pointers without a context, so they reach
// the one live HostFirmware through HostFirmware::Current(); only one may
// exist at a time.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "acpi_table_protocol.h"
#include "host/firmware/host_pool.h"
#include "pcd_protocol.h"
#include "uefi_status.h"
#include "uefi_tables.h"

// Calls per service since the firmware was made.
struct FIRMWARE_CALLS {
  UINTN AllocatePool = 0;
  UINTN FreePool = 0;
  UINTN CreateEventEx = 0;
  UINTN CloseEvent = 0;
  UINTN LocateProtocol = 0;
  UINTN GetVariable = 0;
  UINTN InstallAcpiTable = 0;
  UINTN UninstallAcpiTable = 0;
  UINTN PcdSetSku = 0;
  UINTN PcdGet8 = 0;
  UINTN PcdGet16 = 0;
  UINTN PcdGet32 = 0;
  UINTN PcdGet64 = 0;
  UINTN PcdGetPtr = 0;

  UINTN Total() const;
};

struct INSTALLED_TABLE {
  std::vector<UINT8> Bytes;  // the service's own copy, checksum completed
  UINTN Key = 0;
};

// One call of the table service, accepted or not.
struct INSTALL_ATTEMPT {
  EFI_STATUS Status = EFI_SUCCESS;
  UINTN Size = 0;
  std::vector<UINT8> Received;  // the bytes as handed over, when they were valid
};

struct LOCATE_ATTEMPT {
  EFI_GUID Protocol{};
  EFI_STATUS Status = EFI_SUCCESS;
};

struct PCD_READ {
  UINTN Token = 0;
  bool Known = false;  // whether the token was set
};

struct NOTIFICATION {
  EFI_EVENT Event = nullptr;
  EFI_TPL Tpl = 0;  // the level the notify function ran at
};

class HostFirmware {
 public:
  // Resets the HostPool and makes this the current firmware.
  HostFirmware();
  ~HostFirmware();
  HostFirmware(const HostFirmware &) = delete;
  HostFirmware &operator=(const HostFirmware &) = delete;

  static HostFirmware *Current();

  EFI_SYSTEM_TABLE *SystemTable() { return &System; }
  EFI_BOOT_SERVICES *BootServices() { return &Boot; }
  EFI_RUNTIME_SERVICES *RuntimeServices() { return &Runtime; }
  void SetRevision(UINT32 Revision) { System.Hdr.Revision = Revision; }
  HostPool &Pool() { return HostPool::Instance(); }

  // Events. While Status is a failure, CreateEventEx returns it and creates
  // nothing.
  void FailCreateEvent(EFI_STATUS Status) { CreateEventStatus = Status; }
  // Runs the notify function of each live event of the group, at its notify
  // level, with its own event. Returns how many ran.
  UINTN SignalGroup(const EFI_GUID &Group);
  UINTN LiveEvents() const;
  UINTN LiveEventsInGroup(const EFI_GUID &Group) const;
  const std::vector<NOTIFICATION> &Notifications() const { return NotifyLog; }
  EFI_TPL CurrentTpl() const { return Tpl; }

  // Protocol database.
  void InstallProtocol(const EFI_GUID &Protocol, VOID *Interface);
  void RemoveProtocol(const EFI_GUID &Protocol);
  const std::vector<LOCATE_ATTEMPT> &Locates() const { return LocateLog; }

  // The stand-in ACPI table protocol; InstallProtocol adds it to the database.
  EFI_ACPI_TABLE_PROTOCOL *AcpiTableProtocol() { return &AcpiTable; }
  void InstallAcpiTableProtocol() { InstallProtocol(kAcpiTableProtocolGuid, &AcpiTable); }
  // Makes InstallAcpiTable refuse every valid table with Status.
  void FailInstallAcpiTable(EFI_STATUS Status) { InstallStatus = Status; }
  const std::vector<INSTALLED_TABLE> &InstalledTables() const { return Tables; }
  const std::vector<INSTALL_ATTEMPT> &InstallAttempts() const { return InstallLog; }

  // The stand-in configuration database. Unknown tokens read as 0 or NULL.
  PCD_PROTOCOL *PcdProtocol() { return &Pcd; }
  void InstallPcdProtocol() { InstallProtocol(kPcdProtocolGuid, &Pcd); }
  void SetPcdValue(UINTN Token, UINT64 Value) { PcdValues[Token] = Value; }
  void SetPcdPointer(UINTN Token, std::vector<UINT8> Bytes);
  const std::vector<PCD_READ> &PcdPointerReads() const { return PointerReads; }

  // Variable store.
  void SetVariable(const std::u16string &Name, const EFI_GUID &Vendor, std::vector<UINT8> Data,
                   UINT32 Attributes = kDefaultVariableAttributes);
  void RemoveVariable(const std::u16string &Name, const EFI_GUID &Vendor);
  // Status of each GetVariable call, in order.
  const std::vector<EFI_STATUS> &VariableReads() const { return VariableLog; }

  static constexpr UINT32 kDefaultVariableAttributes = 0x7;  // NV, BS, RT

  const FIRMWARE_CALLS &Calls() const { return CallCounts; }
  // Misuse the firmware caught (an unknown or closed event, a bad free, ...),
  // the pool's reports included.
  std::vector<std::string> Errors() const;

  // The services themselves.
  static EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer);
  static EFI_STATUS EFIAPI FreePool(VOID *Buffer);
  static EFI_STATUS EFIAPI CreateEventEx(UINT32 Type, EFI_TPL NotifyTpl,
                                         EFI_EVENT_NOTIFY NotifyFunction, const VOID *NotifyContext,
                                         const EFI_GUID *EventGroup, EFI_EVENT *Event);
  static EFI_STATUS EFIAPI CloseEvent(EFI_EVENT Event);
  static EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID *Protocol, VOID *Registration,
                                          VOID **Interface);
  static EFI_STATUS EFIAPI GetVariable(const CHAR16 *VariableName, const EFI_GUID *VendorGuid,
                                       UINT32 *Attributes, UINTN *DataSize, VOID *Data);
  static EFI_STATUS EFIAPI InstallAcpiTable(EFI_ACPI_TABLE_PROTOCOL *This, const VOID *Table,
                                            UINTN TableSize, UINTN *TableKey);
  static EFI_STATUS EFIAPI UninstallAcpiTable(EFI_ACPI_TABLE_PROTOCOL *This, UINTN TableKey);
  static VOID EFIAPI PcdSetSku(UINTN SkuId);
  static UINT8 EFIAPI PcdGet8(UINTN Token);
  static UINT16 EFIAPI PcdGet16(UINTN Token);
  static UINT32 EFIAPI PcdGet32(UINTN Token);
  static UINT64 EFIAPI PcdGet64(UINTN Token);
  static VOID *EFIAPI PcdGetPtr(UINTN Token);

 private:
  struct EVENT {
    UINT32 Type = 0;
    EFI_TPL NotifyTpl = 0;
    EFI_EVENT_NOTIFY Notify = nullptr;
    const VOID *Context = nullptr;
    bool InGroup = false;
    EFI_GUID Group{};
  };
  struct VARIABLE {
    std::u16string Name;
    EFI_GUID Vendor{};
    UINT32 Attributes = 0;
    std::vector<UINT8> Data;
  };

  static HostFirmware &Live(const char *Service);
  static UINTN EventNumber(EFI_EVENT Event);
  void Report(const std::string &Message) { Faults.push_back(Message); }
  const UINT64 *PcdValue(UINTN Token) const;

  EFI_SYSTEM_TABLE System{};
  EFI_BOOT_SERVICES Boot{};
  EFI_RUNTIME_SERVICES Runtime{};
  EFI_ACPI_TABLE_PROTOCOL AcpiTable{};
  PCD_PROTOCOL Pcd{};

  EFI_TPL Tpl = TPL_APPLICATION;
  EFI_STATUS CreateEventStatus = EFI_SUCCESS;
  UINTN NextEvent = 1;
  std::map<UINTN, EVENT> Events;  // live ones only; numbers are never reused
  std::vector<NOTIFICATION> NotifyLog;

  std::vector<std::pair<EFI_GUID, VOID *>> Protocols;
  std::vector<LOCATE_ATTEMPT> LocateLog;

  EFI_STATUS InstallStatus = EFI_SUCCESS;
  UINTN NextTableKey = 1;
  std::vector<INSTALLED_TABLE> Tables;
  std::vector<INSTALL_ATTEMPT> InstallLog;

  std::map<UINTN, UINT64> PcdValues;
  std::map<UINTN, std::vector<UINT8>> PcdPointers;  // map nodes keep their bytes in place
  std::vector<PCD_READ> PointerReads;

  std::vector<VARIABLE> Variables;
  std::vector<EFI_STATUS> VariableLog;

  FIRMWARE_CALLS CallCounts;
  std::vector<std::string> Faults;
};

// "EFI_NOT_FOUND" and the like, or the number in hexadecimal.
std::string StatusName(EFI_STATUS Status);
std::string GuidText(const EFI_GUID &Guid);
