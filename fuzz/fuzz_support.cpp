// What the fuzz targets share: the failure report and the scratch folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "fuzz/fuzz_targets.h"

namespace bk::fuzz {
namespace {

// Allocated once and never freed, so Fail can still read the name while statics are being
// destroyed at exit.
std::string& InputName() {
  static std::string* name = new std::string();
  return *name;
}

}  // namespace

void SetInputName(std::string name) { InputName() = std::move(name); }

void Fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s%s%s\n", file, line, condition,
               InputName().empty() ? "" : " on ", InputName().c_str());
  // abort need not flush streams, so the report is pushed out first.
  std::fflush(stderr);
  std::abort();
}

// The folder is made on the first call and keeps its path for the life of the process; later calls
// only empty it. Files from an earlier call are therefore gone, even though the returned reference
// stays valid.
const std::filesystem::path& CleanScratchFolder() {
  static const std::filesystem::path* folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "bk-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    // Static so that the captureless exit handler can reach it. It is constructed before the
    // handler is registered, so the handler runs before the path is destroyed.
    static std::filesystem::path made(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return &made;
  }();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(*folder, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
  return *folder;
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also lands here, since the stream then stays in its failed state.
  if (!out) Fail("the scratch file is written", __FILE__, __LINE__);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace bk::fuzz
