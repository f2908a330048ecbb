// The listing read from folders of efivarfs files: the fixture folders, and
// small folders written here with the one fault each case is about.
#include "host/report/boot_listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/cli/hex_text.h"
#include "host/firmware/host_pool.h"
#include "support/boot_variable_fixtures.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(KESTO_SOURCE_DIR) + "/tests/fixtures/";
constexpr char kGlobal[] = "-8be4df61-93ca-11d2-aa0d-00e098032b8c";

// The folder's listing, or a test failure.
struct OPEN_FOLDER {
  VARIABLE_FOLDER Folder;
  std::vector<std::string> Names;
};
void OpenFolder(const std::string &Path, OPEN_FOLDER *Open) {
  const STATUS Opened = Open->Folder.Open(Path);
  ASSERT_TRUE(Opened) << Opened.Error().Message;
  RESULT<std::vector<std::string>> Names = Open->Folder.Names();
  ASSERT_TRUE(Names) << Names.Error().Message;
  Open->Names = std::move(*Names);
}

// The paths are converted in the pool, and nothing of it is kept.
class BootListing : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(Pool.Pool().Outstanding(), 0u); }
  NativePoolScope Pool;
};

// A folder of variables written for one test and removed after it: each file
// by its variable name (global GUID added), its contents in hex.
class WrittenFolder : public BootListing {
 protected:
  void SetUp() override {
    std::string Template = (fs::temp_directory_path() / "boot-listing-XXXXXX").string();
    ASSERT_NE(mkdtemp(Template.data()), nullptr);
    Path = Template;
  }
  void TearDown() override {
    fs::remove_all(Path);
    BootListing::TearDown();
  }

  void Write(const std::map<std::string, std::string> &Variables) {
    for (const auto &[Name, Hex] : Variables) {
      RESULT<std::vector<uint8_t>> Bytes = DecodeHex(Hex);
      ASSERT_TRUE(Bytes) << Name;
      std::ofstream File(Path / (Name + kGlobal), std::ios::binary);
      File.write(reinterpret_cast<const char *>(Bytes->data()),
                 static_cast<std::streamsize>(Bytes->size()));
      ASSERT_TRUE(File.good()) << Name;
    }
  }

  BOOT_LISTING Read(const LISTING_READING &Reading = {}) {
    OPEN_FOLDER Open;
    OpenFolder(Path.string(), &Open);
    return ReadListing(Open.Folder, Open.Names, Reading);
  }

  fs::path Path;
};

struct ENTRY_SEEN {
  std::string Name;
  bool InOrder;
  bool Decoded;
  bool operator==(const ENTRY_SEEN &) const = default;
};
std::ostream &operator<<(std::ostream &Out, const ENTRY_SEEN &Entry) {
  return Out << Entry.Name << (Entry.InOrder ? " in order" : "") << (Entry.Decoded ? "" : " error");
}
std::vector<ENTRY_SEEN> Seen(const OPTION_SECTION &Section) {
  std::vector<ENTRY_SEEN> All;
  for (const OPTION_ENTRY &Entry : Section.Entries) {
    All.push_back({Entry.Name, Entry.InOrder, Entry.Option.has_value()});
  }
  return All;
}

std::vector<std::string> ProblemTexts(const BOOT_LISTING &Listing) {
  std::vector<std::string> Texts;
  for (const ORDER_PROBLEM &Problem : Listing.Problems) Texts.push_back(OrderProblemText(Problem));
  return Texts;
}

