// The program file behind a protocol or archiver path of the protocol table, with the DSZ and PKZIP
// stand-ins that ship beside the door taking the place of the DOS programs a default table names.
#pragma once

#include <string>

namespace bk {

// The Linux file to run for `path` (a DOS or Linux path): `path` resolved through the drive map
// when that names an existing file; otherwise, when its file name is DSZ.EXE or PKZIP.EXE (any
// letter case), the stand-in found next to the door's executable, installed in
// ../lib/boardkeep/ or built in ../compat/; otherwise the resolved path, which then fails to start
// as any missing program does.
std::string ProgramFilePath(const std::string& path);
// The same, with the folder holding the door's executable given.
std::string ProgramFilePath(const std::string& path, const std::string& door_folder);

// The folder holding the running executable, "" when it cannot be read.
std::string OwnExecutableFolder();

}  // namespace bk
