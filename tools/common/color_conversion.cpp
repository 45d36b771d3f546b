// The version 1.0 colour scheme converted into the current one.
#include "tools/common/color_conversion.h"

#include "door/data/record_file.h"
#include "door/runtime/environment.h"
#include "tools/common/one_record_file.h"
#include "tools/common/tool_console.h"

namespace bk {
namespace {

// The seven colours, in their order in both layouts.
constexpr int16_t ColorScheme::*kColors[old_color_layout::kColorCount] = {
    &ColorScheme::BoxLineColor,         &ColorScheme::DescriptionFieldColor,
    &ColorScheme::DescriptionColor,     &ColorScheme::UserInputColor,
    &ColorScheme::PromptLetterColor,    &ColorScheme::AccentColor,
    &ColorScheme::MenuDescriptionColor,
};

}  // namespace

OldColorScheme Version10ColorDefaults() {
  const ColorScheme defaults;
  OldColorScheme old{};
  // The same kColors table drives the copy in both directions, so old[i] here and in
  // ConvertColorScheme always means the same colour.
  for (size_t i = 0; i < old.size(); ++i) old[i] = defaults.*kColors[i];
  return old;
}

void ConvertColorScheme() {
  const OldColorScheme old = LoadOrCreateOneRecord(kColorFileName, Version10ColorDefaults(),
                                                   EncodeOldColorScheme, DecodeOldColorScheme);
  // The old record holds seven 2-byte colours and nothing more, so the remaining fields need this
  // second source.
  ColorScheme scheme =
      LoadOrCreateOneRecord(kNewColorFileName, ColorScheme{}, EncodeColorScheme, DecodeColorScheme);

  // All seven colours are overwritten, so none already in Color2.Dat survives.
  for (size_t i = 0; i < old.size(); ++i) scheme.*kColors[i] = old[i];
  ConsoleLine("Writing Color.Dat");
  ShortPause();
  ColorBytes bytes = EncodeColorScheme(scheme);
  // The whole record goes out under the second name first; until the rename below, Color.Dat still
  // holds the 14-byte layout.
  WriteRecord(Env.working_folder, kNewColorFileName, 1, bytes);
  RenameDataFile(Env.working_folder, kNewColorFileName, kColorFileName);
}

}  // namespace bk
