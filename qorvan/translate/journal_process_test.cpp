// The journal between game processes: journal_game.exe with qorvan.dll, in a
// game folder of their own, played in turns or killed.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "comparison_text.h"
#include "context_signature.h"
#include "game_folder.h"
#include "game_text.h"
#include "journal_game.h"

namespace {

// Milliseconds, so five minutes for each wait on a game.
constexpr DWORD kWait = 300000;
const std::string kJournal = "text_jp.txt";

// The folder of the running test, with its trailing backslash kept so that a file name can be
// appended directly: C:\t\a.exe gives C:\t\.
std::string ExeFolder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

// The key a record is expected to carry: the line the game makes for this tag, turn and number,
// then two slashes and two zero digits for each signed byte.
std::string Key(const std::string& tag, int turn, int line) {
    return JournalGameLine(tag, turn, line, true) + "//" + std::string(2 * kSignedBytes, '0');
}

// The journal cut into its pieces: every byte must belong to a byte order
// mark at the start, a run header, a script-name comment or a whole record
// (both of its numbers equal). Gives the records' keys in file order, or
// fails naming the first byte that fits none.
::testing::AssertionResult Records(const std::string& journal, std::vector<std::string>* keys) {
    std::size_t at = journal.compare(0, kByteOrderMarkBytes, kByteOrderMark) == 0 ? kByteOrderMarkBytes : 0;
    const std::string source = kSourceMark, translation = kTranslationMark;
    while (at < journal.size()) {
        const std::size_t lineEnd = journal.find("\r\n", at);
        // Breaking out leaves at on the first byte of the piece that did not fit, which is the
        // position the failure reports.
        if (lineEnd == std::string::npos) break;
        const std::string line = journal.substr(at, lineEnd - at);
        if (line.empty()) {  // a run header
            // A header opens with an empty line and runs to the next blank one. The search starts
            // past the opening line end, so that one cannot be taken for the closing one.
            const std::size_t end = journal.find("\r\n\r\n", lineEnd + 2);
            if (end == std::string::npos || journal.compare(lineEnd + 2, 5, "; \xe2\x96\xa0") != 0) break;
            at = end + 4;
        } else if (line[0] == ';') {  // a script-name comment
            if (journal.compare(lineEnd, 4, "\r\n\r\n") != 0) break;
            at = lineEnd + 4;
        } else if (line.size() > std::size_t(kMarkPrefixBytes) && line.compare(0, kMarkBytes, source) == 0) {
            const std::string number = line.substr(kMarkBytes, 4);
            // The number read from the source line is built into the expected tail, so a record
            // passes only when its translation line repeats that number and holds no text between
            // the mark and the line end.
            const std::string rest = "\r\n" + translation + number + translation + "\r\n\r\n";
            const bool whole = line.compare(kMarkBytes + 4, kMarkBytes, source) == 0 &&
                               journal.compare(lineEnd, rest.size(), rest) == 0;
            if (!whole) break;
            keys->push_back(line.substr(kMarkPrefixBytes));
            at = lineEnd + rest.size();
        } else {
            break;
        }
    }
    // Only a walk that consumed the whole journal succeeds; an empty journal does too, with no
    // keys added.
    if (at == journal.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no whole piece at byte " << at << ": \""
                                         << journal.substr(at, 80) << "\"";
}

// journal_game.exe with the events that give it its turns.
class Game {
public:
    // Both events exist before the process starts, and their names carry the test's process id, so
    // test runs side by side do not signal each other. They reset themselves after one wait, so
    // each signal stands for one turn.
    Game(const std::string& folder, const std::string& tag, int turns, int lines, bool hold) : tag_(tag) {
        const std::string events = "qorvan-journal-" + std::to_string(GetCurrentProcessId());
        go_ = CreateEventA(nullptr, FALSE, FALSE, (events + "-" + tag + "-go").c_str());
        done_ = CreateEventA(nullptr, FALSE, FALSE, (events + "-" + tag + "-done").c_str());
        std::string command = "\"" + folder + "\\journal_game.exe\" " + events + " " + tag + " " +
                              std::to_string(turns) + " " + std::to_string(lines) + (hold ? " hold" : "");
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                           &process_)) {
            // The process handle is kept for the waits, the kill and the destructor; the thread
            // handle has no use here.
            CloseHandle(process_.hThread);
        }
    }
    ~Game() {
        if (process_.hProcess != nullptr) {
            TerminateProcess(process_.hProcess, 9);
            // Termination is asynchronous, so the wait lets the process be gone before the game
            // folder, which outlives this object, is torn down.
            WaitForSingleObject(process_.hProcess, kWait);
            CloseHandle(process_.hProcess);
        }
        CloseHandle(go_);
        CloseHandle(done_);
    }
    // A copy would close the same handles a second time.
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    bool Started() const { return process_.hProcess != nullptr; }
    // Gives the game its turn and waits until it has played it.
    bool Turn() {
        SetEvent(go_);
        // Waiting on the process as well makes a game that dies fail its turn at once instead of
        // after the full timeout. The done event comes first because the lowest signaled index is
        // returned: a game that plays its last turn and exits right away still counts as having
        // played it.
        HANDLE either[] = {done_, process_.hProcess};
        return WaitForMultipleObjects(2, either, FALSE, kWait) == WAIT_OBJECT_0;
    }
    DWORD Finish() {
        // Stays nonzero when the wait times out, so a game that hangs fails the caller's check for
        // 0.
        DWORD status = 259;
        if (WaitForSingleObject(process_.hProcess, kWait) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process_.hProcess, &status);
        }
        return status;
    }
    void Kill() {
        TerminateProcess(process_.hProcess, 9);
        WaitForSingleObject(process_.hProcess, kWait);
    }

