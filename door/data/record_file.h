// Whole-record transfers on the data files, each opening and closing its file. A failure writes a
// one-line report to stderr ("BrdKeep.Dat: read error (100)") and ends the program with the DOS
// error number; the probes are the only calls that report instead of ending.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace bk {

// Every call takes the folder the data file is found in, as platform/files.h does ("" for the
// process's working directory).

// Ends the program when status is a failure; `name` is the file as the program spells it.
void EndOnFileError(std::string_view name, const FileStatus& status);

// True when the data file exists and opens; false when it is missing. A file that exists but
// cannot be opened, or anything in its place that is not a regular file (a FIFO, a device, a
// dangling link), ends the program with 5, so that nothing is ever created over it.
bool DataFilePresent(const std::string& folder, std::string_view name);
// Whole-record count of the data file (size / record_size), 0 when it is missing; never above
// 32767, the most a signed 16-bit record number reaches.
int16_t CountRecords(const std::string& folder, std::string_view name, size_t record_size);
// Record k (from 1) of a file of records the size of `record`: the bytes at (k - 1) times that
// size, read into or written from `record` whole.
void ReadRecord(const std::string& folder, std::string_view name, int64_t k,
                std::span<uint8_t> record);
void WriteRecord(const std::string& folder, std::string_view name, int64_t k,
                 std::span<const uint8_t> record);
void CreateEmptyDataFile(const std::string& folder, std::string_view name);
int64_t DataFileSize(const std::string& folder, std::string_view name);
void EraseDataFile(const std::string& folder, std::string_view name);
// Gives `from` the name `to` in one step, replacing the file that has it.
void RenameDataFile(const std::string& folder, std::string_view from, std::string_view to);

}  // namespace bk
