/*
 * Polls one thread's windows from a second thread, since a message box blocks the thread that
 * shows it. Each visible dialog found is recorded, answered with OK and waited out before the next
 * search. Stop ends the loop and joins the thread before it reads the shared list, which therefore
 * needs no lock.
 */
#include "box_watcher.h"

namespace {

constexpr DWORD kPollMilliseconds = 20;
// A box fills in its text shortly after its window appears.
constexpr DWORD kSettleMilliseconds = 100;
constexpr int kBoxTextControl = 0xFFFF;

// Returning FALSE ends the enumeration at the first match; with no match the caller's handle stays
// null.
BOOL CALLBACK FindBox(HWND window, LPARAM found) {
    char name[16];
    if (IsWindowVisible(window) && GetClassNameA(window, name, sizeof name) > 0 && std::string(name) == "#32770") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

std::string TextOf(HWND window) {
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

}  // namespace

BoxWatcher::BoxWatcher() : watcher_(&BoxWatcher::Watch, this, GetCurrentThreadId()) {}

BoxWatcher::~BoxWatcher() { Stop(); }

std::vector<ShownBox> BoxWatcher::Stop() {
    stop_ = true;
    // The destructor calls Stop again after an explicit Stop; the thread is then no longer
    // joinable and the join is skipped.
    if (watcher_.joinable()) watcher_.join();
    return shown_;
}

void BoxWatcher::Watch(DWORD owner) {
    while (!stop_) {
        HWND box = nullptr;
        EnumThreadWindows(owner, FindBox, reinterpret_cast<LPARAM>(&box));
        if (box == nullptr) {
            Sleep(kPollMilliseconds);
            continue;
        }
        Sleep(kSettleMilliseconds);
        shown_.push_back({TextOf(GetDlgItem(box, kBoxTextControl)), TextOf(box)});
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        // Until the box is gone, it must not be counted again.
        while (IsWindow(box) && !stop_) Sleep(kPollMilliseconds);
    }
}
