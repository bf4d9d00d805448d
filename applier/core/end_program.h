// Ending the program in order: the exit routine (ExitCleanup) runs.
#pragma once

// Ends the process with exit code 0; the exit routine runs.
void EndProgram(void);
