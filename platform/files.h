// Files as the door names them: DOS paths and names found without regard to letter case, and
// every failure of a file operation turned into the DOS error number that ends the program.
#pragma once

#include <cstddef>
#include <cstdint>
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
constexpr int kDosReadError = 100;   // also: a read past the end of a file
constexpr int kDosWriteError = 101;

// The DOS error number for a Linux errno; `writing` picks 101 over 100 for EIO.
int DosErrorFromErrno(int err, bool writing);

// Turns a DOS or Linux path into the Linux path to use. Backslashes separate; "X:" maps through
// BOARDKEEP_DRIVE_X (default the folder drive_x in the working directory); every component that
// exists in another letter case is found as it is on disk; a Linux absolute path is kept.
std::string ResolvePath(std::string_view path);

// A file in the working directory under the program's spelling (BrdKeep.Dat), or the existing
// file whose name differs only in letter case.
std::string DataFilePath(std::string_view name);

// True when the file exists and can be opened for reading (the door's existence probe).
bool FileExists(const std::string& path);

}  // namespace bk
