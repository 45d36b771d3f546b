// Every seed of every fuzz target's corpus (fuzz/corpus/<target>/) fed through the target's entry
// function in the normal build, so the test command replays the corpora: a broken invariant ends
// the run with the file's name (fuzz::Fail), and a seed that returns passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"

namespace bk::fuzz {
namespace {

std::vector<std::filesystem::path> Seeds(const std::string& corpus) {
  std::vector<std::filesystem::path> seeds;
  const std::filesystem::path folder = std::filesystem::path(BK_FUZZ_CORPUS_DIR) / corpus;
  std::error_code missing;
  for (const auto& entry : std::filesystem::directory_iterator(folder, missing)) {
    if (entry.is_regular_file()) seeds.push_back(entry.path());
  }
  std::sort(seeds.begin(), seeds.end());
  return seeds;
}

class CorpusReplayTest : public ::testing::TestWithParam<NamedTarget> {};

TEST_P(CorpusReplayTest, EverySeedRunsClean) {
  const NamedTarget& target = GetParam();
  const std::vector<std::filesystem::path> seeds = Seeds(target.corpus);
  ASSERT_FALSE(seeds.empty()) << "no seeds in fuzz/corpus/" << target.corpus;
  for (const std::filesystem::path& seed : seeds) {
    SCOPED_TRACE(seed.string());
    std::ifstream in(seed, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SetInputName(seed.string());
    EXPECT_EQ(0, target.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  SetInputName("");
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplayTest, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<NamedTarget>& param_info) {
                           return std::string(param_info.param.corpus);
                         });

}  // namespace
}  // namespace bk::fuzz
