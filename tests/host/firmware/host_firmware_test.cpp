// The firmware stand-in keeps the contracts a driver relies on, and catches
// the misuse real firmware would punish.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/firmware/host_firmware.h"

namespace {

// kVendor and kOtherVendor differ in the last byte alone, 8 against 9, so a lookup that compares
// less than the whole GUID would fail the OtherVendor row.
constexpr EFI_GUID kVendor = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID kOtherVendor = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 9}};
constexpr EFI_GUID kGroup = {0xAAAA0001, 0, 0, {0}};
constexpr EFI_GUID kOtherGroup = {0xAAAA0002, 0, 0, {0}};

// GetVariable (UEFI 2.10 §8.2).
struct VARIABLE_CASE {
  // Name labels the test. The next three fields are the arguments of the call, and the rest is
  // what must hold after it.
  const char *Name;
  const CHAR16 *VariableName;
  const EFI_GUID *Vendor;
  UINTN BufferSize;
  EFI_STATUS Status;
  UINTN SizeAfter;  // what *DataSize holds afterwards
  // Also decides the attributes: they are expected only when the data is copied, and otherwise
  // keep their initial 0.
  bool Copied;
};
void PrintTo(const VARIABLE_CASE &Case, std::ostream *Out) { *Out << Case.Name; }

class HostVariable : public testing::TestWithParam<VARIABLE_CASE> {};

// Each row runs against a new HostFirmware holding one 5-byte variable, so no row depends on
// another.
TEST_P(HostVariable, ReportsCopiesAndWritesTheSizeBack) {
  const VARIABLE_CASE &Case = GetParam();
  HostFirmware Firmware;
  const std::vector<UINT8> Data = {1, 2, 3, 4, 5};
  Firmware.SetVariable(u"Var", kVendor, Data, 0x6);
  // The buffer is always 8 bytes, whatever BufferSize claims, and is filled with 0xEE. A copy past
  // the variable's 5 bytes, or past a claimed size of 4, lands in memory the test owns and shows
  // as a changed byte.
  std::vector<UINT8> Buffer(8, 0xEE);
  UINTN Size = Case.BufferSize;
  UINT32 Attributes = 0;
  const EFI_STATUS Status = Firmware.RuntimeServices()->GetVariable(
      Case.VariableName, Case.Vendor, &Attributes, &Size, Buffer.data());
  EXPECT_EQ(Status, Case.Status);
  EXPECT_EQ(Size, Case.SizeAfter);
  std::vector<UINT8> Expected(8, 0xEE);
  if (Case.Copied) std::memcpy(Expected.data(), Data.data(), Data.size());
  EXPECT_EQ(Buffer, Expected) << "nothing but the variable's bytes is written";
  EXPECT_EQ(Attributes, Case.Copied ? 0x6U : 0U);
}

