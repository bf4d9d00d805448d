#include "diff/base_choice.h"

#include "base/ascii_case.h"
#include "package/package_files.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <tuple>

namespace {

// Content is sampled where a hash of the last 16 bytes has its top six bits
// clear: about one place in 64, the same places in every file that holds the
// same bytes, wherever they lie. The stretch is short because code whose
// addresses moved keeps only a few dozen bytes alike between them. A file
// keeps its smallest samples only, so that a large file costs no more to
// compare than a small one.
const size_t SketchSize = 1024;
// A sample that many old files share (a licence, a common header) tells
// nothing about where a file came from.
const size_t CommonSample = 16;

const std::array<uint64_t, 256>& GearTable() {
    static const std::array<uint64_t, 256> table = [] {
        std::array<uint64_t, 256> t{};
        uint64_t state = 0x9E3779B97F4A7C15u;
        for (uint64_t& value : t) {
            state += 0x9E3779B97F4A7C15u;
            uint64_t z = state;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
            value = z ^ (z >> 31);
        }
        return t;
    }();
    return table;
}

std::vector<uint64_t> SketchOf(const TreeFile& file) {
    const std::vector<uint8_t> bytes = ReadFileBytes(file.hostPath);
    const std::array<uint64_t, 256>& gear = GearTable();
    std::vector<uint64_t> samples;
    uint64_t hash = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        hash = (hash << 4) + gear[bytes[i]];
        if (i >= 15 && (hash >> 58) == 0)
            samples.push_back(hash);
    }
    std::sort(samples.begin(), samples.end());
    samples.erase(std::unique(samples.begin(), samples.end()), samples.end());
    if (samples.size() > SketchSize)
        samples.resize(SketchSize);
    return samples;
}

std::string FileNameKey(const std::string& relativePath) {
    return ToLower(relativePath.substr(relativePath.rfind('\\') + 1));
}

// How many trailing components two paths share, without regard to case.
size_t SharedTail(const std::string& a, const std::string& b) {
    const std::string x = ToLower(a), y = ToLower(b);
    size_t i = x.size(), j = y.size(), shared = 0;
    while (i > 0 && j > 0) {
        const size_t p = x.rfind('\\', i - 1), q = y.rfind('\\', j - 1);
        const size_t from = p == std::string::npos ? 0 : p + 1;
        const size_t to = q == std::string::npos ? 0 : q + 1;
        if (x.compare(from, i - from, y, to, j - to) != 0)
            break;
        ++shared;
        if (p == std::string::npos || q == std::string::npos)
            break;
        i = p;
        j = q;
    }
    return shared;
}

} // namespace

std::vector<const TreeFile*> ChooseBaseFiles(const std::vector<TreeFile>& newFiles,
                                             const std::vector<const TreeFile*>& oldOf,
                                             const std::vector<const TreeFile*>& oldFiles,
                                             const std::vector<const TreeFile*>& writtenFirst) {
    std::vector<const TreeFile*> bases(newFiles.size(), nullptr);
    if (std::find(oldOf.begin(), oldOf.end(), nullptr) == oldOf.end())
        return bases;

    // An old file written before the bases are read serves when its new
    // version has the same bytes, which are read when it is about to be
    // chosen.
    std::vector<int> usable(oldFiles.size(), 0); // 1 yes, -1 no, 0 not read yet
    std::map<std::string, std::vector<size_t>> byName;
    std::vector<std::pair<uint64_t, uint32_t>> samples; // sample, old file
    for (size_t i = 0; i < oldFiles.size(); ++i) {
        const TreeFile* later = writtenFirst[i];
        usable[i] = later == nullptr ? 1 : later->size != oldFiles[i]->size ? -1 : 0;
        if (usable[i] < 0)
            continue;
        byName[FileNameKey(oldFiles[i]->relativePath)].push_back(i);
        for (uint64_t sample : SketchOf(*oldFiles[i]))
            samples.emplace_back(sample, uint32_t(i));
    }
    std::sort(samples.begin(), samples.end());
    const auto isUsable = [&](size_t i) {
        if (usable[i] == 0)
            usable[i] = SameFileContents(oldFiles[i]->hostPath, writtenFirst[i]->hostPath) ? 1 : -1;
        return usable[i] > 0;
    };

    for (size_t k = 0; k < newFiles.size(); ++k) {
        if (oldOf[k] != nullptr)
            continue;
        const TreeFile& file = newFiles[k];
        std::map<size_t, size_t> votes; // old file, samples shared
        for (uint64_t sample : SketchOf(file)) {
            const auto range = std::equal_range(
                samples.begin(), samples.end(), std::make_pair(sample, uint32_t(0)),
                [](const auto& a, const auto& b) { return a.first < b.first; });
            if (size_t(range.second - range.first) <= CommonSample)
                for (auto it = range.first; it != range.second; ++it)
                    votes[it->second]++;
        }
        const auto name = byName.find(FileNameKey(file.relativePath));
        if (name != byName.end())
            for (size_t i : name->second)
                votes.emplace(i, 0);
        // Shared content first, then shared folders, then the nearer size,
        // then the path order.
        using Rank = std::tuple<size_t, size_t, uint64_t, size_t>;
        std::vector<Rank> ranked;
        for (const auto& [i, shared] : votes) {
            const size_t tail = SharedTail(oldFiles[i]->relativePath, file.relativePath);
            // One sample in common may be chance; a name in common is a lead.
            if (shared < 2 && tail == 0)
                continue;
            const uint64_t size = oldFiles[i]->size;
            const uint64_t apart = size > file.size ? size - file.size : file.size - size;
            ranked.emplace_back(SIZE_MAX - shared, SIZE_MAX - tail, apart, i);
        }
        std::sort(ranked.begin(), ranked.end());
        // A look at a file written first reads two files: a few leads at most.
        const size_t looks = std::min<size_t>(ranked.size(), 4);
        for (size_t r = 0; r < looks; ++r)
            if (isUsable(std::get<3>(ranked[r]))) {
                bases[k] = oldFiles[std::get<3>(ranked[r])];
                break;
            }
    }
    return bases;
}
