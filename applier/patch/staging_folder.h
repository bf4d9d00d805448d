// The staging folder of an update run: BAKxxxx.tmp in the destination folder,
// holding the previous version of every file the run replaces, under its
// relative path, until the run is over.
//
// A small marker file at its top makes it recognisable after the process was
// killed, so that a later run can take over what it holds:
//
//   Tarvelion staging folder\r\n
//   patch data XXXXXXXX\r\n          checksum of the run's patch data
//   open\r\n  or  done\r\n           done: the run completed; the staged
//                                     files are old versions to keep or drop
//   backup FOLDER\r\n                where a completed run keeps them
//                                     ("" when no backup was asked for)
//
// A running applier holds its marker open without sharing write access, so
// that no other applier takes its folder for an abandoned one.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "patch/backup_folder.h"

struct StagingFolder {
    char path[MAX_PATH]; // "" when the run has none
    HANDLE marker;
    int committed;
};

// Reserves the folder's name (a temporary name with the prefix BAK), makes
// the folder and its marker. 1 on success; 0 with path "" when no staging
// folder could be made: the run then replaces nothing.
int OpenStagingFolder(StagingFolder* staging, const char* destination, uint32_t patchCrc,
                      const char* backupFolder);
// Takes over what interrupted runs left in the destination, before the first
// entry: the previous versions staged by a run that did not complete move
// into this run's staging folder (an earlier staged copy of the same file
// wins, being the older one); those of a completed run go to its backup
// folder, or are dropped when it had none; their temporary files are
// deleted. A folder of a run that is still going is left alone.
void TakeOverInterruptedRuns(StagingFolder* staging, const char* destination);
// Records in the marker that the run completed: from now on the staged files
// are old versions of a finished update, never to be put back.
void CommitStagingFolder(StagingFolder* staging);
// Closes the marker. Without files left below it, the marker and the folder
// are removed (1); otherwise both stay for a later run to take over (0).
int CloseStagingFolder(StagingFolder* staging);
