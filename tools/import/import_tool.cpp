// The command line of boardkeep-import and its report: one summary line a file, then the
// reasons and notes of that file, indented.
#include <cstdio>
#include <filesystem>

#include "door/base/ending.h"
#include "door/data/record_file.h"
#include "door/runtime/environment.h"
#include "platform/files.h"
#include "tools/common/tool_console.h"
#include "tools/import/directory_import.h"

namespace bk {
namespace {

// Goes to stdout when help is asked for, and to stderr after the message when the command line is
// wrong.
constexpr const char* kUsage =
    "usage: boardkeep-import [--folder DIR] FILE...\n"
    "  --folder DIR  the door's working folder, where BrdKeep.Dat is (default: this folder)\n"
    "Each FILE is a bbslist.csv, a syncterm.lst or an sbbslist.json, known by its content.\n";

}  // namespace

int RunImport(const std::vector<std::string>& args) {
  std::string folder;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Arguments are taken in order, so help ends the run here unless an earlier argument was
    // already wrong.
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--folder") {
      // The bounds test comes first so that args[i + 1] exists. A folder that is already set means
      // the option was given twice.
      if (i + 1 >= args.size() || args[i + 1].empty() || !folder.empty()) {
        std::fprintf(stderr, "boardkeep-import: --folder needs one value\n%s", kUsage);
        return 1;
      }
      folder = args[++i];
    } else if (a.starts_with("--")) {
      std::fprintf(stderr, "boardkeep-import: unknown option '%s'\n%s", a.c_str(), kUsage);
      return 1;
    } else {
      // Only a leading "--" marks an option, so a name such as "-list" is taken as a file.
      files.push_back(a);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "boardkeep-import: no file to import\n%s", kUsage);
    return 1;
  }
  // The files are named from the folder the tool was started in; the list is in --folder.
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const std::string& f : files) {
    // The files vector keeps the names as typed for the report; paths holds the full ones at the
    // same index.
    paths.push_back(std::filesystem::absolute(f).lexically_normal().string());
  }
  bool all_read = true;
  const int code = RunTool([&] {
    if (!folder.empty()) {
      // The folder is probed before it becomes the working folder that the import reads and
      // writes.
      EndOnFileError(folder, ProbeFolder(folder));
      Env.working_folder = folder;
    }
    for (size_t i = 0; i < files.size(); ++i) {
      const ImportSummary s = ImportDirectoryFile(paths[i]);
      // A file that could not be read is remembered, but the remaining files are still imported.
      all_read = all_read && s.read;
      ConsoleLine(files[i] + ": added " + std::to_string(s.added) + ", updated " +
                  std::to_string(s.updated) + ", skipped " + std::to_string(s.skipped) +
                  ", refused " + std::to_string(s.refused));
      for (const std::string& line : s.lines) ConsoleLine("  " + line);
    }
  });
  // A failure reported by RunTool takes precedence over the result of the single files.
  if (code != 0) return code;
  return all_read ? 0 : 1;
}

}  // namespace bk
