/*
 * Checks the decoder against tables of literal bytes, without running or patching any machine
 * code. One instruction table serves two tests: the first expects the exact verdict and length of
 * each row, the second cuts the Movable rows one byte short and expects Truncated. Two further
 * tables check the sum of whole instructions over a five-byte jump, and the target worked out for
 * a jump seen at a made-up address. The tables are constant and the tests share no changing state,
 * so they can run in any order.
 */
#include "x86_length.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace madchook {

namespace {

// Turns a verdict into text for the failure messages, since an enum class cannot be streamed as it
// is. The switch has no default, so a compiler that warns about unhandled enumerators can point
// here when one is added; the return after it covers values outside the enum.
const char* Name(Verdict v) {
    switch (v) {
        case Verdict::Movable: return "Movable";
        case Verdict::RelativeBranch: return "RelativeBranch";
        case Verdict::Return: return "Return";
        case Verdict::IndirectBranch: return "IndirectBranch";
        case Verdict::Unknown: return "Unknown";
        case Verdict::Truncated: return "Truncated";
    }
    return "?";
}

// One decoder case. A row that is not Movable must carry length 0, because the decoder promises 0
// for each of those verdicts and the test compares both fields.
struct Row {
    const char* name;
    std::vector<std::uint8_t> bytes;  // the instruction, then whatever follows it
    Verdict verdict;
    // For a Movable row this must lie between 1 and bytes.size(): the truncation test forms a
    // range ending at begin + length - 1.
    std::size_t length;
};

// Each instruction is followed by bytes that belong to the next one, so a
// length that reads too far shows as a wrong length, not as a lucky match.
const Row kInstructions[] = {
    {"mov edi,edi", {0x8B, 0xFF, 0x55}, Verdict::Movable, 2},
    {"push ebp", {0x55, 0x8B}, Verdict::Movable, 1},
    {"pop edi", {0x5F, 0x90}, Verdict::Movable, 1},
    {"mov ebp,esp", {0x8B, 0xEC, 0x90}, Verdict::Movable, 2},
    {"mov ebp,esp (89 form)", {0x89, 0xE5, 0x90}, Verdict::Movable, 2},
    {"mov eax,[ebp+8]", {0x8B, 0x45, 0x08, 0x90}, Verdict::Movable, 3},
    {"mov eax,[ebp+disp32]", {0x8B, 0x85, 0x00, 0x01, 0x00, 0x00, 0x90}, Verdict::Movable, 6},
    {"mov eax,[disp32]", {0x8B, 0x05, 0x78, 0x56, 0x34, 0x12, 0x90}, Verdict::Movable, 6},
    {"mov eax,[esp+4] (SIB, disp8)", {0x8B, 0x44, 0x24, 0x04, 0x90}, Verdict::Movable, 4},
    {"mov eax,[esp] (SIB)", {0x8B, 0x04, 0x24, 0x90}, Verdict::Movable, 3},
    {"mov eax,[ecx*4+disp32] (SIB, no base)", {0x8B, 0x04, 0x8D, 0x00, 0x10, 0x40, 0x00, 0x90}, Verdict::Movable, 7},
    {"mov ecx,[esp+disp32] (SIB, disp32)", {0x8B, 0x8C, 0x24, 0x00, 0x02, 0x00, 0x00, 0x90}, Verdict::Movable, 7},
    {"mov eax,[moffs32]", {0xA1, 0x20, 0x03, 0xFE, 0x7F, 0x5D}, Verdict::Movable, 5},
    {"mov [moffs32],eax", {0xA3, 0x20, 0x03, 0xFE, 0x7F, 0x5D}, Verdict::Movable, 5},
    {"mov eax,imm32", {0xB8, 0x01, 0x00, 0x00, 0x00, 0x90}, Verdict::Movable, 5},
    {"mov ax,imm16 (0x66)", {0x66, 0xB8, 0x01, 0x00, 0x90, 0x90}, Verdict::Movable, 4},
    {"mov cl,imm8", {0xB1, 0x07, 0x90}, Verdict::Movable, 2},
    {"mov dword [ebp-4],imm32", {0xC7, 0x45, 0xFC, 0x00, 0x00, 0x00, 0x00, 0x90}, Verdict::Movable, 7},
    {"mov word [ebp-4],imm16 (0x66)", {0x66, 0xC7, 0x45, 0xFC, 0x00, 0x00, 0x90}, Verdict::Movable, 6},
    {"mov byte [eax],imm8", {0xC6, 0x00, 0x41, 0x90}, Verdict::Movable, 3},
    {"mov eax,fs:[0] (segment prefix)", {0x64, 0xA1, 0x00, 0x00, 0x00, 0x00, 0x90}, Verdict::Movable, 6},
    {"sub esp,imm8", {0x83, 0xEC, 0x10, 0x90}, Verdict::Movable, 3},
    {"sub esp,imm32", {0x81, 0xEC, 0x00, 0x01, 0x00, 0x00, 0x90}, Verdict::Movable, 6},
    {"and esp,-16", {0x83, 0xE4, 0xF0, 0x90}, Verdict::Movable, 3},
    {"add eax,imm32 (short form)", {0x05, 0x00, 0x01, 0x00, 0x00, 0x90}, Verdict::Movable, 5},
    {"add ax,imm16 (short form, 0x66)", {0x66, 0x05, 0x00, 0x01, 0x90}, Verdict::Movable, 4},
    {"cmp al,imm8", {0x3C, 0x2E, 0x90}, Verdict::Movable, 2},
    {"xor eax,eax", {0x33, 0xC0, 0x90}, Verdict::Movable, 2},
    {"cmp dword [ebp+8],0", {0x83, 0x7D, 0x08, 0x00, 0x90}, Verdict::Movable, 4},
    {"test eax,eax", {0x85, 0xC0, 0x90}, Verdict::Movable, 2},
    {"test byte [eax],imm8", {0xF6, 0x00, 0x01, 0x90}, Verdict::Movable, 3},
    {"test dword [eax],imm32", {0xF7, 0x00, 0x01, 0x00, 0x00, 0x00, 0x90}, Verdict::Movable, 6},
    {"neg eax (F7 without immediate)", {0xF7, 0xD8, 0x90}, Verdict::Movable, 2},
    {"lea ecx,[esp+4]", {0x8D, 0x4C, 0x24, 0x04, 0x90}, Verdict::Movable, 4},
    {"lea esi,[esi+0] (4-byte nop)", {0x8D, 0x74, 0x26, 0x00, 0x90}, Verdict::Movable, 4},
    {"lea esi,[esi+disp32] (6-byte nop)", {0x8D, 0xB6, 0x00, 0x00, 0x00, 0x00, 0x90}, Verdict::Movable, 6},
    {"push dword [ecx-4]", {0xFF, 0x71, 0xFC, 0x90}, Verdict::Movable, 3},
    {"inc dword [eax]", {0xFF, 0x00, 0x90}, Verdict::Movable, 2},
    {"push imm32", {0x68, 0x00, 0x10, 0x40, 0x00, 0x90}, Verdict::Movable, 5},
    {"push imm8", {0x6A, 0xFF, 0x90}, Verdict::Movable, 2},
    {"push imm16 (0x66)", {0x66, 0x68, 0x34, 0x12, 0x90}, Verdict::Movable, 4},
    {"imul eax,ecx,imm8", {0x6B, 0xC1, 0x03, 0x90}, Verdict::Movable, 3},
    {"shl eax,imm8", {0xC1, 0xE0, 0x04, 0x90}, Verdict::Movable, 3},
    {"pop dword [eax]", {0x8F, 0x00, 0x90}, Verdict::Movable, 2},
    {"nop", {0x90, 0x55}, Verdict::Movable, 1},
    {"xchg ax,ax (2-byte nop)", {0x66, 0x90, 0x55}, Verdict::Movable, 2},
    {"nop dword [eax] (0F 1F /0)", {0x0F, 0x1F, 0x00, 0x90}, Verdict::Movable, 3},
    {"nop dword [eax+eax+0] (0F 1F, SIB, disp8)", {0x0F, 0x1F, 0x44, 0x00, 0x00, 0x90}, Verdict::Movable, 5},
    {"nop word [eax+eax+0] (0x66 0F 1F)", {0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00, 0x90}, Verdict::Movable, 6},
    {"movzx eax,byte [ecx]", {0x0F, 0xB6, 0x01, 0x90}, Verdict::Movable, 3},
    {"pushfd", {0x9C, 0x90}, Verdict::Movable, 1},

    {"call rel32", {0xE8, 0x00, 0x00, 0x00, 0x00}, Verdict::RelativeBranch, 0},
    {"jmp rel32", {0xE9, 0x00, 0x00, 0x00, 0x00}, Verdict::RelativeBranch, 0},
    {"jmp rel8", {0xEB, 0x05}, Verdict::RelativeBranch, 0},
    {"je rel8", {0x74, 0x05}, Verdict::RelativeBranch, 0},
    {"jne rel32", {0x0F, 0x85, 0x00, 0x00, 0x00, 0x00}, Verdict::RelativeBranch, 0},
    {"loop rel8", {0xE2, 0xFE}, Verdict::RelativeBranch, 0},
    {"jecxz rel8", {0xE3, 0x02}, Verdict::RelativeBranch, 0},
    {"je rel8 after a prefix", {0x66, 0x74, 0x02}, Verdict::RelativeBranch, 0},
    {"ret", {0xC3}, Verdict::Return, 0},
    {"ret imm16", {0xC2, 0x08, 0x00}, Verdict::Return, 0},
    {"jmp [disp32]", {0xFF, 0x25, 0x00, 0x10, 0x40, 0x00}, Verdict::IndirectBranch, 0},
    {"call [disp32]", {0xFF, 0x15, 0x00, 0x10, 0x40, 0x00}, Verdict::IndirectBranch, 0},
    {"jmp eax", {0xFF, 0xE0}, Verdict::IndirectBranch, 0},
    {"int3", {0xCC, 0x90}, Verdict::Unknown, 0},
    {"ud2", {0x0F, 0x0B}, Verdict::Unknown, 0},
    {"address-size prefix", {0x67, 0x8B, 0x00}, Verdict::Unknown, 0},
    {"rep prefix", {0xF3, 0xA4}, Verdict::Unknown, 0},
    {"lea with a register operand", {0x8D, 0xC0}, Verdict::Unknown, 0},
    {"mov r/m,imm with reg field 1", {0xC7, 0xC8, 0x00, 0x00, 0x00, 0x00}, Verdict::Unknown, 0},
    {"FF /7", {0xFF, 0xF8}, Verdict::Unknown, 0},
    {"fifteen prefixes", std::vector<std::uint8_t>(16, 0x66), Verdict::Unknown, 0},
    {"nothing", {}, Verdict::Truncated, 0},
    {"prefix only", {0x66}, Verdict::Truncated, 0},
    {"escape only", {0x0F}, Verdict::Truncated, 0},
    {"ModRM missing", {0x8B}, Verdict::Truncated, 0},
    {"SIB missing", {0x8B, 0x44}, Verdict::Truncated, 0},
    {"displacement cut", {0x8B, 0x85, 0x00, 0x01}, Verdict::Truncated, 0},
    {"immediate cut", {0x68, 0x00, 0x10, 0x40}, Verdict::Truncated, 0},
};

TEST(DecodeInstruction, LengthOrRefusal) {
    for (const Row& row : kInstructions) {
        // For the "nothing" row the vector is empty and data() may be null, so the decoder has to
        // answer Truncated from the size alone. As an example of a full length, 66 C7 45 FC 00 00
        // is prefix 1, opcode 1, ModRM 1, disp8 1 and an immediate that the prefix shrinks from 4
        // bytes to 2, 6 in all.
        const Instruction got = DecodeInstruction(row.bytes.data(), row.bytes.size());
        // Both fields are tested in one expectation so that a failure prints the whole result; a
        // wrong verdict and a wrong length often have the same cause.
        EXPECT_TRUE(got.verdict == row.verdict && got.length == row.length)
            << row.name << ": got " << Name(got.verdict) << " length " << got.length << ", want "
            << Name(row.verdict) << " length " << row.length;
    }
}

// Every known instruction cut short by its last byte is truncated: the decoder
// reads and counts only the bytes it was given.
TEST(DecodeInstruction, NeverReadsPastTheBytesGiven) {
    for (const Row& row : kInstructions) {
        // Rows with other verdicts have length 0, and the range below would then end before the
        // first byte.
        if (row.verdict != Verdict::Movable) continue;
        // The copy holds exactly the bytes on offer, so the missing one is not in the buffer at
        // all. "mov edi,edi" with length 2 leaves just 8B, and "push ebp" with length 1 leaves an
        // empty vector, which must be Truncated too.
        const std::vector<std::uint8_t> cut(row.bytes.begin(), row.bytes.begin() + row.length - 1);
        const Instruction got = DecodeInstruction(cut.data(), cut.size());
        EXPECT_EQ(got.verdict, Verdict::Truncated) << row.name << " cut to " << cut.size() << " bytes: got "
                                                   << Name(got.verdict) << " length " << got.length;
    }
}

// Checks that instructions are added up until the jump is covered, and that the first one that
// cannot be moved decides the verdict.
TEST(MovableSpan, WholeInstructionsCoveringAJump) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        Verdict verdict;
        // May exceed the five bytes asked for, as an instruction is taken whole or not at all.
        std::size_t length;
    } kCases[] = {
        {"hot-patch prologue", {0x8B, 0xFF, 0x55, 0x8B, 0xEC, 0x5D, 0xFF, 0x25}, Verdict::Movable, 5},
        {"prologue ending inside an instruction",
         {0x55, 0x89, 0xE5, 0x83, 0xEC, 0x10, 0x90},
         Verdict::Movable,
         6},
        {"one long instruction", {0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3}, Verdict::Movable, 5},
        {"call within the first five bytes", {0x55, 0x89, 0xE5, 0xE8, 0x00, 0x00, 0x00, 0x00}, Verdict::RelativeBranch, 0},
        {"short function: ret within five bytes", {0x31, 0xC0, 0xC3, 0xCC, 0xCC, 0xCC}, Verdict::Return, 0},
        {"jcc in the last covered instruction", {0x8B, 0xFF, 0x85, 0xC0, 0x74, 0x02}, Verdict::RelativeBranch, 0},
        {"fewer bytes than a jump", {0x55, 0x8B, 0xEC}, Verdict::Truncated, 0},
        {"a jmp after the five bytes is not looked at", {0x8B, 0xFF, 0x55, 0x8B, 0xEC, 0xEB, 0xFE}, Verdict::Movable, 5},
    };
    // The size of E9 rel32: one opcode byte and a four-byte displacement.
    constexpr std::size_t kJump = 5;
    for (const auto& c : kCases) {
        // In 55, 89 E5, 83 EC 10 the running total goes 1, 3, 6: at 3 the jump is not yet covered,
        // so the third instruction is taken whole and the span is 6. In 8B FF, 85 C0, 74 02 the
        // total is 4 after two instructions, so the branch is still looked at and refuses the
        // span. With 55, 8B EC the total stops at 3 with no bytes left, which gives Truncated.
        const Instruction got = MovableSpan(c.bytes.data(), c.bytes.size(), kJump);
        EXPECT_TRUE(got.verdict == c.verdict && got.length == c.length)
            << c.name << ": got " << Name(got.verdict) << " length " << got.length << ", want " << Name(c.verdict)
            << " length " << c.length;
    }
}

