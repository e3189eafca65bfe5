// qorvan.dll inside the game: the test host, laid out like the game, loads the
// real DLL and calls it as the game calls DirectSoundCreate; everything after
// that goes through the game's own call site, import slots and message loop.
// The tests run in order in one process, as one game session.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sstream>

#include "dictionary_files.h"
#include "file_io.h"
#include "game_host.h"
#include "game_layout.h"
#include "json_test_support.h"
#include "cli/qvdict.h"
#include "sample_texts.h"
#include "secdic.h"

using namespace qvdict::base;
using namespace qvdict::cli;

namespace {

// Given to the closers that expect a box. The turbo test uses a shorter wait where no box may
// come.
constexpr DWORD kBoxWait = 20000;
constexpr LPARAM kFirstKeyDown = 1;                 // repeat count 1, previous state up
// Bit 30 of a key-down's lParam is the key's previous state: set, the key was down already, so the
// message is a repeat and not a new press.
constexpr LPARAM kAutoRepeat = kFirstKeyDown | (LPARAM(1) << 30);
const std::string kSavedImage = "mes_chs_save.bin";

// Both are filled in by Game::SetUp before the first test. The DLL stays loaded to the end,
// because the call site and the import slots lead into it once it has patched them.
HMODULE g_qorvan = nullptr;
HostWindow* g_window = nullptr;

// Each wide unit is cut down to one char, so the host has to sit in a folder with an ASCII path.
std::string GameFile(const char* name) {
    std::wstring wide = PathNextToHost(L"");
    return std::string(wide.begin(), wide.end()) + name;
}

// Creating the folder fails harmlessly when it is there already. CREATE_ALWAYS empties an existing
// file, so the bytes given become the whole content, and the handle is closed before returning so
// that a reload can open the file.
void WriteGameFile(const char* name, const std::string& bytes) {
    std::string path = GameFile(name);
    CreateDirectoryA(GameFile("mes_chs").c_str(), nullptr);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::string ReadGameFile(const char* name) {
    HANDLE file = CreateFileA(GameFile(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<none>";
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, &bytes[0], DWORD(bytes.size()), &read, nullptr);
    CloseHandle(file);
    return bytes;
}

// A script of one line: the text, its NUL, and script bytes after it.
struct Script {
    // The bytes after the text matter: the signature in journal and flag records is the 32 bytes
    // from the NUL on, in hex. With this filler that is "00" and 31 times "01", which the tests
    // spell out, so a change of filler or a shorter tail breaks them.
    std::vector<char> bytes;
    explicit Script(const std::string& sjis) : bytes(sjis.begin(), sjis.end()) {
        bytes.push_back('\0');
        bytes.resize(bytes.size() + 40, '\x01');
    }
};

// What the game's text routine receives for one line, whether it read it in
// place in the script, and where the interpreter stands afterwards.
struct Shown {
    // For a line the translation layer replaced this is the converted text, otherwise the script's
    // own bytes.
    std::string line;
    bool inPlace;
    uint32_t posAfter;
};

// Puts pos bytes of padding before the line, so a hook that ignored the position would hand over
// "xxxxx..." instead of the text. The script lives in this call, and the interpreter's text
// pointer has to be back on it once the routine returns, even where the hook showed the routine
// another buffer.
Shown RunLine(HostInterpreter& interp, const std::string& sjis, uint32_t pos = 0) {
    std::vector<char> script(pos, 'x');
    Script line(sjis);
    script.insert(script.end(), line.bytes.begin(), line.bytes.end());
    interp.SetScriptText(script.data());
    interp.SetScriptPos(pos);
    // Goes through the patched call site, so the hook runs between the game and its routine. The
    // argument 0x1234 has to come through unchanged.
    std::vector<TextRoutineCall> calls = RunScriptLine(interp, 0x1234);
    EXPECT_EQ(calls.size(), 1u);
    // The expectation above does not end the function, so an empty list has to be caught before
    // calls[0] is read.
    if (calls.empty()) return {"<no call>", false, interp.ScriptPos()};
    EXPECT_EQ(calls[0].interpreter, interp.Object());
    EXPECT_EQ(calls[0].argument, 0x1234u);
    EXPECT_EQ(interp.ScriptText(), script.data()) << "ScriptText restored";
    // In place means both the pointer and the position the routine saw are the script's own.
    // Comparing the text alone would not tell a copy from the original.
    const bool inPlace = calls[0].scriptText == script.data() && calls[0].scriptPos == pos;
    return {calls[0].line, inPlace, interp.ScriptPos()};
}

// Polls through the game's PeekMessageA slot until the queue is empty, as the
// game's loop does between frames, and returns what the game received.
std::vector<MSG> Pump() {
    // The hotkeys act inside the peek, on this thread. When Pump returns, a reload, flag or export
    // set off by a key it took is therefore finished, and tests can check the files straight away.
    std::vector<MSG> received;
    MSG msg;
    while (HostPeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        received.push_back(msg);
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return received;
}

// Holds Shift down for a scope, and lets go even when a failed ASSERT leaves the test early; a
// Shift left down would turn the plain F5 and F2 presses of other tests into hotkeys. Synthesised
// keys go to the window in the foreground, which SetUp makes the game's.
class ShiftHeld {
public:
    ShiftHeld() { keybd_event(VK_SHIFT, 0, 0, 0); }
    ~ShiftHeld() { keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0); }
};

// Posts a key-down to the game's window and lets the game's loop take it.
std::vector<MSG> PressKey(WPARAM key, LPARAM lParam = kFirstKeyDown) {
    // Empties the queue first, so what is returned came after the post. Otherwise the key-down of
    // a Shift just pressed would be mixed in with the key under test.
    Pump();
    PostMessageA(g_window->Handle(), WM_KEYDOWN, key, lParam);
    return Pump();
}

// The closer has to exist before the key is pressed: the box is modal and opens inside the peek,
// so PressKey does not return until something closes it. The result is empty when no box came.
std::optional<MessageBoxText> PressKeyForBox(WPARAM key) {
    MessageBoxCloser closer(kBoxWait);
    std::vector<MSG> received = PressKey(key);
    bool delivered = false;
    // The lParam is compared as well, so a hook that swallowed the message and posted a similar
    // one of its own would be noticed.
    for (const MSG& m : received) delivered |= m.message == WM_KEYDOWN && m.wParam == key && m.lParam == kFirstKeyDown;
    EXPECT_TRUE(delivered) << "the hotkey reaches the game unchanged";
    return closer.Wait();
}

// As with the hotkeys, the closer comes first because the call below blocks until the box is
// closed. The call goes through the game's MessageBoxA slot and so through the hook.
std::optional<MessageBoxText> ShowGameBox(const char* text, const char* caption) {
    MessageBoxCloser closer(kBoxWait);
    HostMessageBoxA(nullptr, text, caption, MB_OK);
    return closer.Wait();
}

// Replaces one import of qorvan.dll, so a test decides what it gets.
void* RedirectImport(HMODULE module, const char* function, void* replacement) {
    // Walks the import descriptors up to the one without a name, and in each the two parallel
    // tables: the names to find the function, the slots to swap its address. Only calls made by
    // this module are diverted; the test's own calls of the same function still reach the system.
    // Returns the old address, which a second call puts back, or null where the module does not
    // import that name.
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0; ++d) {
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal has no name, and its value is no offset to one, so it must not
            // be followed.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            DWORD previous;
            // The table may be mapped read-only. It is opened for this one write and then given
            // its former protection again.
            VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &previous);
            void* old = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<uintptr_t>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof(void*), previous, &previous);
            return old;
        }
    }
    return nullptr;
}

