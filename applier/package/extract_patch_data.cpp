#include "package/extract_patch_data.h"

#include "package/extract_stream.h"

int ExtractPatchData(void) {
    // Whoever needs it first unpacks it: the splash, else the Destination
    // page's check, else the progress dialog. A failure ends the program.
    static int unpacked;
    if (!unpacked)
        unpacked = ExtractStream(2);
    return unpacked;
}