TEST_F(BootListing, TakesTheOrderFirstThenTheRestByNumber) {
  OPEN_FOLDER Open;
  ASSERT_NO_FATAL_FAILURE(OpenFolder(kFixtures + "efivars", &Open));
  const BOOT_LISTING Listing = ReadListing(Open.Folder, Open.Names, {});
  EXPECT_EQ(Listing.Current, 0x0000);
  EXPECT_EQ(Listing.Next, 0x0001);
  EXPECT_EQ(Listing.Timeout, 5);
  EXPECT_TRUE(Listing.Faults.empty());
  ASSERT_EQ(Listing.Sections.size(), std::size(kOptionKinds));
  for (size_t Kind = 0; Kind < std::size(kOptionKinds); ++Kind) {
    EXPECT_EQ(Listing.Sections[Kind].Kind, &kOptionKinds[Kind]);
  }
  const OPTION_SECTION &Boot = Listing.Sections[kBootKind];
  EXPECT_EQ(Boot.Order, (std::vector<uint16_t>{3, 0, 1, 2, 4, 7}));
  // Boot0006 is another vendor's variable, not a load option of the system.
  EXPECT_EQ(Seen(Boot), (std::vector<ENTRY_SEEN>{{"Boot0003", true, true},
                                                 {"Boot0000", true, true},
                                                 {"Boot0001", true, true},
                                                 {"Boot0002", true, true},
                                                 {"Boot0004", true, true},
                                                 {"Boot0007", true, false},
                                                 {"Boot0005", false, true}}));
  EXPECT_EQ(ProblemTexts(Listing),
            std::vector<std::string>{"BootOrder names 0007, which has no Boot0007"});
  for (size_t Kind = 1; Kind < std::size(kOptionKinds); ++Kind) {
    EXPECT_FALSE(Listing.Sections[Kind].Order) << kOptionKinds[Kind].Prefix;
    EXPECT_TRUE(Listing.Sections[Kind].Entries.empty()) << kOptionKinds[Kind].Prefix;
  }
}

TEST_F(BootListing, ListsANumberTheOrderNamesTwiceOnce) {
  OPEN_FOLDER Open;
  ASSERT_NO_FATAL_FAILURE(OpenFolder(kFixtures + "efivars-listing", &Open));
  const BOOT_LISTING Listing = ReadListing(Open.Folder, Open.Names, {});
  const OPTION_SECTION &Boot = Listing.Sections[kBootKind];
  EXPECT_EQ(Boot.Order, (std::vector<uint16_t>{0, 0, 7}));  // as the variable holds it
  EXPECT_EQ(Seen(Boot),
            (std::vector<ENTRY_SEEN>{
                {"Boot0000", true, true}, {"Boot0007", true, false}, {"Boot0001", false, true}}));
  EXPECT_EQ(ProblemTexts(Listing), (std::vector<std::string>{
                                       "BootOrder names 0000 more than once",
                                       "BootOrder names 0007, which has no Boot0007",
                                       "BootNext names 0009, which has no Boot0009",
                                   }));
  EXPECT_FALSE(Listing.Loader.empty());
}

TEST_F(BootListing, AMissingEntryOfTheOrderIsAnEntryWithItsError) {
  OPEN_FOLDER Open;
  ASSERT_NO_FATAL_FAILURE(OpenFolder(kFixtures + "efivars", &Open));
  const BOOT_LISTING Listing = ReadListing(Open.Folder, Open.Names, {});
  const std::vector<OPTION_ENTRY> &Entries = Listing.Sections[kBootKind].Entries;
  ASSERT_EQ(Entries.size(), 7u);
  const OPTION_ENTRY &Missing = Entries[5];
  EXPECT_EQ(Missing.Number, 7);
  EXPECT_EQ(Missing.FileName, std::string("Boot0007") + kGlobal);
  EXPECT_EQ(Missing.Error, std::string("no variable Boot0007") + kGlobal);
  EXPECT_FALSE(Missing.Option);
  EXPECT_FALSE(Missing.VariableAttributes);
  EXPECT_TRUE(Missing.Data.empty());
}

// The head as the JSON writer reads it, then the entries one at a time: the
// same entries, in the same order, as the whole listing holds.
TEST_F(BootListing, HandsOverTheSameEntriesOneAtATime) {
  OPEN_FOLDER Open;
  ASSERT_NO_FATAL_FAILURE(OpenFolder(kFixtures + "root/sys/firmware/efi/efivars", &Open));
  const BOOT_LISTING Whole = ReadListing(Open.Folder, Open.Names, {});
  const BOOT_LISTING Head = ReadListingHead(Open.Folder, Open.Names);
  ASSERT_EQ(Head.Sections.size(), Whole.Sections.size());
  for (size_t Kind = 0; Kind < Head.Sections.size(); ++Kind) {
    EXPECT_TRUE(Head.Sections[Kind].Entries.empty());
    std::vector<ENTRY_SEEN> Handed;
    ReadSectionEntries(Open.Folder, Head.Sections[Kind], {}, [&](OPTION_ENTRY &&Entry) {
      Handed.push_back({Entry.Name, Entry.InOrder, Entry.Option.has_value()});
    });
    EXPECT_FALSE(Handed.empty()) << kOptionKinds[Kind].Prefix;
    EXPECT_EQ(Handed, Seen(Whole.Sections[Kind])) << kOptionKinds[Kind].Prefix;
  }
}