// The clock of the throttle test. It stands still until the test moves it, so the polls between
// two moves fall in the same tick.
std::atomic<DWORD> g_fakeTick{1000};
std::atomic<int> g_sleeps{0};
DWORD WINAPI FakeTickCount() { return g_fakeTick; }
// Counts without sleeping, so hundreds of polls take no time. A sleep of another length is not
// counted.
VOID WINAPI CountingSleep(DWORD milliseconds) {
    if (milliseconds == 1) ++g_sleeps;
}

// Loads the DLL once for the whole run. The environment is registered at namespace scope at the
// end of the file; gtest takes ownership of it and calls SetUp before the first test.
class Game : public ::testing::Environment {
public:
    void SetUp() override {
        // What an earlier run left would spoil the counts: the first test expects exactly two run
        // headers in the journal, and the flag tests start from no flag file.
        for (const char* name : {"text_jp.txt", "text_flag.txt", "mes_chs.bin", "mes_chs_save.bin", "mes_chs\\main.txt"}) {
            DeleteFileA(GameFile(name).c_str());
        }
        // Three pairs, the number the information box shows as MES_CHS(TXT). The third has a
        // translation of 501 units, one over the limit, so its line has to fall back to the
        // source.
        WriteGameFile("mes_chs\\main.txt", Pair(kAiuUtf8, kNihaoUtf8) + Pair(kDotUtf8, kShijieUtf8) +
                                                Pair(kKakiUtf8 + kAiuUtf8, std::string(501, 'a')));
        // Keep qorvan.dll from its preferred base, so the patch must use the
        // address it really got.
        std::wstring path = PathNextToHost(L"qorvan.dll");
        // Mapping without resolving references does not run DllMain, so the probe has no effects.
        // It only shows which address the DLL gets; with that address reserved after the probe is
        // freed, the real load has to go elsewhere.
        HMODULE probe = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
        ASSERT_NE(probe, nullptr);
        void* preferred = probe;
        FreeLibrary(probe);
        // The reservation has to come after FreeLibrary, while the range is free, and before the
        // real load. It is held until the process ends.
        VirtualAlloc(preferred, 0x10000, MEM_RESERVE, PAGE_NOACCESS);
        g_qorvan = LoadGameDll(path.c_str());
        ASSERT_NE(g_qorvan, nullptr);
        // Messages for this window arrive in the queue of the thread that made it, so SetUp and
        // the tests that pump have to share a thread. It is brought to the front so that the Shift
        // of ShiftHeld reaches it.
        g_window = new HostWindow("game");
        ShowWindow(g_window->Handle(), SW_SHOW);
        SetForegroundWindow(g_window->Handle());
        SetFocus(g_window->Handle());
    }
    void TearDown() override { delete g_window; }
};

class GameSession : public ::testing::Test {
protected:
    // One interpreter for the whole session, made at first use. A script name set by one test
    // still stands in the next, so a test that depends on the name sets it.
    static HostInterpreter& Interp() {
        static HostInterpreter interp;
        return interp;
    }
};

TEST_F(GameSession, StartsUpAndForwardsDirectSoundCreate) {
    // The first start-up happens here, and the later tests build on its patches and its open
    // journal. gtest runs the tests of a suite in the order they are written, so this one has to
    // stay first.
    ASSERT_NE(g_qorvan, reinterpret_cast<HMODULE>(kGameImageBase));
    // Bad arguments make DirectSoundCreate fail; its result comes back as it was.
    HMODULE dsound = LoadLibraryA("dsound.dll");
    using Create = HRESULT(WINAPI*)(LPCGUID, void**, void*);
    auto create = reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(dsound, "DirectSoundCreate")));
    ASSERT_NE(create, nullptr);
    HRESULT expected = create(nullptr, nullptr, nullptr);
    // A failing HRESULT has its top bit set and is negative as a signed number.
    ASSERT_LT(expected, 0);
    EXPECT_EQ(CallSoundCreate(g_qorvan, nullptr, nullptr, nullptr), expected);
    uint32_t first;
    std::memcpy(&first, reinterpret_cast<void*>(TextCallDisplacementAddress(kGameBuild)), 4);
    // A second call patches the same and loads everything again.
    void* device = nullptr;
    // The slots now hold the hooks and the call site leads to one, so this start-up has to take
    // its own patches for known ones. On a machine with a sound device it may succeed, and then
    // the device has to be released.
    HRESULT second = CallSoundCreate(g_qorvan, nullptr, &device, nullptr);
    if (SUCCEEDED(second)) static_cast<IUnknown*>(device)->Release();
    uint32_t again;
    std::memcpy(&again, reinterpret_cast<void*>(TextCallDisplacementAddress(kGameBuild)), 4);
    EXPECT_EQ(again, first);
    const std::string journal = ReadGameFile("text_jp.txt");
    std::size_t headers = 0;
    // Each start-up writes one header that begins with this mark. Moving on by one after a hit
    // keeps find from returning the same place for ever.
    for (std::size_t at = 0; (at = journal.find("; \xe2\x96\xa0", at)) != std::string::npos; ++at) ++headers;
    EXPECT_EQ(headers, 2u) << "the journal opened twice";

    // The game's code is execute-read and its call site reaches into qorvan.dll.
    MEMORY_BASIC_INFORMATION info;
    // Steps from region to region: the body fills info before the loop adds its RegionSize. The
    // step is exact as long as the code starts on a page boundary.
    for (uint32_t at = kGameBuild.codeStart; at < kGameBuild.codeStart + kGameBuild.codeBytes; at += info.RegionSize) {
        ASSERT_NE(VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info), 0u);
        EXPECT_EQ(info.Protect, DWORD(PAGE_EXECUTE_READ)) << "at " << std::hex << at;
    }
    uint32_t displacement;
    std::memcpy(&displacement, reinterpret_cast<void*>(TextCallDisplacementAddress(kGameBuild)), 4);
    // The sum wraps at 32 bits, so the DLL may lie above or below the game. If the next
    // instruction were at 0x401A05 and the hook at 0x10001000, the displacement would be
    // 0x0FBFF5FB.
    const uint32_t target = TextCallNext(kGameBuild) + displacement;
    ASSERT_NE(VirtualQuery(reinterpret_cast<void*>(target), &info, sizeof info), 0u);
    EXPECT_EQ(info.AllocationBase, static_cast<void*>(g_qorvan)) << "the call site leads into qorvan.dll";

    // The slots hold qorvan's hooks now, not the system's functions.
    HMODULE user32 = GetModuleHandleA("user32.dll");
    // For memory of a mapped module, AllocationBase is the module's base address, which is also
    // its handle. That shows whose function a slot holds without knowing the hook's address.
    for (uint32_t slot : {kGameBuild.messageBoxA.address, kGameBuild.peekMessageA.address}) {
        void* held = *reinterpret_cast<void**>(slot);
        ASSERT_NE(VirtualQuery(held, &info, sizeof info), 0u);
        EXPECT_EQ(info.AllocationBase, static_cast<void*>(g_qorvan)) << "slot " << std::hex << slot;
        EXPECT_NE(info.AllocationBase, static_cast<void*>(user32));
    }
}

