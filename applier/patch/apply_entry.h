// Applying one patch entry to the destination folder of the running update.
#pragma once
#include <windows.h>
#include "format/patch_data.h"
#include "patch/run_target.h"

struct UpdateJob;

// Applies the entry at the cursor and moves the cursor to the next entry
// (except after DataError). Returns the EntryResult, ORed into ResultSummary.
// The job, when given, answers the overwrite question of a run without Silence.
int ApplyPatchEntry(PatchCursor* cursor, const char* stagingFolder, const UpdateJob* job);
