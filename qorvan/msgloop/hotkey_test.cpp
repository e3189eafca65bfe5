/*
 * Feeds hand-made PeekedKey values to MatchHotkey and checks two results for each: the action that
 * comes back, and whether the Shift state was asked for. No window, message queue or keyboard
 * takes part, because the key state reaches MatchHotkey through a function pointer and two small
 * functions here answer for it. Both of them set one shared flag, which the loop has to clear
 * before each call. Actions are compared by name, so that a failure prints words.
 */
#include "hotkey.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// There is no default case, so a compiler that checks switches over enums can point out an action
// added without a name.
const char* Name(HotkeyAction action) {
    switch (action) {
        case HotkeyAction::kNone: return "none";
        case HotkeyAction::kToggleTurbo: return "turbo";
        case HotkeyAction::kFlagLine: return "flag line";
        case HotkeyAction::kReloadTranslations: return "reload";
        case HotkeyAction::kExportImage: return "export";
        case HotkeyAction::kShowInformation: return "information";
    }
    // Reached only with a value that is none of the enumerators.
    return "?";
}

// Numbers only the table uses: messages and flags that must not act.
constexpr uint32_t kPeekNoRemove = 0x0000;               // PM_NOREMOVE
constexpr uint32_t kPeekNoYield = 0x0002;                // PM_NOYIELD
// The filter sits in the high word of the flags. Joined with kPeekRemove it gives 0x04070001,
// which has the remove bit set but is not equal to kPeekRemove, and MatchHotkey compares for
// equality.
constexpr uint32_t kPeekOnlyInput = 0x0407u << 16;       // PM_QS_INPUT
constexpr uint32_t kKeyUpMessage = 0x0101;               // WM_KEYUP
// With Alt held the message number itself differs, so the comparison with kKeyDownMessage refuses
// it without a look at lParam.
constexpr uint32_t kSystemKeyDownMessage = 0x0104;       // WM_SYSKEYDOWN: Alt held, or F10
constexpr uintptr_t kKeyF3 = 0x72;                       // VK_F3
constexpr uintptr_t kKeyShift = 0x10;                    // VK_SHIFT
constexpr uintptr_t kKeyA = 0x41;                        // 'A'
constexpr uintptr_t kKeyHome = 0x24;                     // VK_HOME, beside End
// lParam: repeat count 1; the grey End key's extended bit; Alt's context bit;
// a key-up's previous-state and transition bits.
constexpr intptr_t kFirstDown = 1;
// MatchHotkey tests only bit 30 of lParam, so bit 24 must leave the result as it is.
constexpr intptr_t kExtendedKey = intptr_t(1) << 24;
constexpr intptr_t kAltContext = intptr_t(1) << 29;
// 3 is binary 11, so bits 30 and 31 are set. Bit 30 is also kPreviousKeyDownBit, so the key-up
// rows are refused by either check.
constexpr intptr_t kKeyUpBits = intptr_t(3) << 30;

// A plain function pointer carries no state, so the note that Shift was asked for has to live
// outside both functions.
bool ShiftAsked = false;
// The assignment yields true, which is also the answer.
bool ShiftHeld() { return ShiftAsked = true; }
bool ShiftUp() {
    ShiftAsked = true;
    return false;
}

struct Row {
    const char* name;
    PeekedKey peeked;
    // Picks the function handed to MatchHotkey; nothing in peeked tells whether Shift is held.
    bool shift;
    HotkeyAction expected;
    // True where the message passes the first checks and its key needs Shift, whatever the answer
    // then is: "F2 alone" expects no action, yet the question.
    bool asksShift;  // whether the key state is read at all
};

