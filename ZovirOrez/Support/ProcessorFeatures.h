// Whether the processor lets this program use its widest registers, asked of the processor itself the first
// time a caller needs to know: the compiler's own test (__builtin_cpu_supports) would bring its start-up
// probe of the processor into every program, which the bridge would pay at each start, and the C library's
// table of features has a header only its own compiler reads.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

namespace vidav {

/// Whether AVX2 instructions may run here: the processor has them, and the system saves the 256-bit
/// registers at every switch between threads (without that, the first such instruction faults).
inline bool processorHasAVX2() {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7 || __get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    constexpr unsigned int osSavesState = 1u << 27; // OSXSAVE: the system enabled XGETBV
    constexpr unsigned int avx = 1u << 28;
    if ((ecx & (osSavesState | avx)) != (osSavesState | avx))
        return false;
    unsigned int savedLow = 0, savedHigh = 0;
    __asm__("xgetbv" : "=a"(savedLow), "=d"(savedHigh) : "c"(0));
    constexpr unsigned int sseAndAVXState = 0x6; // XMM and YMM state, both saved
    if ((savedLow & sseAndAVXState) != sseAndAVXState)
        return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    constexpr unsigned int avx2 = 1u << 5;
    return (ebx & avx2) != 0;
}

} // namespace vidav
#endif