// First of all after start-up: no line has been shown yet.
TEST_F(GameSession, InformationBoxBeforeAnyLine) {
    // Shift has to be down while the key is handled, so the guard is made before the press and
    // outlives it.
    ShiftHeld shift;
    auto box = PressKeyForBox(VK_END);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->caption, L"前文的原文");
    // The twelve latest lines come first and are still empty, which leaves twelve line breaks. The
    // script name is blank too, padded to the 12 columns a real name gets, and the position is 0.
    EXPECT_EQ(box->text, std::wstring(12, L'\n') +
                             L"-------------------------------------\nMES_CHS(TXT): 3\nMES_CHS(BIN): 0\n"
                             L"TEXT_JP(TXT): 0\n            : 00000h");
}

// Shift+F2 before the game has shown a line: the key reaches the game, and
// there is nothing to flag.
TEST_F(GameSession, FlagBeforeAnyLineWritesNothing) {
    ShiftHeld shift;
    bool delivered = false;
    for (const MSG& m : PressKey(VK_F2)) delivered |= m.message == WM_KEYDOWN && m.wParam == VK_F2;
    EXPECT_TRUE(delivered) << "the hotkey reaches the game";
    EXPECT_EQ(ReadGameFile("text_flag.txt"), "<none>");
}

// The lines start at position 5, behind padding, so an offset lost on the way would show.
TEST_F(GameSession, ScriptLinesReachTheGameInGbk) {
    HostInterpreter& interp = Interp();
    interp.SetScriptName("opening");
    // A line the translation layer cannot take reaches the game as it would
    // without it: the script's own bytes, in place, and the routine moves on.
    const struct {
        const char* name;
        std::string sjis;
        std::string shown;
        bool ownBytes;
    } kCases[] = {
        {"translated", kAiuSjis, kNihaoGbk, false},
        {"untranslated", kKakiSjis, kKakiGbk, false},
        {"empty", "", "", false},
        {"translation over 500 units: the source", kKakiSjis + kAiuSjis, kKakiGbk + kAiuGbk, false},
        {"source over 500 units", Repeat(kKakiSjis, 200), Repeat(kKakiSjis, 200), true},
    };
    for (const auto& c : kCases) {
        // The routine runs once moving the position as usual and once moving it by 777. For a
        // converted line the hook has to set the position itself, since the converted bytes have
        // another length than the script's.
        for (auto advance : {std::optional<uint32_t>(), std::optional<uint32_t>(777)}) {
            SetTextRoutineAdvance(advance);
            Shown shown = RunLine(interp, c.sjis, 5);
            // For the empty line this gives 5 + 0 + 1 = 6 whatever the routine does. For the line
            // left in its own bytes, a routine advancing by 777 ends at 782, because nothing may
            // correct it there.
            const uint32_t posAfter = c.ownBytes && advance ? 5 + *advance : 5 + c.sjis.size() + 1;
            EXPECT_EQ(shown.line, c.shown) << c.name;
            EXPECT_EQ(shown.inPlace, c.ownBytes) << c.name;
            EXPECT_EQ(shown.posAfter, posAfter) << c.name << ", routine advancing " << advance.value_or(0);
        }
    }
    // The setting outlives the test, so it is put back for the tests that follow.
    SetTextRoutineAdvance(std::nullopt);
    std::string journal = ReadGameFile("text_jp.txt");
    // The translated line ran first, yet record 0000 is the untranslated one. The literal is split
    // before the digits because a hex escape takes in as many hex digits as follow it.
    EXPECT_NE(journal.find("; opening\r\n\r\n\xe2\x97\x8b" "0000\xe2\x97\x8b" + kKakiUtf8 + "//00"), std::string::npos)
        << "journaled under its script, which the hook's HostInterp names";
}

// The local times in a flag file, each replaced by "TIME" once it is seen to
// be one: "YYYY-MM-DD hh:mm:ss" after a place comment's ", ".
std::string WithoutTimes(std::string text) {
    // A 'd' stands for one digit; the other characters stand for themselves.
    static const std::string kPattern = "dddd-dd-dd dd:dd:dd";
    // The "h, " searched for is the end of a position such as "00007h" and the separator after it,
    // so at + 3 is where the time has to begin. Text that is not of the expected form stays as it
    // is, and the comparison with "TIME" then fails.
    for (std::size_t at = 0; (at = text.find("h, ", at)) != std::string::npos;) {
        at += 3;
        // Checked before the loop so that a text ending early is not read past its end.
        bool isTime = text.size() >= at + kPattern.size();
        for (std::size_t i = 0; isTime && i < kPattern.size(); ++i) {
            const char c = text[at + i];
            isTime = kPattern[i] == 'd' ? c >= '0' && c <= '9' : c == kPattern[i];
        }
        if (isTime) text.replace(at, kPattern.size(), "TIME");
    }
    return text;
}

// The name is padded to 12 columns and the position has at least five hex digits: "flagA" and 7
// give "flagA       : 00007h".
std::string Place(const char* script, std::size_t position) {
    char text[32];
    std::snprintf(text, sizeof text, "%-12s: %05Xh", script, unsigned(position));
    return text;
}

