// The decision of one patch entry: which outcome (format/entry_result.h) in
// which case, which bodies are walked past without being applied, and when
// an outcome stops the run. The applier carries it out on the destination
// folder, the builder's verify on a folder in memory; both run this one
// routine, so verify cannot predict a log the applier no longer writes.
// Portable: no Windows header.
#pragma once
#include "format/entry_result.h"
#include "format/patch_data.h"

// The state of an update run: 1 going or completed, 0 cancelled, -1 the main
// file failed, -2 a data error, -3 the memory to read the patch data could
// not be had.
enum RunStateValue {
    RunGoing = 1,
    RunCancelled = 0,
    RunMainFileFailed = -1,
    RunDataError = -2,
    RunOutOfMemory = -3
};

// The installed file an entry names, as the folder sees it.
enum EntryTargetKind { EntryTargetMissing, EntryTargetFile, EntryTargetFolder };

// The old file a rebuilt body reads.
enum EntryOldFileState { EntryOldOpen, EntryOldMissing, EntryOldDenied };

// What the decision asks of the folder being updated. Every routine gets the
// context; each answers for the entry that prepare last took.
struct EntryFolder {
    void* context;
    // Takes the entry (its path is contained): its target and staged names
    // and its folders. 0 when its path does not fit the folder's buffers.
    int (*prepare)(void* context, const PatchEntryHeader* entry);

    // An attached body.
    int (*targetKind)(void* context);
    // 1 when the target file already holds exactly the size bytes at the
    // cursor (whose checksum is crc): its size and checksum are theirs. The
    // cursor is null for a body rebuilt from a base file.
    int (*holdsBytes)(void* context, const PatchCursor* bytes, uint32_t size, uint32_t crc);
    // 1 when the installed file may be overwritten: silently, or the user said yes.
    int (*mayOverwrite)(void* context);
    // Puts the size bytes at the cursor in the target's place (existed: an
    // installed file is replaced, with a way back); 1 when they are in place.
    int (*placeAttached)(void* context, const PatchCursor* bytes, uint32_t size, int existed);

    // A body that rebuilds the old file. openOld gives the old file's
    // checksum; accessOld the way to read it by offset (0 when it cannot be
    // read so). closeOld is called once after a successful openOld, whatever
    // follows.
    int (*openOld)(void* context, uint32_t* crc);
    int (*accessOld)(void* context, OldFileAccess* old);
    void (*closeOld)(void* context);
    // The rebuilt file: opened (0 when it cannot be), written piece by piece
    // (0 once a write fails or it is not open), closed, then checked and put
    // in place, or dropped.
    int (*openRebuilt)(void* context);
    PatchWriter writeRebuilt;
    void (*closeRebuilt)(void* context);
    uint32_t (*rebuiltCrc)(void* context);
    // Puts the rebuilt file in the target's place (existed: as placeAttached
    // says), with a way back; 1 when done.
    int (*placeRebuilt)(void* context, int existed);
    void (*dropRebuilt)(void* context);

    // A body rebuilt from a file at another path (contained, relative to the
    // folder): opens it as the old file that accessOld and closeOld then
    // serve, with the answers of openOld. It is read, never written.
    int (*openBase)(void* context, const char* relativePath, uint32_t* crc);
};

// Decides the entry at the cursor and carries it out through folder; moves
// the cursor to the next entry (except after DataError). Returns the
// EntryResult.
int DecideEntry(PatchCursor* cursor, const EntryFolder* folder);

// The run state after an entry's outcome: a data error stops the run (-2), a
// failure of the main file too (-1), onMainFile telling whether the entry's
// file name is the main file's. Otherwise the run goes on (1).
int RunStateAfterEntry(int result, int onMainFile);
