// The command line, the configuration file's board name, the replacing writes and the run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "door/base/ending.h"
#include "door/data/record_file.h"
#include "door/runtime/drop_files.h"
#include "door/runtime/environment.h"
#include "tools/common/tool_console.h"
#include "tools/directory/directory_formats.h"
#include "tools/export/web_export.h"

namespace bk {

namespace {

// Turns a command line into up to four output files. RunExport parses the options, makes the
// output paths absolute, and then, inside RunTool, reads the listings, their services and the
// checker's findings once, so that the outputs all come from the same data. Reading is finished
// before the first write, so an input error that ends the run leaves the existing outputs alone.
// Each output is built whole in memory and passes through WriteReplacing. They are written one
// after another, so a later failure does not undo those already replaced.
constexpr const char* kUsage =
    "usage: boardkeep-export [--folder DIR] [--config FILE] [--html DIR] [--json FILE]\n"
    "                        [--syncterm FILE] [--sbbslist FILE] [--hide-down]\n"
    "  --folder DIR   the door's working folder, where BrdKeep.Dat is (default: this folder)\n"
    "  --config FILE  the door's configuration file; its board name heads the page\n"
    "  --html DIR     write the page DIR/index.html\n"
    "  --json FILE    write the listings as JSON to FILE\n"
    "  --syncterm FILE  write the listings' services as a SyncTERM dialing directory\n"
    "  --sbbslist FILE  write the listings as a Synchronet sbbslist.json\n"
    "  --hide-down    leave out of the page every board whose telnet, SSH and rlogin services\n"
    "                 the checker found down\n"
    "At least one of --html, --json, --syncterm and --sbbslist is needed.\n";

// Reads errno, so it has to run before any other call that could change it.
FileStatus Failed(const char* operation, bool writing) {
  return FileStatus{DosErrorFromErrno(errno, writing), operation};
}

// The folder part of path ("." when there is none) and the hidden temporary name beside it.
std::string TemporaryTemplate(const std::string& path) {
  // "out/index.html" gives "out/.index.html.XXXXXX". The name stays in the target's folder because
  // rename cannot cross file systems, and mkstemp needs the six X's at the end.
  std::filesystem::path p(path);
  std::filesystem::path dir = p.parent_path();
  if (dir.empty()) dir = ".";
  return (dir / ("." + p.filename().string() + ".XXXXXX")).string();
}

std::string Absolute(const std::string& path) {
  // An empty path means "not given" to the later tests and must stay empty. Dots are resolved by
  // text alone: "../out/x.json" from /srv/a becomes /srv/out/x.json.
  return path.empty() ? path : std::filesystem::absolute(path).lexically_normal().string();
}

}  // namespace

FileStatus WriteReplacing(const std::string& path, std::string_view contents) {
  std::string temp = TemporaryTemplate(path);
  // mkstemp overwrites the X's in place, so from here on temp holds the real name that unlink and
  // rename need.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return Failed("create", true);
  auto give_up = [&](const char* operation) {
    // The status is taken first because close and unlink may overwrite errno.
    FileStatus status = Failed(operation, true);
    ::close(fd);
    ::unlink(temp.c_str());
    return status;
  };
  // mkstemp makes the file private; the page is for a web server to read.
  mode_t mask = ::umask(0);
  ::umask(mask);
  // The umask can only be read by setting it, hence the two calls above. A mask of 022 gives 0644.
  if (::fchmod(fd, 0666 & ~mask) != 0) return give_up("create");
  const char* at = contents.data();
  size_t left = contents.size();
  while (left > 0) {
    // write may take only part of the data; the loop goes on from the first byte not yet written.
    ssize_t n = ::write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so one is supplied for Failed to translate.
      if (n == 0) errno = ENOSPC;
      return give_up("write");
    }
    at += n;
    left -= static_cast<size_t>(n);
  }
  // Comes before the rename: otherwise a crash could leave the final name on a file whose data
  // never reached the disk.
  if (::fsync(fd) != 0) return give_up("write");
  // close can still report a write error. give_up is not used here, since it would close the
  // descriptor a second time.
  if (::close(fd) != 0) {
    FileStatus status = Failed("close", true);
    ::unlink(temp.c_str());
    return status;
  }
  // The rename swaps the file in one step, so a reader opening path gets either the old contents
  // or the new, never a part.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    FileStatus status = Failed("rename", true);
    ::unlink(temp.c_str());
    return status;
  }
  return {};
}

std::string BoardNameFromConfig(const std::string& path) {
  struct stat st;
  // Opening a FIFO would block until a writer came, so anything but a regular file is refused
  // first. When stat itself fails, fopen below meets the error and reports it.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    EndOnFileError(path, FileStatus{kDosAccessDenied, "open"});
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) EndOnFileError(path, Failed("open", false));
  TextItemReader in(file);
  in.ReadText();  // the BBS type
  in.ReadText();  // the drop file's folder
  std::string name = in.ReadText();
  // Asked before the file is closed, while the reader's file is still open.
  bool failed = in.Failed();
  std::fclose(file);
  if (failed) EndOnFileError(path, FileStatus{kDosReadError, "read"});
  return name;
}

