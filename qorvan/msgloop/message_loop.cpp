#include "message_loop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "dictionaries.h"
#include "file_io.h"
#include "game_patch.h"
#include "game_process.h"
#include "hotkey.h"
#include "info_text.h"
#include "journal.h"
#include "line_flag.h"
#include "recent_lines.h"
#include "script_place.h"
#include "shown_line.h"
#include "translation_lock.h"

namespace {

uint8_t TurboMode = 0;
int32_t IdlePollCount = 0;
uint32_t LastIdleTick = 0;

constexpr int32_t kIdlePollsBeforeSleep = 64;
constexpr int kTitleUnits = 1000;
constexpr int kScriptNameUnits = 20;
constexpr std::size_t kPlaceUnits = ScriptPlaceUnits(kScriptNameUnits - 1);
constexpr int kPlaceUtf8Bytes = 3 * int(kPlaceUnits);

// Numbering and script names of the flags this process writes.
RecordSeries FlagSeries = {};

// "Importing the comparison texts, please wait", "exporting the encrypted
// comparison texts, please wait", and "the source of what came before".
const wchar_t kReloadTitle[] = L"正在导入对照文本,请稍候......";
const wchar_t kExportTitle[] = L"正在导出加密对照文本,请稍候......";
const wchar_t kInfoCaption[] = L"前文的原文";

bool ShiftDown() { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; }

// The wait cursor and a notice in the focus window's title while a hotkey
// works; both are put back when it is done.
class BusyNotice {
public:
    explicit BusyNotice(const wchar_t* title) : cursor_(GetCursor()), window_(GetFocus()) {
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        saved_[0] = L'\0';
        GetWindowTextW(window_, saved_, kTitleUnits);
        SetWindowTextW(window_, title);
    }
    ~BusyNotice() {
        SetWindowTextW(window_, saved_);
        SetCursor(cursor_);
    }
    BusyNotice(const BusyNotice&) = delete;
    BusyNotice& operator=(const BusyNotice&) = delete;

private:
    HCURSOR cursor_;
    HWND window_;
    wchar_t saved_[kTitleUnits];
};

void ToggleTurbo(HWND owner) {
    TurboMode = TurboMode ? 0 : 1;
    wchar_t text[16];
    _snwprintf(text, 16, L"TURBO: %d", int(TurboMode));
    text[15] = L'\0';
    MessageBoxW(owner, text, L"TURBO", MB_ICONINFORMATION | MB_SETFOREGROUND);
}

void ShowInfoBox(HWND owner) {
    wchar_t text[kInfoTextUnits + 1];
    FormatInfoText(text);
    MessageBoxW(owner, text, kInfoCaption, MB_SETFOREGROUND);
}

// Where the script stands, as the player is shown it; with the translation
// lock held.
void ReadScriptPlace(wchar_t (&place)[kPlaceUnits]) {
    wchar_t name[kScriptNameUnits] = L"";
    char narrow[kScriptNameCheckedBytes + 1];
    if (ReadScriptName(narrow)) {
        if (MultiByteToWideChar(CP_ACP, 0, narrow, -1, name, kScriptNameUnits) == 0) name[0] = L'\0';
        name[kScriptNameUnits - 1] = L'\0';
    }
    int32_t position = 0;
    ReadScriptPos(&position);
    FormatScriptPlace(name, uint32_t(position), place, kPlaceUnits);
}

// Shift+F2: the line on screen into the flag file, with where the script
// stands and the time. The file is written outside the lock: the game goes
// on translating meanwhile.
void FlagLineOnScreen() {
    ShownLine shown;
    char scriptName[kScriptNameChars + 1];
    const char* name = nullptr;
    wchar_t place[kPlaceUnits];
    {
        TranslationLock lock;
        if (LastShownLine.keyLen == 0) return;
        shown = LastShownLine;
        name = CurrentScriptName(scriptName);
        ReadScriptPlace(place);
    }
    char placeUtf8[kPlaceUtf8Bytes];
    if (WideCharToMultiByte(CP_UTF8, 0, place, -1, placeUtf8, kPlaceUtf8Bytes, nullptr, nullptr) == 0) {
        placeUtf8[0] = '\0';
    }
    FlagShownLine(kFlagFileName, &FlagSeries, shown, name, placeUtf8, LocalTimeNow());
}

void ThrottleIdlePoll() {
    if (TurboMode) return;
    const DWORD tick = GetTickCount();
    if (tick == LastIdleTick && ++IdlePollCount > kIdlePollsBeforeSleep) {
        IdlePollCount = 0;
        Sleep(1);
    }
    LastIdleTick = tick;
}

static_assert(kKeyDownMessage == WM_KEYDOWN && kPeekRemove == PM_REMOVE, "hotkey.h's message numbers");
static_assert(kKeyF1 == VK_F1 && kKeyF2 == VK_F2 && kKeyF5 == VK_F5 && kKeyF9 == VK_F9 && kKeyEnd == VK_END,
              "hotkey.h's key numbers");

void RunHotkey(HotkeyAction action, HWND owner) {
    switch (action) {
        case HotkeyAction::kNone: return;
        case HotkeyAction::kToggleTurbo: ToggleTurbo(owner); return;
        case HotkeyAction::kFlagLine: FlagLineOnScreen(); return;
        case HotkeyAction::kReloadTranslations: {
            BusyNotice notice(kReloadTitle);
            LoadDictionaries();
            return;
        }
        case HotkeyAction::kExportImage: {
            // Nothing loaded, nothing to export: not even the notice shows.
            if (TextDic == nullptr) return;
            BusyNotice notice(kExportTitle);
            ExportTextDic();
            return;
        }
        case HotkeyAction::kShowInformation: ShowInfoBox(owner); return;
    }
}

}  // namespace

