// A place in the game's script as the player is shown it: the script's name
// padded to 12 characters, ": ", and the byte offset in upper-case
// hexadecimal, at least five digits, followed by "h" ("start       : 0001Ah").
// The information box and the flag file both write it so.
#ifndef QORVAN_MSGLOOP_SCRIPT_PLACE_H
#define QORVAN_MSGLOOP_SCRIPT_PLACE_H

#include <cstddef>
#include <cstdint>

constexpr int kScriptPlaceNameWidth = 12;
constexpr int kScriptPlaceMinDigits = 5;
// Room for a place whose name has up to this many characters, terminator included.
constexpr std::size_t ScriptPlaceUnits(std::size_t nameUnits) {
    return (nameUnits > kScriptPlaceNameWidth ? nameUnits : kScriptPlaceNameWidth) + 2 + 8 + 1 + 1;
}

// Writes the place into out (room units, terminator included; a name that
// does not fit is cut) and returns its length.
template <typename Char>
std::size_t FormatScriptPlace(const Char* name, uint32_t position, Char* out, std::size_t room) {
    if (room == 0) return 0;
    std::size_t at = 0;
    auto put = [&](Char c) {
        if (at + 1 < room) out[at++] = c;
    };
    std::size_t nameLen = 0;
    for (; name[nameLen] != 0; ++nameLen) put(name[nameLen]);
    for (; nameLen < std::size_t(kScriptPlaceNameWidth); ++nameLen) put(Char(' '));
    put(Char(':'));
    put(Char(' '));
    int digits = 8;
    while (digits > kScriptPlaceMinDigits && (position >> (4 * (digits - 1))) == 0) --digits;
    for (int d = digits - 1; d >= 0; --d) put(Char("0123456789ABCDEF"[(position >> (4 * d)) & 0xF]));
    put(Char('h'));
    out[at] = 0;
    return at;
}

#endif
