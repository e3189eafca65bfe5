// sonvex.dll's start-up run a second time, and the module freed and loaded
// again by its callers: the one hook stays in place, and every open completes.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "game_folder.h"
#include "ogg_fixture.h"
#include "subject.h"

namespace {

struct ReadCall {
    const char* path;
    std::string bytes;
    DWORD error;
};

DWORD WINAPI RunRead(void* call) {
    auto* c = static_cast<ReadCall*>(call);
    HANDLE file = CreateFileA(c->path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    c->error = GetLastError();
    if (file == INVALID_HANDLE_VALUE) return 0;
    char block[65536];
    DWORD got = 0;
    while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) c->bytes.append(block, got);
    CloseHandle(file);
    return 0;
}

// The file's bytes read through CreateFileA on a thread of its own: nullopt
// when the open has not returned in time, as a hook that jumps to itself
// never does.
std::optional<ReadCall> ReadInTime(const char* path) {
    constexpr DWORD kWaitMs = 20000;
    ReadCall call{path, {}, 0};
    HANDLE thread = CreateThread(nullptr, 0, RunRead, &call, 0, nullptr);
    if (thread == nullptr) return std::nullopt;
    const bool returned = WaitForSingleObject(thread, kWaitMs) == WAIT_OBJECT_0;
    if (!returned) TerminateThread(thread, 1);
    CloseHandle(thread);
    if (!returned) return std::nullopt;
    return call;
}

constexpr int kFreeTries = 8;

TEST(SonvexStartUp, RunAgainOrFreedTheHookServesAsBefore) {
    TheSubject();
    const HMODULE sonvex = GetModuleHandleA("sonvex.dll");
    ASSERT_NE(sonvex, nullptr);
    const auto init = reinterpret_cast<InitFunction>(reinterpret_cast<void*>(GetProcAddress(sonvex, "init")));
    ASSERT_NE(init, nullptr);
    GameFolder folder("sonvex-startup");
    folder.Write("voice\\a001.ogg", EncodeOgg(1, 22050, 2205));
    folder.Write("bgm.txt", "the game's own text");

    const struct {
        const char* name;
        std::function<void()> step;
    } kSteps[] = {
        {"init_run_again", [&] { init(); }},
        {"freed_by_every_loader", [&] {
             // As often as it takes to unload a module that is not pinned.
             for (int i = 0; i < kFreeTries && GetModuleHandleA("sonvex.dll") != nullptr; ++i) FreeLibrary(sonvex);
         }},
        {"loaded_again", [&] { LoadLibraryA("sonvex.dll"); }},
    };
    for (const auto& s : kSteps) {
        s.step();
        EXPECT_EQ(GetModuleHandleA("sonvex.dll"), sonvex) << s.name << ": the module is gone or moved";
        const std::optional<ReadCall> own = ReadInTime("bgm.txt");
        ASSERT_TRUE(own.has_value()) << s.name << ": an open did not return";
        EXPECT_EQ(own->bytes, "the game's own text") << s.name << ": error " << own->error;
        const std::optional<ReadCall> voice = ReadInTime("voice\\a001.wav");
        ASSERT_TRUE(voice.has_value()) << s.name << ": a voice open did not return";
        EXPECT_EQ(voice->bytes.size(), 44u + 2205 * 2) << s.name << ": error " << voice->error;
        EXPECT_EQ(voice->bytes.substr(0, 4), "RIFF") << s.name;
    }
}

}  // namespace