// The stored variable has 5 bytes. Success and a short buffer both write 5 back to the size; a
// failed lookup or a null argument leaves the caller's 8. ExactFit and OneShort stand on either
// side of the limit, and NamePrefix checks that Va does not match Var.
const VARIABLE_CASE kVariableCases[] = {
    {"Found", u"Var", &kVendor, 8, EFI_SUCCESS, 5, true},
    {"ExactFit", u"Var", &kVendor, 5, EFI_SUCCESS, 5, true},
    {"OneShort", u"Var", &kVendor, 4, EFI_BUFFER_TOO_SMALL, 5, false},
    {"SizeZero", u"Var", &kVendor, 0, EFI_BUFFER_TOO_SMALL, 5, false},
    {"OtherName", u"Vax", &kVendor, 8, EFI_NOT_FOUND, 8, false},
    {"NamePrefix", u"Va", &kVendor, 8, EFI_NOT_FOUND, 8, false},
    {"OtherVendor", u"Var", &kOtherVendor, 8, EFI_NOT_FOUND, 8, false},
    {"NullName", nullptr, &kVendor, 8, EFI_INVALID_PARAMETER, 8, false},
    {"NullVendor", u"Var", nullptr, 8, EFI_INVALID_PARAMETER, 8, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, HostVariable, testing::ValuesIn(kVariableCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(HostVariableStore, RefusesMissingSizeOrBufferAndReplacesOnSet) {
  HostFirmware Firmware;
  Firmware.SetVariable(u"Var", kVendor, {1, 2});
  EFI_RUNTIME_SERVICES *Runtime = Firmware.RuntimeServices();
  UINT8 Byte[2];
  // The size pointer is null here and the buffer is null in the next call, each with everything
  // else in order. The null attributes pointer is allowed, as the successful call below shows.
  EXPECT_EQ(Runtime->GetVariable(u"Var", &kVendor, nullptr, nullptr, Byte), EFI_INVALID_PARAMETER);
  UINTN Size = 2;
  EXPECT_EQ(Runtime->GetVariable(u"Var", &kVendor, nullptr, &Size, nullptr), EFI_INVALID_PARAMETER);
  Firmware.SetVariable(u"Var", kVendor, {9});
  // Size is both input and output, so it is set again before each call that relies on it. Here 2
  // must come back as 1, the length of the replacing value and not of the first one.
  Size = 2;
  EXPECT_EQ(Runtime->GetVariable(u"Var", &kVendor, nullptr, &Size, Byte), EFI_SUCCESS);
  EXPECT_EQ(Size, 1U);
  EXPECT_EQ(Byte[0], 9);
  Firmware.RemoveVariable(u"Var", kVendor);
  EXPECT_EQ(Runtime->GetVariable(u"Var", &kVendor, nullptr, &Size, Byte), EFI_NOT_FOUND);
  // Counts the two refused calls, the successful one and the one after removal. Setting and
  // removing through the host's own methods is not counted.
  EXPECT_EQ(Firmware.Calls().GetVariable, 4U);
}

// InstallAcpiTable (UEFI 2.10 §20.2): the checks real firmware makes.
std::vector<UINT8> Table(UINTN Size, UINT32 Length) {
  std::vector<UINT8> Bytes(Size, 0x11);
  // Writes Length at offset 4, where an ACPI table header keeps it. Size and Length are separate
  // so that a table can disagree with the size passed for it. The size tests here and below keep
  // the writes inside a short buffer.
  if (Size >= 8) std::memcpy(Bytes.data() + 4, &Length, 4);
  if (Size >= 10) Bytes[9] = 0x5A;  // a stale checksum the service must replace
  return Bytes;
}

// Each flag spoils one argument of an otherwise valid call. Size is what the caller passes and
// Length is what the table's header says.
struct INSTALL_CASE {
  const char *Name;
  bool NullTable, NullKey, ForeignThis;
  UINTN Size;
  UINT32 Length;
  EFI_STATUS Status;
};
void PrintTo(const INSTALL_CASE &Case, std::ostream *Out) { *Out << Case.Name; }

class HostAcpiTable : public testing::TestWithParam<INSTALL_CASE> {};

TEST_P(HostAcpiTable, ChecksTheCallAndKeepsOnlyValidTables) {
  const INSTALL_CASE &Case = GetParam();
  HostFirmware Firmware;
  // One byte more than Size, because the SizeBelowLength row passes 116 for a table whose header
  // says 117: even a reader that trusts the header stays inside the buffer.
  std::vector<UINT8> Bytes = Table(Case.Size + 1, Case.Length);
  UINTN Key = 0;
  EFI_ACPI_TABLE_PROTOCOL Foreign{};
  // A zeroed protocol that the firmware did not provide. The call still goes through the real
  // function pointer, so only the This argument is wrong.
  EFI_ACPI_TABLE_PROTOCOL *This = Case.ForeignThis ? &Foreign : Firmware.AcpiTableProtocol();
  const EFI_STATUS Status = Firmware.AcpiTableProtocol()->InstallAcpiTable(
      This, Case.NullTable ? nullptr : Bytes.data(), Case.Size, Case.NullKey ? nullptr : &Key);
  EXPECT_EQ(Status, Case.Status);
  // Refused calls are recorded as attempts too, so this holds for every row, while InstalledTables
  // grows only on success.
  ASSERT_EQ(Firmware.InstallAttempts().size(), 1U);
  if (EFI_ERROR(Case.Status)) {
    EXPECT_TRUE(Firmware.InstalledTables().empty());
    EXPECT_EQ(Key, 0U);
    return;
  }
  ASSERT_EQ(Firmware.InstalledTables().size(), 1U);
  const INSTALLED_TABLE &Kept = Firmware.InstalledTables()[0];
  EXPECT_NE(Key, 0U);
  EXPECT_EQ(Kept.Key, Key);
  ASSERT_EQ(Kept.Bytes.size(), Case.Size);
  // Adds modulo 256. For the HeaderOnly row, 31 filler bytes of 0x11 give 527 and the length byte
  // 36 makes 563, which is 51 modulo 256, so the service must put 256 - 51 = 205 in place of the
  // stale 0x5A.
  UINT8 Sum = 0;
  for (UINT8 Byte : Kept.Bytes) Sum = static_cast<UINT8>(Sum + Byte);
  EXPECT_EQ(Sum, 0) << "the copy's bytes sum to 0";
  // The copy is the service's own: changing the caller's buffer leaves it.
  const std::vector<UINT8> Before = Kept.Bytes;
  std::fill(Bytes.begin(), Bytes.end(), 0);
  EXPECT_EQ(Firmware.InstalledTables()[0].Bytes, Before);
}

// BelowHeader has equal size and length, so it fails only for being under the 36 bytes of a table
// header, the size HeaderOnly accepts. The last two rows put the size one above and one below the
// header's length.
const INSTALL_CASE kInstallCases[] = {
    {"Valid", false, false, false, 116, 116, EFI_SUCCESS},
    {"HeaderOnly", false, false, false, 36, 36, EFI_SUCCESS},
    {"NullTable", true, false, false, 116, 116, EFI_INVALID_PARAMETER},
    {"NullKey", false, true, false, 116, 116, EFI_INVALID_PARAMETER},
    {"ForeignProtocol", false, false, true, 116, 116, EFI_INVALID_PARAMETER},
    {"BelowHeader", false, false, false, 35, 35, EFI_INVALID_PARAMETER},
    {"SizeAboveLength", false, false, false, 117, 116, EFI_INVALID_PARAMETER},
    {"SizeBelowLength", false, false, false, 116, 117, EFI_INVALID_PARAMETER},
};
INSTANTIATE_TEST_SUITE_P(Cases, HostAcpiTable, testing::ValuesIn(kInstallCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(HostAcpiTableService, GivesDistinctKeysAndCanBeMadeToRefuse) {
  HostFirmware Firmware;
  EFI_ACPI_TABLE_PROTOCOL *Acpi = Firmware.AcpiTableProtocol();
  const std::vector<UINT8> Bytes = Table(40, 40);
  UINTN First = 0, Second = 0;
  ASSERT_EQ(Acpi->InstallAcpiTable(Acpi, Bytes.data(), 40, &First), EFI_SUCCESS);
  ASSERT_EQ(Acpi->InstallAcpiTable(Acpi, Bytes.data(), 40, &Second), EFI_SUCCESS);
  // The two installs passed identical bytes, so keys must belong to the installation and not to
  // the table's content.
  EXPECT_NE(First, Second);
  EXPECT_EQ(Acpi->UninstallAcpiTable(Acpi, First), EFI_SUCCESS);
  // A key is dead once it has been uninstalled; the other table stays, as the next line checks.
  EXPECT_EQ(Acpi->UninstallAcpiTable(Acpi, First), EFI_NOT_FOUND);
  EXPECT_EQ(Firmware.InstalledTables().size(), 1U);

  // The table and arguments stay those that succeeded twice above, so the refusal can come only
  // from the injected status.
  Firmware.FailInstallAcpiTable(EFI_OUT_OF_RESOURCES);
  UINTN Key = 0;
  EXPECT_EQ(Acpi->InstallAcpiTable(Acpi, Bytes.data(), 40, &Key), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Firmware.InstalledTables().size(), 1U);
  EXPECT_EQ(Firmware.Calls().InstallAcpiTable, 3U);
}

// Events and groups (UEFI 2.10 §7.1).
struct NOTIFY_LOG {
  // One entry per notification, in the order they ran. The name is copied out of the context as a
  // string.
  std::vector<std::pair<EFI_EVENT, std::string>> Calls;
  EFI_EVENT CloseOnNotify = nullptr;  // an event the notify function closes
};
// Notify functions are plain function pointers and their context already carries the event's name,
// so they reach the log through this global. The fixture sets it around each test; it is null
// otherwise, and Record does not check for that.
NOTIFY_LOG *Log = nullptr;

// Context must be a C string. The level check makes this function fit only for events created at
// TPL_CALLBACK, the default in HostEvents::Create.
VOID EFIAPI Record(EFI_EVENT Event, VOID *Context) {
  Log->Calls.push_back({Event, static_cast<const char *>(Context)});
  EXPECT_EQ(HostFirmware::Current()->CurrentTpl(), TPL_CALLBACK);
  if (Log->CloseOnNotify != nullptr) {
    HostFirmware::Current()->BootServices()->CloseEvent(Log->CloseOnNotify);
    // Cleared after the first close, since a later notification would otherwise close the same
    // event again, which the firmware reports as an error.
    Log->CloseOnNotify = nullptr;
  }
}

// Closes the event from inside its own notification, so the firmware has to cope with a member
// that disappears while its group is being signalled. It records first, while the event is still
// live.
VOID EFIAPI CloseSelf(EFI_EVENT Event, VOID *Context) {
  Record(Event, Context);
  HostFirmware::Current()->BootServices()->CloseEvent(Event);
}

class HostEvents : public testing::Test {
 protected:
  // Points the global at this test's own log; TearDown takes it away before Calls is destroyed.
  void SetUp() override { Log = &Calls; }
  void TearDown() override { Log = nullptr; }

  // Name is handed over as the notify context and kept as a bare pointer, so it has to live as
  // long as the event; the tests pass literals. If creation fails, the expectation is reported and
  // the result is null.
  EFI_EVENT Create(EFI_EVENT_NOTIFY Notify, const char *Name, const EFI_GUID &Group,
                   EFI_TPL Tpl = TPL_CALLBACK) {
    EFI_EVENT Event = nullptr;
    EXPECT_EQ(Firmware.BootServices()->CreateEventEx(EVT_NOTIFY_SIGNAL, Tpl, Notify, Name, &Group,
                                                     &Event),
              EFI_SUCCESS);
    return Event;
  }

  HostFirmware Firmware;
  NOTIFY_LOG Calls;
};

TEST_F(HostEvents, SignalRunsEachLiveMemberWithItsOwnEventOnly) {
  EFI_EVENT A = Create(Record, "a", kGroup);
  EFI_EVENT B = Create(Record, "b", kGroup);
  Create(Record, "other", kOtherGroup);
  EXPECT_NE(A, B);
  // Signals the group and gives the number of notifications run: 2, not 3, because the third event
  // belongs to the other group. The log below also fixes the order, which is that of creation.
  EXPECT_EQ(Firmware.SignalGroup(kGroup), 2U);
  EXPECT_EQ(Calls.Calls, (std::vector<std::pair<EFI_EVENT, std::string>>{{A, "a"}, {B, "b"}}));
  EXPECT_EQ(Firmware.CurrentTpl(), TPL_APPLICATION) << "the level is restored";
}

TEST_F(HostEvents, ClosedEventIsNeverNotifiedAgain) {
  EFI_EVENT A = Create(CloseSelf, "a", kGroup);
  EXPECT_EQ(Firmware.SignalGroup(kGroup), 1U);
  // The event closed itself during the first signal, so the group is now empty and nothing runs.
  EXPECT_EQ(Firmware.SignalGroup(kGroup), 0U);
  EXPECT_EQ(Calls.Calls.size(), 1U);
  EXPECT_EQ(Firmware.LiveEvents(), 0U);
  // Closing it again is misuse, caught and reported.
  EXPECT_EQ(Firmware.BootServices()->CloseEvent(A), EFI_INVALID_PARAMETER);
  ASSERT_EQ(Firmware.Errors().size(), 1U);
  EXPECT_NE(Firmware.Errors()[0].find("not a live event"), std::string::npos);
}

TEST_F(HostEvents, MemberClosedByAnEarlierOneDoesNotRun) {
  Create(Record, "first", kGroup);
  EFI_EVENT Second = Create(Record, "second", kGroup);
  // Second is still live when the signal begins and is closed only by the first notification, so
  // the firmware must look again before running each member. Its close is a proper one, which is
  // why no error may be recorded.
  Calls.CloseOnNotify = Second;
  EXPECT_EQ(Firmware.SignalGroup(kGroup), 1U);
  EXPECT_EQ(Calls.Calls.size(), 1U);
  EXPECT_TRUE(Firmware.Errors().empty());
}

TEST_F(HostEvents, CreateEventExRefusesBadArgumentsAndCanBeMadeToFail) {
  EFI_BOOT_SERVICES *Boot = Firmware.BootServices();
  EFI_EVENT Event = nullptr;
  // The first four calls each break one rule: no place for the event, no notify function, a level
  // too low for a notification, and a level above the highest. Event must still be null after all
  // of them.
  EXPECT_EQ(Boot->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, nullptr, &kGroup, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(Boot->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, nullptr, nullptr, &kGroup, &Event),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(
      Boot->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_APPLICATION, Record, nullptr, &kGroup, &Event),
      EFI_INVALID_PARAMETER);
  EXPECT_EQ(
      Boot->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_HIGH_LEVEL + 1, Record, nullptr, &kGroup, &Event),
      EFI_INVALID_PARAMETER);
  // The next call has valid arguments, so its status can come only from this injected failure. It
  // brings the count to 5, as refused calls are counted too.
  Firmware.FailCreateEvent(EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Boot->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, nullptr, &kGroup, &Event),
            EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Event, nullptr);
  EXPECT_EQ(Firmware.LiveEvents(), 0U);
  EXPECT_EQ(Firmware.Calls().CreateEventEx, 5U);
}

TEST_F(HostEvents, CloseOfAForeignHandleIsCaught) {
  // The address of a local variable is a valid pointer but was never created as an event. This
  // handle and the null one each add an entry to Errors.
  int NotAnEvent = 0;
  EXPECT_EQ(Firmware.BootServices()->CloseEvent(&NotAnEvent), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Firmware.BootServices()->CloseEvent(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Firmware.Errors().size(), 2U);
}

// Protocol database and configuration database.
TEST(HostProtocols, LocateFindsInstalledInterfacesAndClearsThePointerOtherwise) {
  HostFirmware Firmware;
  EFI_BOOT_SERVICES *Boot = Firmware.BootServices();
  VOID *Interface = &Firmware;  // not NULL, so the clear on failure shows
  EXPECT_EQ(Boot->LocateProtocol(&kAcpiTableProtocolGuid, nullptr, &Interface), EFI_NOT_FOUND);
  EXPECT_EQ(Interface, nullptr);
  // Nothing can be located until it is installed: the same lookup failed just above.
  Firmware.InstallAcpiTableProtocol();
  Firmware.InstallPcdProtocol();
  EXPECT_EQ(Boot->LocateProtocol(&kAcpiTableProtocolGuid, nullptr, &Interface), EFI_SUCCESS);
  EXPECT_EQ(Interface, Firmware.AcpiTableProtocol());
  EXPECT_EQ(Boot->LocateProtocol(&kPcdProtocolGuid, nullptr, &Interface), EFI_SUCCESS);
  EXPECT_EQ(Interface, Firmware.PcdProtocol());
  Firmware.RemoveProtocol(kPcdProtocolGuid);
  EXPECT_EQ(Boot->LocateProtocol(&kPcdProtocolGuid, nullptr, &Interface), EFI_NOT_FOUND);
  EXPECT_EQ(Boot->LocateProtocol(nullptr, nullptr, &Interface), EFI_INVALID_PARAMETER);
  // Here there is no pointer to clear, so the service has to refuse before writing through it.
  // This is the sixth and last lookup counted below.
  EXPECT_EQ(Boot->LocateProtocol(&kPcdProtocolGuid, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Firmware.Calls().LocateProtocol, 6U);
}

TEST(HostPcd, AnswersByTokenAndUnknownTokensReadAsNothing) {
  HostFirmware Firmware;
  // Every byte of the value is different, so the narrower reads show which part they return: the
  // low 32, 16 and 8 bits, ending in 0x88.
  Firmware.SetPcdValue(7, 0x1122334455667788ULL);
  Firmware.SetPcdPointer(9, {'a', 'b'});
  PCD_PROTOCOL *Pcd = Firmware.PcdProtocol();
  EXPECT_EQ(Pcd->Get64(7), 0x1122334455667788ULL);
  EXPECT_EQ(Pcd->Get32(7), 0x55667788U);
  EXPECT_EQ(Pcd->Get16(7), 0x7788U);
  EXPECT_EQ(Pcd->Get8(7), 0x88U);
  EXPECT_EQ(Pcd->Get32(8), 0U);
  EXPECT_EQ(Pcd->Get64(8), 0U);
  EXPECT_EQ(Pcd->GetPtr(8), nullptr);
  const UINT8 *Bytes = static_cast<const UINT8 *>(Pcd->GetPtr(9));
  ASSERT_NE(Bytes, nullptr);
  EXPECT_EQ(Bytes[0], 'a');
  EXPECT_EQ(Bytes[1], 'b');
  // Six number reads and two pointer reads, including those of the unknown token 8. The two
  // setters are not counted.
  EXPECT_EQ(Firmware.Calls().Total(), 8U);
}

// Pool through the firmware's services: counted, faults injected, misuse caught.
TEST(HostFirmwarePool, CountsInjectsFaultsAndCatchesBadFrees) {
  HostFirmware Firmware;
  EFI_BOOT_SERVICES *Boot = Firmware.BootServices();
  // Only the second attempt fails. The third succeeds again, unlike with FailAllocationsFrom at
  // the end.
  Firmware.Pool().FailAllocationNumber(2);
  VOID *First = nullptr, *Second = nullptr, *Third = nullptr;
  EXPECT_EQ(Boot->AllocatePool(EfiBootServicesData, 10, &First), EFI_SUCCESS);
  EXPECT_EQ(Boot->AllocatePool(EfiBootServicesData, 10, &Second), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Boot->AllocatePool(EfiBootServicesData, 20, &Third), EFI_SUCCESS);
  EXPECT_EQ(Firmware.Pool().Outstanding(), 2U);
  // 10 + 20: the refused request adds neither a block nor bytes.
  EXPECT_EQ(Firmware.Pool().OutstandingBytes(), 30U);
  EXPECT_EQ(Boot->FreePool(First), EFI_SUCCESS);
  // First is used only as a value here. The pool has to recognise that the block is no longer
  // handed out without touching its memory.
  EXPECT_EQ(Boot->FreePool(First), EFI_INVALID_PARAMETER) << "double free";
  int Foreign = 0;
  EXPECT_EQ(Boot->FreePool(&Foreign), EFI_INVALID_PARAMETER) << "never handed out";
  EXPECT_EQ(Boot->FreePool(Third), EFI_SUCCESS);
  EXPECT_EQ(Firmware.Errors().size(), 2U);
  EXPECT_EQ(Firmware.Pool().Outstanding(), 0U);
  EXPECT_EQ(Firmware.Calls().AllocatePool, 3U);
  // Four calls, two of them refused; those two are the entries in Errors.
  EXPECT_EQ(Firmware.Calls().FreePool, 4U);

  // Numbering goes on from the three attempts above, so 4 is the very next one, and every later
  // attempt fails as well.
  Firmware.Pool().FailAllocationsFrom(4);
  VOID *Buffer = nullptr;
  EXPECT_EQ(Boot->AllocatePool(EfiBootServicesData, 1, &Buffer), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Boot->AllocatePool(EfiBootServicesData, 1, &Buffer), EFI_OUT_OF_RESOURCES);
}

TEST(HostFirmwareSystemTable, CarriesTheServicesAndASettableRevision) {
  HostFirmware Firmware;
  EFI_SYSTEM_TABLE *System = Firmware.SystemTable();
  EXPECT_EQ(System->BootServices, Firmware.BootServices());
  EXPECT_EQ(System->RuntimeServices, Firmware.RuntimeServices());
  // System was fetched before this call, so the revision has to change in the table itself and not
  // in a new copy.
  Firmware.SetRevision(0x0001FFFF);
  EXPECT_EQ(System->Hdr.Revision, 0x0001FFFFU);
  EXPECT_EQ(HostFirmware::Current(), &Firmware);
}

}  // namespace