std::optional<ExportOptions> ParseExportArgs(const std::vector<std::string>& args,
                                             std::string* error) {
  ExportOptions options;
  // Cleared so that an empty text after nullopt can only mean help, whatever the caller's string
  // held before.
  error->clear();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") return std::nullopt;
    if (a == "--hide-down") {
      options.hide_down = true;
      continue;
    }
    std::string* target = a == "--html"       ? &options.html_dir
                          : a == "--json"     ? &options.json_file
                          : a == "--folder"   ? &options.folder
                          : a == "--config"   ? &options.config
                          : a == "--syncterm" ? &options.syncterm_file
                          : a == "--sbbslist" ? &options.sbbslist_file
                                              : nullptr;
    if (target == nullptr) {
      *error = "unknown option '" + a + "'";
      return std::nullopt;
    }
    // The next argument is taken as the value even if it looks like an option: "--json --help"
    // names a file "--help".
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      *error = a + " needs a value";
      return std::nullopt;
    }
    // Being non-empty marks an option as already given, which works because empty values are
    // refused just above.
    if (!target->empty()) {
      *error = a + " is given twice";
      return std::nullopt;
    }
    *target = args[++i];
  }
  // --folder and --config only describe the input, so they do not count as something to write.
  if (options.html_dir.empty() && options.json_file.empty() && options.syncterm_file.empty() &&
      options.sbbslist_file.empty()) {
    *error = "nothing to write: give --html DIR, --json FILE, --syncterm FILE or --sbbslist FILE";
    return std::nullopt;
  }
  if (options.hide_down && options.html_dir.empty()) {
    *error = "--hide-down is for the page: give --html DIR";
    return std::nullopt;
  }
  return options;
}

int RunExport(const std::vector<std::string>& args) {
  std::string error;
  std::optional<ExportOptions> parsed = ParseExportArgs(args, &error);
  if (!parsed) {
    if (error.empty()) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::fprintf(stderr, "boardkeep-export: %s\n%s", error.c_str(), kUsage);
    return 1;
  }
  // Every path on the command line is taken from the folder the tool was started in; only the
  // door's data files are found in --folder.
  ExportOptions o = *parsed;
  o.html_dir = Absolute(o.html_dir);
  o.json_file = Absolute(o.json_file);
  o.config = Absolute(o.config);
  o.syncterm_file = Absolute(o.syncterm_file);
  o.sbbslist_file = Absolute(o.sbbslist_file);

  return RunTool([&] {
    std::string board_name;
    if (!o.config.empty()) board_name = BoardNameFromConfig(o.config);
    if (!o.folder.empty()) {
      // Probed first, so that a bad folder is reported under its own name and not as a missing
      // data file.
      EndOnFileError(o.folder, ProbeFolder(o.folder));
      // ReadLiveListings takes no path and looks in the working folder, so this must be set before
      // the reads below.
      Env.working_folder = o.folder;
    }
    const std::time_t now = std::time(nullptr);
    const std::vector<ListingRecord> listings = ReadLiveListings();
    const std::vector<ListingServices> services =
        LiveServices(listings, ReadAllServices(Env.working_folder));
    const std::vector<std::vector<ServiceCheck>> checks =
        LiveChecks(listings, ReadAllServiceChecks(Env.working_folder, AnswerScreens::kLeftOut));
    if (!o.html_dir.empty()) {
      std::error_code ec;
      // Creates missing parents too, and an existing folder is no error. Only the page gets this;
      // the folders of the other outputs must already exist.
      std::filesystem::create_directories(o.html_dir, ec);
      if (ec) EndOnFileError(o.html_dir, FileStatus{DosErrorFromErrno(ec.value(), true), "mkdir"});
      const std::string page = (std::filesystem::path(o.html_dir) / "index.html").string();
      // hide_down goes to the page alone; the other outputs are given every live listing.
      EndOnFileError(page, WriteReplacing(page, ListingsPage(listings, board_name, now, services,
                                                             checks, o.hide_down)));
    }
    if (!o.json_file.empty()) {
      EndOnFileError(o.json_file,
                     WriteReplacing(o.json_file, ListingsJson(listings, services, checks)));
    }
    if (!o.syncterm_file.empty() || !o.sbbslist_file.empty()) {
      std::vector<DirectoryBoard> boards;
      boards.reserve(listings.size());
      for (size_t i = 0; i < listings.size(); ++i) {
        // Indexes services without a bounds check, relying on LiveServices returning one entry a
        // listing in the same order.
        boards.push_back(ListingDirectoryBoard(listings[i], services[i]));
      }
      if (!o.syncterm_file.empty()) {
        EndOnFileError(o.syncterm_file, WriteReplacing(o.syncterm_file, WriteSyncTermList(boards)));
      }
      if (!o.sbbslist_file.empty()) {
        EndOnFileError(o.sbbslist_file, WriteReplacing(o.sbbslist_file, WriteSbbsListJson(boards)));
      }
    }
  });
}

}  // namespace bk
