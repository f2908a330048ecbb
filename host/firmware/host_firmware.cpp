#include "host/firmware/host_firmware.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "asf/asf_table.h"

namespace {

HostFirmware *CurrentFirmware = nullptr;

// Event handles are opaque numbers, never reused, so a stale handle can never
// reach a newer event.
constexpr uintptr_t kEventHandleBase = 0xE7E00000;
constexpr uintptr_t kEventHandleStep = 16;

EFI_EVENT EventHandle(UINTN Number) {
  return reinterpret_cast<EFI_EVENT>(kEventHandleBase + Number * kEventHandleStep);
}

std::string Hex(UINT64 Value) {
  char Text[24];
  std::snprintf(Text, sizeof Text, "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

}  // namespace

UINTN FIRMWARE_CALLS::Total() const {
  return AllocatePool + FreePool + CreateEventEx + CloseEvent + LocateProtocol + GetVariable +
         InstallAcpiTable + UninstallAcpiTable + PcdSetSku + PcdGet8 + PcdGet16 + PcdGet32 +
         PcdGet64 + PcdGetPtr;
}

HostFirmware::HostFirmware() {
  if (CurrentFirmware != nullptr) {
    std::fprintf(stderr, "HostFirmware: only one firmware may exist at a time\n");
    std::abort();
  }
  CurrentFirmware = this;
  HostPool::Instance().Reset();

  System.Hdr.Signature = 0x5453595320494249ULL;  // "IBI SYST"
  System.Hdr.Revision = (2U << 16) | 70U;        // UEFI 2.70
  System.Hdr.HeaderSize = sizeof System;
  System.FirmwareVendor = const_cast<CHAR16 *>(u"Kesto host firmware");
  System.BootServices = &Boot;
  System.RuntimeServices = &Runtime;

  Boot.Hdr.Signature = 0x56524553544F4F42ULL;  // "BOOTSERV"
  Boot.Hdr.Revision = System.Hdr.Revision;
  Boot.Hdr.HeaderSize = sizeof Boot;
  Boot.AllocatePool = &AllocatePool;
  Boot.FreePool = &FreePool;
  Boot.CreateEventEx = &CreateEventEx;
  Boot.CloseEvent = &CloseEvent;
  Boot.LocateProtocol = &LocateProtocol;

  Runtime.Hdr.Signature = 0x56524553544E5552ULL;  // "RUNTSERV"
  Runtime.Hdr.Revision = System.Hdr.Revision;
  Runtime.Hdr.HeaderSize = sizeof Runtime;
  Runtime.GetVariable = &GetVariable;

  AcpiTable.InstallAcpiTable = &InstallAcpiTable;
  AcpiTable.UninstallAcpiTable = &UninstallAcpiTable;

  Pcd.SetSku = &PcdSetSku;
  Pcd.Get8 = &PcdGet8;
  Pcd.Get16 = &PcdGet16;
  Pcd.Get32 = &PcdGet32;
  Pcd.Get64 = &PcdGet64;
  Pcd.GetPtr = &PcdGetPtr;
}

HostFirmware::~HostFirmware() { CurrentFirmware = nullptr; }

HostFirmware *HostFirmware::Current() { return CurrentFirmware; }

HostFirmware &HostFirmware::Live(const char *Service) {
  if (CurrentFirmware == nullptr) {
    std::fprintf(stderr, "HostFirmware: %s called while no host firmware exists\n", Service);
    std::abort();
  }
  return *CurrentFirmware;
}

UINTN HostFirmware::EventNumber(EFI_EVENT Event) {
  const uintptr_t Value = reinterpret_cast<uintptr_t>(Event);
  if (Value <= kEventHandleBase || (Value - kEventHandleBase) % kEventHandleStep != 0) return 0;
  return (Value - kEventHandleBase) / kEventHandleStep;
}

std::vector<std::string> HostFirmware::Errors() const {
  std::vector<std::string> All = Faults;
  const auto &PoolFaults = HostPool::Instance().Errors();
  All.insert(All.end(), PoolFaults.begin(), PoolFaults.end());
  return All;
}

// Pool: the HostPool does the work and the accounting.

EFI_STATUS EFIAPI HostFirmware::AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer) {
  ++Live("AllocatePool").CallCounts.AllocatePool;
  return HostPool::AllocatePool(PoolType, Size, Buffer);
}

EFI_STATUS EFIAPI HostFirmware::FreePool(VOID *Buffer) {
  ++Live("FreePool").CallCounts.FreePool;
  return HostPool::FreePool(Buffer);
}

// Events (UEFI 2.10 §7.1).

EFI_STATUS EFIAPI HostFirmware::CreateEventEx(UINT32 Type, EFI_TPL NotifyTpl,
                                              EFI_EVENT_NOTIFY NotifyFunction,
                                              const VOID *NotifyContext, const EFI_GUID *EventGroup,
                                              EFI_EVENT *Event) {
  HostFirmware &Firmware = Live("CreateEventEx");
  ++Firmware.CallCounts.CreateEventEx;
  if (Event == nullptr) return EFI_INVALID_PARAMETER;
  // Only signal-notify events are modelled; their notify level must lie
  // above TPL_APPLICATION and at most TPL_HIGH_LEVEL.
  if (Type != EVT_NOTIFY_SIGNAL || NotifyFunction == nullptr || NotifyTpl <= TPL_APPLICATION ||
      NotifyTpl > TPL_HIGH_LEVEL) {
    return EFI_INVALID_PARAMETER;
  }
  if (EFI_ERROR(Firmware.CreateEventStatus)) return Firmware.CreateEventStatus;
  EVENT Record;
  Record.Type = Type;
  Record.NotifyTpl = NotifyTpl;
  Record.Notify = NotifyFunction;
  Record.Context = NotifyContext;
  if (EventGroup != nullptr) {
    Record.InGroup = true;
    Record.Group = *EventGroup;
  }
  const UINTN Number = Firmware.NextEvent++;
  Firmware.Events[Number] = Record;
  *Event = EventHandle(Number);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostFirmware::CloseEvent(EFI_EVENT Event) {
  HostFirmware &Firmware = Live("CloseEvent");
  ++Firmware.CallCounts.CloseEvent;
  const auto Entry = Firmware.Events.find(EventNumber(Event));
  if (Entry == Firmware.Events.end()) {
    char Message[96];
    std::snprintf(Message, sizeof Message, "CloseEvent of %p, which is not a live event", Event);
    Firmware.Report(Message);
    return EFI_INVALID_PARAMETER;
  }
  Firmware.Events.erase(Entry);
  return EFI_SUCCESS;
}

UINTN HostFirmware::SignalGroup(const EFI_GUID &Group) {
  // The members at the moment of the signal, higher notify levels first; each
  // is checked again before its turn, since an earlier one may close it.
  std::vector<std::pair<EFI_TPL, UINTN>> Members;
  for (const auto &[Number, Record] : Events) {
    if (Record.InGroup && GuidEquals(Record.Group, Group))
      Members.push_back({Record.NotifyTpl, Number});
  }
  std::stable_sort(Members.begin(), Members.end(),
                   [](const auto &A, const auto &B) { return A.first > B.first; });
  UINTN Ran = 0;
  for (const auto &Member : Members) {
    const auto Entry = Events.find(Member.second);
    if (Entry == Events.end()) continue;
    const EVENT Record = Entry->second;
    const EFI_TPL Saved = Tpl;
    Tpl = Record.NotifyTpl;
    NotifyLog.push_back({EventHandle(Member.second), Tpl});
    Record.Notify(EventHandle(Member.second), const_cast<VOID *>(Record.Context));
    Tpl = Saved;
    ++Ran;
  }
  return Ran;
}

UINTN HostFirmware::LiveEvents() const { return Events.size(); }

UINTN HostFirmware::LiveEventsInGroup(const EFI_GUID &Group) const {
  UINTN Count = 0;
  for (const auto &Entry : Events) {
    if (Entry.second.InGroup && GuidEquals(Entry.second.Group, Group)) ++Count;
  }
  return Count;
}

// Protocol database (UEFI 2.10 §7.3).

void HostFirmware::InstallProtocol(const EFI_GUID &Protocol, VOID *Interface) {
  for (auto &Entry : Protocols) {
    if (GuidEquals(Entry.first, Protocol)) {
      Entry.second = Interface;
      return;
    }
  }
  Protocols.push_back({Protocol, Interface});
}

void HostFirmware::RemoveProtocol(const EFI_GUID &Protocol) {
  std::erase_if(Protocols, [&](const auto &Entry) { return GuidEquals(Entry.first, Protocol); });
}

EFI_STATUS EFIAPI HostFirmware::LocateProtocol(const EFI_GUID *Protocol, VOID *Registration,
                                               VOID **Interface) {
  HostFirmware &Firmware = Live("LocateProtocol");
  ++Firmware.CallCounts.LocateProtocol;
  (void)Registration;  // no notifications are registered in this firmware
  if (Protocol == nullptr || Interface == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS Status = EFI_NOT_FOUND;
  *Interface = nullptr;
  for (const auto &Entry : Firmware.Protocols) {
    if (GuidEquals(Entry.first, *Protocol)) {
      *Interface = Entry.second;
      Status = EFI_SUCCESS;
      break;
    }
  }
  Firmware.LocateLog.push_back({*Protocol, Status});
  return Status;
}

// Variable store (UEFI 2.10 §8.2).

void HostFirmware::SetVariable(const std::u16string &Name, const EFI_GUID &Vendor,
                               std::vector<UINT8> Data, UINT32 Attributes) {
  RemoveVariable(Name, Vendor);
  Variables.push_back({Name, Vendor, Attributes, std::move(Data)});
}

void HostFirmware::RemoveVariable(const std::u16string &Name, const EFI_GUID &Vendor) {
  std::erase_if(Variables, [&](const VARIABLE &Variable) {
    return Variable.Name == Name && GuidEquals(Variable.Vendor, Vendor);
  });
}

EFI_STATUS EFIAPI HostFirmware::GetVariable(const CHAR16 *VariableName, const EFI_GUID *VendorGuid,
                                            UINT32 *Attributes, UINTN *DataSize, VOID *Data) {
  HostFirmware &Firmware = Live("GetVariable");
  ++Firmware.CallCounts.GetVariable;
  EFI_STATUS Status = EFI_NOT_FOUND;
  if (VariableName == nullptr || VendorGuid == nullptr || DataSize == nullptr ||
      VariableName[0] == 0) {
    Status = EFI_INVALID_PARAMETER;
  } else {
    const std::u16string Name(VariableName);
    for (const VARIABLE &Variable : Firmware.Variables) {
      if (Variable.Name != Name || !GuidEquals(Variable.Vendor, *VendorGuid)) continue;
      if (*DataSize < Variable.Data.size()) {
        *DataSize = Variable.Data.size();
        Status = EFI_BUFFER_TOO_SMALL;
      } else if (Data == nullptr && !Variable.Data.empty()) {
        Status = EFI_INVALID_PARAMETER;
      } else {
        if (!Variable.Data.empty()) std::memcpy(Data, Variable.Data.data(), Variable.Data.size());
        *DataSize = Variable.Data.size();
        if (Attributes != nullptr) *Attributes = Variable.Attributes;
        Status = EFI_SUCCESS;
      }
      break;
    }
  }
  Firmware.VariableLog.push_back(Status);
  return Status;
}

// ACPI table protocol (UEFI 2.10 §20.2).

EFI_STATUS EFIAPI HostFirmware::InstallAcpiTable(EFI_ACPI_TABLE_PROTOCOL *This, const VOID *Table,
                                                 UINTN TableSize, UINTN *TableKey) {
  HostFirmware &Firmware = Live("InstallAcpiTable");
  ++Firmware.CallCounts.InstallAcpiTable;
  EFI_STATUS Status = EFI_SUCCESS;
  if (This != &Firmware.AcpiTable || Table == nullptr || TableKey == nullptr ||
      TableSize < kAcpiHeaderSize) {
    Status = EFI_INVALID_PARAMETER;
  } else {
    const UINT8 *Bytes = static_cast<const UINT8 *>(Table);
    UINT32 Length;
    std::memcpy(&Length, Bytes + kAcpiLengthOffset, sizeof Length);
    if (Length != TableSize) Status = EFI_INVALID_PARAMETER;
  }
  INSTALL_ATTEMPT Attempt{Status, TableSize, {}};
  if (!EFI_ERROR(Status)) {
    const UINT8 *Bytes = static_cast<const UINT8 *>(Table);
    Attempt.Received.assign(Bytes, Bytes + TableSize);
    if (EFI_ERROR(Firmware.InstallStatus)) Attempt.Status = Status = Firmware.InstallStatus;
  }
  Firmware.InstallLog.push_back(Attempt);
  if (EFI_ERROR(Status)) return Status;

  INSTALLED_TABLE Copy;
  Copy.Bytes = Attempt.Received;
  // ACPI 6.5 §5.2.6: the whole table, checksum included, sums to 0.
  Copy.Bytes[kAcpiChecksumOffset] = 0;
  UINT8 Sum = 0;
  for (UINT8 Byte : Copy.Bytes) Sum = static_cast<UINT8>(Sum + Byte);
  Copy.Bytes[kAcpiChecksumOffset] = static_cast<UINT8>(0x100 - Sum);
  Copy.Key = Firmware.NextTableKey++;
  *TableKey = Copy.Key;
  Firmware.Tables.push_back(std::move(Copy));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostFirmware::UninstallAcpiTable(EFI_ACPI_TABLE_PROTOCOL *This, UINTN TableKey) {
  HostFirmware &Firmware = Live("UninstallAcpiTable");
  ++Firmware.CallCounts.UninstallAcpiTable;
  if (This != &Firmware.AcpiTable) return EFI_INVALID_PARAMETER;
  const auto Before = Firmware.Tables.size();
  std::erase_if(Firmware.Tables,
                [&](const INSTALLED_TABLE &Installed) { return Installed.Key == TableKey; });
  return Firmware.Tables.size() == Before ? EFI_NOT_FOUND : EFI_SUCCESS;
}

// Configuration database.

void HostFirmware::SetPcdPointer(UINTN Token, std::vector<UINT8> Bytes) {
  PcdPointers[Token] = std::move(Bytes);
}

const UINT64 *HostFirmware::PcdValue(UINTN Token) const {
  const auto Entry = PcdValues.find(Token);
  return Entry == PcdValues.end() ? nullptr : &Entry->second;
}

VOID EFIAPI HostFirmware::PcdSetSku(UINTN SkuId) {
  (void)SkuId;
  ++Live("SetSku").CallCounts.PcdSetSku;
}

UINT8 EFIAPI HostFirmware::PcdGet8(UINTN Token) {
  HostFirmware &Firmware = Live("Get8");
  ++Firmware.CallCounts.PcdGet8;
  const UINT64 *Value = Firmware.PcdValue(Token);
  return Value == nullptr ? 0 : static_cast<UINT8>(*Value);
}

UINT16 EFIAPI HostFirmware::PcdGet16(UINTN Token) {
  HostFirmware &Firmware = Live("Get16");
  ++Firmware.CallCounts.PcdGet16;
  const UINT64 *Value = Firmware.PcdValue(Token);
  return Value == nullptr ? 0 : static_cast<UINT16>(*Value);
}

UINT32 EFIAPI HostFirmware::PcdGet32(UINTN Token) {
  HostFirmware &Firmware = Live("Get32");
  ++Firmware.CallCounts.PcdGet32;
  const UINT64 *Value = Firmware.PcdValue(Token);
  return Value == nullptr ? 0 : static_cast<UINT32>(*Value);
}

UINT64 EFIAPI HostFirmware::PcdGet64(UINTN Token) {
  HostFirmware &Firmware = Live("Get64");
  ++Firmware.CallCounts.PcdGet64;
  const UINT64 *Value = Firmware.PcdValue(Token);
  return Value == nullptr ? 0 : *Value;
}

VOID *EFIAPI HostFirmware::PcdGetPtr(UINTN Token) {
  HostFirmware &Firmware = Live("GetPtr");
  ++Firmware.CallCounts.PcdGetPtr;
  const auto Entry = Firmware.PcdPointers.find(Token);
  const bool Known = Entry != Firmware.PcdPointers.end();
  Firmware.PointerReads.push_back({Token, Known});
  return Known ? Entry->second.data() : nullptr;
}

std::string StatusName(EFI_STATUS Status) {
  struct NAME {
    EFI_STATUS Status;
    const char *Name;
  };
  static constexpr NAME Names[] = {
      {EFI_SUCCESS, "EFI_SUCCESS"},
      {EFI_LOAD_ERROR, "EFI_LOAD_ERROR"},
      {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER"},
      {EFI_UNSUPPORTED, "EFI_UNSUPPORTED"},
      {EFI_BAD_BUFFER_SIZE, "EFI_BAD_BUFFER_SIZE"},
      {EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL"},
      {EFI_NOT_READY, "EFI_NOT_READY"},
      {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
      {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
      {EFI_NOT_FOUND, "EFI_NOT_FOUND"},
      {EFI_ACCESS_DENIED, "EFI_ACCESS_DENIED"},
  };
  for (const NAME &Entry : Names) {
    if (Entry.Status == Status) return Entry.Name;
  }
  return Hex(Status);
}

std::string GuidText(const EFI_GUID &Guid) {
  char Text[40];
  std::snprintf(Text, sizeof Text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", Guid.Data1,
                Guid.Data2, Guid.Data3, Guid.Data4[0], Guid.Data4[1], Guid.Data4[2], Guid.Data4[3],
                Guid.Data4[4], Guid.Data4[5], Guid.Data4[6], Guid.Data4[7]);
  return Text;
}
