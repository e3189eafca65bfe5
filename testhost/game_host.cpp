/*
 * Drives a DLL the way a 32-bit game would: it loads it, calls its sound export, runs script lines
 * through a fixed call site and calls the MessageBoxA and PeekMessageA import slots. A script run
 * starts in RunScriptLine, reaches HostTextRoutineImpl if the callee goes there, and comes back as
 * records collected in a file-wide list. Calls through these paths report their stack drift, which
 * CheckStack turns into an exception. The window, Shift and message box helpers supply the user's
 * side, with their message polling going through the PeekMessageA slot.
 */
#include "game_host.h"

#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <iterator>
#include <stdexcept>

#include "game_layout.h"

namespace {

// The fields lie in this order, the name's room running into neither other
// field, so the object ends with ScriptPos.
static_assert(kGameBuild.scriptNameOffset + HostInterpreter::kScriptNameCapacity <= kGameBuild.scriptTextOffset &&
              kGameBuild.scriptTextOffset + sizeof(uint32_t) <= kGameBuild.scriptPosOffset);
// Ends right after the last field's four bytes, so a field added behind it needs this size changed
// too.
constexpr std::size_t kInterpreterBytes = kGameBuild.scriptPosOffset + sizeof(uint32_t);

constexpr uint32_t kSoundCreateOrdinal = 1;
constexpr char kWindowClass[] = "QorvanGameHost";
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
// Under Wine a message box fills in its text a moment after it appears.
constexpr DWORD kBoxSettleMilliseconds = 100;
constexpr DWORD kBoxPollMilliseconds = 20;
constexpr wchar_t kMessageBoxClass[] = L"#32770";
constexpr int kBoxTextControl = 0xFFFF;

// Stays in force across runs and interpreters until SetTextRoutineAdvance changes it.
std::optional<uint32_t> routineAdvance;
// Filled by HostTextRoutineImpl and emptied by RunScriptLine. It has no lock, so script lines must
// run on one thread.
std::vector<TextRoutineCall> routineCalls;

// Copies bytes rather than casting the pointer, so neither alignment nor aliasing rules matter.
// The offset is not checked against the object's size.
template <typename T>
T ReadField(const unsigned char* object, uint32_t offset) {
    T value;
    std::memcpy(&value, object + offset, sizeof value);
    return value;
}

template <typename T>
void WriteField(unsigned char* object, uint32_t offset, T value) {
    std::memcpy(object + offset, &value, sizeof value);
}

// Keeps the whole pointer only where pointers are 32 bits wide.
uint32_t Word(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

// `drift` is the bytes removed beyond those expected. With 12 bytes of arguments, a callee that
// leaves the cleanup to its caller gives -12, reported as 0 bytes removed instead of 12.
void CheckStack(const char* callee, int32_t drift, uint32_t argumentBytes) {
    if (drift == 0) return;
    throw std::runtime_error(std::string(callee) + " removed " + std::to_string(int32_t(argumentBytes) + drift) +
                             " bytes of arguments from the stack instead of " + std::to_string(argumentBytes));
}

uint32_t CallStandard(const char* callee, const void* function, std::initializer_list<uint32_t> arguments) {
    uint32_t result = 0;
    uint32_t count = static_cast<uint32_t>(arguments.size());
    CheckStack(callee, HostCallStdcall(function, arguments.begin(), count, &result), count * sizeof(uint32_t));
    return result;
}

void RegisterHostClass() {
    // The static runs the registration once per process; a failure is remembered as well, so each
    // later window throws again.
    static const ATOM registered = [] {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassA(&windowClass);
    }();
    if (registered == 0) throw std::runtime_error("cannot register the game host's window class");
}

BOOL CALLBACK FindMessageBoxWindow(HWND window, LPARAM found) {
    // One character more than the class name needs, because GetClassNameW truncates: in a buffer
    // of 7, "#327701" would be cut to "#32770" and match.
    wchar_t name[std::size(kMessageBoxClass) + 1];
    if (GetClassNameW(window, name, std::size(name)) > 0 && std::wcscmp(name, kMessageBoxClass) == 0 &&
        IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        // Stops the enumeration, so the first visible match is the one kept.
        return FALSE;
    }
    return TRUE;
}

std::wstring WindowText(HWND window) {
    // The extra character is room for the NUL; the resize then trims to the count really copied,
    // which excludes it.
    std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
    text.resize(GetWindowTextW(window, text.data(), static_cast<int>(text.size())));
    return text;
}

}  // namespace

extern "C" __attribute__((thiscall)) void HostTextRoutineImpl(void* interpreter, uint32_t argument) {
    auto* object = static_cast<unsigned char*>(interpreter);
    const char* text = ReadField<const char*>(object, kGameBuild.scriptTextOffset);
    uint32_t position = ReadField<uint32_t>(object, kGameBuild.scriptPosOffset);
    const char* line = text + position;
    // Byte by byte: nothing past the terminator is read.
    uint32_t length = 0;
    while (line[length] != '\0') ++length;
    // Recorded before ScriptPos moves, with the line copied, so the record outlives the script
    // buffer.
    routineCalls.push_back({interpreter, argument, text, position, std::string(line, length)});
    // From position 10, the line "abc" moves ScriptPos to 14 by default, or to 12 with an advance
    // of 2. An advance of 0 makes the next run read the same line again.
    WriteField(object, kGameBuild.scriptPosOffset, position + routineAdvance.value_or(length + 1));
}

// Zeroes mean an empty name, a null text and position 0; set a text before running a line, since
// the text routine reads through the pointer.
HostInterpreter::HostInterpreter() : object_(kInterpreterBytes, 0) {}

void HostInterpreter::SetScriptName(const std::string& name) {
    if (name.size() >= kScriptNameCapacity) throw std::length_error("script name too long for the interpreter");
    // Clears what a longer earlier name left behind and supplies the NUL, which the copy below
    // does not include.
    std::memset(object_.data() + kGameBuild.scriptNameOffset, 0, kScriptNameCapacity);
    std::memcpy(object_.data() + kGameBuild.scriptNameOffset, name.data(), name.size());
}

std::string HostInterpreter::ScriptName() const {
    const char* name = reinterpret_cast<const char*>(object_.data() + kGameBuild.scriptNameOffset);
    return std::string(name, strnlen(name, kScriptNameCapacity));
}

void HostInterpreter::SetScriptText(const char* text) { WriteField(object_.data(), kGameBuild.scriptTextOffset, text); }

const char* HostInterpreter::ScriptText() const { return ReadField<const char*>(object_.data(), kGameBuild.scriptTextOffset); }

void HostInterpreter::SetScriptPos(uint32_t position) { WriteField(object_.data(), kGameBuild.scriptPosOffset, position); }

uint32_t HostInterpreter::ScriptPos() const { return ReadField<uint32_t>(object_.data(), kGameBuild.scriptPosOffset); }

void SetTextRoutineAdvance(std::optional<uint32_t> bytes) { routineAdvance = bytes; }

std::vector<TextRoutineCall> RunScriptLine(HostInterpreter& interpreter, uint32_t argument) {
    routineCalls.clear();
    int32_t drift = HostCallTextSite(interpreter.Object(), argument);
    std::vector<TextRoutineCall> calls;
    // Taken out before the stack check, so the shared list is empty even when that check throws.
    calls.swap(routineCalls);
    CheckStack("the text call site's callee", drift, sizeof argument);
    return calls;
}

std::wstring PathNextToHost(const wchar_t* name) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
    // A length of MAX_PATH means the path was truncated.
    if (length == 0 || length >= MAX_PATH) throw std::runtime_error("cannot get the host executable's path");
    path.resize(length);
    // Keeps the last backslash: C:\t\host.exe becomes C:\t\, ready for the name.
    path.resize(path.find_last_of(L'\\') + 1);
    return path + name;
}

