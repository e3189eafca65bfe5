// The game as shipped: an executable that imports DirectSoundCreate from
// DSOUND.dll by ordinal 1 and calls it through that import at start-up, and
// whose MessageBoxA and PeekMessageA slots are real import address table
// entries the loader fills (testhost/make_shipped_game.cpp makes it so after
// linking). Nothing here loads qorvan.dll: only an installed import does.
//
// QORVAN_SHIPPED_EXPECT says what the run must see:
//   untranslated  the import names DSOUND.dll: the game runs as it was made
//   translated    the import names qorvan.dll: lines, boxes and hotkeys as in
//                 the game session tests
//   textleftoff   another build whose call site reaches elsewhere, its import
//                 pointed at qorvan.dll by hand: no byte of the code changes,
//                 lines pass untranslated, boxes are translated, and the
//                 information box names what start-up left off
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game_host.h"
#include "game_layout.h"
#include "sample_texts.h"

extern "C" HRESULT WINAPI DirectSoundCreate(const GUID* device, void** sound, IUnknown* outer);

namespace {

constexpr DWORD kBoxWait = 20000;

std::string Expected() {
    const char* value = std::getenv("QORVAN_SHIPPED_EXPECT");
    return value != nullptr ? value : "";
}

// The code range as it was before start-up, to show it was left alone.
std::vector<unsigned char>& CodeBeforeStartUp() {
    static std::vector<unsigned char> code;
    return code;
}

const unsigned char* Code() { return reinterpret_cast<const unsigned char*>(uintptr_t(kGameBuild.codeStart)); }

// As the game starts: its folder holds the translations, then it creates its
// sound device through its import.
class ShippedGame : public ::testing::Environment {
public:
    void SetUp() override {
        std::wstring folder = PathNextToHost(L"mes_chs");
        CreateDirectoryW(folder.c_str(), nullptr);
        HANDLE file = CreateFileW((folder + L"\\main.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                  nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const std::string pairs = Pair(kAiuUtf8, kNihaoUtf8);
        DWORD written = 0;
        WriteFile(file, pairs.data(), DWORD(pairs.size()), &written, nullptr);
        CloseHandle(file);
        CodeBeforeStartUp().assign(Code(), Code() + kGameBuild.codeBytes);

        void* device = nullptr;
        if (SUCCEEDED(DirectSoundCreate(nullptr, &device, nullptr)) && device != nullptr) {
            static_cast<IUnknown*>(device)->Release();
        }
    }
};

std::string ShownLine(const std::string& sjis) {
    HostInterpreter interpreter;
    interpreter.SetScriptName("shipped");
    const std::string script = sjis + std::string(64, '\0');
    interpreter.SetScriptText(script.c_str());
    std::vector<TextRoutineCall> calls = RunScriptLine(interpreter, 0);
    return calls.size() == 1 ? calls[0].line : "<" + std::to_string(calls.size()) + " calls>";
}

std::wstring ShownBox(const std::string& text) {
    MessageBoxCloser closer(kBoxWait);
    HostMessageBoxA(nullptr, text.c_str(), "shipped", MB_OK);
    auto box = closer.Wait();
    return box ? box->text : L"<no box>";
}

std::wstring InformationBox() {
    HostWindow window("shipped");
    ShowWindow(window.Handle(), SW_SHOW);
    SetForegroundWindow(window.Handle());
    MessageBoxCloser closer(kBoxWait);
    if (!PressWithShift(window.Handle(), VK_END)) return L"<Shift never held>";
    auto box = closer.Wait();
    return box ? box->text : L"<no box>";
}

const wchar_t* const kLeftOffLine = L"NOT PATCHED: script text";

TEST(ShippedGame, RunsAsItsImportSays) {
    const std::string expected = Expected();
    HMODULE user32 = GetModuleHandleA("user32.dll");
    const void* messageBoxA = reinterpret_cast<const void*>(GetProcAddress(user32, "MessageBoxA"));
    const void* peekMessageA = reinterpret_cast<const void*>(GetProcAddress(user32, "PeekMessageA"));
    const bool codeKept = std::equal(CodeBeforeStartUp().begin(), CodeBeforeStartUp().end(), Code());
    if (expected == "untranslated") {
        EXPECT_EQ(HostMessageBoxASlot, messageBoxA) << "the loader bound the MessageBoxA slot";
        EXPECT_EQ(HostPeekMessageASlot, peekMessageA) << "the loader bound the PeekMessageA slot";
        EXPECT_TRUE(codeKept);
        EXPECT_EQ(ShownLine(kAiuSjis), kAiuSjis);
        // MessageBoxA itself shows the bytes in the system's code page.
        wchar_t asIs[16] = {};
        MultiByteToWideChar(CP_ACP, 0, kAiuSjis.c_str(), -1, asIs, 16);
        EXPECT_EQ(ShownBox(kAiuSjis), asIs);
    } else if (expected == "translated") {
        EXPECT_NE(HostMessageBoxASlot, messageBoxA);
        EXPECT_NE(HostPeekMessageASlot, peekMessageA);
        EXPECT_EQ(ShownLine(kAiuSjis), kNihaoGbk);
        EXPECT_EQ(ShownLine(kKakiSjis), kKakiGbk);
        EXPECT_EQ(ShownBox(kAiuSjis), L"你好");
        const std::wstring info = InformationBox();
        EXPECT_NE(info.find(L"MES_CHS(TXT): 1\n"), std::wstring::npos) << "information box:\n" << info;
        EXPECT_EQ(info.find(L"NOT PATCHED"), std::wstring::npos) << "information box:\n" << info;
    } else if (expected == "textleftoff") {
        EXPECT_TRUE(codeKept) << "a byte of the code range changed";
        EXPECT_EQ(ShownLine(kAiuSjis), kAiuSjis);
        EXPECT_EQ(ShownBox(kAiuSjis), L"你好");
        const std::wstring info = InformationBox();
        const std::wstring tail = std::wstring(L"\n") + kLeftOffLine;
        EXPECT_TRUE(info.size() >= tail.size() && info.compare(info.size() - tail.size(), tail.size(), tail) == 0)
            << "information box:\n" << info;
    } else {
        FAIL() << "QORVAN_SHIPPED_EXPECT is \"" << expected << "\": untranslated, translated or textleftoff";
    }
}

}  // namespace

::testing::Environment* const kShippedGame = ::testing::AddGlobalTestEnvironment(new ShippedGame);
