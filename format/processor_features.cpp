#include "format/processor_features.h"

#if PROCESSOR_IS_X86
#include <cpuid.h>
#endif

namespace {

// Set beside the features once they are known, so that a processor with none
// of them is not asked again.
const unsigned FeaturesKnown = 0x80000000u;
// Read and written whole (relaxed atomics, plain moves on x86): threads that
// ask at once each store the same answer.
unsigned KnownFeatures;

// What the processor has, FeaturesKnown among it.
unsigned AskProcessor(void) {
    unsigned features = FeaturesKnown;
#if PROCESSOR_IS_X86
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        if (edx & bit_SSE2)
            features |= ProcessorSse2;
        if (ecx & bit_SSE4_1)
            features |= ProcessorSse41;
        if (ecx & bit_PCLMUL)
            features |= ProcessorPclmul;
    }
#endif
    return features;
}

} // namespace

unsigned ProcessorFeatures(void) {
    unsigned known = __atomic_load_n(&KnownFeatures, __ATOMIC_RELAXED);
    if (!(known & FeaturesKnown)) {
        known = AskProcessor();
        __atomic_store_n(&KnownFeatures, known, __ATOMIC_RELAXED);
    }
    return known & ~FeaturesKnown;
}
