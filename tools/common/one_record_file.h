// The converters' one-record data files (Color.Dat, Protos.Dat and their new twins): record 1 is
// read, or the missing file is made holding the defaults.
#pragma once

#include <string_view>

#include "door/data/record_file.h"
#include "door/runtime/environment.h"

namespace bk {

// Record 1 of the data file `name`, decoded. A missing file is created holding `defaults`, which
// are then the record returned. `encode` gives a record's bytes (a std::array of the record's
// size); `decode` reads such bytes back.
template <typename Record, typename Encode, typename Decode>
Record LoadOrCreateOneRecord(std::string_view name, const Record& defaults, Encode encode,
                             Decode decode) {
  using Bytes = decltype(encode(defaults));
  if (DataFilePresent(Env.working_folder, name)) {
    Bytes bytes;
    ReadRecord(Env.working_folder, name, 1, bytes);
    return decode(bytes);
  }
  CreateEmptyDataFile(Env.working_folder, name);
  const Bytes bytes = encode(defaults);
  WriteRecord(Env.working_folder, name, 1, bytes);
  return defaults;
}

}  // namespace bk
