// Fuzzes the seven drop-file readers and the configuration file on real files: the first byte
// picks the reader, the rest is the file (PCBoard: 128 bytes of PCBOARD.SYS, then USERS). Every
// input must end in the reader's own outcome: a return, or an ending with exit code 0.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "door/runtime/call_state.h"
#include "door/runtime/door_startup.h"
#include "door/runtime/drop_files.h"
#include "door/runtime/ending.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "platform/testing/fakes.h"

namespace {

using namespace bk;

struct Target {
  const char* file;  // "" for the configuration file
  DropFileReader reader;
};

constexpr Target kTargets[] = {
    {"DOOR.SYS", ReadDoorSys},         {"DORINFO1.DEF", ReadDorinfoDef},
    {"CALLINFO.BBS", ReadCallinfoBbs}, {"SFDOORS.DAT", ReadSfdoorsDat},
    {"CHAIN.TXT", ReadChainTxt},       {"TRIBBS.SYS", ReadTribbsSys},
    {"PCBOARD.SYS", ReadPcboardSys},   {"", ReadDoorConfig},
};

struct World {
  FakeConsole console;
  FakeClock clock;
  FakePrograms programs;
  std::string dir;

  World() {
    char pattern[] = "/tmp/bk-fuzz-XXXXXX";
    dir = mkdtemp(pattern);
    Env.console = &console;
    Env.clock = &clock;
    Env.programs = &programs;
  }
};

void WriteFile(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World();
  if (size == 0) return 0;
  const Target& target = kTargets[data[0] % std::size(kTargets)];
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

  ResetCallState();
  ResetLocalScreen();
  RegisterShutdown(nullptr);
  world->console.keys.clear();
  Call.DropPath = world->dir + "/";
  std::string file = world->dir + "/" + target.file;
  if (target.reader == ReadPcboardSys) {
    WriteFile(file, body.substr(0, 128));
    WriteFile(world->dir + "/USERS", body.substr(std::min<size_t>(body.size(), 128)));
  } else if (target.reader == ReadDoorConfig) {
    file = world->dir + "/bk.cfg";
    WriteFile(file, body);
    SetCommandLine({file});
  } else {
    WriteFile(file, body);
  }

  int code = RunProgramBody(target.reader);
  if (code != 0) abort();
  if (Call.UserName.size() > 255 || Call.DropPath.size() > 256) abort();
  return 0;
}
