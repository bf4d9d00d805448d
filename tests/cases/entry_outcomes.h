// The outcome of one patch entry in each case, as one table for both sides of
// the entry decision: verify's replay runs it natively, the applier's engine
// under wine, against a real folder. Portable: no Windows header.
#pragma once
#include "format/crc32.h"
#include "format/diff_body_writer.h"
#include "format/entry_result.h"
#include "format/patch_writer.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace entry_outcomes {

// A folder's files by relative path ("sub\\a.txt") and their content.
using Files = std::map<std::string, std::string>;

struct Case {
    const char* name;
    Files before;
    std::vector<uint8_t> entry; // the entry's bytes
    int result;
    Files after;
};

inline std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline uint32_t Crc(const std::string& text) {
    BuildCrcTable();
    return CrcOfBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The entry that turns from into to: the bytes they begin with copied, the
// rest inserted.
inline PatchEntry Patched(const std::string& path, const std::string& from, const std::string& to) {
    size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common])
        ++common;
    PatchEntry e;
    e.relativePath = path;
    e.oldCrc = Crc(from);
    e.newCrc = Crc(to);
    if (common > 0)
        e.ops.push_back(PatchOp::CopyOf(static_cast<uint32_t>(common), 0));
    e.ops.push_back(PatchOp::InsertOf(Bytes(to.substr(common))));
    return e;
}

// The difference body that turns from into to: the bytes they begin with
// copied (with zero differences), the rest literal; turnCalls as the writer
// takes it.
inline std::vector<uint8_t> DiffBodyOf(const std::string& from, const std::string& to,
                                       bool turnCalls = false) {
    size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common])
        ++common;
    DiffStep step;
    step.copyLength = static_cast<uint32_t>(common);
    step.literalLength = static_cast<uint32_t>(to.size() - common);
    return WriteDiffBody({step}, std::vector<uint8_t>(common, 0), Bytes(to.substr(common)),
                         turnCalls);
}

// The entry that makes path from the file at basePath holding from, by the
// difference body of DiffBodyOf.
inline PatchEntry FromBase(const std::string& path, const std::string& basePath,
                           const std::string& from, const std::string& to, bool turnCalls = false) {
    PatchEntry e;
    e.relativePath = path;
    e.oldCrc = Crc(from);
    e.newCrc = Crc(to);
    e.body = WriteBaseDiffBody(basePath, DiffBodyOf(from, to, turnCalls));
    return e;
}

// The entry that turns from into to with a difference body whose literals'
// calls are turned.
inline PatchEntry TurnedCalls(const std::string& path, const std::string& from,
                              const std::string& to) {
    PatchEntry e;
    e.relativePath = path;
    e.oldCrc = Crc(from);
    e.newCrc = Crc(to);
    e.body = DiffBodyOf(from, to, true);
    return e;
}

inline std::vector<uint8_t> EntryBytes(const PatchEntry& e) {
    std::vector<uint8_t> data;
    AppendPatchEntry(data, e);
    return data;
}

inline PatchEntry WrongNewCrc(PatchEntry e) {
    e.newCrc ^= 1;
    return e;
}

// The patch data of one entry: its count, then the entry.
inline std::vector<uint8_t> PatchDataOf(const std::vector<uint8_t>& entry) {
    std::vector<uint8_t> data(4 + entry.size(), 0);
    data[0] = 1;
    std::copy(entry.begin(), entry.end(), data.begin() + 4);
    return data;
}