// The first line has the source between hollow circles, the second what was on screen between
// filled ones. An untranslated line leaves the second empty, and an empty number leaves the two
// circles side by side.
std::string FlagRecord(const std::string& number, const std::string& key, const std::string& seen) {
    return "\xe2\x97\x8b" + number + "\xe2\x97\x8b" + key + "\r\n\xe2\x97\x8f" + number + "\xe2\x97\x8f" + seen +
           "\r\n\r\n";
}

// The line on screen, flagged: a translated line, an untranslated signed one,
// and a line of a second script, each with where the script stood; then the
// tool reads the file back.
TEST_F(GameSession, FlagsTheLineOnScreen) {
    HostInterpreter& interp = Interp();
    // These are the NUL that ends the line and the first 31 filler bytes of Script, in hex: 32
    // bytes in all.
    const std::string signature = "//00" + Repeat("01", 31);
    const std::string untranslated = kKakiSjis + "flag";
    interp.SetScriptName("flagA");
    RunLine(interp, kAiuSjis);
    PressKey(VK_F2);
    EXPECT_EQ(ReadGameFile("text_flag.txt"), "<none>") << "F2 without Shift";
    // Shift is released again at the end of each call, so the lines run in between see it up.
    const auto flag = [] {
        ShiftHeld shift;
        bool delivered = false;
        for (const MSG& m : PressKey(VK_F2)) delivered |= m.message == WM_KEYDOWN && m.wParam == VK_F2;
        EXPECT_TRUE(delivered) << "the hotkey reaches the game";
    };
    flag();
    RunLine(interp, untranslated);
    flag();
    interp.SetScriptName("flagB");
    RunLine(interp, kAiuSjis);
    // A message box shows no script line: the line on screen stays.
    ShowGameBox("\x82\xa0\x82\xa2\x82\xa4", "box");
    flag();

    // Numbers run on across scripts, and the comment naming the script comes only where the script
    // changes, so the second flag has none. Each line starts at 0, so its place is its length plus
    // one for the NUL.
    EXPECT_EQ(WithoutTimes(ReadGameFile("text_flag.txt")),
              "\xef\xbb\xbf\r\n; flagA\r\n\r\n; " + Place("flagA", kAiuSjis.size() + 1) + ", TIME\r\n" +
                  FlagRecord("0000", kAiuUtf8 + signature, kNihaoUtf8) + "; " +
                  Place("flagA", untranslated.size() + 1) + ", TIME\r\n" +
                  FlagRecord("0001", kKakiUtf8 + "flag" + signature, "") + "; flagB\r\n\r\n; " +
                  Place("flagB", kAiuSjis.size() + 1) + ", TIME\r\n" +
                  FlagRecord("0002", kAiuUtf8 + signature, kNihaoUtf8));

    const std::wstring wide = PathNextToHost(L"");
    const std::string folder(wide.begin(), wide.end());
    std::ostringstream stats, todo, err;
    // Reading the file back with the tool ties the two programs together: a change of format on
    // one side alone fails here.
    ASSERT_EQ(RunQvdict({"stats", folder, "--json"}, stats, err), kExitClean) << err.str();
    nlohmann::json report = ParsedJson(stats.str());
    for (const char* script : {"flagA", "flagB"}) {
        nlohmann::json row = RowWhere(report["scripts"], "script", script);
        // The fifth letter tells the scripts apart: two flags were set in flagA, one in flagB.
        EXPECT_EQ(row["flags"], script[4] == 'A' ? 2 : 1) << script << "\n" << stats.str();
    }
    ASSERT_EQ(RunQvdict({"todo", folder}, todo, err), kExitClean) << err.str();
    // The position of the heading is kept so that the searches below look only behind it. The same
    // sources might also stand earlier in the list.
    const std::size_t apart = todo.str().find("; text_flag.txt: 3 flags\r\n");
    ASSERT_NE(apart, std::string::npos) << todo.str();
    // Two records cover the three flags, because the first and the last flagged the same line with
    // the same translation.
    for (const std::string& record : {FlagRecord("", kKakiUtf8 + "flag" + signature, ""),
                                      FlagRecord("", kAiuUtf8 + signature, kNihaoUtf8)}) {
        const std::string source = record.substr(0, record.find("\r\n"));
        // Dropping the first circle, three bytes in UTF-8, leaves a circle and the source, which
        // also matches a record that has a number between its circles.
        const std::size_t at = todo.str().find(source.substr(3), apart);
        EXPECT_NE(at, std::string::npos) << source << "\n" << todo.str();
    }
}

// Filled by RecordingWriteFile, one entry for each call, so the length of the list is the number
// of writes.
std::vector<std::string> g_writes;
// RecordingWriteFile calls through this pointer. It is set from what RedirectImport returns,
// before anything makes the DLL write.
decltype(&WriteFile) g_systemWriteFile = nullptr;
BOOL WINAPI RecordingWriteFile(HANDLE file, LPCVOID bytes, DWORD len, LPDWORD written, LPOVERLAPPED overlapped) {
    g_writes.emplace_back(static_cast<const char*>(bytes), len);
    return g_systemWriteFile(file, bytes, len, written, overlapped);
}

// Stands in for a file that another program holds open.
HANDLE WINAPI RefusingCreateFileA(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
}

// The line for the translation stays empty, for someone to fill in.
std::string JournalRecord(const std::string& number, const std::string& key) {
    return "\xe2\x97\x8b" + number + "\xe2\x97\x8b" + key + "\r\n\xe2\x97\x8f" + number + "\xe2\x97\x8f\r\n\r\n";
}

