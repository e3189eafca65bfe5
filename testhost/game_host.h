// The test host: an executable with the game's fixed places (game_build.h), so
// that tests can load the translation DLL and drive it as the game would.
// Link an executable with it through game_host_executable or game_host_test
// (testhost/CMakeLists.txt): only those carry the fixed layout.
//
// Everything here runs on one thread (the test's), as the game runs its
// interpreter and its message loop on one thread; only MessageBoxCloser adds
// a thread of its own.
#ifndef QORVAN_TESTHOST_GAME_HOST_H
#define QORVAN_TESTHOST_GAME_HOST_H

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game_build.h"

// Where the game's executable is loaded; it cannot be relocated.
constexpr uint32_t kGameImageBase = QORVAN_GAME_IMAGE_BASE;

// The game's interpreter object: a zeroed block with the three fields the
// translation layer uses at their offsets. Not copyable: its address is what
// the text routine receives.
class HostInterpreter {
public:
    // Room for a name of this many bytes with its NUL; longer names are refused.
    static constexpr std::size_t kScriptNameCapacity = 256;

    HostInterpreter();
    HostInterpreter(const HostInterpreter&) = delete;
    HostInterpreter& operator=(const HostInterpreter&) = delete;

    void* Object() { return object_.data(); }

    // Throws std::length_error for a name of kScriptNameCapacity bytes or more.
    void SetScriptName(const std::string& name);
    std::string ScriptName() const;
    // The pointer is stored as the game stores it: the caller keeps the text
    // (lines NUL-terminated) alive while the interpreter uses it. The
    // translation layer reads on past each line's terminator, so leave
    // readable bytes after the last line, as the game's script buffer has.
    void SetScriptText(const char* text);
    const char* ScriptText() const;
    void SetScriptPos(uint32_t position);
    uint32_t ScriptPos() const;

private:
    std::vector<unsigned char> object_;
};

// One call of the text routine at 0x404300, as the routine saw it.
struct TextRoutineCall {
    void* interpreter;       // ECX
    uint32_t argument;       // the stack argument
    const char* scriptText;  // ScriptText on entry
    uint32_t scriptPos;      // ScriptPos on entry
    std::string line;        // the bytes at ScriptText + ScriptPos up to the NUL, without it
};

// How far the text routine moves ScriptPos after consuming a line of L bytes:
// nullopt (the start-up setting) for L + 1, past the line's terminator, or a
// fixed number of bytes.
void SetTextRoutineAdvance(std::optional<uint32_t> bytes);

// Runs the interpreter's current line through the call site at 0x401A00 with
// `argument`, and returns every call the text routine received meanwhile
// (none if whatever the site reaches never calls it). Throws
// std::runtime_error if the site's callee left ESP other than it found it.
std::vector<TextRoutineCall> RunScriptLine(HostInterpreter& interpreter, uint32_t argument);

// The full path of `name` in the host executable's folder.
std::wstring PathNextToHost(const wchar_t* name);

// LoadLibraryW: null if the DLL does not load.
HMODULE LoadGameDll(const wchar_t* path);

// Calls export ordinal 1 of `dll` as the game calls DirectSoundCreate: a
// standard call with three arguments and an HRESULT. Throws std::runtime_error
// if there is no such export or it leaves ESP other than it found it.
HRESULT CallSoundCreate(HMODULE dll, LPCGUID device, void** object, void* outer);

// Loads the translation DLL `fileName` from beside the host and starts it as
// the game does, through ordinal 1; whether a sound device results is no
// concern of the caller, and one that does is released at once. Throws
// std::runtime_error if the DLL does not load.
void StartTranslationDll(const wchar_t* fileName);

// Call whatever the MessageBoxA and PeekMessageA import slots hold, as the
// game does. Throw std::runtime_error if it leaves ESP other than it found it.
int HostMessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
BOOL HostPeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT removal);

// Polls through the PeekMessageA slot with PM_REMOVE until the queue is empty,
// translating and dispatching, as the game's loop does between frames.
void PumpGameMessages();

// A hotkey with Shift, as a player presses it: Shift down through the
// keyboard state, the key-down posted to `window` and taken by the game's
// loop, Shift up. Shift is sent again until the key state shows it (input
// sent while a window is still being activated is lost); false if it never
// does.
bool PressWithShift(HWND window, WPARAM key);

// A top-level window of the game's class and the game's message loop.
class HostWindow {
public:
    explicit HostWindow(const char* title);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND Handle() const { return window_; }

    // Polls through the PeekMessageA slot for any window of this thread with
    // PM_REMOVE, translating and dispatching each message, until WM_QUIT (true)
    // or until `milliseconds` have passed (false). Polls back to back between
    // messages, as a game loop does.
    bool RunMessageLoop(DWORD milliseconds);

    // Every message the loop took, in order, WM_QUIT included.
    const std::vector<MSG>& Received() const { return received_; }

private:
    HWND window_;
    std::vector<MSG> received_;
};

// What a message box showed.
struct MessageBoxText {
    std::wstring text;
    std::wstring caption;
};

// Watches, from a thread of its own, for a message box that the constructing
// thread shows within `milliseconds`; reads its text and caption and closes it
// with IDOK. Construct it before showing the box.
class MessageBoxCloser {
public:
    explicit MessageBoxCloser(DWORD milliseconds);
    ~MessageBoxCloser();
    MessageBoxCloser(const MessageBoxCloser&) = delete;
    MessageBoxCloser& operator=(const MessageBoxCloser&) = delete;

    // Waits for the watcher: what the box showed, or nullopt if none came in time.
    std::optional<MessageBoxText> Wait();

private:
    void Watch(DWORD owner, DWORD milliseconds);

    std::thread watcher_;
    std::optional<MessageBoxText> seen_;
};

#endif
