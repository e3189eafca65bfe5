/*
 * Measures 32-bit x86 instructions and tells whether they can be copied to another address and
 * still do the same work. DecodeInstruction runs a short-lived Decoder over one instruction: the
 * opcode selects a Form, the Form says which operand bytes follow, and the cursor's final place is
 * the length. MovableSpan repeats that until whole instructions cover the bytes a caller wants to
 * overwrite, while DecodeJumpStub separately recognises an entry that is a plain jump. They rely
 * on the caller's count of readable bytes, and no state outlives a call.
 */
#include "x86_length.h"

namespace madchook {

namespace {

constexpr std::size_t kMaxInstructionLength = 15;  // longer encodings fault on x86
constexpr std::uint8_t kOperandSizePrefix = 0x66;
constexpr std::uint8_t kTwoByteEscape = 0x0F;
constexpr std::size_t kImm32 = 4;
constexpr std::size_t kImm16 = 2;

// What follows an opcode byte.
enum class Operands {
    None,
    Imm8,
    ImmZ,       // imm32, or imm16 under the operand-size prefix
    Moffs,      // a 32-bit absolute address
    ModRm,
    ModRmImm8,
    ModRmImmZ,
    ModRmReg0,  // ModRM whose reg field must be 0: 8F POP, 0F 1F NOP
    MovImm,     // C6/C7 MOV r/m, imm: reg 0, an imm8 or imm Z
    Group3,     // F6/F7: TEST (reg 0 and 1) takes an immediate, the rest do not
    GroupFE,    // INC/DEC r/m8 only
    GroupFF,    // INC, DEC, PUSH r/m; CALL and JMP through memory are branches
    Lea,        // ModRM that must name memory
};

struct Form {
    Verdict verdict;  // Movable unless the opcode alone decides otherwise
    Operands operands;
    bool byteImmediate;  // the immediate of Group3 or MovImm is 8 bits (F6, C6) rather than Z (F7, C7)
};

// The answer for opcodes the tables do not list: refusing is better than a guessed length, which
// could cut an instruction in two.
constexpr Form kUnknown{Verdict::Unknown, Operands::None, false};

Form Movable(Operands operands) { return {Verdict::Movable, operands, false}; }

// These change which memory is addressed, not how many bytes follow: 64 A1 and a 4-byte address
// make 6 bytes.
bool IsSegmentPrefix(std::uint8_t b) {
    return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65;
}

Form OneByteForm(std::uint8_t op) {
    // ADD/OR/ADC/SBB/AND/SUB/XOR/CMP in their six encodings each, 00-3D.
    if (op < 0x40 && (op & 7) < 6) {
        // The low three bits pick the encoding: 0 to 3 take a ModRM, 4 is AL with imm8, 5 is eAX
        // with immZ, so 05 and an imm32 make 5 bytes. Values 6 and 7 are other instructions and
        // fall through to kUnknown.
        switch (op & 7) {
            case 4: return Movable(Operands::Imm8);
            case 5: return Movable(Operands::ImmZ);
            default: return Movable(Operands::ModRm);
        }
    }
    if (op >= 0x40 && op <= 0x61) return Movable(Operands::None);  // INC/DEC/PUSH/POP reg, PUSHAD/POPAD
    // The displacement counts from the end of the instruction itself, so a copy elsewhere would
    // branch to a different place.
    if (op >= 0x70 && op <= 0x7F) return {Verdict::RelativeBranch, Operands::None, false};
    if (op >= 0x84 && op <= 0x8C) return Movable(Operands::ModRm);  // TEST, XCHG, MOV, MOV r/m,sreg
    if (op >= 0x90 && op <= 0x99) return Movable(Operands::None);   // NOP, XCHG eAX, CWDE, CDQ
    if (op >= 0xA0 && op <= 0xA3) return Movable(Operands::Moffs);
    if (op >= 0xB0 && op <= 0xB7) return Movable(Operands::Imm8);
    if (op >= 0xB8 && op <= 0xBF) return Movable(Operands::ImmZ);
    if (op >= 0xD0 && op <= 0xD3) return Movable(Operands::ModRm);  // shifts by 1 or CL
    if (op >= 0xE0 && op <= 0xE3) return {Verdict::RelativeBranch, Operands::None, false};
    switch (op) {
        case 0x68: return Movable(Operands::ImmZ);
        case 0x69: return Movable(Operands::ModRmImmZ);
        case 0x6A: return Movable(Operands::Imm8);
        case 0x6B: return Movable(Operands::ModRmImm8);
        case 0x80: return Movable(Operands::ModRmImm8);
        case 0x81: return Movable(Operands::ModRmImmZ);
        case 0x83: return Movable(Operands::ModRmImm8);
        case 0x8D: return Movable(Operands::Lea);
        case 0x8F: return Movable(Operands::ModRmReg0);
        case 0x9C:
        case 0x9D: return Movable(Operands::None);  // PUSHFD, POPFD
        case 0xA8: return Movable(Operands::Imm8);
        case 0xA9: return Movable(Operands::ImmZ);
        case 0xC0:
        case 0xC1: return Movable(Operands::ModRmImm8);
        // A return works at any address, but the bytes after it may belong to something else, so a
        // span must not run across it.
        case 0xC2:
        case 0xC3: return {Verdict::Return, Operands::None, false};
        case 0xC6: return {Verdict::Movable, Operands::MovImm, true};
        case 0xC7: return {Verdict::Movable, Operands::MovImm, false};
        case 0xC9: return Movable(Operands::None);  // LEAVE
        case 0xE8:
        case 0xE9:
        case 0xEB: return {Verdict::RelativeBranch, Operands::None, false};
        case 0xF6: return {Verdict::Movable, Operands::Group3, true};
        case 0xF7: return {Verdict::Movable, Operands::Group3, false};
        case 0xFE: return Movable(Operands::GroupFE);
        case 0xFF: return Movable(Operands::GroupFF);
        default: return kUnknown;
    }
}

Form TwoByteForm(std::uint8_t op) {
    if (op >= 0x80 && op <= 0x8F) return {Verdict::RelativeBranch, Operands::None, false};  // Jcc rel32
    if ((op >= 0x40 && op <= 0x4F) || (op >= 0x90 && op <= 0x9F)) return Movable(Operands::ModRm);  // CMOVcc, SETcc
    switch (op) {
        // 0F 1F 44 00 00 is 5 bytes: escape, opcode, ModRM, SIB and an 8-bit displacement.
        case 0x1F: return Movable(Operands::ModRmReg0);  // the multi-byte NOP
        case 0xAF:                                       // IMUL r, r/m
        case 0xB6:
        case 0xB7:
        case 0xBE:
        case 0xBF: return Movable(Operands::ModRm);  // MOVZX, MOVSX
        default: return kUnknown;
    }
}

// Reads one instruction; every byte is checked against the end before it is read.
class Decoder {
public:
    Decoder(const std::uint8_t* code, std::size_t available) : code_(code), available_(available) {}

