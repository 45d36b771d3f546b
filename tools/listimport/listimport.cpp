// listimport: appends the listing described by Listtext.Txt to BrdKeep.Dat in the working
// directory.
#include "tools/common/list_import.h"
#include "tools/common/tool_console.h"

int main() { return bk::RunTool(bk::ImportListing); }
