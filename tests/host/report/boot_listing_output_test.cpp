// The listing's JSON document written an entry at a time: it is one valid
// document with the fields in the order of the empty one, whatever the texts
// it holds, and the entries are those of the whole listing.
#include "host/report/boot_listing_output.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/firmware/host_pool.h"

namespace {

const std::string kEfivars =
    std::string(KESTO_SOURCE_DIR) + "/tests/fixtures/root/sys/firmware/efi/efivars";

std::vector<std::string> Keys(const JSON &Object) {
  std::vector<std::string> All;
  for (const auto &Item : Object.items()) All.push_back(Item.key());
  return All;
}

TEST(ListingJson, StreamedIsTheWholeDocument) {
  NativePoolScope Pool;
  VARIABLE_FOLDER Folder;
  ASSERT_TRUE(Folder.Open(kEfivars));
  const RESULT<std::vector<std::string>> Names = Folder.Names();
  ASSERT_TRUE(Names);
  const BOOT_LISTING Whole = ReadListing(Folder, *Names, {});
  // A folder named like the empty arrays the entries are written into must
  // not be taken for them.
  std::string LikeTheArrays;
  for (const OPTION_KIND &Kind : kOptionKinds) {
    LikeTheArrays += ",\"" + std::string(Kind.JsonEntries) + "\":[]";
  }
  for (const std::string &Efivars : {kEfivars, LikeTheArrays}) {
    const LISTING_JSON_SOURCE Source{Efivars, std::nullopt};
    std::ostringstream Out;
    size_t SeenCount = 0;
    WriteListingJson(Out, ReadListingHead(Folder, *Names), Source, Folder, {},
                     [&](const OPTION_SECTION &, const OPTION_ENTRY &) { ++SeenCount; });
    const std::string Text = Out.str();
    ASSERT_FALSE(Text.empty());
    EXPECT_EQ(Text.back(), '\n');
    EXPECT_EQ(Text.find('\n'), Text.size() - 1);  // one line
    const JSON Document = JSON::parse(Text);
    EXPECT_EQ(Keys(Document), Keys(EmptyListingJson(Source)));
    EXPECT_EQ(Document["efivars"], Efivars);
    EXPECT_EQ(Document["root"], nullptr);
    size_t Entries = 0;
    for (const OPTION_SECTION &Section : Whole.Sections) {
      const JSON &Written = Document[Section.Kind->JsonEntries];
      ASSERT_EQ(Written.size(), Section.Entries.size()) << Section.Kind->Prefix;
      for (size_t Index = 0; Index < Written.size(); ++Index) {
        EXPECT_EQ(Written[Index]["name"], Section.Entries[Index].Name);
      }
      Entries += Section.Entries.size();
    }
    EXPECT_GT(Entries, 0u);
    EXPECT_EQ(SeenCount, Entries);
  }
  EXPECT_EQ(Pool.Pool().Outstanding(), 0u);
}

}  // namespace
