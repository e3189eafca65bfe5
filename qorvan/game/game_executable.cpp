/*
 * Decides from a file's bytes whether it is the game and which known build, and produces the bytes
 * of an installed copy. RecognizeGameExecutable parses the file, turns away what is not a 32-bit
 * executable, and then looks for each build's sound import. Where it finds one, CheckBuild
 * compares the file with the record, and the result with the fewest failures is kept. A file can
 * therefore be the game and still match no build, with the checks saying why. InstalledBytes
 * depends on the offsets found this way, so recognition must come first and on the same bytes.
 */
#include "game_executable.h"

#include <algorithm>
#include <cstdio>

#include "byte_order.h"

namespace {

// A strlen that can run at compile time, as the static_assert below needs; the NUL is not counted.
constexpr std::size_t Length(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

// Installing rewrites the sound DLL's name in place: the new name must fit
// exactly where the old one lies.
constexpr bool SoundDllsFitInPlace() {
    for (const GameBuild& build : kKnownGameBuilds) {
        if (Length(build.soundDll) != Length(kTranslationDll)) return false;
    }
    return true;
}
static_assert(SoundDllsFitInPlace(), "every known build's sound DLL name must be as long as qorvan.dll");

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned(value));
    return text;
}

std::string Ordinal(uint16_t ordinal) { return "ordinal " + std::to_string(ordinal); }

std::string Describe(const PeImport& function) {
    return function.byOrdinal ? Ordinal(function.ordinal) : function.name;
}

// The import of the sound device by `build`'s DLL or by qorvan.dll, or null.
const PeImportedDll* SoundImport(const PeImage& image, const GameBuild& build) {
    // Trying both names recognises the game before and after installation. A DLL that is imported
    // without this ordinal does not end the search; the other name still gets its turn.
    for (const char* dll : {build.soundDll, kTranslationDll}) {
        const PeImportedDll* imported = FindImportedDll(image, dll);
        if (imported == nullptr) continue;
        for (const PeImport& function : imported->functions) {
            if (function.byOrdinal && function.ordinal == build.soundOrdinal) return imported;
        }
    }
    return nullptr;
}

ExecutableCheck CheckSoundImport(const PeImage& image, const GameBuild& build) {
    ExecutableCheck check{"sound device import",
                          std::string(build.soundDll) + " " + Ordinal(build.soundOrdinal) + " (" + kTranslationDll +
                              " once installed), nothing else from it",
                          "", false};
    const PeImportedDll* dll = SoundImport(image, build);
    if (dll == nullptr) {
        check.found = "no " + Ordinal(build.soundOrdinal) + " from either";
        return check;
    }
    // qorvan.dll exports the sound device's entry alone: any other import
    // from the same DLL would stop the game from loading once installed.
    check.found = dll->name;
    const char* separator = " ";
    for (const PeImport& function : dll->functions) {
        check.found += separator + Describe(function);
        separator = ", ";
    }
    // SoundImport has already proved that the ordinal is among the functions, so a count of 1
    // means it is the only one. With ordinals 1 and 2 imported, found reads "DSOUND.dll ordinal 1,
    // ordinal 2" and the check fails.
    check.ok = dll->functions.size() == 1;
    return check;
}

ExecutableCheck CheckImageBase(const PeImage& image, const GameBuild& build) {
    return {"image base", Hex(build.imageBase), Hex(image.imageBase), image.imageBase == build.imageBase};
}

ExecutableCheck CheckFixedBase(const PeImage& image) {
    // The record's addresses are absolute and hold only at the image base, so a file that the
    // loader may move cannot pass, even if its preferred base is right.
    const bool moves = MayBeRelocated(image);
    return {"load address", "fixed (no base relocations to apply)",
            moves ? "dynamic base with base relocations: the loader may move it" : "fixed", !moves};
}

ExecutableCheck CheckCodeRange(const PeImage& image, const GameBuild& build) {
    ExecutableCheck check{"code " + Hex(build.codeStart) + "-" + Hex(CodeEnd(build)), "in executable sections", "",
                          true};
    const uint64_t end = uint64_t(CodeEnd(build)) - build.imageBase;
    const char* separator = "in ";
    // Walks from section to section rather than byte by byte, and a gap shows up as an address in
    // no section. The known build's range is rva 0x1000 to 0x53000; if its first section ended at
    // 0x51000, the next lookup would be at 0x51000 and would have to find another executable
    // section.
    for (uint64_t rva = uint64_t(build.codeStart) - build.imageBase; rva < end;) {
        const PeSection* section = SectionOfRva(image, uint32_t(rva));
        const uint32_t at = uint32_t(rva + build.imageBase);
        if (section == nullptr) {
            check.found = Hex(at) + " lies in no section";
            check.ok = false;
            return check;
        }
        if ((section->characteristics & kPeSectionExecute) == 0) {
            check.found = Hex(at) + " lies in " + section->name + ", not executable";
            check.ok = false;
            return check;
        }
        check.found += separator + section->name;
        separator = ", ";
        // A section with a virtual size of 0 is taken to span its raw size; an extent of 0 would
        // send rva back to the section's start and the walk would not end.
        const uint32_t extent = section->virtualSize != 0 ? section->virtualSize : section->rawSize;
        rva = uint64_t(section->virtualAddress) + extent;
    }
    return check;
}

