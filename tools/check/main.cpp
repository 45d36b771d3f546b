// boardkeep-check: visits every listed service and stores which boards are up.
#include <string>
#include <vector>

#include "tools/check/check_tool.h"

int main(int argc, char** argv) {
  return bk::RunCheck(std::vector<std::string>(argv + 1, argv + argc));
}
