// Every target's saved corpus, replayed without a fuzzer in every native
// build: the seeds made from real folders and every input that once found a
// fault. A body that aborts or trips a sanitizer ends the test; the input's
// name is printed just before it runs.
#include <gtest/gtest.h>
#include "fuzz_targets.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct FuzzTarget {
    const char* name;
    int (*body)(const uint8_t* data, size_t size);
};

const FuzzTarget targets[] = {
    {"archive", FuzzPackageBytes}, {"patch_data", FuzzPatchData},     {"paths", FuzzPaths},
    {"texts", FuzzTexts},          {"matcher", FuzzMatcherRoundTrip},
    {"diff_body", FuzzDiffBody},   {"diff_round_trip", FuzzDiffRoundTrip},
};

void PrintTo(const FuzzTarget& target, std::ostream* out) {
    *out << target.name;
}

std::vector<fs::path> CorpusFiles(const char* target) {
    const fs::path folder = fs::path(FUZZ_CORPUS_DIR) / target;
    std::vector<fs::path> files;
    if (fs::is_directory(folder))
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

int Replay(const FuzzTarget& target, const fs::path& file) {
    std::fprintf(stderr, "replaying %s\n", file.string().c_str());
    std::ifstream in(file, std::ios::binary);
    // Its exact size, so that the address sanitizer sees a read past the end.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    bytes.shrink_to_fit();
    return target.body(bytes.data(), bytes.size());
}

class CorpusReplay : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(CorpusReplay, EverySavedInputRunsClean) {
    const std::vector<fs::path> files = CorpusFiles(GetParam().name);
    ASSERT_FALSE(files.empty()) << "no corpus for " << GetParam().name;
    for (const fs::path& file : files)
        Replay(GetParam(), file);
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(targets),
                         [](const auto& info) { return std::string(info.param.name); });

// The texts target picks its routine from the first byte: the seeds must
// reach every one of them, or a routine is fuzzed only by chance.
TEST(CorpusReplayTexts, SeedsReachEveryRoutine) {
    std::set<int> routines;
    for (const fs::path& file : CorpusFiles("texts"))
        routines.insert(Replay({"texts", FuzzTexts}, file));
    EXPECT_EQ(routines, (std::set<int>{0, 1, 2, 3, 4}));
}

} // namespace
