// The door: started by a BBS for one caller, or locally with /L.
#include <algorithm>
#include <string>
#include <vector>

#include "door/app/door_main.h"
#include "door/app/door_options.h"

#ifndef BK_BUILD_VERSION
#define BK_BUILD_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  if (int code = bk::AnswerDoorOptions(args, BK_BUILD_VERSION); code >= 0) return code;
  return bk::DoorMain(argc, argv);
}
