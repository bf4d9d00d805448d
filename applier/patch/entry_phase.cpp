/*
 * Defines the one phase hook that MarkEntryPhase calls, once something assigns it.
 */
#include "patch/entry_phase.h"

// Static storage starts it null, so every phase mark does nothing until then.
EntryPhaseFunction EntryPhaseClock;
