// How fast one patch entry of a large file applies, beside what a plain copy
// of the same file costs on the same machine in the same run (and the same
// copy flushed to the disk, as the rebuilt file is), where the entry's time
// goes, and how fast each path of the checksum runs. The entry is read from
// a patch data file through the applier's own window, as a run reads it.
// Prints figures; asserts no time.
//   apply_bench [MiB [rounds [ops|diff|all [spread|one|all]]]]
// (default 256 MiB, 5 rounds, both kinds, both changes). At 256 MiB a 32-bit
// process matches one change, not two: run each change on its own.
#include <windows.h>

#include "../unit/diff_data.h"
#include "core/state.h"
#include "diff/matcher.h"
#include "patch/apply_entry.h"
#include "patch/entry_phase.h"
#include "format/crc32.h"
#include "format/diff_body_writer.h"
#include "patch/entry_result.h"
#include "patch/file_crc.h"
#include "patch/patch_data_file.h"
#include "patch/run_checkpoint.h"
#include "patch_data_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using diff_data::Bytes;
using diff_data::EditedCopy;
using diff_data::RandomBytes;

double Now() {
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(frequency.QuadPart);
}

double MiBps(size_t bytes, double seconds) {
    return double(bytes) / (1 << 20) / seconds;
}

bool WriteWhole(const std::string& path, const Bytes& bytes) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(f);
    return ok && written == bytes.size();
}

void CrcFigures(size_t size) {
    const Bytes data = RandomBytes(size, 3);
    struct Path {
        const char* name;
        uint32_t (*run)(uint32_t, const uint8_t*, size_t);
    };
    const Path paths[] = {{"byte loop", CrcUpdateByteLoop},
                          {"slicing-by-8", CrcUpdateSliced},
                          {"folding", CrcUpdateFolded}};
    std::printf("checksum of %zu MiB (folding %s on this processor):\n", size >> 20,
                CrcFoldingAvailable() ? "available" : "NOT available, sliced instead");
    uint32_t first = 0;
    for (const Path& p : paths) {
        double best = 1e9;
        uint32_t crc = 0;
        for (int round = 0; round < 3; round++) {
            const double t0 = Now();
            crc = ~p.run(0xFFFFFFFFu, data.data(), data.size());
            best = std::min(best, Now() - t0);
        }
        if (&p == paths)
            first = crc;
        std::printf("  %-13s %9.0f MiB/s  %08X%s\n", p.name, MiBps(size, best), crc,
                    crc == first ? "" : "  MISMATCH");
    }
}

// The ops as a difference body: a step a copy, with the insert after it as
// its literals. Every difference is zero, as the encoder finds them between
// these files; the body applies as one of the encoder's would, and needs no
// sorted suffixes beside both files, which at 256 MiB take more than the 4 GB
// of a 32-bit process.
Bytes DiffBodyOf(const std::vector<MatchOp>& matches, const Bytes& newBytes) {
    std::vector<DiffStep> steps;
    Bytes literals;
    uint64_t copied = 0;
    int64_t copyEnd = 0;
    for (const MatchOp& m : matches) {
        if (m.kind == MatchOp::Copy) {
            DiffStep step;
            step.seek = int64_t(m.offset) - copyEnd;
            step.copyLength = m.length;
            steps.push_back(step);
            copyEnd = int64_t(m.offset) + m.length;
            copied += m.length;
            continue;
        }
        if (steps.empty() || steps.back().literalLength)
            steps.push_back(DiffStep());
        steps.back().literalLength += m.length;
        literals.insert(literals.end(), newBytes.begin() + m.offset,
                        newBytes.begin() + m.offset + m.length);
    }
    return WriteDiffBody(steps, Bytes(copied, 0), literals);
}

// The moments of one entry, in seconds from its start, as the applier
// passes them.
enum Moment { OldChecked, Written, Flushed, Proven, Staged, Replaced, Returned, MomentCount };
const char* const PhaseNames[MomentCount] = {
    "old checksum", "rebuild", "flush and close", "new checksum", "staging", "replace", "the rest"};
