# Functions with known bytes for madchook's tests, exported by
# madchook_test_targets.dll. Every byte that a test depends on is spelled out,
# so that the assembler cannot pick another encoding.
# Unless noted, each is cdecl int f(int a, int b) returning a + b.

    .text

# mov edi,edi; push ebp; mov ebp,esp: the hot-patch prologue, five bytes.
.macro hot_patch_add name
    .globl _\name
_\name:
    .byte 0x8B, 0xFF            # mov edi,edi
    .byte 0x55                  # push ebp
    .byte 0x8B, 0xEC            # mov ebp,esp
    .byte 0x8B, 0x45, 0x08      # mov eax,[ebp+8]
    .byte 0x03, 0x45, 0x0C      # add eax,[ebp+12]
    .byte 0x5D                  # pop ebp
    .byte 0xC3                  # ret
.endm

# Entries that begin on a 16-byte boundary: the jump lies in one aligned qword.
.macro aligned_add name
    .p2align 4, 0xCC
    hot_patch_add \name
.endm

    aligned_add target_imported
    aligned_add target_looped_aligned
    aligned_add target_stopped_after_mov
    aligned_add target_stopped_after_push
    aligned_add target_via_rel32
    aligned_add target_via_rel8
    aligned_add target_via_slot
    aligned_add target_hooked_twice

# An entry at 6 past a 16-byte boundary: its five bytes straddle two qwords.
    .p2align 4, 0xCC
    .fill 6, 1, 0xCC
    hot_patch_add target_looped_straddling

# Jump stubs: a hook must follow them to the function they lead to.
    .p2align 4, 0xCC
    .globl _stub_rel32
_stub_rel32:
    .byte 0xE9                  # jmp rel32
    .long _target_via_rel32 - (. + 4)

    .globl _stub_rel8
_stub_rel8:
    .byte 0xEB                  # jmp rel8
    .byte _target_via_rel8 - (. + 1)

    .globl _stub_indirect
_stub_indirect:
    .byte 0xFF, 0x25            # jmp [slot]
    .long slot_via_slot

# A stub to a function that a test hooks, then hooks again through the stub.
    .p2align 4, 0xCC
    .globl _stub_to_hooked_twice
_stub_to_hooked_twice:
    .byte 0xE9                  # jmp rel32
    .long _target_hooked_twice - (. + 4)

# Prologues that cannot be moved.
    .p2align 4, 0xCC
    .globl _refuse_call_first
_refuse_call_first:
    .byte 0xE8                  # call rel32 to the add below
    .long refuse_call_add - (. + 4)
    .byte 0xC3                  # ret
refuse_call_add:
    .byte 0x8B, 0x44, 0x24, 0x08  # mov eax,[esp+8]
    .byte 0x03, 0x44, 0x24, 0x0C  # add eax,[esp+12]
    .byte 0xC3                  # ret

    .p2align 4, 0xCC
    .globl _refuse_jcc_in_prologue
_refuse_jcc_in_prologue:
    .byte 0x55                  # push ebp
    .byte 0x85, 0xC0            # test eax,eax
    .byte 0x74, 0x00            # je +0
    .byte 0x5D                  # pop ebp
    .byte 0x8B, 0x44, 0x24, 0x04  # mov eax,[esp+4]
    .byte 0x03, 0x44, 0x24, 0x08  # add eax,[esp+8]
    .byte 0xC3                  # ret

    .p2align 4, 0xCC
    .globl _refuse_jecxz_first
_refuse_jecxz_first:
    .byte 0xE3, 0x00            # jecxz +0
    .byte 0x8B, 0x44, 0x24, 0x04  # mov eax,[esp+4]
    .byte 0x03, 0x44, 0x24, 0x08  # add eax,[esp+8]
    .byte 0xC3                  # ret

# Shorter than the jump: the bytes after its ret belong to someone else.
    .p2align 4, 0xCC
    .globl _refuse_short
_refuse_short:
    .byte 0x31, 0xC0            # xor eax,eax
    .byte 0xC3                  # ret
    .byte 0x90, 0x90, 0x90, 0x90, 0x90

    .p2align 4, 0xCC
    .globl _refuse_register_jump
_refuse_register_jump:
    .byte 0x8B, 0xC1            # mov eax,ecx
    .byte 0xFF, 0xE0            # jmp eax
    .byte 0xC3, 0xC3

    .p2align 4, 0xCC
    .globl _refuse_unknown
_refuse_unknown:
    .byte 0x0F, 0x0B            # ud2
    .byte 0x90, 0x90, 0x90, 0x90

    .p2align 4, 0xCC
    .globl _refuse_stub_to_call
_refuse_stub_to_call:
    .byte 0xE9                  # jmp rel32 to a prologue that calls
    .long _refuse_call_first - (. + 4)

# A replacement that a hook may move like any other function: the hot-patch
# prologue first. It returns what the next-hook entry in replacement_next
# returns, plus 1000, and counts its calls in replacement_calls.
    .p2align 4, 0xCC
    .globl _replacement_add
_replacement_add:
    .byte 0x8B, 0xFF            # mov edi,edi
    .byte 0x55                  # push ebp
    .byte 0x8B, 0xEC            # mov ebp,esp
    lock incl _replacement_calls
    pushl 12(%ebp)
    pushl 8(%ebp)
    call *_replacement_next
    addl $8, %esp
    addl $1000, %eax
    pop %ebp
    ret

# The return address for a thread sent into a function by a test: its result
# becomes the thread's exit code.
    .p2align 4, 0xCC
    .globl _exit_thread_with_eax
_exit_thread_with_eax:
    push %eax
    call *__imp__ExitThread@4

    .data
    .p2align 2
slot_via_slot:
    .long _target_via_slot

    .globl _replacement_next
_replacement_next:
    .long 0

    .globl _replacement_calls
_replacement_calls:
    .long 0