// Each piece of the journal goes to the file in one write of its own, so it
// is there whole the moment it is made: the run header of a start-up, and a
// record with the comment naming its script.
TEST_F(GameSession, JournalPiecesReachTheFileInOneWriteEach) {
    HostInterpreter& interp = Interp();
    interp.SetScriptName("pieces");
    // Taken before the recording starts, so the file afterwards has to be exactly this plus the
    // recorded writes.
    const std::string before = ReadGameFile("text_jp.txt");
    g_writes.clear();
    g_systemWriteFile = reinterpret_cast<decltype(&WriteFile)>(
        RedirectImport(g_qorvan, "WriteFile", reinterpret_cast<void*>(&RecordingWriteFile)));
    ASSERT_NE(g_systemWriteFile, nullptr);
    CallSoundCreate(g_qorvan, nullptr, nullptr, nullptr);
    const std::string first = kKakiSjis + "pieces", second = kKakiSjis + "more pieces";
    RunLine(interp, first);
    RunLine(interp, second);
    RedirectImport(g_qorvan, "WriteFile", reinterpret_cast<void*>(g_systemWriteFile));

    // One write for the run header, one for the script comment together with the first record, one
    // for the second record. The slot was put back before this check, since a failed ASSERT leaves
    // the test at once.
    ASSERT_EQ(g_writes.size(), 3u);
    std::string written;
    for (const std::string& piece : g_writes) written += piece;
    EXPECT_EQ(ReadGameFile("text_jp.txt"), before + written) << "nothing else reached the file";
    // Seven bytes at either end: a line break, "; " and the three-byte mark at the start, the mark
    // and two line breaks at the end.
    EXPECT_EQ(g_writes[0].compare(0, 7, "\r\n; \xe2\x96\xa0"), 0) << g_writes[0];
    EXPECT_EQ(g_writes[0].substr(g_writes[0].size() - 7), "\xe2\x96\xa0\r\n\r\n") << "a whole run header";
    const std::string signature = "//00" + Repeat("01", 31);
    const std::string comment = "; pieces\r\n\r\n";
    // The number depends on what earlier tests journaled, so it is read out of the record: after
    // the comment and a three-byte circle come four digits.
    const std::string number = g_writes[1].substr(comment.size() + 3, 4);
    EXPECT_EQ(g_writes[1], comment + JournalRecord(number, kKakiUtf8 + "pieces" + signature));
    char next[8];
    // The second record has to carry the next number, padded the same way: after "0007" comes
    // "0008".
    std::snprintf(next, sizeof next, "%04d", std::atoi(number.c_str()) + 1);
    EXPECT_EQ(g_writes[2], JournalRecord(next, kKakiUtf8 + "more pieces" + signature));
}

TEST_F(GameSession, StartUpWhereTheJournalWillNotOpenKeepsTheOpenOne) {
    HostInterpreter& interp = Interp();
    interp.SetScriptName("kept");
    // Only CreateFileA is refused, and only to qorvan.dll. ReadGameFile below uses the same
    // function through the test's own import and still works.
    void* system = RedirectImport(g_qorvan, "CreateFileA", reinterpret_cast<void*>(&RefusingCreateFileA));
    ASSERT_NE(system, nullptr);
    CallSoundCreate(g_qorvan, nullptr, nullptr, nullptr);
    RedirectImport(g_qorvan, "CreateFileA", system);
    const std::string before = ReadGameFile("text_jp.txt");
    RunLine(interp, kKakiSjis + "kept");
    const std::string after = ReadGameFile("text_jp.txt");
    ASSERT_GT(after.size(), before.size()) << "the line was journaled";
    // The search starts at the old end of the file, so a record from before the refused start-up
    // cannot satisfy it.
    EXPECT_NE(after.find(kKakiUtf8 + "kept//00", before.size()), std::string::npos);
}

// Twelve lines of 500 units would fill the box's 2000 units many times over:
// they give way, and the counts, the name and the position stay.
TEST_F(GameSession, InformationBoxWithTwelveLongLines) {
    HostInterpreter& interp = Interp();
    interp.SetScriptName("longlines");
    // Twelve lines are as many as the box shows, so they push out what earlier tests displayed.
    std::wstring expectedStarts[12];
    for (int i = 0; i < 12; ++i) {
        const std::string marker = std::to_string(i % 10);
        // One digit and 499 kana make 500 units. In Shift-JIS that is 1 + 2 * 499 = 999 bytes, and
        // with the NUL the position ends at 1000 = 0x3E8, the number expected at the end of the
        // box.
        RunLine(interp, marker + Repeat("\x82\xa0", 499));
        expectedStarts[i] = std::wstring(marker.begin(), marker.end()) + L"\u3042\u3042";
    }
    ShiftHeld shift;
    auto box = PressKeyForBox(VK_END);
    ASSERT_TRUE(box.has_value());
    const std::wstring& text = box->text;
    EXPECT_LE(text.size(), 2000u);
    // The text after the last label is left open, because the number of journaled lines depends on
    // the tests before.
    const std::wstring tail = L"\nMES_CHS(BIN): 0\nTEXT_JP(TXT): ";
    EXPECT_NE(text.find(L"\n-------------------------------------\nMES_CHS(TXT): 3" + tail), std::wstring::npos)
        << "counts";
    const std::wstring end = L"\nlonglines   : 003E8h";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end) << "the name and the position";
    std::size_t at = 0;
    for (int i = 0; i < 12; ++i) {
        const std::size_t lineEnd = text.find(L'\n', at);
        ASSERT_NE(lineEnd, std::wstring::npos) << "line " << i;
        const std::wstring line = text.substr(at, lineEnd - at);
        EXPECT_EQ(line.compare(0, 3, expectedStarts[i]), 0) << "line " << i << " oldest first";
        EXPECT_EQ(line.back(), L'\u2026') << "line " << i << " is shortened, and shows it";
        at = lineEnd + 1;
    }
}

TEST_F(GameSession, MessageBoxes) {
    // The boxes rely on the dictionary SetUp wrote, so this test has to run before the reload test
    // gives the same source another translation.
    const struct {
        const char* name;
        const char* text;
        const char* caption;
        std::wstring shownText, shownCaption;
    } kCases[] = {
        {"Shift-JIS translated, ASCII caption", "\x82\xa0\x82\xa2\x82\xa4", "Notice", L"你好", L"Notice"},
        {"caption classified on its own", "Save?", "\x82\xa0\x82\xa2\x82\xa4", L"Save?", L"你好"},
        {"GBK text", "\xc4\xe3\xba\xc3", "\xca\xc0\xbd\xe7", L"你好", L"世界"},
        {"null text and caption", nullptr, nullptr, L"", L""},
    };
    // Shift-JIS whose lead bytes are all 0xE0 or above cannot be told from
    // code page 936 text, and is decoded as such.
    const char late[] = "\xe0\x40\xea\x40";
    // Decodes the same bytes both ways and first makes sure the results differ. Were they equal,
    // the box could not show which code page was used.
    wchar_t as936[8] = {}, as932[8] = {};
    MultiByteToWideChar(936, 0, late, -1, as936, 8);
    MultiByteToWideChar(932, 0, late, -1, as932, 8);
    ASSERT_STRNE(as936, as932);
    auto lateBox = ShowGameBox(late, "x");
    ASSERT_TRUE(lateBox.has_value());
    EXPECT_EQ(lateBox->text, as936);

    for (const auto& c : kCases) {
        auto box = ShowGameBox(c.text, c.caption);
        ASSERT_TRUE(box.has_value()) << c.name;
        EXPECT_EQ(box->text, c.shownText) << c.name;
        EXPECT_EQ(box->caption, c.shownCaption) << c.name;
    }
}