bool ExportTextDic() {
    // The image is complete in memory before any file is touched.
    void* image = nullptr;
    int32_t written = -1;
    {
        TranslationLock lock;
        if (TextDic == nullptr) return false;
        int32_t size = TextDic->SaveImage(nullptr, 0);
        image = size > 0 ? std::malloc(std::size_t(size)) : nullptr;
        if (image != nullptr) written = TextDic->SaveImage(image, size);
    }
    // Written under a temporary name of this process's own, flushed, and
    // only then moved into the old export's place: after a power cut the old
    // export or the new one is there, never a part of one.
    FileError error;
    const bool complete =
        written > 0 && WriteFileDurably(kExportFileName, image, std::size_t(written), WriteMode::kReplace, &error);
    std::free(image);
    return complete;
}

void FormatInfoText(wchar_t* out) {
    wchar_t place[kPlaceUnits];
    wchar_t lines[kRecentLineSlots][kRecentLineUnits + 1];
    InfoTextFacts facts = {};
    facts.place = place;
    facts.patchesLeftOff = PatchesLeftOff;
    {
        TranslationLock lock;
        ReadScriptPlace(place);
        for (int k = 0; k < kRecentLineSlots; ++k) {
            const uint16_t* slot = RecentLines.slots[RecentLineSlot(RecentLines, k)];
            lines[k][0] = L'\0';
            if (slot != nullptr) std::memcpy(lines[k], slot, sizeof lines[k]);
            facts.lines[k] = lines[k];
        }
        if (TextDic != nullptr) facts.textCount = TextDic->GetCount();
        if (ImageDic != nullptr) facts.imageCount = ImageDic->GetCount();
        facts.journalCount = JournalKeyCount(Journal);
    }
    LayOutInfoText(facts, out);
}

BOOL WINAPI PeekMessageHook(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    const BOOL result = PeekMessageA(msg, window, filterMin, filterMax, removeFlags);
    if (!result) {
        ThrottleIdlePoll();
        return result;
    }
    RunHotkey(MatchHotkey({removeFlags, msg->message, msg->wParam, msg->lParam}, ShiftDown), msg->hwnd);
    return result;
}