struct GLOBAL_CASE {
  const char *Name;
  const char *Variable;
  const char *File;  // hex, attributes first
  const char *Fault;
};

const GLOBAL_CASE kGlobalCases[] = {
    {"CurrentOfThreeBytes", "BootCurrent", "07000000000000",
     "BootCurrent: 3 bytes of data, not the 2 of an option number"},
    {"NextOfOneByte", "BootNext", "0700000001",
     "BootNext: 1 bytes of data, not the 2 of an option number"},
    {"EmptyTimeout", "Timeout", "07000000", "Timeout: 0 bytes of data, not the 2 of a timeout"},
    {"TimeoutWithoutAttributes", "Timeout", "0700",
     "Timeout: a variable file starts with its 4-byte attributes; only 2 bytes given"},
    {"OddBootOrder", "BootOrder", "07000000000001",
     "BootOrder: 3 bytes of data, an odd number; the last byte is not read"},
    {"OddDriverOrder", "DriverOrder", "0700000000",
     "DriverOrder: 1 bytes of data, an odd number; the last byte is not read"},
};

class GlobalOfWrongSize : public WrittenFolder,
                          public ::testing::WithParamInterface<GLOBAL_CASE> {};

TEST_P(GlobalOfWrongSize, IsAFaultAndTheEntriesStillRead) {
  ASSERT_NO_FATAL_FAILURE(Write({{"Boot0000", boot_fixtures::kBoot0000},
                                 {"Boot0001", boot_fixtures::kBoot0001},
                                 {GetParam().Variable, GetParam().File}}));
  const BOOT_LISTING Listing = Read();
  EXPECT_EQ(Listing.Faults, std::vector<std::string>{GetParam().Fault});
  const std::string Variable = GetParam().Variable;
  // A number of the wrong size is no number, not the part of it there is.
  EXPECT_FALSE(Listing.Current);
  EXPECT_FALSE(Listing.Next);
  EXPECT_FALSE(Listing.Timeout);
  // An odd order is read up to its last whole number.
  if (Variable == "BootOrder") {
    EXPECT_EQ(Listing.Sections[kBootKind].Order, std::vector<uint16_t>{0});
  }
  if (Variable == "DriverOrder") {
    EXPECT_EQ(Listing.Sections[1].Order, std::vector<uint16_t>{});
  }
  const bool Ordered = Variable == "BootOrder";
  EXPECT_EQ(Seen(Listing.Sections[kBootKind]),
            (std::vector<ENTRY_SEEN>{{"Boot0000", Ordered, true}, {"Boot0001", false, true}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, GlobalOfWrongSize, ::testing::ValuesIn(kGlobalCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(WrittenFolder, AnUndecodableEntryKeepsItsErrorAndTheRestAreRead) {
  ASSERT_NO_FATAL_FAILURE(Write({
      {"Boot0000", boot_fixtures::kBoot0000},
      {"Boot0001", "07000000010000"},  // 3 bytes of option
      {"Boot0002", "0100"},            // not even the attributes
      {"Boot0003", boot_fixtures::kBoot0001},
  }));
  const BOOT_LISTING Listing = Read();
  const std::vector<OPTION_ENTRY> &Entries = Listing.Sections[kBootKind].Entries;
  ASSERT_EQ(Entries.size(), 4u);
  EXPECT_TRUE(Entries[0].Option);
  EXPECT_TRUE(Entries[3].Option);

  const OPTION_ENTRY &Short = Entries[1];
  EXPECT_FALSE(Short.Option);
  EXPECT_EQ(Short.Error,
            "a load option needs its 6-byte header (Attributes, FilePathListLength); only 3 bytes "
            "given");
  EXPECT_EQ(Short.VariableAttributes, 7u);
  EXPECT_EQ(Short.Data, (std::vector<uint8_t>{0x01, 0x00, 0x00}));

  const OPTION_ENTRY &NoAttributes = Entries[2];
  EXPECT_FALSE(NoAttributes.Option);
  EXPECT_EQ(NoAttributes.Error,
            "a variable file starts with its 4-byte attributes; only 2 bytes given");
  EXPECT_FALSE(NoAttributes.VariableAttributes);
}

TEST_F(WrittenFolder, EachKindInItsOwnOrderAndOnlyRegularFiles) {
  ASSERT_NO_FATAL_FAILURE(Write({
      {"Boot0000", boot_fixtures::kBoot0000},
      {"Driver0002", boot_fixtures::kBoot0000},
      {"Driver0001", boot_fixtures::kBoot0001},
      {"DriverOrder", "070000000200"},
      {"SysPrep000A", boot_fixtures::kBoot0000},
      {"PlatformRecovery0000", boot_fixtures::kBoot0001},
  }));
  // A link to a load option is no load option variable of the folder.
  fs::create_symlink(Path / (std::string("Boot0000") + kGlobal),
                     Path / (std::string("Boot0001") + kGlobal));
  const BOOT_LISTING Listing = Read();
  EXPECT_TRUE(Listing.Faults.empty());
  EXPECT_EQ(Seen(Listing.Sections[0]), (std::vector<ENTRY_SEEN>{{"Boot0000", false, true}}));
  EXPECT_EQ(Seen(Listing.Sections[1]),
            (std::vector<ENTRY_SEEN>{{"Driver0002", true, true}, {"Driver0001", false, true}}));
  EXPECT_EQ(Seen(Listing.Sections[2]), (std::vector<ENTRY_SEEN>{{"SysPrep000A", false, true}}));
  EXPECT_EQ(Seen(Listing.Sections[3]),
            (std::vector<ENTRY_SEEN>{{"PlatformRecovery0000", false, true}}));
  EXPECT_FALSE(Listing.Sections[3].Order);
  EXPECT_TRUE(Listing.Problems.empty());
}

// Without a root every path is left unresolved; with the fixture system's,
// the active entries of the order whose first path needs attention are named.
TEST_F(BootListing, ResolvesAgainstTheRootGivenAndChecksTheActiveOrder) {
  OPEN_FOLDER Open;
  ASSERT_NO_FATAL_FAILURE(OpenFolder(kFixtures + "root/sys/firmware/efi/efivars", &Open));
  const BOOT_LISTING Unresolved = ReadListing(Open.Folder, Open.Names, {});
  for (const OPTION_ENTRY &Entry : Unresolved.Sections[kBootKind].Entries) {
    ASSERT_TRUE(Entry.Option) << Entry.Name;
    ASSERT_EQ(Entry.Resolved.size(), Entry.Option->Paths.size()) << Entry.Name;
    for (const PATH_RESOLUTION &Path : Entry.Resolved) {
      EXPECT_EQ(Path.State, PATH_STATE::NotResolved) << Entry.Name;
    }
  }

  SYSTEM_ROOT Root;
  const STATUS Opened = Root.Open(kFixtures + "root");
  ASSERT_TRUE(Opened) << Opened.Error().Message;
  const BOOT_LISTING Listing = ReadListing(Open.Folder, Open.Names, {false, false, &Root});
  std::vector<std::string> Failures;
  for (const OPTION_ENTRY &Entry : Listing.Sections[kBootKind].Entries) {
    if (std::optional<std::string> Failure = CheckFailure(Entry)) Failures.push_back(*Failure);
  }
  // Boot0003 is not mounted, Boot0005 is no disk path and Boot0007 is inactive.
  EXPECT_EQ(Failures,
            (std::vector<std::string>{
                "Boot0001 (Old install): no-partition: no partition with partuuid "
                "11111111-2222-4333-8444-555555555555 (no such link in /dev/disk/by-partuuid)",
                "Boot0002 (Resized): partition-mismatch: /dev/sda2 (partition 2, differs: size "
                "0x200000 in the path, 0x400000 on the disk) mounted at /, file /boot/vmlinuz is "
                "missing",
                "Boot0004 (Fedora): no-file: /dev/sda1 (partition 1, matches) mounted at "
                "/boot/efi, file /boot/efi/EFI/fedora/shimx64.efi is missing",
            }));
}

}  // namespace