TEST_F(GameSession, TurboOncePerPress) {
    // F1 acts without Shift. The test needs turbo off when it starts and leaves it off again,
    // which the throttle test after it depends on.
    auto on = PressKeyForBox(VK_F1);
    ASSERT_TRUE(on.has_value());
    EXPECT_EQ(on->text, L"TURBO: 1");
    EXPECT_EQ(on->caption, L"TURBO");

    // An auto-repeat, a look-ahead peek and a peek that must not yield act not.
    {
        // One closer watches all three cases, with a short wait because a passing run uses all of
        // it.
        MessageBoxCloser none(2000);
        PressKey(VK_F1, kAutoRepeat);
        PostMessageA(g_window->Handle(), WM_KEYDOWN, VK_F1, kFirstKeyDown);
        MSG msg;
        // The first peek leaves the message in the queue and the second takes it out, so both see
        // the same key-down, and none is left to toggle turbo later.
        EXPECT_TRUE(HostPeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
        EXPECT_TRUE(HostPeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE | PM_NOYIELD));
        EXPECT_EQ(msg.wParam, WPARAM(VK_F1));
        EXPECT_FALSE(none.Wait().has_value()) << "no box";
    }
    auto off = PressKeyForBox(VK_F1);
    ASSERT_TRUE(off.has_value());
    // A 0 here also shows that turbo was still on: had one of the peeks toggled it, this press
    // would have switched it back to 1.
    EXPECT_EQ(off->text, L"TURBO: 0");
}

