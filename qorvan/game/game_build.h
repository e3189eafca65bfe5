// The builds of the game the translation layer knows: every place in the
// game's process it reads or writes, and what it expects to find there. The
// DLL's patching and hooks, qvdict's install and doctor, and the test hosts all
// read these records; supporting another build means adding a record.
//
// Everything here is plain data about the game's executable, true in the file
// on disk (as relative virtual addresses from imageBase) and in the running
// process (as the absolute addresses below, the image never being relocated).
#ifndef QORVAN_GAME_GAME_BUILD_H
#define QORVAN_GAME_GAME_BUILD_H

#include <cstddef>
#include <cstdint>

// E8 xxxxxxxx: CALL rel32, the form of the text call site. Its displacement
// counts from the next instruction.
constexpr uint8_t kCallRel32Opcode = 0xE8;
constexpr uint32_t kCallRel32Bytes = 5;

// An import slot of the game that the translation layer replaces: a word of
// the game's import address table, filled by the loader from dll!function.
struct GameImportSlot {
    uint32_t address;
    const char* dll;
    const char* function;
};

struct GameBuild {
    const char* name;  // for people: the build as a player knows it
    // The executable is linked here and carries no relocations: every address
    // below holds only at this base.
    uint32_t imageBase;

    // The game's code: left execute-read after patching, so the game must
    // never write into it.
    uint32_t codeStart;
    uint32_t codeBytes;

    // The text call site, a CALL rel32 to the text routine. Only its
    // displacement is rewritten.
    uint32_t textCallSite;
    // The game's text routine: thiscall on the interpreter, one stack
    // argument. It consumes the NUL-terminated line at ScriptText + ScriptPos.
    uint32_t hostTextRoutine;

    GameImportSlot messageBoxA;
    GameImportSlot peekMessageA;

    // How the game reaches the sound device: by ordinal from this DLL. The
    // installer rewrites the DLL's name, of the same length, to qorvan.dll.
    const char* soundDll;
    uint16_t soundOrdinal;

    // Fields of the interpreter object, as byte offsets.
    uint32_t scriptNameOffset;  // NUL-terminated 8-bit name of the current script
    uint32_t scriptTextOffset;  // 32-bit pointer to the Shift-JIS script text
    uint32_t scriptPosOffset;   // 32-bit offset of the current line in it
};

// The name is read only after this many bytes of it proved readable.
constexpr uint32_t kScriptNameCheckedBytes = 16;

// The DLL the installed game imports its sound device from: qorvan.dll itself.
constexpr char kTranslationDll[] = "qorvan.dll";
// Beside it, optional together: the voice module qorvan.dll loads by name,
// and the hooking layer the voice module needs.
constexpr char kVoiceDll[] = "sonvex.dll";
constexpr char kHookingDll[] = "madchook.dll";

inline constexpr GameBuild kKnownGameBuilds[] = {
    {
        "the original release",  // name
        0x400000,                // imageBase
        0x401000,                // codeStart
        0x52000,                 // codeBytes
        0x401A00,                // textCallSite
        0x404300,                // hostTextRoutine
        {0x46E2C0, "user32.dll", "MessageBoxA"},   // messageBoxA
        {0x46E2C4, "user32.dll", "PeekMessageA"},  // peekMessageA
        "DSOUND.dll",            // soundDll
        1,                       // soundOrdinal
        12936,                   // scriptNameOffset
        62504,                   // scriptTextOffset
        70580,                   // scriptPosOffset
    },
};

// Builds to recognise, in the order they are tried.
struct GameBuildList {
    const GameBuild* first;
    std::size_t count;
    const GameBuild* begin() const { return first; }
    const GameBuild* end() const { return first + count; }
};

// What the DLL and the tool recognise.
inline constexpr GameBuildList kKnownGameBuildList{kKnownGameBuilds,
                                                  sizeof kKnownGameBuilds / sizeof kKnownGameBuilds[0]};

// The build the test hosts are laid out as; tests only.
inline constexpr const GameBuild& kGameBuild = kKnownGameBuilds[0];

constexpr uint32_t TextCallDisplacementAddress(const GameBuild& build) { return build.textCallSite + 1; }
constexpr uint32_t TextCallNext(const GameBuild& build) { return build.textCallSite + kCallRel32Bytes; }
constexpr uint32_t CodeEnd(const GameBuild& build) { return build.codeStart + build.codeBytes; }

// The running game's image as the loader mapped it, and a read of its memory
// that fails where the bytes are not readable.
struct RunningImage {
    uint32_t base;
    uint32_t size;
};
using ReadRunningMemory = bool (*)(void* context, uint32_t address, uint8_t* bytes, uint32_t count);

// The first of `builds` whose image base is the running image's, whose code
// range lies in it, and whose text call site holds a call to its text routine
// or already to `textHook` (a repeated start-up); null when none does.
const GameBuild* RecognizeRunningBuild(const GameBuildList& builds, const RunningImage& image, uint32_t textHook,
                                       ReadRunningMemory read, void* context);

// The bytes of the call site that reach `target`: E8 and the displacement.
void EncodeTextCall(const GameBuild& build, uint32_t target, uint8_t (&bytes)[kCallRel32Bytes]);
// Where the call site's bytes lead, or 0 when they are not a CALL rel32.
uint32_t TextCallTarget(const GameBuild& build, const uint8_t (&bytes)[kCallRel32Bytes]);

#endif
