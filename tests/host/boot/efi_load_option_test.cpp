// The load option decoder and the path-by-path listing: what is shown of
// options whose parts are malformed, and that no byte outside the option is
// read and no pool buffer is left behind.
#include "host/boot/efi_load_option.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/firmware/host_pool.h"

namespace {

std::vector<uint8_t> Hex(const std::string &Digits) {
  std::vector<uint8_t> Bytes;
  for (size_t Index = 0; Index + 1 < Digits.size(); Index += 2) {
    Bytes.push_back(static_cast<uint8_t>(std::stoul(Digits.substr(Index, 2), nullptr, 16)));
  }
  return Bytes;
}

std::string HexOf(const std::vector<uint8_t> &Bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string Text;
  for (const uint8_t Byte : Bytes) Text += {kDigits[Byte >> 4], kDigits[Byte & 15]};
  return Text;
}

void Append16(std::vector<uint8_t> &Bytes, uint16_t Value) {
  Bytes.push_back(static_cast<uint8_t>(Value));
  Bytes.push_back(static_cast<uint8_t>(Value >> 8));
}

// Attributes, FilePathListLength (the list's size unless given), Description
// with its NUL, the list, the optional data.
std::vector<uint8_t> BuildOption(uint32_t Attributes, const std::u16string &Description,
                                 const std::string &ListHex, const std::string &DataHex = "",
                                 int ListLength = -1) {
  const std::vector<uint8_t> List = Hex(ListHex);
  std::vector<uint8_t> Bytes;
  Append16(Bytes, static_cast<uint16_t>(Attributes));
  Append16(Bytes, static_cast<uint16_t>(Attributes >> 16));
  Append16(Bytes, static_cast<uint16_t>(ListLength < 0 ? List.size() : ListLength));
  for (const char16_t Unit : Description) Append16(Bytes, Unit);
  Append16(Bytes, 0);
  Bytes.insert(Bytes.end(), List.begin(), List.end());
  const std::vector<uint8_t> Data = Hex(DataHex);
  Bytes.insert(Bytes.end(), Data.begin(), Data.end());
  return Bytes;
}

constexpr char kPciRoot[] = "02010C00D041030A00000000";
constexpr char kPci[] = "01010600021F";
constexpr char kEnd[] = "7FFF0400";
const std::string kRootPci = std::string(kPciRoot) + kPci;

class LoadOptionTest : public ::testing::Test {
 protected:
  NativePoolScope Pool;