TEST_F(GameSession, IdleThrottle) {
    // The clock and Sleep are exchanged in qorvan.dll alone, so the real time the test takes has
    // no influence on the count.
    void* tick = RedirectImport(g_qorvan, "GetTickCount", reinterpret_cast<void*>(&FakeTickCount));
    void* sleep = RedirectImport(g_qorvan, "Sleep", reinterpret_cast<void*>(&CountingSleep));
    ASSERT_NE(tick, nullptr);
    ASSERT_NE(sleep, nullptr);
    // The polls below have to find the queue empty, so waiting messages are taken out first.
    Pump();
    MSG msg;
    auto poll = [&msg] { ASSERT_FALSE(HostPeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "the queue is not empty"; };
    // Align with the count: poll until a sleep; from there the 65th same-tick poll sleeps again.
    for (int i = 0; i < 200 && g_sleeps == 0; ++i) poll();
    ASSERT_EQ(g_sleeps, 1);
    for (int i = 0; i < 30; ++i) poll();
    ++g_fakeTick;
    poll();  // a new tick neither counts nor resets the count
    // 30 polls before the new tick and 34 after it make 64. Had the new tick cleared the count,
    // the next poll would be the 35th and not sleep; had it been counted, the sleep would have
    // come one poll early.
    for (int i = 0; i < 34; ++i) poll();
    ASSERT_EQ(g_sleeps, 1) << "64 same-tick polls";
    poll();
    EXPECT_EQ(g_sleeps, 2) << "the 65th same-tick poll sleeps";

    ASSERT_TRUE(PressKeyForBox(VK_F1).has_value());  // turbo on
    // Without turbo, 200 polls in one tick would sleep three times, at 65, 130 and 195.
    for (int i = 0; i < 200; ++i) HostPeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(g_sleeps, 2) << "turbo never sleeps";
    ASSERT_TRUE(PressKeyForBox(VK_F1).has_value());  // turbo off

    RedirectImport(g_qorvan, "GetTickCount", tick);
    RedirectImport(g_qorvan, "Sleep", sleep);
}

TEST_F(GameSession, ReloadPicksUpAnEditedFile) {
    // The reload may change the title while it works, so it is read before and compared at the
    // end.
    wchar_t title[64];
    GetWindowTextW(g_window->Handle(), title, 64);
    // Replaces the whole dictionary, so from here on it holds this one pair. The export tests
    // expect an image with exactly that pair in it.
    WriteGameFile("mes_chs\\main.txt", Pair(kAiuUtf8, kShijieUtf8));
    EXPECT_EQ(RunLine(Interp(), kAiuSjis).line, kNihaoGbk) << "not before the reload";
    PressKey(VK_F5);
    EXPECT_EQ(RunLine(Interp(), kAiuSjis).line, kNihaoGbk) << "F5 without Shift does nothing";
    {
        ShiftHeld shift;
        std::vector<MSG> received = PressKey(VK_F5);
        ASSERT_FALSE(received.empty());
        // The key-down is the last message: Shift's own was drained before the post, and F5
        // produces no character message.
        EXPECT_EQ(received.back().wParam, WPARAM(VK_F5)) << "the hotkey reaches the game";
    }
    EXPECT_EQ(RunLine(Interp(), kAiuSjis).line, kShijieGbk);
    wchar_t after[64];
    GetWindowTextW(g_window->Handle(), after, 64);
    EXPECT_STREQ(after, title) << "the title is put back";
}

// The process id is part of the name. The DLL runs in this same process, so the name worked out
// here is the one it uses.
std::string ExportTemporaryFile() { return TemporaryPathFor(kExportFileName, GetCurrentProcessId()).string(); }

TEST_F(GameSession, ExportKeepsThePreviousFileWhenItFails) {
    wchar_t title[64];
    GetWindowTextW(g_window->Handle(), title, 64);
    // Held for the whole test, so both exports below are Shift+F9.
    ShiftHeld shift;
    WriteGameFile("mes_chs_save.bin", "previous");
    // Held by another program that does not share its deletion: it cannot be replaced.
    HANDLE held = CreateFileA(GameFile("mes_chs_save.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    PressKey(VK_F9);
    CloseHandle(held);
    EXPECT_EQ(ReadGameFile("mes_chs_save.bin"), "previous");
    // The failed export has to clear away its temporary file as well.
    EXPECT_EQ(GetFileAttributesA(GameFile(ExportTemporaryFile().c_str()).c_str()), INVALID_FILE_ATTRIBUTES);

    // With the handle closed, the same key has to succeed: the failure must leave nothing behind
    // that blocks the next export.
    PressKey(VK_F9);
    EXPECT_EQ(ReadGameFile("mes_chs_save.bin"), ImageOf({{kAiuUtf8, kShijieUtf8}}));
    wchar_t after[64];
    GetWindowTextW(g_window->Handle(), after, 64);
    EXPECT_STREQ(after, title) << "the title is put back";
}

// The file calls of an export, as qorvan.dll makes them.
std::vector<std::string> g_exportCalls;
// The file opened last through CreateFileW. The replacements compare against it, so calls on other
// handles, such as the journal's, do not get into the list.
HANDLE g_exportFile = INVALID_HANDLE_VALUE;
// The real functions, filled in by Redirect. The replacements pass every call on to them, so the
// export does its work while it is being watched.
struct SystemFileCalls {
    decltype(&CreateFileW) create;
    decltype(&WriteFile) write;
    decltype(&FlushFileBuffers) flush;
    decltype(&CloseHandle) close;
    decltype(&MoveFileExW) move;
} g_system;

std::string Narrow(const wchar_t* name) {
    std::string narrow;
    for (; *name != L'\0'; ++name) narrow += *name < 0x80 ? char(*name) : '?';
    return narrow;
}

// CREATE_NEW fails where the file exists, so "new" shows that no other file was written over.
// Another way of opening puts its number in the list and fails the comparison.
std::string CreationOf(DWORD how) { return how == CREATE_NEW ? "new" : "not exclusive: " + std::to_string(how); }

HANDLE WINAPI ExportCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD how,
                                DWORD flags, HANDLE from) {
    HANDLE file = g_system.create(name, access, share, security, how, flags, from);
    g_exportCalls.push_back("create " + CreationOf(how) + " " + Narrow(name));
    g_exportFile = file;
    return file;
}
BOOL WINAPI ExportWriteFile(HANDLE file, LPCVOID bytes, DWORD len, LPDWORD written, LPOVERLAPPED overlapped) {
    if (file == g_exportFile) g_exportCalls.push_back("write " + std::to_string(len));
    return g_system.write(file, bytes, len, written, overlapped);
}
BOOL WINAPI ExportFlushFileBuffers(HANDLE file) {
    if (file == g_exportFile) g_exportCalls.push_back("flush");
    return g_system.flush(file);
}
BOOL WINAPI ExportCloseHandle(HANDLE handle) {
    if (handle == g_exportFile) g_exportCalls.push_back("close");
    return g_system.close(handle);
}
// Both flags are written out because both are required: without the first an old export would
// block the move, and the second makes the call wait until the move is on disk.
BOOL WINAPI ExportMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    g_exportCalls.push_back("move " + Narrow(from) + " to " + Narrow(to) +
                            ((flags & MOVEFILE_REPLACE_EXISTING) ? ", replacing" : "") +
                            ((flags & MOVEFILE_WRITE_THROUGH) ? ", written through" : ""));
    return g_system.move(from, to, flags);
}

// One type parameter for both arguments makes the compiler check that a replacement has the
// signature of the function it stands for; RedirectImport sees only untyped pointers. A null
// result means the DLL does not import the function by that name.
template <typename Function>
void Redirect(const char* name, Function* system, Function replacement) {
    *system = reinterpret_cast<Function>(RedirectImport(g_qorvan, name, reinterpret_cast<void*>(replacement)));
    ASSERT_NE(*system, nullptr) << name;
}

// Created afresh, written, flushed to the disk and closed under this
// process's own temporary name, and only then put in the old export's place.
TEST_F(GameSession, ExportFlushesItsTemporaryFileBeforeTheRename) {
    g_exportCalls.clear();
    Redirect("CreateFileW", &g_system.create, &ExportCreateFileW);
    Redirect("WriteFile", &g_system.write, &ExportWriteFile);
    Redirect("FlushFileBuffers", &g_system.flush, &ExportFlushFileBuffers);
    Redirect("CloseHandle", &g_system.close, &ExportCloseHandle);
    Redirect("MoveFileExW", &g_system.move, &ExportMoveFileExW);
    {
        ShiftHeld shift;
        PressKey(VK_F9);
    }
    // Put back before the comparison, so the later tests run on the system's functions whatever
    // comes of it.
    RedirectImport(g_qorvan, "CreateFileW", reinterpret_cast<void*>(g_system.create));
    RedirectImport(g_qorvan, "WriteFile", reinterpret_cast<void*>(g_system.write));
    RedirectImport(g_qorvan, "FlushFileBuffers", reinterpret_cast<void*>(g_system.flush));
    RedirectImport(g_qorvan, "CloseHandle", reinterpret_cast<void*>(g_system.close));
    RedirectImport(g_qorvan, "MoveFileExW", reinterpret_cast<void*>(g_system.move));

    const std::string image = ImageOf({{kAiuUtf8, kShijieUtf8}});
    const std::string temporary = ExportTemporaryFile();
    // The order is the point: a flush after the move, or none, could leave a renamed but
    // incomplete file after a power cut. The single write has the size of the whole image.
    const std::vector<std::string> expected = {
        "create new " + temporary, "write " + std::to_string(image.size()), "flush", "close",
        "move " + temporary + " to mes_chs_save.bin, replacing, written through"};
    EXPECT_EQ(g_exportCalls, expected);
    EXPECT_EQ(ReadGameFile("mes_chs_save.bin"), image);
}

// The interpreter translates on its own thread while the loop reloads.
TEST_F(GameSession, ReloadWhileTranslating) {
    // Brings back the translation the checks at the end expect; the reloads that follow read the
    // same file again and again.
    WriteGameFile("mes_chs\\main.txt", Pair(kAiuUtf8, kNihaoUtf8));
    {
        ShiftHeld shift;
        PressKey(VK_F5);
    }
    constexpr int kReloads = 40;
    constexpr int kMaxLines = 20000;
    // Written by the main thread and read by the interpreter's as its signal to stop, hence
    // atomic. The list of lines needs no lock: the main thread reads it only after the join.
    std::atomic<int> reloads{0};
    std::vector<std::string> seen;
    // No test assertions on this thread: it only records what the game saw.
    // It keeps translating until every reload has run beside it.
    std::thread interpreter([&] {
        // Has an interpreter of its own and calls RunScriptLine directly, because RunLine contains
        // expectations. kMaxLines ends the loop even if the reloads stall.
        HostInterpreter interp;
        for (int i = 0; i < kMaxLines && reloads < kReloads; ++i) {
            // Odd turns run the translated line and even ones the untranslated, the same rule by
            // which the results are checked.
            Script line(i % 2 ? kAiuSjis : kKakiSjis);
            interp.SetScriptText(line.bytes.data());
            interp.SetScriptPos(0);
            std::vector<TextRoutineCall> calls = RunScriptLine(interp, 0);
            seen.push_back(calls.size() == 1 ? calls[0].line : "<no call>");
        }
    });
    {
        ShiftHeld shift;
        // The loop's own thread pumps the messages, so the reload runs here while the other thread
        // is translating.
        for (; reloads < kReloads; ++reloads) PressKey(VK_F5);
    }
    interpreter.join();
    EXPECT_GT(seen.size(), 2u * kReloads) << "lines ran beside the reloads";
    // Every line has to come out as usual. An odd line in its source wording would mean that a
    // translation met a dictionary half loaded or emptied.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], i % 2 ? kNihaoGbk : kKakiGbk) << "line " << i;
    }
}

