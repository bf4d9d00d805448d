// Copies of files that are on the disk, not only in the cache, before any
// other step relies on them: before the original they stand for is replaced,
// before their source is deleted. A power cut drops whatever was written and
// not flushed, and a copy whose name survived can then come back empty.
#pragma once
#include <windows.h>

// Copies source to a temporary name in tempFolder (on target's volume),
// flushes the copy through its own handle, then renames it to target, so
// that target names either nothing or the whole copy. replace: 1 to replace
// a file at target, 0 to fail when there is one. 1 on success; on failure
// no temporary file is left.
int CopyFileDurably(const char* source, const char* target, const char* tempFolder, int replace);

// Test hook: when the environment variable TARVELION_TEST_COPY_FALLBACKS is
// "1" as the first file is staged, hard links and renames of staged files
// are treated as refused, as on volumes and shares that refuse them, so that
// the tests run the copy fallbacks. Read once per process.
int CopyFallbacksForced(void);

// FlushFileBuffers: 1 when the file's bytes are on the disk. Test hook: when
// the environment variable TARVELION_TEST_FLUSH_FAILS is "1" at the call,
// every flush fails, as on a disk that reports an error writing back.
int FlushToDisk(HANDLE file);