  EFI_LOAD_OPTION_VIEW Decode(const std::vector<uint8_t> &Bytes) {
    // A copy of exactly the option's size, so a read past it is a heap overflow.
    const std::vector<uint8_t> Exact(Bytes.begin(), Bytes.end());
    const RESULT<EFI_LOAD_OPTION_VIEW> Decoded =
        DecodeLoadOption(Exact.data(), Exact.size(), false, false);
    EXPECT_TRUE(Decoded.HasValue()) << Decoded.Error().Message;
    EXPECT_EQ(Pool.Pool().Outstanding(), 0u);
    return Decoded ? *Decoded : EFI_LOAD_OPTION_VIEW{};
  }
};

std::u16string Text(const DEVICE_PATH_LISTING &Path) { return Path.Text; }

TEST_F(LoadOptionTest, DecodesEveryFieldOfAWellFormedOption) {
  // Two paths in the list, the first with two instances; UTF-16 optional data.
  const std::string List = kRootPci + "7F010400" + kPciRoot + kEnd + "0101060000017FFF0400";
  const EFI_LOAD_OPTION_VIEW Option = Decode(BuildOption(0x109, u"Boot", List, "72006F000000"));
  EXPECT_EQ(Option.Attributes, 0x109u);
  EXPECT_EQ(Option.Description, u"Boot");
  EXPECT_EQ(Option.FilePathListOffset, 16u);
  ASSERT_EQ(Option.Paths.size(), 2u);
  EXPECT_EQ(Text(Option.Paths[0]), u"PciRoot(0x0)/Pci(0x1F,0x2),PciRoot(0x0)");
  EXPECT_EQ(Option.Paths[0].Offset, 16u);
  EXPECT_EQ(Option.Paths[1].Offset, 16u + 12 + 6 + 4 + 12 + 4);
  EXPECT_EQ(Text(Option.Paths[1]), u"Pci(0x1,0x0)");
  EXPECT_TRUE(Option.HasOptionalData);
  EXPECT_EQ(Option.OptionalDataText, std::u16string(u"ro"));
  EXPECT_TRUE(Option.Complete());
}

struct MALFORMED_PATH_CASE {
  const char *Name;
  std::string List;
  std::u16string Prefix;  // text of the nodes before the fault
  DEVICE_PATH_TEXT_REASON Reason;
  size_t FaultOffset;  // in the option; the list starts at 10 (after "A" and its NUL)
  std::string Rest;
};

class MalformedPath : public LoadOptionTest,
                      public ::testing::WithParamInterface<MALFORMED_PATH_CASE> {};

TEST_P(MalformedPath, KeepsThePrefixAndTheRest) {
  const MALFORMED_PATH_CASE &Case = GetParam();
  // Optional data after the list must stay optional data, whatever the list holds.
  const EFI_LOAD_OPTION_VIEW Option = Decode(BuildOption(1, u"A", Case.List, "AABB"));
  ASSERT_FALSE(Option.Paths.empty());
  const DEVICE_PATH_LISTING &Path = Option.Paths.back();
  EXPECT_FALSE(Path.Complete);
  EXPECT_FALSE(Option.Complete());
  EXPECT_EQ(Path.Text, Case.Prefix);
  EXPECT_EQ(Path.Reason, Case.Reason) << Path.Fault;
  EXPECT_EQ(Path.FaultOffset, Case.FaultOffset) << Path.Fault;
  EXPECT_EQ(HexOf(Path.Rest), Case.Rest);
  EXPECT_NE(Path.Fault.find("byte offset " + std::to_string(Case.FaultOffset)), std::string::npos)
      << Path.Fault;
  EXPECT_EQ(HexOf(Option.OptionalData), "AABB");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedPath,
    ::testing::ValuesIn(std::vector<MALFORMED_PATH_CASE>{
        {"LengthBelowFour", kRootPci + "03120200" + kEnd, u"PciRoot(0x0)/Pci(0x1F,0x2)",
         kDevicePathTextLengthTooSmall, 10 + 18, "031202007FFF0400"},
        {"LengthZeroFirst", "01010000" + std::string(kEnd), u"", kDevicePathTextLengthTooSmall, 10,
         "010100007FFF0400"},
        {"LengthPastTheList", kRootPci + "0101FF00021F", u"PciRoot(0x0)/Pci(0x1F,0x2)",
         kDevicePathTextLengthPastEnd, 10 + 18, "0101FF00021F"},
        {"NoEndNode", kRootPci, u"PciRoot(0x0)/Pci(0x1F,0x2)", kDevicePathTextNoEndNode, 10 + 18,
         ""},
        {"HeaderCutShort", kRootPci + "0101", u"PciRoot(0x0)/Pci(0x1F,0x2)",
         kDevicePathTextHeaderTruncated, 10 + 18, "0101"},
        {"EndsAfterAnInstance", kRootPci + "7F010400", u"PciRoot(0x0)/Pci(0x1F,0x2),",
         kDevicePathTextNoEndNode, 10 + 22, ""},
        {"SecondPathBroken", kRootPci + kEnd + kPciRoot + "01010100", u"PciRoot(0x0)",
         kDevicePathTextLengthTooSmall, 10 + 22 + 12, "01010100"},
    }),
    [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(LoadOptionTest, ReportsLayoutFaultsAndShowsWhatIsThere) {
  // The list is said to be longer than what follows: the paths are read from what is there.
  const EFI_LOAD_OPTION_VIEW Long = Decode(BuildOption(1, u"A", kRootPci + kEnd, "", 200));
  EXPECT_FALSE(Long.FilePathListWhole);
  ASSERT_EQ(Long.Faults.size(), 1u);
  EXPECT_NE(Long.Faults[0].Message.find("FilePathListLength 200"), std::string::npos);
  ASSERT_EQ(Long.Paths.size(), 1u);
  EXPECT_TRUE(Long.Paths[0].Complete);
  EXPECT_FALSE(Long.HasOptionalData);

  // No NUL after the description (an odd byte at the end): no list at all.
  std::vector<uint8_t> Bytes =
      Hex("01000000160041004200"
          "43");
  const EFI_LOAD_OPTION_VIEW Open = Decode(Bytes);
  EXPECT_FALSE(Open.DescriptionTerminated);
  EXPECT_EQ(Open.Description, u"AB");
  EXPECT_TRUE(Open.Paths.empty());
  EXPECT_FALSE(Open.Complete());

  // An empty list is no fault; what follows is optional data.
  const EFI_LOAD_OPTION_VIEW Empty = Decode(BuildOption(0, u"", "", "01"));
  EXPECT_TRUE(Empty.Paths.empty());
  EXPECT_TRUE(Empty.Complete());
  EXPECT_EQ(HexOf(Empty.OptionalData), "01");
}

TEST_F(LoadOptionTest, RefusesOnlyAnOptionWithoutItsHeader) {
  const std::vector<uint8_t> Five = Hex("0100000016");
  const RESULT<EFI_LOAD_OPTION_VIEW> Refused =
      DecodeLoadOption(Five.data(), Five.size(), false, false);
  ASSERT_FALSE(Refused.HasValue());
  EXPECT_EQ(Refused.Error().Kind, ERROR_KIND::Malformed);
  EXPECT_NE(Refused.Error().Message.find("6-byte header"), std::string::npos);
  const std::vector<uint8_t> Six = Hex("010000001600");
  EXPECT_TRUE(DecodeLoadOption(Six.data(), Six.size(), false, false).HasValue());
}

TEST_F(LoadOptionTest, EveryCutOfAnOptionDecodesInsideItsBytes) {
  const std::vector<uint8_t> Whole =
      BuildOption(1, u"Disk", kRootPci + "7F010400" + kPciRoot + kEnd, "72006F000000");
  for (size_t Size = kLoadOptionHeaderSize; Size <= Whole.size(); ++Size) {
    const EFI_LOAD_OPTION_VIEW Cut =
        Decode(std::vector<uint8_t>(Whole.begin(), Whole.begin() + Size));
    // Only a cut inside the optional data leaves the layout whole.
    EXPECT_EQ(Cut.Complete(), Size >= Whole.size() - 6) << Size;
  }
}

TEST_F(LoadOptionTest, RunningOutOfPoolLeavesNothingBehind) {
  const std::vector<uint8_t> Bytes = BuildOption(1, u"A", kRootPci + "03120200" + kEnd);
  for (UINTN Failing = 1; Failing <= 40; ++Failing) {
    Pool.Pool().Reset();
    Pool.Pool().FailAllocationNumber(Failing);
    const RESULT<EFI_LOAD_OPTION_VIEW> Option =
        DecodeLoadOption(Bytes.data(), Bytes.size(), false, false);
    ASSERT_TRUE(Option.HasValue());
    ASSERT_EQ(Option->Paths.size(), 1u);
    EXPECT_FALSE(Option->Paths[0].Complete);
    EXPECT_EQ(Pool.Pool().Outstanding(), 0u) << "allocation " << Failing;
    if (Pool.Pool().Attempts() < Failing) break;
    EXPECT_EQ(Option->Paths[0].Reason, kDevicePathTextOutOfResources) << Failing;
  }
}

// The encoder against bytes worked out by hand, and the decoder reading back
// every field it wrote.
TEST_F(LoadOptionTest, EncodesTheLayoutTheDecoderReads) {
  const RESULT<std::vector<uint8_t>> Encoded =
      EncodeLoadOption(0x101, u"A\u00E9", Hex(kPciRoot + std::string(kEnd)), Hex("AABB"));
  ASSERT_TRUE(Encoded.HasValue()) << Encoded.Error().Message;
  EXPECT_EQ(HexOf(*Encoded),
            "01010000"  // Attributes
            "1000"      // FilePathListLength 16
            "4100E9000000"
            "02010C00D041030A000000007FFF0400"
            "AABB");
  const EFI_LOAD_OPTION_VIEW Option = Decode(*Encoded);
  EXPECT_TRUE(Option.Complete());
  EXPECT_EQ(Option.Attributes, 0x101u);
  EXPECT_EQ(Option.Description, u"A\u00E9");
  ASSERT_EQ(Option.Paths.size(), 1u);
  EXPECT_EQ(Option.Paths[0].Text, u"PciRoot(0x0)");
  EXPECT_EQ(HexOf(Option.OptionalData), "AABB");

  // No optional data: the option ends with the list.
  const RESULT<std::vector<uint8_t>> Bare = EncodeLoadOption(0, u"", Hex(kEnd), {});
  ASSERT_TRUE(Bare.HasValue()) << Bare.Error().Message;
  EXPECT_EQ(HexOf(*Bare), "0000000004000000" + std::string(kEnd));
  EXPECT_FALSE(Decode(*Bare).HasOptionalData);
}

TEST_F(LoadOptionTest, RefusesWhatTheLayoutCannotHold) {
  EXPECT_TRUE(EncodeLoadOption(1, u"A", std::vector<uint8_t>(65535), {}).HasValue());
  const RESULT<std::vector<uint8_t>> Long =
      EncodeLoadOption(1, u"A", std::vector<uint8_t>(65536), {});
  ASSERT_FALSE(Long.HasValue());
  EXPECT_EQ(Long.Error().Kind, ERROR_KIND::TooLarge);
  EXPECT_NE(Long.Error().Message.find("65536 bytes"), std::string::npos) << Long.Error().Message;
  const RESULT<std::vector<uint8_t>> Nul =
      EncodeLoadOption(1, std::u16string(u"A\0B", 3), Hex(kEnd), {});
  ASSERT_FALSE(Nul.HasValue());
  EXPECT_EQ(Nul.Error().Offset, 1u);
  EXPECT_NE(Nul.Error().Message.find("NUL"), std::string::npos) << Nul.Error().Message;
}

TEST(LoadOptionAttributes, ReplacingThemKeepsEveryOtherByte) {
  std::vector<uint8_t> Option = Hex("0101000004004100000002FF7FFF0400DEAD");
  const std::vector<uint8_t> Before = Option;
  const STATUS Replaced = ReplaceLoadOptionAttributes(&Option, 0x80000100);
  ASSERT_TRUE(Replaced.HasValue()) << Replaced.Error().Message;
  EXPECT_EQ(HexOf(Option), "00010080" + HexOf(Before).substr(8));
  std::vector<uint8_t> Short = Hex("0100000004");
  EXPECT_FALSE(ReplaceLoadOptionAttributes(&Short, 0).HasValue());
  EXPECT_EQ(HexOf(Short), "0100000004");
}

TEST(LoadOptionDescription, ReplacingItKeepsTheListAndTheData) {
  const struct {
    const char *Name;
    std::u16string Description;
    std::string Expected;
  } Cases[] = {
      {"longer", u"Net",
       "010100000400"
       "4E00650074000000"
       "7FFF0400DEAD"},
      {"shorter", u"",
       "010100000400"
       "0000"
       "7FFF0400DEAD"},
  };
  for (const auto &Case : Cases) {
    std::vector<uint8_t> Option =
        Hex("01010000040041004200"
            "0000"
            "7FFF0400DEAD");
    ASSERT_TRUE(ReplaceLoadOptionDescription(&Option, Case.Description).HasValue()) << Case.Name;
    EXPECT_EQ(HexOf(Option), Case.Expected) << Case.Name;
  }
  // No NUL ends the old one: where the list begins is unknown, nothing changes.
  for (const char *Bytes : {"0100000004", "01000000040041004200", "010000000400410042"}) {
    std::vector<uint8_t> Option = Hex(Bytes);
    EXPECT_FALSE(ReplaceLoadOptionDescription(&Option, u"X").HasValue()) << Bytes;
    EXPECT_EQ(HexOf(Option), Bytes);
  }
  std::vector<uint8_t> Option =
      Hex("0100000004000000"
          "7FFF0400");
  const STATUS Nul = ReplaceLoadOptionDescription(&Option, std::u16string(u"A\0B", 3));
  ASSERT_FALSE(Nul.HasValue());
  EXPECT_NE(Nul.Error().Message.find("NUL"), std::string::npos) << Nul.Error().Message;
}

TEST(LoadOptionAttributes, NamesEveryBitAndTheCategory) {
  const std::vector<std::pair<uint32_t, std::vector<std::string>>> Cases = {
      {0x00000000, {"CATEGORY_BOOT"}},
      {0x0000000B, {"ACTIVE", "FORCE_RECONNECT", "HIDDEN", "CATEGORY_BOOT"}},
      {0x00000101, {"ACTIVE", "CATEGORY_APP"}},
      {0x00000300, {"CATEGORY_0x0300"}},
      {0x80000004, {"CATEGORY_BOOT", "0x00000004", "0x80000000"}},
  };
  for (const auto &[Attributes, Names] : Cases) {
    EXPECT_EQ(LoadOptionAttributeNames(Attributes), Names) << Attributes;
  }
}

TEST(ReadableUtf16, AcceptsOnlyTextAPersonCanRead) {
  const std::vector<std::pair<std::string, std::optional<std::u16string>>> Cases = {
      {"72006F000000", u"ro"},
      {"72006F00", u"ro"},             // no NUL at all
      {"3DD800DE", u"\U0001F600"},     // a surrogate pair
      {"3DD8", std::nullopt},          // a lone high surrogate
      {"00DE7200", std::nullopt},      // a lone low surrogate
      {"72006F", std::nullopt},        // an odd number of bytes
      {"720000006F00", std::nullopt},  // a NUL inside
      {"0A00", std::nullopt},          // a control character
      {"0000", std::nullopt},          // nothing but the NUL
      {"ADDEBEEF", std::nullopt},      // U+EFBE is private use
      {"C0DB00DC", std::nullopt},      // so is plane 16
      {"DEAD", u"\uADDE"},             // Hangul: binary data can read as text
      {"DEADBEEF01000000", std::nullopt},
  };
  for (const auto &[Digits, Expected] : Cases) {
    const std::vector<uint8_t> Bytes = Hex(Digits);
    EXPECT_EQ(ReadableUtf16(Bytes.data(), Bytes.size()), Expected) << Digits;
  }
}

}  // namespace
