// The fuzz targets as plain functions: the libFuzzer binaries (fuzz/*_fuzz.cc) call them, and the
// corpus replay test feeds them every seed file in the normal build. A target returns 0; a broken
// invariant ends the process through Fail, naming the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace bk::fuzz {

int LocalAnsiTarget(const uint8_t* data, size_t size);
int DropFilesTarget(const uint8_t* data, size_t size);
int TextTarget(const uint8_t* data, size_t size);
int ListImportTarget(const uint8_t* data, size_t size);
int ConvertTarget(const uint8_t* data, size_t size);
int DoorSessionTarget(const uint8_t* data, size_t size);
int EntryFormTarget(const uint8_t* data, size_t size);
int TelnetTarget(const uint8_t* data, size_t size);

struct NamedTarget {
  const char* corpus;  // the folder of fuzz/corpus/ holding its seeds
  int (*run)(const uint8_t* data, size_t size);
};
inline constexpr NamedTarget kTargets[] = {
    {"local_ansi", LocalAnsiTarget},
    {"drop_files", DropFilesTarget},
    {"text", TextTarget},
    {"listimport", ListImportTarget},
    {"convert", ConvertTarget},
    {"door_session", DoorSessionTarget},
    {"entry_form", EntryFormTarget},
    {"telnet", TelnetTarget},
};

// What the replay is feeding (printed by Fail); empty under libFuzzer, which names its own.
void SetInputName(std::string name);
[[noreturn]] void Fail(const char* condition, const char* file, int line);

// A folder of its own for the process's fuzz runs, emptied at every call.
const std::filesystem::path& CleanScratchFolder();
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);
std::string ReadBytes(const std::filesystem::path& path);

}  // namespace bk::fuzz

// Holds in every build type, unlike assert.
#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::bk::fuzz::Fail(#condition, __FILE__, __LINE__))
