// Lengths of the 32-bit x86 instructions that function prologues begin with,
// and whether each may be copied elsewhere and still do the same thing. Pure
// byte logic: it builds and is tested natively as well.
#ifndef QORVAN_MADCHOOK_X86_LENGTH_H
#define QORVAN_MADCHOOK_X86_LENGTH_H

#include <cstddef>
#include <cstdint>

namespace madchook {

enum class Verdict {
    Movable,         // runs the same from any address
    RelativeBranch,  // E8/E9/EB/Jcc/LOOP/JECXZ: the target moves with the instruction
    Return,          // the function may end here: the bytes after it are not its own
    IndirectBranch,  // JMP/CALL through a register or memory: control leaves the patch area
    Unknown,         // a form this decoder does not know
    Truncated,       // runs past the bytes given
};

struct Instruction {
    Verdict verdict;
    std::size_t length;  // 0 unless Movable
};

// The instruction at code, of which `available` bytes may be read.
Instruction DecodeInstruction(const std::uint8_t* code, std::size_t available);

// The whole instructions from code that cover at least `needed` bytes: their
// total length when each is Movable, else the verdict of the first that is not
// (and length 0).
Instruction MovableSpan(const std::uint8_t* code, std::size_t available, std::size_t needed);

enum class StubKind {
    None,      // the code does not begin with an unconditional jump
    Relative,  // E9 rel32 or EB rel8: target is the address jumped to
    Indirect,  // FF 25 disp32 (JMP [disp32]): target is the address of the slot holding it
};

struct JumpStub {
    StubKind kind;
    std::uint32_t target;
};

// Whether the code at `address` begins with an unconditional jump, and where to.
JumpStub DecodeJumpStub(const std::uint8_t* code, std::size_t available, std::uint32_t address);

}  // namespace madchook

#endif