std::string CallTo(uint32_t target) {
    char text[48];
    std::snprintf(text, sizeof text, "%02X, a call to 0x%X", kCallRel32Opcode, unsigned(target));
    return text;
}

ExecutableCheck CheckTextCallSite(const PeImage& image, const uint8_t* bytes, const GameBuild& build) {
    ExecutableCheck check{"text call site " + Hex(build.textCallSite), CallTo(build.hostTextRoutine), "", false};
    // All five bytes must be present in the file, not just mapped in memory, before they can be
    // copied.
    const std::optional<uint32_t> at = RvaToFileOffset(image, build.textCallSite - build.imageBase, kCallRel32Bytes);
    if (!at) {
        check.found = "no bytes in the file there";
        return check;
    }
    uint8_t site[kCallRel32Bytes];
    std::copy(bytes + *at, bytes + *at + kCallRel32Bytes, site);
    if (site[0] == kCallRel32Opcode) {
        const uint32_t target = TextCallTarget(build, site);
        check.found = CallTo(target);
        // Only the game's own text routine passes here. RecognizeRunningBuild also accepts the
        // hook's address, but that is for a process whose call may already be redirected.
        check.ok = target == build.hostTextRoutine;
        return check;
    }
    check.found = "bytes";
    for (uint8_t b : site) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", b);
        check.found += hex;
    }
    return check;
}

ExecutableCheck CheckImportSlot(const PeImage& image, const GameImportSlot& slot, const GameBuild& build) {
    const std::string wanted = std::string(slot.dll) + "!" + slot.function;
    ExecutableCheck check{"import slot " + Hex(slot.address), wanted + " in a writable section", "", false};
    const uint32_t rva = slot.address - build.imageBase;
    const PeImportedDll* dll = nullptr;
    const PeImport* function = ImportAtIat(image, rva, &dll);
    if (function == nullptr) {
        check.found = "no import";
    } else {
        check.found = dll->name + "!" + Describe(*function);
        // The DLL name goes through SameDllName, while the function name must match exactly; an
        // import by ordinal fails even in the right slot.
        check.ok = SameDllName(dll->name, slot.dll) && !function->byOrdinal && function->name == slot.function;
    }
    // The section is looked up even when the import is wrong, so that one message tells both.
    // These branches can only turn ok to false, never back to true.
    const PeSection* section = SectionOfRva(image, rva);
    if (section == nullptr) {
        check.found += ", in no section";
        check.ok = false;
    } else if ((section->characteristics & kPeSectionWrite) == 0) {
        check.found += " in " + section->name + ", read-only";
        check.ok = false;
    } else {
        check.found += " in " + section->name;
    }
    // Where the function is imported when not here, so a player can tell an
    // edition that moved it from one that lacks it.
    if (function == nullptr || !check.ok) {
        const PeImportedDll* wantedDll = FindImportedDll(image, slot.dll);
        for (const PeImport& other : wantedDll != nullptr ? wantedDll->functions : std::vector<PeImport>()) {
            // Leaves out the slot itself, which may hold the right import and have failed only for
            // its section. If MessageBoxA were imported at rva 0x6E2D0 instead, the text would add
            // "(user32.dll!MessageBoxA is at 0x46E2D0)".
            if (!other.byOrdinal && other.name == slot.function && other.iatRva != rva) {
                check.found += " (" + wanted + " is at " + Hex(other.iatRva + build.imageBase) + ")";
            }
        }
    }
    return check;
}

// The name's bytes, its NUL included, must belong to this import alone: no
// other import's name may overlap them, and the byte before must end another
// string (or be none), or the name is the tail of a longer one that something
// else may name.
std::string SharedName(const PeImage& image, const PeImportedDll& sound, const uint8_t* bytes) {
    // The range is half open and includes the NUL: a ten-letter name such as DSOUND.dll at offset
    // 0x200 covers 0x200 up to, but not including, 0x20B.
    const uint64_t start = sound.nameFileOffset, end = start + sound.name.size() + 1;
    for (const PeImportedDll& other : image.imports) {
        // The import is told apart by address, so sound must refer to an element of image.imports;
        // a copy would be reported as overlapping itself.
        if (&other == &sound) continue;
        const uint64_t otherStart = other.nameFileOffset, otherEnd = otherStart + other.name.size() + 1;
        if (otherStart >= end || start >= otherEnd) continue;
        if (otherStart == start) return "its name string is also the name of another import of " + other.name;
        return "its name lies inside the name " + other.name + " of another import";
    }
    for (const PeImportedDll& dll : image.imports) {
        for (const PeImport& function : dll.functions) {
            if (function.byOrdinal) continue;
            const uint64_t from = function.nameFileOffset, to = from + function.name.size() + 1;
            // Function names are tested as well, since a linker may let strings share bytes.
            // Imports by ordinal have no name to overlap.
            if (from < end && start < to) {
                return "its name string is also the name of the function " + function.name + " imported from " +
                       dll.name;
            }
        }
    }
    // At offset 0 there is no byte before the name, so the first test also keeps the read inside
    // the file.
    if (start > 0 && bytes[start - 1] != 0) {
        return "its name is the tail of a longer string (the byte before it is " + Hex(bytes[start - 1]) + ", not 0)";
    }
    return "";
}