HMODULE LoadGameDll(const wchar_t* path) { return LoadLibraryW(path); }

HRESULT CallSoundCreate(HMODULE dll, LPCGUID device, void** object, void* outer) {
    FARPROC entry = GetProcAddress(dll, MAKEINTRESOURCEA(kSoundCreateOrdinal));
    std::string name = "export ordinal " + std::to_string(kSoundCreateOrdinal);
    if (entry == nullptr) throw std::runtime_error("the DLL has no " + name);
    return static_cast<HRESULT>(
        CallStandard(name.c_str(), reinterpret_cast<const void*>(entry), {Word(device), Word(object), Word(outer)}));
}

void StartTranslationDll(const wchar_t* fileName) {
    HMODULE dll = LoadGameDll(PathNextToHost(fileName).c_str());
    if (dll == nullptr) throw std::runtime_error("the translation DLL does not load");
    void* device = nullptr;
    CallSoundCreate(dll, nullptr, &device, nullptr);
    // `device` starts null, so this test alone tells whether there is an object to release; the
    // HRESULT is ignored. The DLL stays loaded.
    if (device != nullptr) static_cast<IUnknown*>(device)->Release();
}

int HostMessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    return static_cast<int>(
        CallStandard("the MessageBoxA slot's function", HostMessageBoxASlot, {Word(owner), Word(text), Word(caption), type}));
}

