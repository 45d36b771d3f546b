// Color.Dat: the sysop's colours for the colour roles, the sysop level and the extended-ANSI
// switch, one 17-byte record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace bk {

namespace color_layout {
constexpr size_t kRecordSize = 17;
constexpr size_t kBoxLineColor = 0;
constexpr size_t kDescriptionFieldColor = 2;
constexpr size_t kDescriptionColor = 4;
constexpr size_t kUserInputColor = 6;
constexpr size_t kPromptLetterColor = 8;
constexpr size_t kAccentColor = 10;
constexpr size_t kMenuDescriptionColor = 12;
constexpr size_t kSysopLevel = 14;
constexpr size_t kExtendedAnsi = 16;
}  // namespace color_layout

constexpr const char* kColorFileName = "Color.Dat";

struct ColorScheme {
  int16_t BoxLineColor = 5;
  int16_t DescriptionFieldColor = 3;
  int16_t DescriptionColor = 11;
  int16_t UserInputColor = 9;
  int16_t PromptLetterColor = 13;
  int16_t AccentColor = 4;
  int16_t MenuDescriptionColor = 1;
  int16_t SysopLevel = 0;
  uint8_t ExtendedAnsi = 1;
  bool operator==(const ColorScheme&) const = default;
};

using ColorBytes = std::array<uint8_t, color_layout::kRecordSize>;
using ColorView = std::span<const uint8_t, color_layout::kRecordSize>;
ColorBytes EncodeColorScheme(const ColorScheme& scheme);
ColorScheme DecodeColorScheme(ColorView bytes);

// The in-memory scheme of the run (the look it selects and the colour roles are the screens':
// door/screens/color_roles.h). A member of the run's RecordState.
extern ColorScheme& Colors;

// Color.Dat in `folder` ("" for the process's working directory), as platform/files.h takes it.
void LoadColorScheme(const std::string& folder);
void SaveColorScheme(const std::string& folder);
void ReadColorScheme(const std::string& folder, int record);
void ResetColorScheme();
// The scheme of a run that has not read Color.Dat yet: the default colours in the plain look,
// until the sysop's choice of look is known.
ColorScheme SchemeBeforeColorFile();

}  // namespace bk