double EntryStart;
double Moments[MomentCount];

void OnEntryPhase(int phase) {
    const Moment moments[] = {OldChecked, Written, Flushed};
    Moments[moments[phase]] = Now() - EntryStart;
}

void OnCheckpoint(int checkpoint, const char*) {
    if (checkpoint == CheckpointRebuilt)
        Moments[Proven] = Now() - EntryStart;
    else if (checkpoint == CheckpointStaged)
        Moments[Staged] = Now() - EntryStart;
    else if (checkpoint == CheckpointReplaced)
        Moments[Replaced] = Now() - EntryStart;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool FlushFile(const std::string& path) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool flushed = f != INVALID_HANDLE_VALUE && FlushFileBuffers(f);
    if (f != INVALID_HANDLE_VALUE)
        CloseHandle(f);
    return flushed;
}

// Copies source to target and deletes the copy again; with flush, the copy
// is on the disk before the time is taken, as the rebuilt file of an entry
// is. false when it failed.
bool TimedCopy(const std::string& source, const std::string& target, bool flush, double* seconds) {
    const double t0 = Now();
    const bool ok =
        CopyFileA(source.c_str(), target.c_str(), FALSE) && (!flush || FlushFile(target));
    *seconds = Now() - t0;
    DeleteFileA(target.c_str());
    return ok;
}

