#include "patch/update_log.h"

#include "core/state.h"
#include "patch/entry_result.h"
#include "patch/update_job.h"
#include "resource.h"
#include "text/text.h"

#include <shlwapi.h>

// The log texts' numbers in format/entry_result.h are the string table's.
static_assert(IDS_LOG_FILE_UPDATED == 250 && IDS_LOG_ATTACHED_ADDED == 251 &&
                  IDS_LOG_ATTACHED_OVERWRITTEN == 252 && IDS_LOG_ATTACHED_SKIPPED == 253 &&
                  IDS_LOG_ATTACHED_CRC_ERROR == 254 && IDS_LOG_ORIGINAL_MISSING == 255 &&
                  IDS_LOG_ORIGINAL_CRC_ERROR == 256 && IDS_LOG_UPDATED_CRC_ERROR == 257 &&
                  IDS_LOG_DATA_ERROR == 258 && IDS_LOG_ALREADY_UPDATED == 259 &&
                  IDS_LOG_ACCESS_DENIED == 260 && IDS_LOG_NOT_RESTORED == 261 &&
                  IDS_LOG_NOT_BACKED_UP == 262 && IDS_LOG_PATCH_DATA_CHANGED == 263 &&
                  IDS_LOG_OUT_OF_MEMORY == LastRunLogText,
              "log text numbers");

static void WritePiece(HANDLE log, const char* bytes, int length) {
    DWORD written;
    WriteFile(log, bytes, static_cast<DWORD>(length), &written, NULL);
}

void WriteLogText(const char* relativePath, UINT textNumber, HANDLE log) {
    const char* path = LoggedPath(relativePath);
    char text[TextRoom];
    text[0] = 0;
    LoadText(textNumber, text, TextRoom);

    // The line is written whole, whatever its length, in one write when the
    // heap allows, so a reader never sees half a line.
    int pathLength = lstrlenA(path), textLength = lstrlenA(text);
    int length = pathLength + LogLineSeparatorLength + textLength + LogLineEndLength;
    char* line = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(length)));
    if (line) {
        CopyMemory(line, path, pathLength);
        CopyMemory(line + pathLength, LOG_LINE_SEPARATOR, LogLineSeparatorLength);
        CopyMemory(line + pathLength + LogLineSeparatorLength, text, textLength);
        CopyMemory(line + length - LogLineEndLength, LOG_LINE_END, LogLineEndLength);
        WritePiece(log, line, length);
        HeapFree(GetProcessHeap(), 0, line);
    } else {
        WritePiece(log, path, pathLength);
        WritePiece(log, LOG_LINE_SEPARATOR, LogLineSeparatorLength);
        WritePiece(log, text, textLength);
        WritePiece(log, LOG_LINE_END, LogLineEndLength);
    }
}

void WriteLogLine(const char* relativePath, int result, HANDLE log) {
    WriteLogText(relativePath, static_cast<UINT>(LogTextOf(result).number), log);
    // The line that tells why an entry failed is what support asks for
    // after a run that went wrong; it goes to the disk at once, not at the
    // end of a run that may never come.
    if (result == DataError || IsMainFileFailure(result))
        FlushFileBuffers(log);
    if (!CurrentJob)
        return;
    int onMainFile = MainFileName[0] && lstrcmpiA(PathFindFileNameA(relativePath),
                                                  PathFindFileNameA(MainFileName)) == 0;
    int state = RunStateAfterEntry(result, onMainFile);
    if (state != RunGoing)
        CurrentJob->runState.store(state);
}

void CloseUpdateLog(HANDLE log) {
    if (log == INVALID_HANDLE_VALUE)
        return;
    FlushFileBuffers(log);
    CloseHandle(log);
}