BOOL HostPeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT removal) {
    return static_cast<BOOL>(CallStandard("the PeekMessageA slot's function", HostPeekMessageASlot,
                                          {Word(message), Word(window), first, last, removal}));
}

HostWindow::HostWindow(const char* title) {
    RegisterHostClass();
    window_ = CreateWindowExA(0, kWindowClass, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, kWindowWidth,
                              kWindowHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) throw std::runtime_error("cannot create the game host's window");
    ShowWindow(window_, SW_SHOW);
    SetFocus(window_);
}

HostWindow::~HostWindow() { DestroyWindow(window_); }

bool HostWindow::RunMessageLoop(DWORD milliseconds) {
    DWORD start = GetTickCount();
    MSG message;
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms. The
    // limit is checked only between messages, so a slow handler can overrun it, and 0 polls
    // nothing.
    while (GetTickCount() - start < milliseconds) {
        if (!HostPeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) continue;
        received_.push_back(message);
        if (message.message == WM_QUIT) return true;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return false;
}

void PumpGameMessages() {
    MSG message;
    // Unlike RunMessageLoop, this records nothing and does not stop at WM_QUIT.
    while (HostPeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

namespace {

constexpr int kShiftAttempts = 100;
constexpr DWORD kShiftRetryMilliseconds = 10;
constexpr LPARAM kFirstKeyDown = 1;  // repeat count 1, previous state up

bool SetShift(HWND window, bool down) {
    for (int attempt = 0; attempt < kShiftAttempts; ++attempt) {
        // Tested before sending, so a key already in the wanted state gets no input. The high bit
        // means the key is down now.
        if (((GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0) == down) return true;
        SetForegroundWindow(window);
        keybd_event(VK_SHIFT, 0, down ? 0 : KEYEVENTF_KEYUP, 0);
        PumpGameMessages();
        Sleep(kShiftRetryMilliseconds);
    }
    return false;
}

}  // namespace

bool PressWithShift(HWND window, WPARAM key) {
    if (!SetShift(window, true)) return false;
    PostMessageA(window, WM_KEYDOWN, key, kFirstKeyDown);
    // The key-down must be handled while Shift is still down, so the queue is drained before the
    // release.
    PumpGameMessages();
    return SetShift(window, false);
}

MessageBoxCloser::MessageBoxCloser(DWORD milliseconds)
    : watcher_(&MessageBoxCloser::Watch, this, GetCurrentThreadId(), milliseconds) {}

MessageBoxCloser::~MessageBoxCloser() {
    // Destroying a thread that is still joinable would terminate the process. This may block until
    // the watch period ends.
    if (watcher_.joinable()) watcher_.join();
}

std::optional<MessageBoxText> MessageBoxCloser::Wait() {
    // The join makes the watcher's result readable here; a second call skips it and returns the
    // same result.
    if (watcher_.joinable()) watcher_.join();
    return seen_;
}

void MessageBoxCloser::Watch(DWORD owner, DWORD milliseconds) {
    DWORD start = GetTickCount();
    HWND box = nullptr;
    for (;;) {
        // Scans before checking the time, so even a limit of 0 gets one look.
        EnumThreadWindows(owner, FindMessageBoxWindow, reinterpret_cast<LPARAM>(&box));
        if (box != nullptr) break;
        if (GetTickCount() - start >= milliseconds) return;
        Sleep(kBoxPollMilliseconds);
    }
    Sleep(kBoxSettleMilliseconds);
    seen_ = MessageBoxText{WindowText(GetDlgItem(box, kBoxTextControl)), WindowText(box)};
    // Posted, not sent, so the watcher need not wait for the box to close. The text is read first,
    // while the window still exists.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}
