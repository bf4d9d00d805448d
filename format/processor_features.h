// What the processor can run beyond the instructions that every build may
// assume: the checksum folds with carry-less multiplication where it can, and
// the difference body adds sixteen bytes at a time. Both ask here, so that the
// processor is asked once, in one place. Portable: where the processor is not
// an x86 the answer is none of them, and the callers take their plain paths.
#pragma once

// 1 where the compiler can reach x86 intrinsics, so that the fast paths are
// compiled at all; whether this processor runs them is ProcessorHas's answer.
#if defined(__i386__) || defined(__x86_64__)
#define PROCESSOR_IS_X86 1
#else
#define PROCESSOR_IS_X86 0
#endif

enum ProcessorFeature {
    ProcessorSse2 = 1,
    ProcessorSse41 = 2,
    ProcessorPclmul = 4,
};

// The ProcessorFeature bits of this processor, asked on the first call and
// kept; 0 where the processor is not an x86.
unsigned ProcessorFeatures(void);
// 1 when the processor has every feature of the mask, else 0.
inline int ProcessorHas(unsigned mask) {
    return (ProcessorFeatures() & mask) == mask;
}