    Instruction Decode() {
        bool operand16 = false;
        // The operand-size prefix may stand before or after segment prefixes, hence the
        // accumulated flag. Fifteen prefixes leave no room for an opcode and give Unknown.
        while (Has(1) && (code_[at_] == kOperandSizePrefix || IsSegmentPrefix(code_[at_]))) {
            operand16 |= code_[at_] == kOperandSizePrefix;
            ++at_;
            if (at_ >= kMaxInstructionLength) return Refuse(Verdict::Unknown);
        }
        if (!Has(1)) return Refuse(Verdict::Truncated);
        Form form = OneByteForm(code_[at_]);
        // The one-byte table answers kUnknown for 0F; the entry for the second byte replaces that.
        if (code_[at_] == kTwoByteEscape) {
            ++at_;
            if (!Has(1)) return Refuse(Verdict::Truncated);
            form = TwoByteForm(code_[at_]);
        }
        ++at_;
        // Leaves before looking at operands, so a branch is reported as one even when its
        // displacement lies past the readable bytes.
        if (form.verdict != Verdict::Movable) return Refuse(form.verdict);

        const std::size_t immZ = operand16 ? kImm16 : kImm32;
        std::size_t immediate = 0;
        switch (form.operands) {
            case Operands::None: break;
            case Operands::Imm8: immediate = 1; break;
            case Operands::ImmZ: immediate = immZ; break;
            // The operand-size prefix shortens immediates, not addresses, so this stays at 4
            // bytes.
            case Operands::Moffs: immediate = kImm32; break;
            case Operands::ModRm:
            case Operands::Lea:
            case Operands::ModRmReg0:
            case Operands::MovImm:
            case Operands::ModRmImm8:
            case Operands::ModRmImmZ:
            case Operands::Group3:
            case Operands::GroupFE:
            case Operands::GroupFF: {
                if (!Has(1)) return Refuse(Verdict::Truncated);
                const std::uint8_t modrm = code_[at_];
                const unsigned reg = (modrm >> 3) & 7;
                const bool memory = (modrm >> 6) != 3;
                if (form.operands == Operands::Lea && !memory) return Refuse(Verdict::Unknown);
                if ((form.operands == Operands::ModRmReg0 || form.operands == Operands::MovImm) && reg != 0) {
                    return Refuse(Verdict::Unknown);
                }
                if (form.operands == Operands::GroupFE && reg > 1) return Refuse(Verdict::Unknown);
                if (form.operands == Operands::GroupFF) {
                    // Register forms are refused too: FF D0 (CALL EAX) has reg 2.
                    if (reg >= 2 && reg <= 5) return Refuse(Verdict::IndirectBranch);
                    if (reg == 7) return Refuse(Verdict::Unknown);
                }
                if (!SkipModRm()) return Refuse(Verdict::Truncated);
                if (form.operands == Operands::ModRmImm8) immediate = 1;
                if (form.operands == Operands::ModRmImmZ) immediate = immZ;
                // F7 C1 has reg 0, a TEST, and is 6 bytes with its imm32; F7 D8 has reg 3 and ends
                // after 2.
                if (form.operands == Operands::MovImm || (form.operands == Operands::Group3 && reg <= 1)) {
                    immediate = form.byteImmediate ? 1 : immZ;
                }
                break;
            }
        }
        // The immediate is counted but not read, so its bounds can be checked afterwards. A
        // Movable length therefore never exceeds available_, which MovableSpan needs.
        at_ += immediate;
        if (at_ > kMaxInstructionLength) return Refuse(Verdict::Unknown);
        if (at_ > available_) return Refuse(Verdict::Truncated);
        return {Verdict::Movable, at_};
    }

private:
    bool Has(std::size_t n) const { return at_ + n <= available_; }

