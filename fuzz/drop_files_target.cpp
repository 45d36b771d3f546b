// The eight drop-file readers and the configuration file on real files: the first byte picks the
// reader, the rest is the file (PCBoard: 128 bytes of PCBOARD.SYS, then USERS). A drop-file reader
// is a parse that returns what it read, the call untouched; applying that, like reading the
// configuration, must end in a return or an ending with exit code 0.
#include <algorithm>

#include "door/app/door_state.h"
#include "door/base/ending.h"
#include "door/runtime/call_state.h"
#include "door/runtime/door_startup.h"
#include "door/runtime/drop_files.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "fuzz/fuzz_targets.h"
#include "platform/testing/fakes.h"

namespace bk::fuzz {
namespace {

struct Reader {
  const char* file;     // "" for the configuration file
  DropFileReader read;  // nullptr for the configuration file
};

// The order is the corpus's: an input's first byte picks its entry.
constexpr Reader kReaders[] = {
    {"DOOR.SYS", ReadDoorSys},         {"DORINFO1.DEF", ReadDorinfoDef},
    {"CALLINFO.BBS", ReadCallinfoBbs}, {"SFDOORS.DAT", ReadSfdoorsDat},
    {"CHAIN.TXT", ReadChainTxt},       {"TRIBBS.SYS", ReadTribbsSys},
    {"PCBOARD.SYS", ReadPcboardSys},   {"", nullptr},
    {"DOOR32.SYS", ReadDoor32Sys},
};

}  // namespace

int DropFilesTarget(const uint8_t* data, size_t size) {
  static FakeConsole* console = new FakeConsole();
  static FakeClock* clock = new FakeClock();
  static FakePrograms* programs = new FakePrograms();
  if (size == 0) return 0;
  const Reader& reader = kReaders[data[0] % std::size(kReaders)];
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::filesystem::path& folder = CleanScratchFolder();
  Env.console = console;
  Env.clock = clock;
  Env.programs = programs;
  StartDoorSession();
  console->keys.clear();
  Call.DropPath = folder.string() + "/";
  if (reader.read == ReadPcboardSys) {
    WriteBytes(folder / reader.file, body.substr(0, 128));
    WriteBytes(folder / "USERS", body.substr(std::min<size_t>(body.size(), 128)));
  } else if (reader.read == nullptr) {
    WriteBytes(folder / "bk.cfg", body);
    SetCommandLine({(folder / "bk.cfg").string()});
  } else {
    WriteBytes(folder / reader.file, body);
  }

  if (reader.read == nullptr) {
    FUZZ_CHECK(RunUntilExit(ReadDoorConfig) == 0);
  } else {
    const DropFileRead read = reader.read(Call.DropPath);
    FUZZ_CHECK(Call.UserName.empty() && Call.LineName.empty());
    FUZZ_CHECK(!read.facts.user_name || read.facts.user_name->size() <= 255);
    FUZZ_CHECK(!read.error || read.error->message.starts_with(" ERROR"));
    FUZZ_CHECK(RunUntilExit([&] { ApplyDropFile(read); }) == 0);
  }
  FUZZ_CHECK(Call.UserName.size() <= 255 && Call.DropPath.size() <= 256);
  // A DOOR32.SYS names no line, or one of the forms the door can open.
  const std::string& line_name = Call.LineName;
  FUZZ_CHECK(line_name.empty() || line_name == "stdio" || line_name.rfind("fd:", 0) == 0 ||
             line_name.rfind("telnet:", 0) == 0);
  return 0;
}

}  // namespace bk::fuzz
