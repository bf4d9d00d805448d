// Moments within one rebuilt entry, between the checkpoints of the run, for
// the apply benchmark's account of where an entry's time goes.
#pragma once

enum EntryPhase {
    EntryPhaseOldChecked, // the installed file's checksum is taken
    EntryPhaseWritten,    // every rebuilt byte is written, none flushed yet
    EntryPhaseFlushed,    // the rebuilt file is on the disk and closed
};

typedef void (*EntryPhaseFunction)(int phase);

// Null in the applier.
extern EntryPhaseFunction EntryPhaseClock;

inline void MarkEntryPhase(int phase) {
    if (EntryPhaseClock)
        EntryPhaseClock(phase);
}