    // ModRM, then SIB and displacement as its 32-bit addressing form asks.
    bool SkipModRm() {
        // The caller must have checked that the ModRM byte is readable.
        const std::uint8_t modrm = code_[at_++];
        const unsigned mod = modrm >> 6;
        const unsigned rm = modrm & 7;
        if (mod == 3) return true;
        std::size_t displacement = mod == 1 ? 1 : mod == 2 ? kImm32 : 0;
        // With rm 4 a SIB byte follows: 8B 44 24 08 is 4 bytes. Under mod 0, a SIB base of 5 means
        // a 32-bit displacement instead of a base register, so 8B 04 25 is followed by 4 more.
        if (rm == 4) {
            if (!Has(1)) return false;
            const std::uint8_t sib = code_[at_++];
            if (mod == 0 && (sib & 7) == 5) displacement = kImm32;
        } else if (mod == 0 && rm == 5) {
            displacement = kImm32;
        }
        at_ += displacement;
        return at_ <= available_;
    }

    static Instruction Refuse(Verdict verdict) { return {verdict, 0}; }

    const std::uint8_t* code_;
    std::size_t available_;
    std::size_t at_ = 0;
};

}  // namespace

Instruction DecodeInstruction(const std::uint8_t* code, std::size_t available) {
    return Decoder(code, available).Decode();
}

// Covers at least `needed` bytes without splitting an instruction, so the result may be longer: 83
// EC 10, 53, 8B 5D 08 measure 3, 1 and 3, giving 7 for a need of 5. The first instruction that
// cannot move ends the search with its own verdict and length 0.
Instruction MovableSpan(const std::uint8_t* code, std::size_t available, std::size_t needed) {
    std::size_t length = 0;
    while (length < needed) {
        // The subtraction cannot wrap, since each accepted length fits in what was left; with
        // nothing left the decoder answers Truncated.
        const Instruction next = DecodeInstruction(code + length, available - length);
        if (next.verdict != Verdict::Movable) return {next.verdict, 0};
        length += next.length;
    }
    return {Verdict::Movable, length};
}

// `address` is where the code runs, and targets are computed from it modulo 2^32. With too few
// readable bytes the answer is None.
JumpStub DecodeJumpStub(const std::uint8_t* code, std::size_t available, std::uint32_t address) {
    constexpr std::uint8_t kJmpRel32 = 0xE9;
    constexpr std::uint8_t kJmpRel8 = 0xEB;
    constexpr std::uint8_t kGroupFF = 0xFF;
    constexpr std::uint8_t kModRmJmpDisp32 = 0x25;  // reg 4 (JMP), mod 0 rm 5: [disp32]
    // Assembled byte by byte because the field need not be aligned; the checks on `available`
    // below cover the four bytes read.
    auto little32 = [code](std::size_t at) {
        return static_cast<std::uint32_t>(code[at]) | static_cast<std::uint32_t>(code[at + 1]) << 8 |
               static_cast<std::uint32_t>(code[at + 2]) << 16 | static_cast<std::uint32_t>(code[at + 3]) << 24;
    };
    if (available >= 5 && code[0] == kJmpRel32) return {StubKind::Relative, address + 5 + little32(1)};
    if (available >= 2 && code[0] == kJmpRel8) {
        // Sign extension makes backward jumps work: EB F9 at 0x1000 gives 0x1002 - 7 = 0xFFB.
        const auto rel8 = static_cast<std::int8_t>(code[1]);
        return {StubKind::Relative, address + 2 + static_cast<std::uint32_t>(static_cast<std::int32_t>(rel8))};
    }
    // The target here is the address of the slot holding the destination, not the destination; the
    // caller has to read the slot.
    if (available >= 6 && code[0] == kGroupFF && code[1] == kModRmJmpDisp32) return {StubKind::Indirect, little32(2)};
    return {StubKind::None, 0};
}

}  // namespace madchook