// Applies the one entry of the patch data file in the workspace, as a run
// would; the entry's result, or -1 when the file cannot be read.
int ApplyFromFile(const std::string& staging) {
    PatchDataFile data;
    if (OpenPatchDataFile(PatchDataName, &data) != PatchDataOpened) {
        ClosePatchDataFile(&data);
        return -1;
    }
    PatchCursor cursor = WindowCursor(&data.window);
    unsigned count = 0;
    int result = -1;
    if (ReadPatchCount(&cursor, &count) == PatchOk && count == 1) {
        std::fill(Moments, Moments + MomentCount, -1.0);
        EntryStart = Now();
        result = ApplyPatchEntry(&cursor, staging.c_str(), nullptr);
        Moments[Returned] = Now() - EntryStart;
    }
    ClosePatchDataFile(&data);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const size_t mib = argc > 1 ? size_t(std::atoi(argv[1])) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string only = argc > 3 ? argv[3] : "all";
    const std::string change = argc > 4 ? argv[4] : "all";
    if (mib == 0 || mib > 1024 || rounds < 1 || rounds > 99 ||
        !(only == "all" || only == "ops" || only == "diff") ||
        !(change == "all" || change == "spread" || change == "one")) {
        std::fprintf(stderr, "usage: apply_bench [MiB from 1 to 1024 [rounds [ops|diff|all "
                             "[spread|one|all]]]]\n");
        return 2;
    }
    const size_t size = mib << 20;
    BuildCrcTable();
    ProgramInstance = GetModuleHandleA(nullptr);
    LanguageFile[0] = 0;
    Silence = 1;
    EntryPhaseClock = OnEntryPhase;
    RunCheckpoint = OnCheckpoint;

    CrcFigures(std::min<size_t>(size, 64u << 20));

    char temp[MAX_PATH], root[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    GetTempFileNameA(temp, "bch", 0, root);
    DeleteFileA(root);
    CreateDirectoryA(root, nullptr);
    const std::string dest = std::string(root) + "\\dest";
    const std::string staging = std::string(root) + "\\staging";
    const std::string pristine = std::string(root) + "\\pristine.bin";
    const std::string patchPath = std::string(root) + "\\Patch.dat";
    const std::string target = dest + "\\big.bin";
    const std::string copy = dest + "\\copy.bin";
    CreateDirectoryA(dest.c_str(), nullptr);
    lstrcpynA(RunDestination, dest.c_str(), MAX_PATH);
    lstrcpynA(WorkspacePath, root, TextRoom);
    lstrcpynA(PatchDataName, "Patch.dat", TextRoom);

    // An edit every 64 KiB rewrites about 3% of the file, a realistic new
    // build; a single edit leaves two copy ops of half the file each. Each
    // in copy/insert ops, then in a difference body of the same changes.
    struct Scenario {
        const char* name;
        size_t edits;
        bool difference;
    };
    const size_t spread = std::max<size_t>(1, size / 65536);
    const Scenario scenarios[] = {{"an edit every 64 KiB, ops", spread, false},
                                  {"an edit every 64 KiB, difference body", spread, true},
                                  {"one edit in the middle, ops", 1, false},
                                  {"one edit in the middle, difference body", 1, true}};
    const auto skipped = [&](const Scenario& scenario) {
        return (only == "ops" && scenario.difference) || (only == "diff" && !scenario.difference) ||
               (change == "spread" && scenario.edits == 1) ||
               (change == "one" && scenario.edits != 1);
    };
    // Every change is matched first, while the address space is whole: the
    // sorted suffixes of 256 MiB take one range of 1 GiB, which the patch
    // data of a round before may have cut up. The two kinds of one change
    // share its match.
    struct Matched {
        size_t edits;
        std::vector<MatchOp> ops;
        double seconds;
    };
    std::vector<Matched> matchedChanges;
    for (const Scenario& scenario : scenarios) {
        if (skipped(scenario) ||
            (!matchedChanges.empty() && matchedChanges.back().edits == scenario.edits))
            continue;
        const Bytes oldBytes = RandomBytes(size, 1);
        const Bytes newBytes = EditedCopy(oldBytes, scenario.edits, 2000, 7);
        const double t0 = Now();
        std::vector<MatchOp> ops =
            MatchFiles(oldBytes.data(), oldBytes.size(), newBytes.data(), newBytes.size());
        matchedChanges.push_back({scenario.edits, std::move(ops), Now() - t0});
    }
    int failures = 0;
    for (const Scenario& scenario : scenarios) {
        if (skipped(scenario))
            continue;
        const size_t edits = scenario.edits;
        const Matched& matched = *std::find_if(matchedChanges.begin(), matchedChanges.end(),
                                               [&](const Matched& m) { return m.edits == edits; });
        const std::vector<MatchOp>& matches = matched.ops;
        const double matchSeconds = matched.seconds;
        {
            const Bytes oldBytes = RandomBytes(size, 1);
            const Bytes newBytes = EditedCopy(oldBytes, edits, 2000, 7);
            const size_t newSize = newBytes.size();
            if (!WriteWhole(pristine, oldBytes)) {
                std::fprintf(stderr, "cannot write %s\n", pristine.c_str());
                return 1;
            }
            PatchEntry entry;
            entry.relativePath = "\\big.bin";
            entry.oldCrc = CrcOfBytes(oldBytes.data(), oldBytes.size());
            entry.newCrc = CrcOfBytes(newBytes.data(), newBytes.size());
            entry.creationTime = entry.lastWriteTime = 133000000000000000ull;
            size_t inserted = 0;
            for (const MatchOp& m : matches) {
                if (m.kind == MatchOp::Copy) {
                    entry.ops.push_back(PatchOp::CopyOf(m.length, m.offset));
                } else {
                    entry.ops.push_back(PatchOp::InsertOf(Bytes(
                        newBytes.begin() + m.offset, newBytes.begin() + m.offset + m.length)));
                    inserted += m.length;
                }
            }
            if (scenario.difference) {
                entry.ops.clear();
                entry.body = DiffBodyOf(matches, newBytes);
            }
            std::printf("\n%s: file of %zu MiB, %.1f%% of the new version literal, %zu ops, ",
                        scenario.name, mib, 100.0 * double(inserted) / double(newSize),
                        matches.size());
            const Bytes patchData = SerializePatchData({entry});
            entry = PatchEntry();
            if (!WriteWhole(patchPath, patchData)) {
                std::fprintf(stderr, "cannot write %s\n", patchPath.c_str());
                return 1;
            }
            std::printf("patch data %.1f MiB, matched in %.2f s\n",
                        double(patchData.size()) / (1 << 20), matchSeconds);
        }

        // The floor of any entry: the old file proven by its checksum, and a
        // copy of it flushed, which even a body of one whole copy must pay.
        std::printf("round  CopyFileA  +flush  FileCrcOfPath  apply entry  ratio to the copy, "
                    "to the flushed copy, to the floor (checksum + flushed copy)\n");
        std::vector<double> copies, flushedCopies, floors, entries, phases[MomentCount];
        for (int round = 1; round <= rounds; round++) {
            // A fresh installed file, on the disk, so that no write of its
            // own is pending while the round is timed.
            if (!CopyFileA(pristine.c_str(), target.c_str(), FALSE) || !FlushFile(target)) {
                std::fprintf(stderr, "cannot make %s\n", target.c_str());
                return 1;
            }
            CreateDirectoryA(staging.c_str(), nullptr);

            double copySeconds = 0, flushedSeconds = 0;
            const bool copied = TimedCopy(target, copy, false, &copySeconds) &&
                                TimedCopy(target, copy, true, &flushedSeconds);

            double t0 = Now();
            FileCrcOfPath(target.c_str());
            const double crcSeconds = Now() - t0;

            const int result = ApplyFromFile(staging);
            const double applySeconds = Moments[Returned];

            const double floorSeconds = crcSeconds + flushedSeconds;
            std::printf("%5d  %7.3f s  %5.3f s  %11.3f s  %9.3f s  %5.2f  %5.2f  %5.2f%s\n", round,
                        copySeconds, flushedSeconds, crcSeconds, applySeconds,
                        applySeconds / copySeconds, applySeconds / flushedSeconds,
                        applySeconds / floorSeconds,
                        copied && result == FileUpdated ? "" : "  (the entry or the copy FAILED)");
            if (!copied || result != FileUpdated) {
                failures++;
            } else {
                copies.push_back(copySeconds);
                flushedCopies.push_back(flushedSeconds);
                floors.push_back(floorSeconds);
                entries.push_back(applySeconds);
                double previous = 0;
                for (int m = 0; m < MomentCount; m++) {
                    // A moment not passed counts as none: its time goes to the next.
                    if (Moments[m] < 0)
                        continue;
                    phases[m].push_back(Moments[m] - previous);
                    previous = Moments[m];
                }
            }
            DeleteFileA((staging + "\\big.bin").c_str());
            RemoveDirectoryA(staging.c_str());
        }
        if (entries.empty())
            continue;
        // On a machine that is busy with other work, the best round shows
        // what each costs by itself; the median, what it costs as it comes.
        const double copy = Median(copies), flushed = Median(flushedCopies), floor = Median(floors),
                     entry = Median(entries);
        std::printf("median %7.3f s  %5.3f s  %25.3f s  %5.2f  %5.2f  %5.2f\n", copy, flushed,
                    entry, entry / copy, entry / flushed, entry / floor);
        const double bestCopy = *std::min_element(copies.begin(), copies.end()),
                     bestFlushed = *std::min_element(flushedCopies.begin(), flushedCopies.end()),
                     bestFloor = *std::min_element(floors.begin(), floors.end()),
                     bestEntry = *std::min_element(entries.begin(), entries.end());
        std::printf("best   %7.3f s  %5.3f s  %25.3f s  %5.2f  %5.2f  %5.2f\n", bestCopy,
                    bestFlushed, bestEntry, bestEntry / bestCopy, bestEntry / bestFlushed,
                    bestEntry / bestFloor);
        std::printf("where the entry's time goes (median, best of each phase):\n");
        for (int m = 0; m < MomentCount; m++)
            if (!phases[m].empty())
                std::printf("  %-16s %7.3f s %7.3f s\n", PhaseNames[m], Median(phases[m]),
                            *std::min_element(phases[m].begin(), phases[m].end()));
    }
    std::printf("\n(goal: an entry within 1.5 times the copy; no entry can cost less than the "
                "floor)\n");

    DeleteFileA(target.c_str());
    DeleteFileA(pristine.c_str());
    DeleteFileA(patchPath.c_str());
    RemoveDirectoryA(dest.c_str());
    RemoveDirectoryA(root);
    return failures ? 1 : 0;
}
