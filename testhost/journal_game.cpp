// journal_game EVENTS TAG TURNS LINES [hold]: a game whose lines have no
// translation. Starts qorvan.dll from beside it as the game does, then TURNS
// times waits for the event EVENTS-TAG-go, runs LINES lines through the
// game's call site and sets EVENTS-TAG-done. With hold it then waits to be
// killed. Exit status 0 when every turn came.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "crash_report.h"
#include "game_host.h"
#include "journal_game.h"

namespace {

constexpr DWORD kTurnWait = 300000;

HANDLE OpenNamedEvent(const std::string& name) {
    HANDLE event = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (event == nullptr) throw std::runtime_error("no event " + name);
    return event;
}

}  // namespace

int main(int argc, char** argv) {
    ReportCrashesAndExit();
    if (argc != 5 && !(argc == 6 && std::string(argv[5]) == "hold")) {
        std::fprintf(stderr, "usage: journal_game EVENTS TAG TURNS LINES [hold]\n");
        return 2;
    }
    try {
        const std::string tag = argv[2];
        const int turns = std::atoi(argv[3]);
        const int lines = std::atoi(argv[4]);
        HANDLE go = OpenNamedEvent(std::string(argv[1]) + "-" + tag + "-go");
        HANDLE done = OpenNamedEvent(std::string(argv[1]) + "-" + tag + "-done");
        StartTranslationDll(L"qorvan.dll");
        HostInterpreter interpreter;
        interpreter.SetScriptName(tag);
        for (int turn = 0; turn < turns; ++turn) {
            if (WaitForSingleObject(go, kTurnWait) != WAIT_OBJECT_0) throw std::runtime_error("no turn came");
            for (int line = 0; line < lines; ++line) {
                const std::string script =
                    JournalGameLine(tag, turn, line, false) + std::string(kJournalGameSlack + 1, '\0');
                interpreter.SetScriptText(script.c_str());
                interpreter.SetScriptPos(0);
                RunScriptLine(interpreter, 0);
            }
            SetEvent(done);
        }
        if (argc == 6) Sleep(INFINITE);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "journal_game: %s\n", error.what());
        return 1;
    }
    return 0;
}
