/*
 * Finds the game executable that a command is to work on, guards the folder against a second run
 * and replaces the executable's bytes. LockGameForChange ties the steps together: it resolves the
 * given path to a folder, takes the install lock, reads and classifies the .exe files, and chooses
 * one. The lock comes before the search so that the bytes read are not those of a change under way
 * in another install or uninstall. The chosen executable is a pointer into the search result,
 * which therefore has to stay in place while it is used. Refusals are written to the given stream,
 * mostly with a command that would work.
 */
#include "player/game_files.h"

#include <algorithm>
#include <system_error>

#include "base/text_report.h"

namespace qvdict::player {

namespace fs = std::filesystem;

namespace {

// Written in lower case because it is compared with names already lowered, so GAME.EXE is found
// too.
constexpr char kExecutableEnding[] = ".exe";
constexpr char kBackupEnding[] = ".qorvan-backup";

// The size test comes first because the subtraction would wrap round for a text shorter than the
// ending.
bool EndsWith(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

std::string NameOf(const fs::path& path) { return path.filename().u8string(); }

}  // namespace

// Sorts the .exe files of the folder into games and others. An executable recognized as a game but
// not as a known build is still listed among the games, with a null build, so callers must test
// for that.
ExecutableSearch FindGameExecutables(const fs::path& gameDir, const GameBuildList& builds) {
    std::vector<fs::path> candidates;
    std::error_code error;
    // The error code keeps the iteration from throwing. A folder that cannot be listed gives no
    // candidates.
    for (fs::directory_iterator it(gameDir, error), end; !error && it != end; it.increment(error)) {
        // Kept apart from the loop's error, so that one entry whose kind cannot be read is skipped
        // without ending the listing.
        std::error_code kindError;
        if (!it->is_regular_file(kindError)) continue;  // a link counts by what it names
        if (EndsWith(base::AsciiLower(NameOf(it->path())), kExecutableEnding)) candidates.push_back(it->path());
    }
    // Directory order is unspecified. Sorting keeps the messages the same from run to run, with
    // Game.exe ahead of Game2.exe.
    std::sort(candidates.begin(), candidates.end());
    ExecutableSearch search;
    for (const GameBuild& build : builds) {
        // Builds that share a sound DLL name it once. Two different names are joined as "A.dll or
        // B.dll" for the message that no game was found.
        if (search.soundDlls.find(build.soundDll) == std::string::npos) {
            search.soundDlls += (search.soundDlls.empty() ? "" : " or ") + std::string(build.soundDll);
        }
    }
    for (const fs::path& path : candidates) {
        ExecutableFile file;
        file.path = path;
        const std::string name = NameOf(path);
        file.link = KindOfPath(path) == PathKind::kLink;
        std::error_code linkError;
        // A link is read through its final target. For an ordinary file linkError stays clear, so
        // the test below goes straight on to reading.
        if (file.link) file.linkTarget = fs::canonical(path, linkError);
        FileError readError;
        if (linkError || !base::ReadWholeFile(file.link ? file.linkTarget : path, &file.bytes, &readError,
                                                        base::FileKinds::kPlainFileOnly)) {
            // The form "name: reason" matters: ChooseGameExecutable looks up a file's reason by
            // the name and colon in front.
            search.others.push_back(name + ": cannot be read: " + (linkError ? linkError.message() : readError.detail));
            continue;
        }
        file.game = RecognizeGameExecutable(file.bytes.data(), file.bytes.size(), builds);
        if (file.game.kind == ExecutableKind::kGame) {
            search.games.push_back(std::move(file));
        } else {
            search.others.push_back(name + ": " + file.game.problem);
        }
    }
    return search;
}

// Accepts a folder or the path of an executable in it. A bare "Game.exe" has no parent path and
// stands for the current folder. Whether a file named by --exe exists is not tested here but found
// out by the later choice.
std::optional<GameTarget> ResolveGameTarget(const std::string& given, const std::string* exeOption,
                                            std::ostream& err) {
    const fs::path path = fs::u8path(given);
    std::error_code error;
    GameTarget target;
    if (fs::is_directory(path, error)) {
        target.folder = path;
    } else if (fs::is_regular_file(path, error)) {
        // The executable's own path, as a player may give it.
        target.folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
        target.exeName = NameOf(path);
    } else {
        err << "qvdict: " << given << ": no such folder\n";
        return std::nullopt;
    }
    if (exeOption != nullptr) {
        // Naming the same executable twice is fine, in any mix of ASCII upper and lower case. Two
        // different names are refused, since either might be meant.
        if (!target.exeName.empty() && base::AsciiLower(target.exeName) != base::AsciiLower(*exeOption)) {
            err << "qvdict: " << given << " and --exe " << *exeOption << " name two executables; give one\n";
            return std::nullopt;
        }
        target.exeName = *exeOption;
    }
    return target;
}

fs::path BackupPath(const fs::path& executable) {
    fs::path backup = executable;
    // Appends to the file name without a separator, so Game.exe becomes Game.exe.qorvan-backup.
    // The result no longer ends in .exe, which keeps the backup out of the search for games.
    backup += kBackupEnding;
    return backup;
}

namespace {

// The game executable of the search (the one named, or the only one), or
// null after telling `err` why there is none, or listing the candidates one
// per line with how to choose.
const ExecutableFile* ChooseGameExecutable(const ExecutableSearch& search, const GameTarget& target,
                                           const char* command, std::ostream& err) {
    const std::string folder = target.folder.u8string();
    if (!target.exeName.empty()) {
        for (const ExecutableFile& file : search.games) {
            if (base::AsciiLower(NameOf(file.path)) == base::AsciiLower(target.exeName)) return &file;
        }
        err << "qvdict: " << target.exeName << " in " << folder << " is not a game executable";
        for (const std::string& other : search.others) {
            // The colon makes sure the whole name matches and not just its beginning. For
            // "Game.exe: cannot be read" the name has 8 characters, so the reason is taken from
            // position 10.
            if (base::AsciiLower(other).rfind(base::AsciiLower(target.exeName) + ":", 0) == 0)
                err << ": " << other.substr(target.exeName.size() + 2);
        }
        err << "\n";
        return nullptr;
    }
    if (search.games.size() == 1) return &search.games[0];
    if (search.games.empty()) {
        err << "qvdict: " << folder << ": no game executable here (a 32-bit Windows program importing its "
            << "sound device by ordinal from " << search.soundDlls << ")\n";
        for (const std::string& other : search.others) err << "  " << other << "\n";
        return nullptr;
    }
    err << "qvdict: " << folder << ": more than one executable imports the game's sound device:\n";
    for (const ExecutableFile& file : search.games) {
        // Two games may well include one of an unknown build, which has no name to print.
        const std::string build = file.game.build != nullptr ? file.game.build->name : "not a known build";
        err << "  " << NameOf(file.path) << " (" << build << (file.game.installed ? ", installed" : "") << ")\n";
    }
    err << "choose one with --exe NAME, for instance:\n  "
        << SuggestedCommand(command, target.folder, "--exe " + base::ShellQuoted(NameOf(search.games[0].path))) << "\n";
    return nullptr;
}

}  // namespace

// Returns true only with the lock held and an executable chosen. After a false return the reason
// has been written to err and game->executable must not be used.
bool LockGameForChange(const std::string& given, const std::string* exeOption, const GameBuildList& builds,
                       const char* command, LockedGame* game, std::ostream& err) {
    const std::optional<GameTarget> target = ResolveGameTarget(given, exeOption, err);
    if (!target) return false;
    game->folder = target->folder;
    FileError error;
    if (!game->lock.Acquire(game->folder / kInstallLockName, &error)) {
        // A lock held by another run is reported apart from one that cannot be created, because
        // waiting helps only in the first case.
        if (error.failure == FileFailure::kInUse) {
            err << "qvdict: another qvdict install or uninstall is working on " << game->folder.u8string()
                << " (it holds " << kInstallLockName << "): let it finish, then run the command again. "
                << "Nothing changed\n";
        } else {
            err << "qvdict: cannot create " << kInstallLockName << " in " << game->folder.u8string() << ": "
                << base::DescribeFileError(error, game->folder) << ". Nothing changed\n";
        }
        return false;
    }
    game->search = FindGameExecutables(game->folder, builds);
    // Points into game->search, so that search must not be changed while the executable is in use.
    game->executable = ChooseGameExecutable(game->search, *target, command, err);
    return game->executable != nullptr;
}

// True means refused, and the caller has to stop. The suggested command names the link's target,
// so running it works on the real file.
bool RefuseLinkedExecutable(const ExecutableFile& executable, const char* command, std::ostream& err) {
    if (!executable.link) return false;
    err << "qvdict: " << NameOf(executable.path) << " is a symbolic link to " << executable.linkTarget.u8string()
        << ": " << command << " would put a file of its own in the link's place. Run it on the executable itself:\n  "
        << "qvdict " << command << " " << base::ShellQuoted(executable.linkTarget.u8string()) << "\nNothing changed\n";
    return true;
}

// Ignores ASCII case on every platform, also where the file system tells cases apart. Other
// letters have to match exactly, and a folder that cannot be read gives the same empty result as a
// name that is not there.
std::optional<fs::path> FindInFolder(const fs::path& folder, const std::string& name) {
    const std::string wanted = base::AsciiLower(name);
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (base::AsciiLower(NameOf(it->path())) == wanted) return it->path();
    }
    return std::nullopt;
}

// Tells three outcomes apart. kNotReplaced has already been explained on err; kNotReadBack means
// the write reported success but the file does not hold the expected bytes, and since nothing is
// printed for it the caller has to speak up.
ReplaceResult ReplaceExecutable(const ExecutableFile& executable, const FileBytes& bytes, const fs::path& folder,
                                std::ostream& err) {
    FileError error;
    if (!WriteFileDurably(executable.path, bytes.data(), bytes.size(), WriteMode::kReplace, &error)) {
        err << "qvdict: cannot replace " << NameOf(executable.path) << ": " << base::DescribeFileError(error, folder)
            << ". Nothing changed\n";
        return ReplaceResult::kNotReplaced;
    }
    FileBytes written;
    // Reads the file again instead of relying on the write's own result, and compares every byte.
    if (!base::ReadWholeFile(executable.path, &written, &error, base::FileKinds::kPlainFileOnly) || written != bytes) {
        return ReplaceResult::kNotReadBack;
    }
    return ReplaceResult::kReplaced;
}

// Quotes the folder but not the options, so a caller must quote any name inside them, as
// ChooseGameExecutable does.
std::string SuggestedCommand(const char* command, const fs::path& folder, const std::string& options) {
    return std::string("qvdict ") + command + (options.empty() ? "" : " " + options) + " " +
           base::ShellQuoted(folder.u8string());
}

void PrintChecks(const std::vector<ExecutableCheck>& checks, std::ostream& out) {
    for (const ExecutableCheck& check : checks) {
        out << "  " << (check.ok ? "ok" : "differs") << ": " << DescribeCheck(check) << "\n";
    }
}

}  // namespace qvdict::player
