#include "hotkey.h"

namespace {

// The hotkeys as the README lists them. A key without Shift acts whether
// Shift is held or not.
const struct {
    uintptr_t key;
    bool shift;
    HotkeyAction action;
} kHotkeys[] = {
    {kKeyF1, false, HotkeyAction::kToggleTurbo},
    {kKeyF2, true, HotkeyAction::kFlagLine},
    {kKeyF5, true, HotkeyAction::kReloadTranslations},
    {kKeyF9, true, HotkeyAction::kExportImage},
    {kKeyEnd, true, HotkeyAction::kShowInformation},
};

}  // namespace

HotkeyAction MatchHotkey(const PeekedKey& peeked, bool (*shiftDown)()) {
    if (peeked.removeFlags != kPeekRemove || peeked.message != kKeyDownMessage ||
        (peeked.lParam & kPreviousKeyDownBit) != 0) {
        return HotkeyAction::kNone;
    }
    for (const auto& hotkey : kHotkeys) {
        if (peeked.wParam != hotkey.key || (hotkey.shift && !shiftDown())) continue;
        return hotkey.action;
    }
    return HotkeyAction::kNone;
}
