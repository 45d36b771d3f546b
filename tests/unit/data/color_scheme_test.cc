// Color.Dat on real files.
#include "door/data/color_scheme.h"

#include <filesystem>

#include "door/runtime/environment.h"
#include "tests/unit/data/data_test_support.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

using ColorSchemeTest = DoorTest;

// Runs the loading and saving of the color scheme against a real Color.Dat, checking both the
// global Colors and the bytes on disk. A missing file is created with the defaults. The color set
// beforehand must be gone afterwards, so a load that wrote the file but left Colors alone would
// fail.
TEST_F(ColorSchemeTest, FreshStartWritesTheDefaults) {
  Colors.BoxLineColor = 15;
  LoadColorScheme(Env.working_folder);
  EXPECT_EQ(std::string("\x05\x00\x03\x00\x0B\x00\x09\x00\x0D\x00\x04\x00\x01\x00\x00\x00\x01", 17),
            ReadFileBytes(dir_ / "Color.Dat"));
  EXPECT_EQ(ColorScheme{}, Colors);
}

TEST_F(ColorSchemeTest, LoadsRecordOneAndIgnoresWhatFollows) {
  WriteFileBytes(
      dir_ / "Color.Dat",
      std::string("\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00\x07\x00\x64\x00\x00", 17) +
          "trailing");
  LoadColorScheme(Env.working_folder);
  EXPECT_EQ((ColorScheme{1, 2, 3, 4, 5, 6, 7, 100, 0}), Colors);
  Colors.UserInputColor = 14;
  SaveColorScheme(Env.working_folder);
  // Saving rewrites the 17-byte record in place and does not truncate, so the 8 bytes after it
  // survive: 17 + 8 = 25.
  EXPECT_EQ(25u, std::filesystem::file_size(dir_ / "Color.Dat"));
  EXPECT_EQ('\x0E', ReadFileBytes(dir_ / "Color.Dat")[6]);
}

TEST_F(ColorSchemeTest, AShortFileStopsWithReadErrorAndStaysAsItWas) {
  const std::string short_scheme(10, '\x02');
  WriteFileBytes(dir_ / "Color.Dat", short_scheme);
  EXPECT_EQ(100, EndingOf([] { LoadColorScheme(Env.working_folder); }).code);
  EXPECT_EQ(short_scheme, ReadFileBytes(dir_ / "Color.Dat"));
}

}  // namespace
}  // namespace bk
