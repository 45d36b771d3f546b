// Color.Dat: the colour scheme's codec, its defaults and its one record.
#include "door/data/color_scheme.h"

#include "door/base/record_codec.h"
#include "door/data/record_file.h"

namespace bk {

namespace {

namespace C = color_layout;

// Ties a byte offset in the record to the member stored there, so one loop can serve every 16-bit
// field.
struct Int16Field {
  size_t offset;
  int16_t ColorScheme::*field;
};

// Encoding and decoding both walk this table, so the two directions cannot disagree on an offset.
// Its eight two-byte fields fill bytes 0 to 15; ExtendedAnsi is a single byte at 16 and is
// therefore copied by hand in both functions.
constexpr Int16Field kInt16Fields[] = {
    {C::kBoxLineColor, &ColorScheme::BoxLineColor},
    {C::kDescriptionFieldColor, &ColorScheme::DescriptionFieldColor},
    {C::kDescriptionColor, &ColorScheme::DescriptionColor},
    {C::kUserInputColor, &ColorScheme::UserInputColor},
    {C::kPromptLetterColor, &ColorScheme::PromptLetterColor},
    {C::kAccentColor, &ColorScheme::AccentColor},
    {C::kMenuDescriptionColor, &ColorScheme::MenuDescriptionColor},
    {C::kSysopLevel, &ColorScheme::SysopLevel},
};

}  // namespace

ColorBytes EncodeColorScheme(const ColorScheme& scheme) {
  ColorBytes bytes{};
  for (const Int16Field& f : kInt16Fields) PutInt16(bytes, f.offset, scheme.*f.field);
  bytes[C::kExtendedAnsi] = scheme.ExtendedAnsi;
  return bytes;
}

ColorScheme DecodeColorScheme(ColorView bytes) {
  ColorScheme scheme;
  for (const Int16Field& f : kInt16Fields) scheme.*f.field = GetInt16(bytes, f.offset);
  scheme.ExtendedAnsi = bytes[C::kExtendedAnsi];
  return scheme;
}

// Without a file the defaults must go into Colors first, because SaveColorScheme writes whatever
// Colors holds at that moment.
void LoadColorScheme(const std::string& folder) {
  if (DataFilePresent(folder, kColorFileName)) {
    ReadColorScheme(folder, 1);
    return;
  }
  ResetColorScheme();
  CreateEmptyDataFile(folder, kColorFileName);
  SaveColorScheme(folder);
}

void SaveColorScheme(const std::string& folder) {
  ColorBytes bytes = EncodeColorScheme(Colors);
  WriteRecord(folder, kColorFileName, 1, bytes);
}

// Replaces the whole of Colors, so changes not yet saved are lost.
void ReadColorScheme(const std::string& folder, int record) {
  ColorBytes bytes;
  ReadRecord(folder, kColorFileName, record, bytes);
  Colors = DecodeColorScheme(bytes);
}

// Changes memory only; the file keeps its old scheme until SaveColorScheme runs.
void ResetColorScheme() { Colors = ColorScheme{}; }

// Builds a separate scheme and leaves Colors alone. It differs from the defaults only in
// ExtendedAnsi, 0 instead of 1.
ColorScheme SchemeBeforeColorFile() {
  ColorScheme scheme;
  scheme.ExtendedAnsi = 0;
  return scheme;
}

}  // namespace bk
