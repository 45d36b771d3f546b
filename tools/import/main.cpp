// boardkeep-import: adds the boards of BBS directory files to BrdKeep.Dat and its services.
#include <string>
#include <vector>

#include "tools/import/directory_import.h"

int main(int argc, char** argv) {
  return bk::RunImport(std::vector<std::string>(argv + 1, argv + argc));
}