private:
    std::string tag_;
    HANDLE go_ = nullptr, done_ = nullptr;
    PROCESS_INFORMATION process_ = {};
};

class JournalProcesses : public ::testing::Test {
protected:
    // Runs before each test; a failed copy ends the setup and keeps the test body from running.
    void SetUp() override {
        const std::string here = ExeFolder();
        for (const char* file : {"journal_game.exe", "qorvan.dll"}) {
            ASSERT_TRUE(CopyFileA((here + file).c_str(), (folder_.Path() + "\\" + file).c_str(), FALSE)) << file;
        }
    }
    GameFolder folder_{"journalgames"};
};

// The games alternate, so the expected order is six keys of the first, six of the second, and so
// on for four turns, 48 in total. Comparing whole vectors catches a lost, doubled or misplaced
// record alike.
TEST_F(JournalProcesses, TwoGamesTakingTurnsLeaveWholeRecordsInOrder) {
    constexpr int kTurns = 4, kLines = 6;
    Game first(folder_.Path(), "first", kTurns, kLines, false);
    Game second(folder_.Path(), "second", kTurns, kLines, false);
    ASSERT_TRUE(first.Started() && second.Started());
    std::vector<std::string> expected;
    for (int turn = 0; turn < kTurns; ++turn) {
        for (auto [game, tag] : {std::pair<Game*, const char*>{&first, "first"}, {&second, "second"}}) {
            ASSERT_TRUE(game->Turn()) << tag << ", turn " << turn;
            for (int line = 0; line < kLines; ++line) expected.push_back(Key(tag, turn, line));
        }
    }
    EXPECT_EQ(first.Finish(), 0u);
    EXPECT_EQ(second.Finish(), 0u);
    std::vector<std::string> keys;
    ASSERT_TRUE(Records(folder_.Read(kJournal), &keys));
    EXPECT_EQ(keys, expected) << "each record lands when it is made";
}

// Reads the journal twice, with the game still running and after it is killed. The same three keys
// both times show that no record was waiting for an orderly close.
TEST_F(JournalProcesses, RecordsOfAKilledGameAreThere) {
    constexpr int kLines = 3;
    Game game(folder_.Path(), "killed", 1, kLines, true);
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(game.Turn());
    std::vector<std::string> expected;
    for (int line = 0; line < kLines; ++line) expected.push_back(Key("killed", 0, line));

    std::vector<std::string> whileOpen, afterKill;
    ASSERT_TRUE(Records(folder_.Read(kJournal), &whileOpen));
    EXPECT_EQ(whileOpen, expected) << "read while the game holds the journal open";
    game.Kill();
    ASSERT_TRUE(Records(folder_.Read(kJournal), &afterKill));
    EXPECT_EQ(afterKill, expected);
}

}  // namespace
