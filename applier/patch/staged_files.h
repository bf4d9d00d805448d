// What becomes of the previous versions in a staging folder when a run ends:
// put back over the destination (rollback), moved into the backup folder, or
// dropped. Each file is moved by one rename, so a staged hard link costs
// nothing and a kill at any moment leaves every file whole: either still in
// the staging folder or in its new place. A staged file is deleted only once
// its content is safe elsewhere.
#pragma once
#include <windows.h>

// Puts every staged file back at its place below destination. 1 when every
// one was put back; the others stay in the staging folder.
int RestoreStagedFiles(const char* staging, const char* destination);
// Moves every staged file to its place below backupFolder, making the folders
// on the way (all of them, the backup folder and its parents included) and
// replacing same-named files of an earlier backup. 1 when every one moved.
int BackUpStagedFiles(const char* staging, const char* backupFolder);
// Deletes every staged file but the marker.
void DropStagedFiles(const char* staging);
// Writes one log line per file still in the staging folder (the marker
// aside), with text textNumber; returns how many there were.
int LogStagedFilesLeft(const char* staging, UINT textNumber, HANDLE log);

// Puts the file staged at source in target's place, replacing what is there:
// one rename, or, where the rename is refused, a copy to a temporary name in
// tempFolder renamed into place. The source goes only once that succeeded.
int PutFileInPlace(const char* source, const char* target, const char* tempFolder);
