// The game's executable recognised from its file alone, before anything in it
// is changed: which file is the game, whether it is a known build (each place
// qorvan.dll patches holding what that build holds), and whether its sound
// import already names qorvan.dll. qvdict's install, uninstall and doctor and
// their tests all read these results, so they name the same checks.
#ifndef QORVAN_GAME_GAME_EXECUTABLE_H
#define QORVAN_GAME_GAME_EXECUTABLE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game_build.h"
#include "pe_image.h"

// One fact of a known build compared with the file.
struct ExecutableCheck {
    std::string what;      // the place or property, e.g. "image base"
    std::string expected;  // what the build holds there
    std::string found;     // what the file holds there
    bool ok;
};

enum class ExecutableKind {
    kNotImage,  // no 32-bit i386 Windows executable (unreadable, 64-bit, a DLL, ...)
    kNotGame,   // an executable that does not import the game's sound device
    kGame,      // imports it: the game, of a known build or not
};

struct GameExecutable {
    ExecutableKind kind = ExecutableKind::kNotImage;
    std::string problem;  // kNotImage, kNotGame: why, for people
    PeStatus readStatus = PeStatus::kOk;
    PeImage image;
    // kGame: the import of the sound device.
    std::string soundDll;           // the DLL name it holds now
    uint32_t soundDllFileOffset = 0;  // where that name lies in the file
    bool installed = false;         // the name is kTranslationDll
    // Why rewriting that name in place would change more than this import
    // (its string shared with another import, or the tail of a longer
    // string); empty when it changes this import alone.
    std::string sharedName;
    // The build all of whose checks pass, or null.
    const GameBuild* build = nullptr;
    // The checks of `build`, or of the known build that fails fewest of them.
    std::vector<ExecutableCheck> checks;
};

// The executable in bytes[0, size) recognised among `builds`, tried in order.
GameExecutable RecognizeGameExecutable(const uint8_t* bytes, std::size_t size, const GameBuildList& builds);

// The installed form of a recognised executable that is not installed and
// whose sound DLL name is a string of its own (sharedName empty): the
// sound import's DLL name rewritten in place to kTranslationDll (of the same
// length), and the checksum recomputed when the header holds one.
std::vector<uint8_t> InstalledBytes(const GameExecutable& executable, const uint8_t* bytes, std::size_t size);

// "what: found" for a check that holds, "what: expected E, found F" otherwise.
std::string DescribeCheck(const ExecutableCheck& check);

#endif
