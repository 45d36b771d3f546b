// Record transfers on the data files that end the program on any failure.
#include "door/data/record_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "door/base/ending.h"
#include "door/runtime/door_log.h"

namespace bk {
namespace {

constexpr int64_t kMostRecords = 32767;

int64_t RecordOffset(int64_t k, size_t n) { return (k - 1) * static_cast<int64_t>(n); }

// The data file `name` in `folder`.
std::string PathOf(const std::string& folder, std::string_view name) {
  return DataFilePath(folder, name);
}

}  // namespace

void EndOnFileError(std::string_view name, const FileStatus& status) {
  if (status.ok()) return;
  std::fprintf(stderr, "%.*s: %s error (%d)\n", static_cast<int>(name.size()), name.data(),
               status.operation, status.dos_error);
  std::fflush(stderr);
  DoorLog(LogKind::kError, std::string(name) + ": " + status.operation + " error (" +
                               std::to_string(status.dos_error) + ")");
  EndProgram(status.dos_error);
}

bool DataFilePresent(const std::string& folder, std::string_view name) {
  const std::string path = PathOf(folder, name);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    EndOnFileError(name, {DosErrorFromErrno(errno, false), "open"});
  }
  // Only a regular file (a link to one included) is a data file: a FIFO would hold the door at
  // its open, a device or a dangling link would swallow what is written to it.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    EndOnFileError(name, {kDosAccessDenied, "open"});
  }
  EndOnFileError(name, ProbeFile(path));
  return true;
}

int16_t CountRecords(const std::string& folder, std::string_view name, size_t record_size) {
  std::string path = PathOf(folder, name);
  // Anything but a regular file counts nothing, and is never opened here: a FIFO would block.
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  if (!ProbeFile(path).ok()) return 0;
  int64_t size = 0;
  EndOnFileError(name, Size(path, &size));
  int64_t count = size / static_cast<int64_t>(record_size);
  return static_cast<int16_t>(count > kMostRecords ? kMostRecords : count);
}

void ReadRecord(const std::string& folder, std::string_view name, int64_t k,
                std::span<uint8_t> record) {
  EndOnFileError(name, ReadAt(PathOf(folder, name), RecordOffset(k, record.size()), record.data(),
                              record.size()));
}

void WriteRecord(const std::string& folder, std::string_view name, int64_t k,
                 std::span<const uint8_t> record) {
  EndOnFileError(name, WriteAt(PathOf(folder, name), RecordOffset(k, record.size()), record.data(),
                               record.size()));
}

void CreateEmptyDataFile(const std::string& folder, std::string_view name) {
  EndOnFileError(name, CreateEmpty(PathOf(folder, name)));
}

int64_t DataFileSize(const std::string& folder, std::string_view name) {
  int64_t size = 0;
  EndOnFileError(name, Size(PathOf(folder, name), &size));
  return size;
}

void EraseDataFile(const std::string& folder, std::string_view name) {
  EndOnFileError(name, EraseFile(PathOf(folder, name)));
}

void RenameDataFile(const std::string& folder, std::string_view from, std::string_view to) {
  EndOnFileError(from, RenameOver(PathOf(folder, from), PathOf(folder, to)));
}

}  // namespace bk
