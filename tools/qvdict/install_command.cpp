// qvdict install: the game's executable made to load qorvan.dll in place of
// its sound DLL, once its build is recognised, with the original kept first.
#include <filesystem>
#include <system_error>

#include "game_files.h"
#include "qvdict.h"
#include "utf8_path.h"

namespace fs = std::filesystem;

namespace {

// Only a warning: the install stands without the DLL, which may be copied in afterwards.
void WarnWithoutTranslationDll(const fs::path& gameDir, std::ostream& err) {
    if (FindInFolder(gameDir, kTranslationDll)) return;
    err << "qvdict: warning: " << kTranslationDll << " is not in " << Utf8Of(gameDir)
        << ": copy it there, or the game will not start\n";
}

}  // namespace

// Checks that change nothing come first, then the backup, then the executable, so an early failure
// leaves the folder as it was. An unknown build returns kExitFindings, a step that could not be
// done kExitCannotRun, and an executable already installed counts as clean.
int InstallCommand(const std::string& gameDir, std::ostream& out, std::ostream& err) {
    const std::optional<ExecutableFile> executable = FindTheGameExecutable(gameDir, err);
    std::error_code error;
    if (!executable) return kExitCannotRun;
    const std::string name = Utf8Of(executable->path.filename());
    const GameExecutable& game = executable->game;
    if (game.build == nullptr) {
        out << name << ": not a build of the game this translation knows\n";
        PrintChecks(game.checks, out);
        err << "qvdict: " << name << " differs from every known build; nothing changed\n";
        return kExitFindings;
    }
    out << name << ": " << game.build->name << "\n";
    PrintChecks(game.checks, out);
    // This must come before the backup step: an installed executable no longer holds the original
    // bytes, so going on would either clash with the existing backup or save the changed file as
    // the original.
    if (game.installed) {
        out << "already installed: " << name << " loads " << kTranslationDll << "; nothing changed\n";
        WarnWithoutTranslationDll(executable->path.parent_path(), err);
        return kExitClean;
    }

    // Tested before the backup is written, so a file that is locked or read-only leaves no new
    // file behind.
    const std::string why = WhyNotWritable(executable->path);
    if (!why.empty()) {
        err << "qvdict: " << name << " " << why << "; nothing changed\n";
        return kExitCannotRun;
    }
    // The backup is the only copy of the original: never overwritten, and
    // one that holds anything else stops the install.
    const fs::path backup = BackupPath(executable->path);
    const std::string backupName = Utf8Of(backup.filename());
    bool backupWritten = false;
    if (fs::exists(backup, error)) {
        FileBytes kept;
        // An equal backup is reused, which lets install run again after a run that stopped between
        // the two writes. One that cannot be read is treated as different.
        if (!ReadFileBytes(backup, &kept) || kept != executable->bytes) {
            err << "qvdict: " << backupName << " exists and is not a copy of " << name
                << ": it may be the only copy of an earlier original; move it elsewhere and install again. "
                << "Nothing changed\n";
            return kExitCannotRun;
        }
    } else {
        std::string failure;
        if (!WriteFileThroughTemporary(backup, executable->bytes, &failure)) {
            err << "qvdict: " << backupName << ": " << failure << "; nothing changed\n";
            return kExitCannotRun;
        }
        backupWritten = true;
    }

    // Made from the same bytes that were recognised and backed up, not from a second read, so the
    // backup matches what the change started from.
    const FileBytes installed = InstalledBytes(game, executable->bytes.data(), executable->bytes.size());
    std::string failure;
    if (!WriteFileThroughTemporary(executable->path, installed, &failure)) {
        // Only a backup made by this run is removed; one found beforehand stays.
        if (backupWritten) fs::remove(backup, error);
        err << "qvdict: " << name << ": " << failure << "; nothing changed\n";
        return kExitCannotRun;
    }
    FileBytes written;
    // The whole file is compared with what was meant to be written. Unlike after a failed write,
    // the backup is kept here, because the executable may no longer hold the original.
    if (!ReadFileBytes(executable->path, &written) || written != installed) {
        err << "qvdict: " << name << " does not read back as written; restore it from " << backupName << "\n";
        return kExitCannotRun;
    }
    out << "backup: " << backupName << "\n"
        << "installed: " << name << " now loads " << kTranslationDll << " in place of " << game.soundDll << "\n";
    WarnWithoutTranslationDll(executable->path.parent_path(), err);
    return kExitClean;
}
