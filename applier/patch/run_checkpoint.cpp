/*
 * Holds the checkpoint routine, which stays null unless a test installs one.
 */
#include "patch/run_checkpoint.h"

RunCheckpointFunction RunCheckpoint;
