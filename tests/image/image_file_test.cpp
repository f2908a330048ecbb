// The built image itself: an EFI boot service driver for x86-64 that the
// loader accepts (so PE32+, no imports, everything inside the image), with its
// entry point and the device-path library's three tables exported by name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/firmware/driver_image.h"
#include "image/image_support.h"

namespace {

TEST(ImageFile, IsABootServiceDriverWithItsTablesExported) {
  REQUIRE_DRIVER_IMAGE();
  DriverImage Image;
  const STATUS Loaded = Image.Load(KESTO_IMAGE_PATH);
  ASSERT_TRUE(Loaded) << Loaded.Error().Message;
  EXPECT_EQ(Image.Pe().Subsystem(), kPeSubsystemEfiBootServiceDriver);
  EXPECT_NE(Image.EntryPoint(), nullptr);

  EXPECT_NE(Image.NodeToText(), nullptr) << "NodeToTextTable is not exported";
  EXPECT_NE(Image.NodeTypeNames(), nullptr) << "NodeTypeNameTable is not exported";
  EXPECT_NE(Image.TextToNode(), nullptr) << "TextToNodeTable is not exported";
  // The tables hold absolute pointers, which only base relocations can fix.
  EXPECT_GT(Image.Pe().RelocationsApplied(), 0u);
}

TEST(ImageFile, DefaultPathIsBesideTheProgram) {
  // The tests and the tools land in the same bin/ folder as the image.
  EXPECT_EQ(DefaultDriverImagePath(), std::string(KESTO_BINARY_DIR) + "/bin/asf-driver.efi");
}

TEST(ImageFile, RefusesAnImageOfAnotherSubsystem) {
  REQUIRE_DRIVER_IMAGE();
  // The same image marked as an EFI application (subsystem 10) is valid PE32+
  // but not a driver.
  std::ifstream In(KESTO_IMAGE_PATH, std::ios::binary);
  std::vector<char> File((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  ASSERT_GT(File.size(), 0x40u);
  uint32_t PeOffset;
  std::memcpy(&PeOffset, File.data() + 0x3C, 4);
  const size_t Subsystem = PeOffset + 4 + 20 + 68;
  ASSERT_LT(Subsystem + 2, File.size());
  File[Subsystem] = 10;
  const std::string Path = testing::TempDir() + "asf-application.efi";
  std::ofstream(Path, std::ios::binary)
      .write(File.data(), static_cast<std::streamsize>(File.size()));

  DriverImage Image;
  const STATUS Loaded = Image.Load(Path);
  ASSERT_FALSE(Loaded);
  EXPECT_FALSE(Image.Loaded());
  const HOST_ERROR &Error = Loaded.Error();
  EXPECT_EQ(Error.Kind, ERROR_KIND::Refused);
  EXPECT_NE(Error.Message.find("subsystem 10"), std::string::npos) << Error.Message;
  std::remove(Path.c_str());
}

}  // namespace
