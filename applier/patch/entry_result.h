// The outcome of one patch entry (the codes are portable, format/), and the
// run's summary of them.
#pragma once
#include "format/entry_result.h"

// The OR of every result of the run; 0 at process start, never reset.
extern unsigned int ResultSummary;
