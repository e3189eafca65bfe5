/*
 * Encodes and decodes the call at the text site; both count the displacement from the next
 * instruction, wrapping at 32 bits.
 */
#include "game_build.h"

#include "byte_order.h"

void EncodeTextCall(const GameBuild& build, uint32_t target, uint8_t (&bytes)[kCallRel32Bytes]) {
    bytes[0] = kCallRel32Opcode;
    StoreLe32(bytes + 1, target - TextCallNext(build));
}

uint32_t TextCallTarget(const GameBuild& build, const uint8_t (&bytes)[kCallRel32Bytes]) {
    if (bytes[0] != kCallRel32Opcode) return 0;
    return TextCallNext(build) + LoadLe32(bytes + 1);
}