// Another build of the game: a start-up leaves every place that does not hold
// what the known build holds exactly as it found it, bytes and protection,
// patches the rest, and the information box names what it left off. Last, as
// it leaves the session patched again.
TEST_F(GameSession, AnotherBuildIsLeftAsItIs) {
    auto* const site = reinterpret_cast<unsigned char*>(uintptr_t(kGameBuild.textCallSite));
    auto* const code = reinterpret_cast<unsigned char*>(uintptr_t(kGameBuild.codeStart));
    HMODULE user32 = GetModuleHandleA("user32.dll");
    // Taken from user32 itself, as the slots hold hooks by now. The wide functions are real
    // imports too, but not the ones the loader bound to these slots.
    void* const messageBoxA = reinterpret_cast<void*>(GetProcAddress(user32, "MessageBoxA"));
    void* const peekMessageA = reinterpret_cast<void*>(GetProcAddress(user32, "PeekMessageA"));
    void* const messageBoxW = reinterpret_cast<void*>(GetProcAddress(user32, "MessageBoxW"));
    void* const peekMessageW = reinterpret_cast<void*>(GetProcAddress(user32, "PeekMessageW"));
    // The first calls the routine's implementation directly, so the game still works, but the
    // target is not the known one. The jump keeps the known displacement and differs in its first
    // byte alone.
    uint8_t reachesImpl[kCallRel32Bytes], jumpsToRoutine[kCallRel32Bytes], original[kCallRel32Bytes];
    EncodeTextCall(kGameBuild, uint32_t(reinterpret_cast<uintptr_t>(&HostTextRoutineImpl)), reachesImpl);
    EncodeTextCall(kGameBuild, kGameBuild.hostTextRoutine, original);
    std::memcpy(jumpsToRoutine, original, sizeof original);
    jumpsToRoutine[0] = 0xE9;  // E9 xxxxxxxx: JMP rel32, not the call the known build has
    // The last row has to leave the call site unpatched: its start-up then leaves the code
    // writable, and the known call is written back after the loop without another change of
    // protection.
    const struct {
        const char* name;
        const uint8_t* site;  // null: the known call
        void* messageBox;
        void* peekMessage;
        const wchar_t* boxLine;  // null: no box can show, the hotkeys are left off
    } kRows[] = {
        {"call site reaching another routine", reachesImpl, messageBoxA, peekMessageA, L"NOT PATCHED: script text"},
        {"call site holding a jump", jumpsToRoutine, messageBoxA, peekMessageA, L"NOT PATCHED: script text"},
        {"MessageBoxA slot holding another import", nullptr, messageBoxW, peekMessageA,
         L"NOT PATCHED: message boxes"},
        {"PeekMessageA slot holding another import", nullptr, messageBoxA, peekMessageW, nullptr},
        {"nothing as known", reachesImpl, messageBoxW, peekMessageW, nullptr},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        DWORD before;
        // Each row sets up the site and both slots anew, since the start-up of the row before may
        // have patched them. The protection set here also tells the outcomes apart: a patched
        // range ends up execute-read, one left alone stays writable.
        ASSERT_TRUE(VirtualProtect(code, kGameBuild.codeBytes, PAGE_EXECUTE_READWRITE, &before));
        std::memcpy(site, row.site != nullptr ? row.site : original, kCallRel32Bytes);
        HostMessageBoxASlot = row.messageBox;
        HostPeekMessageASlot = row.peekMessage;
        const std::vector<unsigned char> codeBefore(code, code + kGameBuild.codeBytes);
        MEMORY_BASIC_INFORMATION info;
        ASSERT_NE(VirtualQuery(code, &info, sizeof info), 0u);
        const DWORD protectionBefore = info.Protect;

        CallSoundCreate(g_qorvan, nullptr, nullptr, nullptr);

        if (row.site != nullptr) {
            EXPECT_TRUE(std::equal(codeBefore.begin(), codeBefore.end(), code)) << "the code range changed";
            ASSERT_NE(VirtualQuery(code, &info, sizeof info), 0u);
            EXPECT_EQ(info.Protect, protectionBefore) << "the code range's protection changed";
            // The game runs on untranslated: its own routine gets its own
            // bytes. (A jump in place of the call cannot be run from here.)
            if (row.site == reachesImpl) {
                EXPECT_EQ(RunLine(Interp(), kAiuSjis).line, kAiuSjis);
            }
        } else {
            EXPECT_EQ(RunLine(Interp(), kAiuSjis).line, kNihaoGbk) << "the known call site is patched";
        }
        // A slot may keep its value exactly where the row put the wide function in it. Where it
        // held the function the loader bound, the hook has to be there now.
        EXPECT_EQ(HostMessageBoxASlot == row.messageBox, row.messageBox == messageBoxW) << "MessageBoxA slot";
        EXPECT_EQ(HostPeekMessageASlot == row.peekMessage, row.peekMessage == peekMessageW) << "PeekMessageA slot";
        if (row.boxLine != nullptr) {
            ShiftHeld shift;
            auto box = PressKeyForBox(VK_END);
            ASSERT_TRUE(box.has_value());
            const std::wstring tail = std::wstring(L"\n") + row.boxLine;
            // The smaller of the two lengths keeps the subtraction from wrapping when the box text
            // is shorter than the expected line; the comparison then fails in the ordinary way.
            EXPECT_EQ(box->text.substr(box->text.size() - std::min(box->text.size(), tail.size())), tail)
                << "the box's last line";
        }
    }
    // The known build again: everything patched, and the box as ever.
    std::memcpy(site, original, kCallRel32Bytes);
    // With the call restored above and the system's functions in the slots, the start-up finds
    // what the known build holds, as it did the first time.
    HostMessageBoxASlot = messageBoxA;
    HostPeekMessageASlot = peekMessageA;
    CallSoundCreate(g_qorvan, nullptr, nullptr, nullptr);
    EXPECT_EQ(RunLine(Interp(), kAiuSjis).line, kNihaoGbk);
    ShiftHeld shift;
    auto box = PressKeyForBox(VK_END);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text.find(L"NOT PATCHED"), std::wstring::npos) << "no line of patches left off";
}

}  // namespace

::testing::Environment* const kGame = ::testing::AddGlobalTestEnvironment(new Game);
