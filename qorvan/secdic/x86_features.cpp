/*
 * Asks CPUID for the feature bits each x86 engine needs: leaf 1 for AES and the SSE family, leaf 7
 * for SHA. A CPU without the leaf counts as lacking the feature.
 */
#include "x86_features.h"

#ifdef QORVAN_X86

#include <cpuid.h>

bool X86HasAesInstructions() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & bit_AES) != 0 && (edx & bit_SSE2) != 0;
}

bool X86HasShaExtensions() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const bool shuffles = (ecx & bit_SSSE3) != 0 && (ecx & bit_SSE4_1) != 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return shuffles && (ebx & bit_SHA) != 0;
}

bool X86HasSsse3() {
    unsigned eax, ebx, ecx, edx;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_SSSE3) != 0;
}

#endif
