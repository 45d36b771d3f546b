// boardkeep-export: writes the list of BrdKeep.Dat as a web page and as JSON.
#include <string>
#include <vector>

#include "tools/export/web_export.h"

int main(int argc, char** argv) {
  return bk::RunExport(std::vector<std::string>(argv + 1, argv + argc));
}
