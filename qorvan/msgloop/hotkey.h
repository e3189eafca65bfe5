// The in-game hotkeys: which action a message the game takes off its queue
// starts. Matching only looks: the message goes on to the game as it came,
// so a hotkey never takes a key away from the game.
#ifndef QORVAN_MSGLOOP_HOTKEY_H
#define QORVAN_MSGLOOP_HOTKEY_H

#include <cstdint>

// The Win32 numbers the matching reads, named here so that it builds without
// windows.h; the Win32 edge checks each against the system's headers.
constexpr uint32_t kKeyDownMessage = 0x0100;      // WM_KEYDOWN
constexpr uint32_t kPeekRemove = 0x0001;          // PM_REMOVE
constexpr intptr_t kPreviousKeyDownBit = 1 << 30;  // lParam: the key was already down, an auto-repeat
constexpr uintptr_t kKeyF1 = 0x70;                // VK_F1
constexpr uintptr_t kKeyF2 = 0x71;                // VK_F2
constexpr uintptr_t kKeyF5 = 0x74;                // VK_F5
constexpr uintptr_t kKeyF9 = 0x78;                // VK_F9
constexpr uintptr_t kKeyEnd = 0x23;               // VK_END

enum class HotkeyAction {
    kNone,
    kToggleTurbo,          // F1
    kFlagLine,             // Shift+F2
    kReloadTranslations,   // Shift+F5
    kExportImage,          // Shift+F9
    kShowInformation,      // Shift+End
};

// A message as the game's PeekMessage call returned it, with the flags it
// was called with.
struct PeekedKey {
    uint32_t removeFlags;
    uint32_t message;
    uintptr_t wParam;  // the virtual key, for a key message
    intptr_t lParam;   // repeat count, scan code and the key's state bits
};

// Only a first key-down taken off the queue by a plain PM_REMOVE peek acts:
// a look-ahead peek or an auto-repeat must not start an action twice.
// shiftDown is asked only for a key whose hotkey needs Shift, and returns
// whether either Shift key is held now.
HotkeyAction MatchHotkey(const PeekedKey& peeked, bool (*shiftDown)());

#endif