TEST(DecodeJumpStub, KindAndTarget) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        // Where the bytes are taken to lie. They really sit in a vector, so the target must be
        // computed from this number and not from the pointer.
        std::uint32_t address;
        StubKind kind;
        // 0 whenever the kind is None, including for a jump whose bytes are cut short.
        std::uint32_t target;
    } kCases[] = {
        {"jmp rel32 forward", {0xE9, 0x10, 0x00, 0x00, 0x00}, 0x401000, StubKind::Relative, 0x401015},
        {"jmp rel32 backward", {0xE9, 0xFB, 0xFF, 0xFF, 0xFF}, 0x401000, StubKind::Relative, 0x401000},
        {"jmp rel32 wrapping the address space", {0xE9, 0x00, 0x00, 0x00, 0x80}, 0x90000000, StubKind::Relative, 0x10000005},
        {"jmp rel8 backward", {0xEB, 0xF0}, 0x401000, StubKind::Relative, 0x400FF2},
        {"jmp [disp32]", {0xFF, 0x25, 0x3C, 0xEF, 0x64, 0x7B}, 0x7B60AE60, StubKind::Indirect, 0x7B64EF3C},
        {"hot-patch prologue", {0x8B, 0xFF, 0x55, 0x8B, 0xEC}, 0x401000, StubKind::None, 0},
        {"call [disp32]", {0xFF, 0x15, 0x3C, 0xEF, 0x64, 0x7B}, 0x401000, StubKind::None, 0},
        {"jmp rel32 cut", {0xE9, 0x10, 0x00, 0x00}, 0x401000, StubKind::None, 0},
        {"jmp [disp32] cut", {0xFF, 0x25, 0x3C, 0xEF, 0x64}, 0x401000, StubKind::None, 0},
    };
    for (const auto& c : kCases) {
        // A relative target counts from the end of the jump: 0x401000 + 5 + 0x10 is 0x401015, and
        // EB F0 gives 0x401000 + 2 - 16, or 0x400FF2. The sum wraps at 32 bits, so 0x90000000 + 5
        // + 0x80000000 becomes 0x10000005. For FF 25 the four bytes are the slot's absolute
        // address, so the address of the jump plays no part and the slot is not read.
        const JumpStub got = DecodeJumpStub(c.bytes.data(), c.bytes.size(), c.address);
        // std::hex stays in force for the rest of the message. The wanted kind is printed after
        // it, but values 0 to 2 look the same in both bases.
        EXPECT_TRUE(got.kind == c.kind && got.target == c.target)
            << c.name << ": got kind " << static_cast<int>(got.kind) << " target 0x" << std::hex << got.target
            << ", want kind " << static_cast<int>(c.kind) << " target 0x" << c.target;
    }
}

}  // namespace

}  // namespace madchook
