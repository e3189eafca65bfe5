// The game's fixed places, assembled where the game has them.
//
// GNU ld's PE script puts `.init` input sections first in `.text`, and the
// executable is linked at 0x400000 with no base relocations, so offset 0 of
// this section is address 0x401000 and `.org ADDRESS - CODE_START` puts
// ADDRESS exactly where it belongs. The addresses are literals here because the
// assembler cannot read game_build.h; game_host_tests checks every label below
// against that header's constants at run time.
//
// Gaps are filled with CC (INT3) so that a stray jump stops at once; 90 (NOP)
// fills only where execution runs on into the next fixed place.

    .intel_syntax noprefix
    .section .init, "ax"

    .set CODE_START, 0x401000             // kGameCodeStart

    .globl _HostGameCodeStart
_HostGameCodeStart:

// cdecl int32_t HostCallTextSite(void* interpreter, uint32_t argument)
// Calls the text routine the way the game's interpreter does, through the
// call site below: argument on the stack, the object in ECX, and the callee
// removes the argument (thiscall). ESI, which every callee keeps, holds ESP
// from before the push; the result is ESP after the call minus that value,
// 0 when the callee removed exactly its one argument. ESP is restored from
// ESI either way, so a callee of the wrong convention is reported, not fatal.
    .org 0x4019F0 - CODE_START, 0xCC
    .globl _HostCallTextSite
_HostCallTextSite:
    push esi                              // 56
    mov esi, esp                          // 89 E6
    push dword ptr [esi + 12]             // FF 76 0C: the argument
    mov ecx, [esi + 8]                    // 8B 4E 08: the interpreter object
    .org 0x401A00 - CODE_START, 0x90      // NOPs: execution runs into the call site

// 0x401A00, kTextCallSite: E8 FB 28 00 00, CALL rel32 to 0x404300. The
// displacement at 0x401A01 counts from 0x401A05 (0x404300 - 0x401A05 = 0x28FB)
// and is the only part the translation layer rewrites.
    .globl _HostTextCallSite
_HostTextCallSite:
#ifdef QORVAN_HOST_OTHER_BUILD
    call _HostOtherTextRoutine            // E8 FB 29 00 00: another build's text routine
#else
    call _HostTextRoutine                 // E8 FB 28 00 00
#endif
    mov eax, esp                          // 89 E0
    sub eax, esi                          // 29 F0: the stack drift
    mov esp, esi                          // 89 F4
    pop esi                               // 5E
    ret                                   // C3

// 0x404300, kHostTextRoutine: thiscall, one stack argument. E9 rel32: JMP to
// the C++ routine, which leaves ECX and the stack exactly as the caller set
// them up, so the C++ routine (also thiscall) returns straight to the caller.
    .org 0x404300 - CODE_START, 0xCC
    .globl _HostTextRoutine
_HostTextRoutine:
    jmp _HostTextRoutineImpl              // E9 xx xx xx xx

// 0x404400: another build's text routine, the same routine at another place.
// Only the other build's call site reaches it.
    .org 0x404400 - CODE_START, 0xCC
    .globl _HostOtherTextRoutine
_HostOtherTextRoutine:
    jmp _HostTextRoutineImpl              // E9 xx xx xx xx

// 0x453000: end of the game's code range (kGameCodeStart + kGameCodeBytes).
// The translation layer leaves everything below it execute-read.
    .org 0x453000 - CODE_START, 0xCC
    .globl _HostGameCodeEnd
_HostGameCodeEnd:

// The page of the import slots, 0x46E000..0x46F000: beyond the code range, and
// a page of its own, so that making it read-write at start-up (game_layout.cpp)
// touches no code. The slots live in this section rather than in one placed
// with --section-start because `.text` follows `.init` immediately and the
// test programs' own code is larger than the room below 0x46E000.
    .org 0x46E000 - CODE_START, 0
    .globl _HostSlotPage
_HostSlotPage:

// 0x46E2C0, kMessageBoxASlot, and 0x46E2C4, kPeekMessageASlot: the game's
// import slots, 32-bit words holding the functions' addresses. They are filled
// at start-up from user32, since they are not real import thunks.
    .org 0x46E2C0 - CODE_START, 0
    .globl _HostMessageBoxASlot
_HostMessageBoxASlot:
    .long 0
    .globl _HostPeekMessageASlot
_HostPeekMessageASlot:
    .long 0

// The page ends with the section: the compiled code starts on the next page.
    .org 0x46F000 - CODE_START, 0
    .globl _HostSlotPageEnd
_HostSlotPageEnd:

// cdecl int32_t HostCallStdcall(const void* function, const uint32_t* arguments,
//                               uint32_t count, uint32_t* result)
// Calls `function` with `count` 32-bit arguments as a standard call (the
// callee removes them), stores EAX in *result and returns the stack drift as
// HostCallTextSite does: a function of the wrong convention is reported, and
// ESP restored, where a compiler's frame pointer would hide the imbalance.
// It needs no fixed address, so it lives in ordinary `.text`.
    .text
    .globl _HostCallStdcall
_HostCallStdcall:
    push esi
    mov esi, esp
    mov ecx, [esi + 16]                   // count
    mov edx, [esi + 12]                   // arguments
1:
    test ecx, ecx
    jz 2f
    push dword ptr [edx + ecx * 4 - 4]    // the last argument first
    dec ecx
    jmp 1b
2:
    call dword ptr [esi + 8]
    mov ecx, [esi + 20]
    mov [ecx], eax
    mov eax, esp
    sub eax, esi
    mov esp, esi
    pop esi
    ret
