// convmid: converts the version 1.3 Protos.Dat and BrdKeep.Dat in the working directory to the
// current layouts.
#include <string>

#include "door/data/listing_db.h"
#include "door/data/protocol_table.h"
#include "generated/version.h"
#include "tools/common/layout_guard.h"
#include "tools/common/listing_conversion.h"
#include "tools/common/protocol_conversion.h"
#include "tools/common/tool_console.h"

// Runs the conversion as one body under RunTool, whose result becomes the exit code. Break signals
// are ignored before anything is touched, the check for converted files comes before the first
// conversion, and the protocol table is converted ahead of the listings.
int main() {
  using namespace bk;
  IgnoreBreak();
  return RunTool([] {
    ClearConsole();
    ConsoleLine(std::string("BoardKeep convmid: version 1.3 to ") + kVersion + " data converter");
    ConsoleLine("Compiled 09/10/93");
    RefuseConvertedFiles(
        {{kProtocolFileName, ProtocolFileConverted}, {kListingFileName, ListingFileConverted}});
    ConsoleLine("Reading Protos.Dat");
    ShortPause();
    ConvertProtocolTable();
    ConvertListingDatabase();
  });
}