inline std::vector<Case> Cases() {
    const std::string oldText = "hello old world, a few bytes long";
    const std::string newText = "hello new world, a few bytes longer!";
    const PatchEntry update = Patched("\\sub\\a.txt", oldText, newText);
    const PatchEntry overwrite = PatchEntry::Attached("\\c.txt", Bytes("short"));
    // A body that breaks off with an invalid op byte after a good insert.
    std::vector<uint8_t> invalidOp = EntryBytes(update);
    invalidOp.back() = 7;
    invalidOp.push_back(0);
    PatchEntry copyPastOld = update;
    copyPastOld.ops = {PatchOp::CopyOf(4, static_cast<uint32_t>(oldText.size()) - 3)};
    const Files updatable = {{"sub\\a.txt", oldText}};
    const PatchEntry moved = FromBase("\\new\\b.txt", "\\sub\\a.txt", oldText, newText);
    PatchEntry copyPastBase = moved;
    copyPastBase.body = WriteBaseDiffBody(
        "\\sub\\a.txt", WriteDiffBody({DiffStep{0, static_cast<uint32_t>(oldText.size()) + 1, 0}},
                                      std::vector<uint8_t>(oldText.size() + 1, 0), {}));
    // New code whose calls (E8, a near target) the body turns: one whose
    // operand runs past the end of the file stays as it is.
    const std::string call = {'\xE8', '\x10', 0, 0, 0},
                      back = {'\xE8', '\xF0', '\xFF', '\xFF', '\xFF'};
    const std::string newCode = oldText + call + "code" + back + call + "\xE8\x01";
    const PatchEntry turned = TurnedCalls("\\sub\\a.txt", oldText, newCode);
    // Its step count's high byte raised: steps past any data that follows.
    std::vector<uint8_t> turnedTooLong = EntryBytes(turned);
    const size_t body = turnedTooLong.size() - turned.body.size();
    turnedTooLong[body + 4] = 0x40;
    std::vector<uint8_t> unknownKind = EntryBytes(turned);
    unknownKind[body] = BodyDiffCalls + 1;
    return {
        {"calls turned: rebuilt",
         updatable,
         EntryBytes(turned),
         FileUpdated,
         {{"sub\\a.txt", newCode}}},
        {"calls turned: a wrong new checksum", updatable, EntryBytes(WrongNewCrc(turned)),
         UpdatedCrcError, updatable},
        {"calls turned: steps past the data", updatable, turnedTooLong, DataError, updatable},
        {"calls turned: rebuilt from a base file",
         updatable,
         EntryBytes(FromBase("\\new\\b.txt", "\\sub\\a.txt", oldText, newCode, true)),
         AttachedAdded,
         {{"sub\\a.txt", oldText}, {"new\\b.txt", newCode}}},
        {"a body kind past the last", updatable, unknownKind, DataError, updatable},
        {"rebuilt from a base file: created beside it",
         updatable,
         EntryBytes(moved),
         AttachedAdded,
         {{"sub\\a.txt", oldText}, {"new\\b.txt", newText}}},
        {"rebuilt from a base file: a stale target overwritten",
         {{"sub\\a.txt", oldText}, {"new\\b.txt", "stale"}},
         EntryBytes(moved),
         AttachedOverwritten,
         {{"sub\\a.txt", oldText}, {"new\\b.txt", newText}}},
        {"rebuilt from a base file: the target already new, the base gone",
         {{"new\\b.txt", newText}},
         EntryBytes(moved),
         AlreadyUpdated,
         {{"new\\b.txt", newText}}},
        {"rebuilt from a base file: the base missing", {}, EntryBytes(moved), OriginalMissing, {}},
        {"rebuilt from a base file: the base changed",
         {{"sub\\a.txt", "some other version"}},
         EntryBytes(moved),
         OriginalCrcError,
         {{"sub\\a.txt", "some other version"}}},
        {"rebuilt from a base file: a wrong new checksum", updatable,
         EntryBytes(WrongNewCrc(moved)), UpdatedCrcError, updatable},
        {"rebuilt from a base file: a copy past the base", updatable, EntryBytes(copyPastBase),
         DataError, updatable},
        {"a base path that leaves the folder", updatable,
         EntryBytes(FromBase("\\new\\b.txt", "\\..\\sub\\a.txt", oldText, newText)), DataError,
         updatable},
        {"patched file rebuilt",
         updatable,
         EntryBytes(update),
         FileUpdated,
         {{"sub\\a.txt", newText}}},
        {"patched file rebuilt from an empty one",
         {{"e.txt", ""}},
         EntryBytes(Patched("\\e.txt", "", "abc")),
         FileUpdated,
         {{"e.txt", "abc"}}},
        {"missing file: skipped",
         {},
         EntryBytes(Patched("\\deep\\er\\m.txt", oldText, newText)),
         OriginalMissing,
         {}},
        {"a third version: untouched",
         {{"sub\\a.txt", "some other version"}},
         EntryBytes(update),
         OriginalCrcError,
         {{"sub\\a.txt", "some other version"}}},
        {"already the new version",
         {{"sub\\a.txt", newText}},
         EntryBytes(update),
         AlreadyUpdated,
         {{"sub\\a.txt", newText}}},
        {"rebuilt file fails its checksum: installed file untouched", updatable,
         EntryBytes(WrongNewCrc(update)), UpdatedCrcError, updatable},
        {"invalid op byte in the middle of the body", updatable, invalidOp, DataError, updatable},
        {"copy op beyond the old file", updatable, EntryBytes(copyPastOld), DataError, updatable},
        {"a path that leaves the folder",
         {},
         EntryBytes(PatchEntry::Attached("\\..\\escape.txt", Bytes("x"))),
         DataError,
         {}},
        {"a patched path with a device name", updatable,
         EntryBytes(Patched("\\sub\\NUL.txt", oldText, newText)), DataError, updatable},
        {"attached file added",
         {},
         EntryBytes(PatchEntry::Attached("\\new\\n.bin", Bytes("n"))),
         AttachedAdded,
         {{"new\\n.bin", "n"}}},
        {"attached file overwrites a longer one",
         {{"c.txt", "a much longer old content"}},
         EntryBytes(overwrite),
         AttachedOverwritten,
         {{"c.txt", "short"}}},
        {"attached file that already holds these bytes",
         {{"c.txt", "short"}},
         EntryBytes(overwrite),
         AlreadyUpdated,
         {{"c.txt", "short"}}},
        {"attached bytes with a wrong checksum: nothing written",
         {},
         EntryBytes(WrongNewCrc(overwrite)),
         AttachedCrcError,
         {}},
        {"attached bytes with a wrong checksum: existing file kept",
         {{"c.txt", "old"}},
         EntryBytes(WrongNewCrc(overwrite)),
         AttachedCrcError,
         {{"c.txt", "old"}}},
        {"a header cut short", {}, std::vector<uint8_t>{1, 2, 3}, DataError, {}},
    };
}

} // namespace entry_outcomes
