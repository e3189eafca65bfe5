// The information box of Shift+End, laid out as one text:
//
//   LINE                          x12, the recent lines oldest first, each "\n"-ended
//   -------------------------------------
//   MES_CHS(TXT): N               translations from the comparison texts
//   MES_CHS(BIN): N               from the image
//   TEXT_JP(TXT): N               lines in the journal
//   PLACE                         the script's place, as script_place.h writes it
//   NOT PATCHED: NAME, NAME       "\n"-led, only when start-up left a patch off
//
// The box holds kInfoTextUnits units. Everything from the rule on (the tail)
// is always shown whole, up to kInfoTailUnits; the recent lines give way: all
// lines longer than one common cut are shortened to it, their last unit shown
// replaced by "…", the cut being the longest with which the whole fits.
#ifndef QORVAN_MSGLOOP_INFO_TEXT_H
#define QORVAN_MSGLOOP_INFO_TEXT_H

#include <cstdint>

#include "recent_lines.h"

constexpr int kInfoTextUnits = 2000;
constexpr int kInfoTailUnits = 400;

struct InfoTextFacts {
    const wchar_t* lines[kRecentLineSlots];  // oldest first, "" for an empty slot
    int32_t textCount;
    int32_t imageCount;
    int32_t journalCount;
    const wchar_t* place;
    uint32_t patchesLeftOff;  // GamePatch bits (game_patch.h), 0 when none
};

// Writes the box's text into out (kInfoTextUnits + 1 units, the NUL included).
void LayOutInfoText(const InfoTextFacts& facts, wchar_t* out);

#endif
