// The patch data in the workspace, unpacked once for the whole process.
#pragma once

// Unpacks stream 2 (the patch data) into the workspace unless that has been
// done already in this process; 1 when it is there, 0 for failure.
int ExtractPatchData(void);
