// Files as the door names them: DOS paths and names found without regard to letter case, and
// every failure of a file operation turned into the DOS error number that ends the program.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace bk {

// DOS error numbers the door ends with.
constexpr int kDosFileNotFound = 2;
constexpr int kDosPathNotFound = 3;
constexpr int kDosTooManyOpenFiles = 4;
constexpr int kDosAccessDenied = 5;
constexpr int kDosInvalidHandle = 6;
constexpr int kDosNotSameDevice = 17;
constexpr int kDosLockViolation = 33;  // a write lock not granted within its wait
constexpr int kDosReadError = 100;     // also: a read past the end of a file
constexpr int kDosWriteError = 101;

// The DOS error number for a Linux errno; `writing` picks 101 over 100 for EIO.
int DosErrorFromErrno(int err, bool writing);

// The folder the door's relative names are found in is a value the calls below take, never the
// process's current directory: "" stands for the process's own working directory (the real one,
// the default, where a relative name stays relative as the door shows it), and a test gives its
// own temporary folder. The door holds its folder in Env.working_folder.

// `path` (a Linux path) as it is reached from `folder`: folder/path, or path itself when it is
// absolute or folder is "".
std::string PathInFolder(const std::string& folder, std::string_view path);

// Turns a DOS or Linux path into the Linux path to use from `folder`. "/" and "\\" both
// separate, and empty components (a trailing separator, a doubled one) are dropped; "X:" maps
// through BOARDKEEP_DRIVE_X (default the folder drive_x in `folder`; a relative mapping is taken
// from `folder` too); a leading separator starts at the root. Every component that exists in
// another letter case is found as it is on disk, in absolute paths too; a component found nowhere
// keeps its spelling.
std::string ResolvePath(const std::string& folder, std::string_view path);

// A file in `folder` under the program's spelling (BrdKeep.Dat), or the existing file whose name
// differs only in letter case.
std::string DataFilePath(const std::string& folder, std::string_view name);

// The file `name` in the Linux folder `dir` (already resolved): dir/name when a file of that
// spelling opens for reading, else the entry whose name differs only in letter case (the first in
// byte order), else dir/name.
std::string FindFileInFolder(const std::string& dir, std::string_view name);

// True when the file exists and can be opened for reading (the door's existence probe).
bool FileExists(const std::string& path);

// True when `path`, links followed, names something that is not a regular file: a folder, a
// FIFO, a device, a socket. No drop file or configuration file is ever one of these.
bool IsSpecialFile(const std::string& path);
// Opens a regular file for reading. Nothing else is opened for reading at all, and the open
// never waits: a FIFO or a device in the file's place gives nullptr with *special true. nullptr
// with *special false: the file is missing or cannot be opened.
std::FILE* OpenRegularFile(const std::string& path, bool* special);

// True when `fd` is an open descriptor of this process.
bool DescriptorOpen(int fd);

// The outcome of one file operation: the DOS error number (0 for success) and the operation
// that failed ("open", "read", "write", "close", ...), for the one-line report.
struct FileStatus {
  int dos_error = 0;
  const char* operation = "";
  bool ok() const { return dos_error == 0; }
};

// The existence probe of a data file: ok when it opens for reading; dos_error 2 when it is
// missing; any other failure keeps its own number (a folder of that name is 5, as on DOS).
FileStatus ProbeFile(const std::string& path);
// Opens the existing file, reads exactly n bytes at offset, closes it. A short read is 100;
// anything but a regular file in its place (a FIFO, a device, a folder) is 5, met at once.
FileStatus ReadAt(const std::string& path, int64_t offset, void* buf, size_t n);
// Opens the existing file (never creates it), writes n bytes at offset in one positioned write,
// closes it.
FileStatus WriteAt(const std::string& path, int64_t offset, const void* buf, size_t n);
// Opens the existing file and reads it from the start, handing each piece to `piece` until it
// returns false or the file ends; closes it.
FileStatus ReadThrough(const std::string& path, const std::function<bool(std::string_view)>& piece);
// Creates the file empty, truncating an existing one.
FileStatus CreateEmpty(const std::string& path);
// Creates the file empty unless it exists; *created tells which (an existing file is untouched).
FileStatus CreateNew(const std::string& path, bool* created);
// The size in bytes of the existing file (opened for reading, as DOS sizes an open file).
FileStatus Size(const std::string& path, int64_t* size);
FileStatus EraseFile(const std::string& path);
// Replaces `to` by `from` in one step, so that no moment passes without a file under `to`.
FileStatus RenameOver(const std::string& from, const std::string& to);
// Writes `text` as the whole content of the file at `path` (created, or truncated when it exists)
// and closes it.
FileStatus WriteWholeFile(const std::string& path, std::string_view text);
// Gives the file `from` the name `to` only when nothing is under `to` yet, in one step, so that a
// file another process placed a moment earlier is never replaced; *placed tells which. `from` is
// gone afterwards either way. On a file system without hard links it falls back to RenameOver.
FileStatus PlaceIfAbsent(const std::string& from, const std::string& to, bool* placed);
// Whether a program could be started in the folder ("" the process's own working directory):
// ok, or the DOS error number of the change into it ("chdir") that would fail.
FileStatus ProbeFolder(const std::string& folder);

// An fcntl write lock on a whole existing file, held by the open file description: closing other
// descriptors of the same file (every record transfer does) keeps it. Waits until granted, but no
// longer than `max_wait`: a wait that passes it closes the file again and is
// {kDosLockViolation, "lock"}. The file is opened without waiting, so a FIFO never holds the open.
FileStatus LockFileForWriting(const std::string& path, int* fd, std::chrono::milliseconds max_wait);
void UnlockFile(int fd);

// Why ReadRegularFile refused a file that it opened.
enum class ReadRefusal { kNone, kNotRegular, kTooLong };
// Reads the regular file at `path` (a link is followed) from the start, handing each piece to
// `piece` until it returns false or the file ends, but never more than `most` bytes. Anything but
// a regular file (a FIFO, a device, a folder) is {kDosReadError, "read"} and is never read; so is
// a file that still goes on when `most` bytes have been handed over. *refusal tells which.
FileStatus ReadRegularFile(const std::string& path, size_t most,
                           const std::function<bool(std::string_view)>& piece,
                           ReadRefusal* refusal);

}  // namespace bk
