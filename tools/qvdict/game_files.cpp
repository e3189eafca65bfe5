/*
 * Finds the game's executable in a folder and does the file work around it: whole reads, backup
 * naming, name lookup, a test for writability and replacement. The search reads the .exe files and
 * sorts them into games and others with a reason, and FindTheGameExecutable accepts the result
 * only when there is exactly one game. Messages for the user go to the stream passed in, while the
 * smaller helpers report through their return values.
 */
#include "game_files.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "file_io.h"

namespace fs = std::filesystem;

namespace {

constexpr char kExecutableEnding[] = ".exe";
constexpr char kBackupEnding[] = ".qorvan-backup";

std::string Lower(std::string text) {
    // Only A to Z change, whatever the locale, and other bytes pass through: GAME.EXE becomes
    // game.exe.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return text;
}

bool EndsWith(const std::string& text, const std::string& ending) {
    // Without the size test, a 3-character name against the 4 of ".exe" would wrap the
    // subtraction, and compare would throw.
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

// Earlier contents of *bytes are replaced once the file opens, and left alone when it does not. An
// empty file gives true and no bytes.
bool ReadFileBytes(const fs::path& path, FileBytes* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

ExecutableSearch FindGameExecutables(const fs::path& gameDir) {
    std::vector<fs::path> candidates;
    std::error_code error;
    // Through the error code a folder that cannot be listed ends the loop instead of throwing, so
    // the search works with what it gathered until then.
    for (fs::directory_iterator it(gameDir, error), end; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        if (!it->is_regular_file(kindError)) continue;
        if (EndsWith(Lower(it->path().filename().string()), kExecutableEnding)) candidates.push_back(it->path());
    }
    // Directory iteration has no fixed order; sorting makes the result and the messages the same
    // on each run.
    std::sort(candidates.begin(), candidates.end());
    ExecutableSearch search;
    for (const fs::path& path : candidates) {
        ExecutableFile file{path, {}, {}};
        const std::string name = path.filename().string();
        if (!ReadFileBytes(path, &file.bytes)) {
            search.others.push_back(name + ": cannot be read");
            continue;
        }
        file.game = RecognizeGameExecutable(file.bytes.data(), file.bytes.size());
        if (file.game.kind == ExecutableKind::kGame) {
            search.games.push_back(std::move(file));
        } else {
            search.others.push_back(name + ": " + file.game.problem);
        }
    }
    return search;
}

// The pointer leads into search.games, so it is valid only while the search lives and that vector
// is unchanged.
const ExecutableFile* OnlyGameExecutable(const ExecutableSearch& search, const fs::path& gameDir, std::ostream& err) {
    if (search.games.size() == 1) return &search.games[0];
    if (search.games.empty()) {
        err << "qvdict: " << gameDir.string() << ": no game executable here (a 32-bit Windows program importing its "
            << "sound device by ordinal from " << kGameBuild.soundDll << ")\n";
    } else {
        err << "qvdict: " << gameDir.string() << ": more than one executable imports the game's sound device:";
        for (const ExecutableFile& file : search.games) err << " " << file.path.filename().string();
        err << "\n";
    }
    for (const std::string& other : search.others) err << "  " << other << "\n";
    return nullptr;
}

std::optional<ExecutableFile> FindTheGameExecutable(const std::string& gameDir, std::ostream& err) {
    std::error_code error;
    if (!fs::is_directory(gameDir, error)) {
        err << "qvdict: " << gameDir << ": no such folder\n";
        return std::nullopt;
    }
    const ExecutableSearch search = FindGameExecutables(gameDir);
    const ExecutableFile* executable = OnlyGameExecutable(search, gameDir, err);
    if (executable == nullptr) return std::nullopt;
    // The search ends with this function, so the executable is copied out, its bytes included.
    return *executable;
}

fs::path BackupPath(const fs::path& executable) {
    fs::path backup = executable;
    // Appends to the file name itself without a separator: game.exe becomes game.exe.qorvan-backup
    // in the same folder.
    backup += kBackupEnding;
    return backup;
}

std::optional<fs::path> FindInFolder(const fs::path& folder, const std::string& name) {
    const std::string wanted = Lower(name);
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Returns the name as spelled on disk, not as asked for. Where names differ only in case,
        // the first one iterated wins.
        if (Lower(it->path().filename().string()) == wanted) return it->path();
    }
    return std::nullopt;
}

std::string WhyNotWritable(const fs::path& path) {
    std::error_code error;
    const fs::perms perms = fs::status(path, error).permissions();
    if (error) return "cannot be examined: " + error.message();
    // The permission bits first: an administrator or root may open a
    // read-only file for writing all the same.
    if ((perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) == fs::perms::none) {
        // Reached only when none of the three write bits is set: mode 0444 stops here, 0644 goes
        // on to the open below.
        return "is read-only";
    }
    // Opening for input as well as output keeps the contents; output alone would truncate the file
    // this is only meant to test.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) return "cannot be opened for writing (is the game running?)";
    return "";
}

bool WriteFileThroughTemporary(const fs::path& target, const FileBytes& bytes, std::string* error) {
    FileError failure;
    if (WriteFileDurably(target, bytes.data(), bytes.size(), WriteMode::kReplace, &failure)) return true;
    *error = failure.detail;
    return false;
}

void PrintChecks(const std::vector<ExecutableCheck>& checks, std::ostream& out) {
    for (const ExecutableCheck& check : checks) {
        out << "  " << (check.ok ? "ok" : "differs") << ": " << DescribeCheck(check) << "\n";
    }
}