const Row kRows[] = {
    {"F1", {kPeekRemove, kKeyDownMessage, kKeyF1, kFirstDown}, false, HotkeyAction::kToggleTurbo, false},
    {"Shift+F1 is F1", {kPeekRemove, kKeyDownMessage, kKeyF1, kFirstDown}, true, HotkeyAction::kToggleTurbo, false},
    {"Shift+F2", {kPeekRemove, kKeyDownMessage, kKeyF2, kFirstDown}, true, HotkeyAction::kFlagLine, true},
    {"F2 alone", {kPeekRemove, kKeyDownMessage, kKeyF2, kFirstDown}, false, HotkeyAction::kNone, true},
    {"Shift+F5", {kPeekRemove, kKeyDownMessage, kKeyF5, kFirstDown}, true, HotkeyAction::kReloadTranslations, true},
    {"F5 alone", {kPeekRemove, kKeyDownMessage, kKeyF5, kFirstDown}, false, HotkeyAction::kNone, true},
    {"Shift+F9", {kPeekRemove, kKeyDownMessage, kKeyF9, kFirstDown}, true, HotkeyAction::kExportImage, true},
    {"F9 alone", {kPeekRemove, kKeyDownMessage, kKeyF9, kFirstDown}, false, HotkeyAction::kNone, true},
    {"Shift+End on the keypad", {kPeekRemove, kKeyDownMessage, kKeyEnd, kFirstDown}, true,
     HotkeyAction::kShowInformation, true},
    {"Shift+End, the grey key", {kPeekRemove, kKeyDownMessage, kKeyEnd, kFirstDown | kExtendedKey}, true,
     HotkeyAction::kShowInformation, true},
    {"End alone", {kPeekRemove, kKeyDownMessage, kKeyEnd, kFirstDown}, false, HotkeyAction::kNone, true},

    // Keys that are no hotkey: Shift is not even read.
    {"Shift+F3", {kPeekRemove, kKeyDownMessage, kKeyF3, kFirstDown}, true, HotkeyAction::kNone, false},
    {"Shift+Home", {kPeekRemove, kKeyDownMessage, kKeyHome, kFirstDown}, true, HotkeyAction::kNone, false},
    {"Shift itself", {kPeekRemove, kKeyDownMessage, kKeyShift, kFirstDown}, true, HotkeyAction::kNone, false},
    {"a letter", {kPeekRemove, kKeyDownMessage, kKeyA, kFirstDown}, true, HotkeyAction::kNone, false},

    // Held keys: an auto-repeat acts not; a first key-down counting several
    // presses does.
    {"F1 auto-repeat", {kPeekRemove, kKeyDownMessage, kKeyF1, kFirstDown | kPreviousKeyDownBit}, false,
     HotkeyAction::kNone, false},
    {"Shift+F5 auto-repeat", {kPeekRemove, kKeyDownMessage, kKeyF5, 5 | kPreviousKeyDownBit}, true,
     HotkeyAction::kNone, false},
    {"F1 first down, repeat count 3", {kPeekRemove, kKeyDownMessage, kKeyF1, 3}, false, HotkeyAction::kToggleTurbo,
     false},

    // Other messages of the same key.
    {"F1 released", {kPeekRemove, kKeyUpMessage, kKeyF1, kFirstDown | kKeyUpBits}, false, HotkeyAction::kNone, false},
    {"Shift+F2 released", {kPeekRemove, kKeyUpMessage, kKeyF2, kFirstDown | kKeyUpBits}, true, HotkeyAction::kNone,
     false},
    {"Alt+F1", {kPeekRemove, kSystemKeyDownMessage, kKeyF1, kFirstDown | kAltContext}, false, HotkeyAction::kNone,
     false},
    {"Alt+Shift+F5", {kPeekRemove, kSystemKeyDownMessage, kKeyF5, kFirstDown | kAltContext}, true,
     HotkeyAction::kNone, false},
    {"not a key message", {kPeekRemove, 0x0000, kKeyF1, kFirstDown}, false, HotkeyAction::kNone, false},

    // Peeks that leave the message queued, or that ask more than a plain removal.
    {"F1 looked at, left queued", {kPeekNoRemove, kKeyDownMessage, kKeyF1, kFirstDown}, false, HotkeyAction::kNone,
     false},
    {"Shift+End looked at, left queued", {kPeekNoRemove, kKeyDownMessage, kKeyEnd, kFirstDown}, true,
     HotkeyAction::kNone, false},
    {"F1 removed without yielding", {kPeekRemove | kPeekNoYield, kKeyDownMessage, kKeyF1, kFirstDown}, false,
     HotkeyAction::kNone, false},
    {"F1 removed from the input messages only", {kPeekRemove | kPeekOnlyInput, kKeyDownMessage, kKeyF1, kFirstDown},
     false, HotkeyAction::kNone, false},
};

TEST(MatchHotkey, Table) {
    for (const Row& row : kRows) {
        ShiftAsked = false;
        const HotkeyAction action = MatchHotkey(row.peeked, row.shift ? ShiftHeld : ShiftUp);
        // One side is a std::string, so the characters are compared and not two pointers.
        EXPECT_EQ(Name(action), std::string(Name(row.expected)))
            << row.name << ": message 0x" << std::hex << row.peeked.message << ", key 0x" << row.peeked.wParam
            << ", lParam 0x" << row.peeked.lParam << ", flags 0x" << row.peeked.removeFlags;
        // Catches a needless question, too: F1 needs no Shift, so even the row with Shift held
        // expects false.
        EXPECT_EQ(ShiftAsked, row.asksShift) << row.name << ": whether Shift was read";
    }
}

}  // namespace
