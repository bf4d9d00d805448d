// Named moments of an update run. The applier passes them by; the kill tests
// install a routine that stops the process at a chosen one, to prove that a
// run killed at that moment loses no file.
#pragma once

enum RunCheckpointKind {
    CheckpointRecovered,  // an interrupted run's leftovers are folded in; no entry begun
    CheckpointEntryBegun, // path: the entry's relative path
    CheckpointRebuilt,    // the rebuilt file is verified, nothing staged yet
    CheckpointStaged,     // the installed file is staged, not yet replaced
    CheckpointReplaced,   // the entry's file is in place
    CheckpointRestoring,  // path: a staged file about to be put back (rollback)
    CheckpointBackingUp,  // path: a staged file about to go to the backup folder
    CheckpointFinished,   // the staging folder is gone or kept; the report follows
};

typedef void (*RunCheckpointFunction)(int checkpoint, const char* path);

// Null in the applier.
extern RunCheckpointFunction RunCheckpoint;

inline void PassCheckpoint(int checkpoint, const char* path) {
    if (RunCheckpoint)
        RunCheckpoint(checkpoint, path);
}
