// convold: converts the version 1.0 Color.Dat and BrdKeep.Dat in the working directory to the
// current layouts.
#include <string>

#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "generated/version.h"
#include "tools/common/color_conversion.h"
#include "tools/common/layout_guard.h"
#include "tools/common/listing_conversion.h"
#include "tools/common/tool_console.h"

// Runs the colour conversion and then the listing conversion as one body under RunTool, which
// supplies the exit code. Break signals are ignored first, and the check for converted files
// precedes both steps, since these expect the old layouts.
int main() {
  using namespace bk;
  IgnoreBreak();
  return RunTool([] {
    ClearConsole();
    ConsoleLine(std::string("BoardKeep convold: version 1.0 to ") + kVersion + " data converter");
    ConsoleLine("Compiled 09/10/93");
    RefuseConvertedFiles(
        {{kColorFileName, ColorFileConverted}, {kListingFileName, ListingFileConverted}});
    ConsoleLine("Reading Color.Dat");
    ShortPause();
    ConvertColorScheme();
    ConvertListingDatabase();
  });
}
