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

// An outcome's line in the update log: the number of its text in the
// applier's string table (a language table may translate it under "ID" and
// that number) and the built-in wording. Two results share text 260.
// Texts 261 to LastRunLogText are the run's own lines (a previous version
// kept in the staging folder, patch data changed after unpacking, no memory
// to read it); every log
// line, either kind, is read into a buffer of one path's room.
enum { FirstLogText = 250, LastLogText = 260, LastRunLogText = 264 };
struct LogText {
    int result;
    int number;
    const char* builtIn;
};

inline const LogText& LogTextOf(int result) {
    static const LogText texts[] = {
        {AttachedAdded, 251, LOG_TEXT_ATTACHED_ADDED},
        {FileUpdated, 250, LOG_TEXT_FILE_UPDATED},
        {AttachedOverwritten, 252, LOG_TEXT_ATTACHED_OVERWRITTEN},
        {AttachedSkipped, 253, LOG_TEXT_ATTACHED_SKIPPED},
        {AttachedCrcError, 254, LOG_TEXT_ATTACHED_CRC_ERROR},
        {OriginalMissing, 255, LOG_TEXT_ORIGINAL_MISSING},
        {OriginalCrcError, 256, LOG_TEXT_ORIGINAL_CRC_ERROR},
        {AlreadyUpdated, 259, LOG_TEXT_ALREADY_UPDATED},
        {UpdatedCrcError, 257, LOG_TEXT_UPDATED_CRC_ERROR},
        {AccessDenied, 260, LOG_TEXT_ACCESS_DENIED},
        {ReplaceFailed, 260, LOG_TEXT_ACCESS_DENIED},
        {DataError, 258, LOG_TEXT_DATA_ERROR},
    };
    for (const LogText& text : texts)
        if (text.result == result)
            return text;
    // Any unknown value logs as a data error.
    return texts[sizeof texts / sizeof texts[0] - 1];
}

// The path as its log line shows it: without its leading backslash.
inline const char* LoggedPath(const char* relativePath) {
    return relativePath[0] == '\\' ? relativePath + 1 : relativePath;
}

// The lengths of the fixed pieces of a log line.
enum {
    LogLineSeparatorLength = sizeof LOG_LINE_SEPARATOR - 1,
    LogLineEndLength = sizeof LOG_LINE_END - 1
};

inline const char* BuiltInLogText(int result) {
    return LogTextOf(result).builtIn;
}
