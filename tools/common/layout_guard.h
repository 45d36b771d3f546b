// The converters' refusal to run over files that are already in the current layout: the files
// carry no version mark, and a second conversion would garble every record.
#pragma once

#include <initializer_list>

namespace bk {

// The exit code of a refused run.
constexpr int kExitAlreadyConverted = 1;

// A Protos.Dat of 4868 bytes, a Color.Dat of 17 bytes.
bool ProtocolFileConverted();
bool ColorFileConverted();
// A BrdKeep.Dat whose record numbers run 1, 2, 3 ... at 1325-byte strides but not at 1305-byte
// strides (or, with a single record, one of exactly 1325 bytes).
bool ListingFileConverted();

struct LayoutGuard {
  const char* file_name;
  bool (*converted)();
};

// Prints a line for every file of the list that is already converted and, when there is one,
// ends the program with kExitAlreadyConverted before anything is written.
void RefuseConvertedFiles(std::initializer_list<LayoutGuard> guards);

}  // namespace bk
