// Protocol and archiver paths: run as the table names them when they resolve, else the stand-in
// that replaces the DOS program of that name, found relative to the door's own executable so that
// an installed, relocated or staged (DESTDIR) copy finds its own stand-ins.
#include "door/runtime/program_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "door/base/text.h"
#include "door/runtime/environment.h"
#include "platform/files.h"

namespace bk {
namespace {

struct StandIn {
  const char* dos_name;  // the file name a protocol table names, upper case
  const char* program;   // the stand-in's file name
};
constexpr StandIn kStandIns[] = {{"DSZ.EXE", "dsz"}, {"PKZIP.EXE", "pkzip"}};

// Where the stand-ins live, relative to the folder of the door's executable: an install keeps
// them in $PREFIX/lib/boardkeep beside $PREFIX/bin; a build keeps them in compat/ beside door/.
constexpr const char* kStandInFolders[] = {"../lib/boardkeep", "../compat"};

// The last component of a DOS or Linux path.
std::string_view FileName(std::string_view path) {
  const size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool NamesAFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string ProgramFilePath(const std::string& path, const std::string& door_folder) {
  std::string resolved = ResolvePath(Env.working_folder, path);
  if (NamesAFile(resolved) || door_folder.empty()) return resolved;
  const std::string name = UpperCase(std::string(FileName(path)));
  for (const StandIn& stand_in : kStandIns) {
    if (name != stand_in.dos_name) continue;
    for (const char* folder : kStandInFolders) {
      std::string candidate = door_folder + "/" + folder + "/" + stand_in.program;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return resolved;
}

std::string ProgramFilePath(const std::string& path) {
  return ProgramFilePath(path, OwnExecutableFolder());
}

std::string OwnExecutableFolder() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || n == static_cast<ssize_t>(sizeof buf)) return "";
  const std::string exe(buf, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : exe.substr(0, slash);
}

}  // namespace bk
