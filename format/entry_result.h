// The outcome of one patch entry. Bit 15 marks every outcome other than the
// two clean successes, so an OR of results above 0x8000 means "not all clean".
// Portable: the applier produces these, the builder's verify predicts them.
#pragma once
#include "format/log_texts.h"

enum EntryResult {
    AttachedAdded = 0x0001,
    FileUpdated = 0x0002,
    AttachedOverwritten = 0x8001,
    AttachedSkipped = 0x8002,
    AttachedCrcError = 0x8004,
    OriginalMissing = 0x8008,
    OriginalCrcError = 0x8010,
    AlreadyUpdated = 0x8020,
    UpdatedCrcError = 0x8040,
    DataError = 0x8080,
    AccessDenied = 0x8100,
    ReplaceFailed = 0x8101,
};

enum { EntryNotClean = 0x8000 };

// The failures that stop the run when they hit the main file.
inline int IsMainFileFailure(int result) {
    switch (result) {
    case AttachedCrcError:
    case OriginalMissing:
    case OriginalCrcError:
    case UpdatedCrcError:
    case AccessDenied:
    case ReplaceFailed:
        return 1;
    default:
        return 0;
    }
}

// The built-in log text of a result; any unknown value logs as a data error.
inline const char* BuiltInLogText(int result) {
    switch (result) {
    case AttachedAdded:
        return LOG_TEXT_ATTACHED_ADDED;
    case FileUpdated:
        return LOG_TEXT_FILE_UPDATED;
    case AttachedOverwritten:
        return LOG_TEXT_ATTACHED_OVERWRITTEN;
    case AttachedSkipped:
        return LOG_TEXT_ATTACHED_SKIPPED;
    case AttachedCrcError:
        return LOG_TEXT_ATTACHED_CRC_ERROR;
    case OriginalMissing:
        return LOG_TEXT_ORIGINAL_MISSING;
    case OriginalCrcError:
        return LOG_TEXT_ORIGINAL_CRC_ERROR;
    case AlreadyUpdated:
        return LOG_TEXT_ALREADY_UPDATED;
    case UpdatedCrcError:
        return LOG_TEXT_UPDATED_CRC_ERROR;
    case AccessDenied:
    case ReplaceFailed:
        return LOG_TEXT_ACCESS_DENIED;
    default:
        return LOG_TEXT_DATA_ERROR;
    }
}
