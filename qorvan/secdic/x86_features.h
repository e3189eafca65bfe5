// What the x86 engines of the primitives need from the compiler and from the
// CPU: a function compiled for instructions beyond the build's baseline runs
// only after the CPU has been asked whether it has them. For the primitives
// and the tool's text scan.
#ifndef QORVAN_SECDIC_X86_FEATURES_H
#define QORVAN_SECDIC_X86_FEATURES_H

#if defined(__i386__) || defined(__x86_64__)
#define QORVAN_X86 1

// Compiles one function for the named extensions, as GCC and Clang spell them.
#define QORVAN_X86_TARGET(extensions) __attribute__((target(extensions)))

// For an engine's entry points: 32-bit Windows keeps the stack 4-byte aligned,
// so realign it for the spills of 16-byte registers.
#if defined(__i386__)
#define QORVAN_X86_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define QORVAN_X86_ALIGN_STACK
#endif

// The AES instructions and SSE2: QORVAN_X86_TARGET("aes,sse2").
bool X86HasAesInstructions();
// The SHA extensions and the SSSE3/SSE4.1 shuffles around them:
// QORVAN_X86_TARGET("sha,sse4.1,ssse3").
bool X86HasShaExtensions();
// The SSSE3 shuffles: QORVAN_X86_TARGET("ssse3").
bool X86HasSsse3();

#endif

#endif