std::vector<ExecutableCheck> CheckBuild(const PeImage& image, const uint8_t* bytes, const GameBuild& build) {
    return {
        CheckSoundImport(image, build),
        CheckImageBase(image, build),
        CheckFixedBase(image),
        CheckCodeRange(image, build),
        CheckTextCallSite(image, bytes, build),
        CheckImportSlot(image, build.messageBoxA, build),
        CheckImportSlot(image, build.peekMessageA, build),
    };
}

std::size_t Failures(const std::vector<ExecutableCheck>& checks) {
    std::size_t failed = 0;
    for (const ExecutableCheck& check : checks) failed += check.ok ? 0 : 1;
    return failed;
}

}  // namespace

GameExecutable RecognizeGameExecutable(const uint8_t* bytes, std::size_t size, const GameBuildList& builds) {
    GameExecutable result;
    const PeReadResult read = ReadPeImage(bytes, size, &result.image);
    result.readStatus = read.status;
    const PeImage& image = result.image;
    // Handled ahead of the general failure so that a 64-bit file is named as such instead of being
    // called damaged.
    if (read.status == PeStatus::kPe32Plus) {
        result.problem = "a 64-bit executable; the game is a 32-bit one";
        return result;
    }
    if (read.status != PeStatus::kOk) {
        result.problem = (read.status == PeStatus::kNotPe ? "not a Windows executable: " :
                          read.status == PeStatus::kTruncated ? "cut short: " : "damaged: ") + read.message;
        return result;
    }
    if (image.machine != kPeMachineI386) {
        result.problem = "an executable for machine " + Hex(image.machine) + ", not i386";
        return result;
    }
    if ((image.fileCharacteristics & kPeFileDll) != 0 || (image.fileCharacteristics & kPeFileExecutable) == 0) {
        result.problem = "a DLL or object file, not an executable";
        return result;
    }
    // From here on the file is a readable i386 executable; it counts as the game only once a
    // usable sound import is found.
    result.kind = ExecutableKind::kNotGame;
    result.problem = "imports no sound device by ordinal from";
    for (const GameBuild& build : builds) {
        result.problem += std::string(" ") + build.soundDll + " (" + Ordinal(build.soundOrdinal) + ")";
        const PeImportedDll* sound = SoundImport(image, build);
        // Installing rewrites the name in place: only a name of qorvan.dll's length can be.
        if (sound == nullptr || sound->name.size() != Length(kTranslationDll)) continue;
        result.kind = ExecutableKind::kGame;
        result.problem.clear();
        std::vector<ExecutableCheck> checks = CheckBuild(image, bytes, build);
        const bool first = result.checks.empty();
        // The empty list of the first round has 0 failures, which no later result could beat,
        // hence the separate flag. On a tie the earlier build in the list stays.
        if (first || Failures(checks) < Failures(result.checks)) {
            result.soundDll = sound->name;
            result.soundDllFileOffset = sound->nameFileOffset;
            result.installed = SameDllName(sound->name, kTranslationDll);
            result.sharedName = SharedName(image, *sound, bytes);
            result.checks = std::move(checks);
        }
        // A count of 0 must come from the checks just stored, because an earlier 0 would have
        // ended the loop; so &build is the record that matches.
        if (Failures(result.checks) == 0) {
            result.build = &build;
            break;
        }
    }
    // With the one known build the whole message reads "imports no sound device by ordinal from
    // DSOUND.dll (ordinal 1) or qorvan.dll".
    if (result.kind == ExecutableKind::kNotGame) result.problem += " or " + std::string(kTranslationDll);
    return result;
}

// The executable must be the result of recognising these same bytes as the game, since its offsets
// are used as they are. The input stays unchanged; the edits go into a copy.
std::vector<uint8_t> InstalledBytes(const GameExecutable& executable, const uint8_t* bytes, std::size_t size) {
    std::vector<uint8_t> installed(bytes, bytes + size);
    // Ten bytes are written and no NUL: the old name has the same length, so its own NUL still
    // ends the new one.
    std::copy(kTranslationDll, kTranslationDll + Length(kTranslationDll),
              installed.begin() + executable.soundDllFileOffset);
    // A checksum of 0 means the file records none, and it stays that way. Otherwise it is computed
    // after the name is replaced, because the sum covers those bytes too.
    if (executable.image.checksum != 0) {
        StoreLe32(&installed[executable.image.checksumFileOffset],
                  PeChecksum(installed.data(), installed.size(), executable.image.checksumFileOffset));
    }
    return installed;
}

// A failed check on the image base reads, for example, "image base: expected 0x400000, found
// 0x10000000"; a passed one gives only what was found.
std::string DescribeCheck(const ExecutableCheck& check) {
    if (check.ok) return check.what + ": " + check.found;
    return check.what + ": expected " + check.expected + ", found " + check.found;
}
