// The libFuzzer entry of one target; the build names its body.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TARVELION_FUZZ_BODY(data, size);
    return 0;
}
