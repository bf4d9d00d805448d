// The body of a patched entry, chosen by what it costs once compressed: the
// copy/insert ops the matcher found, one insert of the whole new file, or a
// difference body. Each is compressed on its own as the patch data will be.
// A difference body turns the calls of its literals (format/call_targets.h)
// where its literal section compresses smaller so.
#pragma once
#include "diff/diff_encoder.h"
#include "diff/matcher.h"
#include "format/patch_writer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The copy/insert ops of the entry's file as the matcher finds them with
// the given settings.
using OpsMaker = std::function<std::vector<PatchOp>(const MatchSettings&)>;

// entry holds its header; it leaves with the cheapest of the three bodies
// (the ops on a tie), the ops made by opsOf with match. The whole insert is
// weighed only where the ops insert half the file or more. The cheapest
// parse, the slow part of a build, is left out where the difference body
// compresses to less than 0.9 of the greedy parse's ops: the cheapest parse
// is within 4% of the greedy one on every pair measured. A difference body
// more than 4 times the ops' size (before compression) is taken only where
// it compresses to less than 0.9 of the best other body. Depends on the
// files alone.
void ChooseEntryBody(PatchEntry& entry, const std::vector<uint8_t>& oldBytes,
                     const std::vector<uint8_t>& newBytes, const MatchSettings& match,
                     const OpsMaker& opsOf);

// entry holds its header and the ops of a pair matched window by window;
// it takes diffBody, a difference body of the same pair, in their place
// where that pays by the rule of ChooseEntryBody. The ops' memory goes then,
// the body's otherwise.
void ChooseWindowedBody(PatchEntry& entry, std::vector<uint8_t> diffBody);

// What the sections of a difference body's parts cost compressed, near
// enough to tell which of two parses is cheaper (ChooseFreshMatchMargin).
size_t DiffPartsCost(const DiffBodyParts& parts);

// attached is the attached entry of a new file; it becomes a difference body
// against baseBytes, the old file at basePath, where that compresses alone to
// less than seven eighths of the attached body (the attached file gains more
// from its neighbours in the patch data), and true is returned. Depends on
// the files alone.
bool TakeBaseBody(PatchEntry& attached, const std::string& basePath,
                  const std::vector<uint8_t>& baseBytes, const std::vector<uint8_t>& newBytes);
