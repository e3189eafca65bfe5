/*
 * Encodes and decodes the text call with one displacement formula, and recognises a running build
 * by its image range before reading its call site.
 */
#include "game_build.h"

#include "byte_order.h"

void EncodeTextCall(const GameBuild& build, uint32_t target, uint8_t (&bytes)[kCallRel32Bytes]) {
    bytes[0] = kCallRel32Opcode;
    // Unsigned wrap-around covers backward targets too; for 0x404300 the displacement is 0x404300
    // - 0x401A05 = 0x28FB.
    StoreLe32(bytes + 1, target - TextCallNext(build));
}

uint32_t TextCallTarget(const GameBuild& build, const uint8_t (&bytes)[kCallRel32Bytes]) {
    if (bytes[0] != kCallRel32Opcode) return 0;
    return TextCallNext(build) + LoadLe32(bytes + 1);
}

const GameBuild* RecognizeRunningBuild(const GameBuildList& builds, const RunningImage& image, uint32_t textHook,
                                       ReadRunningMemory read, void* context) {
    for (const GameBuild& build : builds) {
        if (image.base != build.imageBase || build.codeStart < image.base ||
            uint64_t(build.codeStart) + build.codeBytes > uint64_t(image.base) + image.size) {
            continue;
        }
        uint8_t site[kCallRel32Bytes];
        if (!read(context, build.textCallSite, site, kCallRel32Bytes)) continue;
        const uint32_t target = TextCallTarget(build, site);
        // The opcode is tested again because TextCallTarget's 0 for other bytes would equal a
        // textHook of 0.
        if (site[0] == kCallRel32Opcode && (target == build.hostTextRoutine || target == textHook)) return &build;
    }
    return nullptr;
}
