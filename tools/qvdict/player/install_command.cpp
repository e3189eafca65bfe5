// qvdict install: the game's executable made to load qorvan.dll in place of
// its sound DLL, once its build is recognised, with the original kept first.
// One install or uninstall at a time per folder; the original's copy is read
// back before the executable is touched.
#include <filesystem>
#include <system_error>

#include "file_io.h"
#include "player/game_files.h"
#include "base/command_status.h"
#include "player/player_commands.h"

namespace qvdict::player {

namespace fs = std::filesystem;

namespace {

// InstallCommand is a chain of checks that return early, followed by two writes in a fixed order:
// the backup, then the executable. LockGameForChange fills a LockedGame that lives until the
// command returns and owns the lock and the bytes read from the executable. Those same bytes are
// recognised, kept as the backup by KeepTheOriginal, compared with the backup as read back, and
// turned into the installed bytes. When a step between the two writes fails, or the executable is
// not replaced, a backup made by this run is removed again, but one that was there before stays.
std::string Size(std::size_t bytes) { return std::to_string(bytes) + " bytes"; }

// The backup as install needs it: a copy of the executable as it is now. It
// may be there from an earlier install, be written now, or (with
// --replace-backup) replace an older original; *created when it is new.
// False after telling `err`.
bool KeepTheOriginal(const ExecutableFile& executable, const fs::path& folder, bool replaceBackup, bool* created,
                     std::ostream& out, std::ostream& err) {
    const std::string name = executable.path.filename().u8string();
    const fs::path backup = BackupPath(executable.path);
    const std::string backupName = backup.filename().u8string();
    FileError error;
    // Covers a name found free: should something appear there after KindOfPath looked, the write
    // is to fail and not overwrite it.
    WriteMode mode = WriteMode::kCreateOnly;
    switch (KindOfPath(backup)) {
        case PathKind::kMissing: break;
        case PathKind::kRegular: {
            FileBytes kept;
            if (!base::ReadWholeFile(backup, &kept, &error, base::FileKinds::kPlainFileOnly)) {
                err << "qvdict: " << backupName << " cannot be read: " << base::DescribeFileError(error, folder)
                    << ". Nothing changed\n";
                return false;
            }
            // Nothing is written and *created keeps the caller's false, so a later failure does
            // not delete this earlier backup.
            if (kept == executable.bytes) return true;
            if (!replaceBackup) {
                err << "qvdict: " << backupName << " is there from an earlier install and is not a copy of " << name
                    << " (" << Size(kept.size()) << ", " << name << " " << Size(executable.bytes.size())
                    << "): most likely the original of a version the game was updated from. Nothing changed.\n"
                    << "To install on " << name << " as it is now, keeping a copy of it in place of that backup:\n  "
                    << SuggestedCommand("install", folder, "--replace-backup") << "\n"
                    << "To keep the old backup too, move it out of the folder first.\n";
                return false;
            }
            out << "replacing " << backupName << " (" << Size(kept.size()) << ", an older original) by a copy of "
                << name << " as it is now (" << Size(executable.bytes.size())
                << "); uninstall will restore this version\n";
            // Reached only for a plain file that was read, differs from the executable, and may be
            // replaced by the caller's choice. *created then ends up false, so the new copy is not
            // removed if a later step fails.
            mode = WriteMode::kReplace;
            break;
        }
        // --replace-backup makes no difference here: it replaces plain files only.
        case PathKind::kFolder:
        case PathKind::kLink:
        case PathKind::kOther:
            err << "qvdict: " << backupName << " is there but is not a plain file (a folder, a link, a pipe or a "
                << "device): install keeps the original there and will not write through it. Move it out of the "
                << "folder and run install again. Nothing changed\n";
            return false;
    }
    // Writes the bytes read when the executable was recognised, not a second reading, so the
    // backup holds what the checks were made on.
    if (!WriteFileDurably(backup, executable.bytes.data(), executable.bytes.size(), mode, &error)) {
        err << "qvdict: cannot keep the original as " << backupName << ": " << base::DescribeFileError(error, folder)
            << ". Nothing changed\n";
        return false;
    }
    *created = mode == WriteMode::kCreateOnly;
    return true;
}

}  // namespace

// Returns kExitClean when installed now or already, kExitFindings when the build is unknown or the
// import name is shared, and kExitCannotRun for the rest, such as a held lock, a missing DLL or a
// failed write.
int InstallCommand(const std::string& given, const InstallOptions& options, const GameBuildList& builds,
                   std::ostream& out, std::ostream& err) {
    LockedGame locked;
    if (!LockGameForChange(given, options.exe, builds, "install", &locked, err)) return base::kExitCannotRun;
    const fs::path& folder = locked.folder;
    // Points into locked.search.games, so it is valid only while `locked` lives and that vector is
    // left alone.
    const ExecutableFile* executable = locked.executable;
    const std::string name = executable->path.filename().u8string();
    const GameExecutable& game = executable->game;
    if (game.build == nullptr) {
        out << name << ": not a build of the game this translation knows\n";
        PrintChecks(game.checks, out);
        err << "qvdict: " << name << " differs from every known build; nothing changed\n";
        return base::kExitFindings;
    }
    out << name << ": " << game.build->name << "\n";
    PrintChecks(game.checks, out);
    if (RefuseLinkedExecutable(*executable, "install", err)) return base::kExitCannotRun;
    // Looked up before the installed check because both paths need it: a missing DLL is a warning
    // for an installed game and a refusal for a new install.
    const bool haveDll = FindInFolder(folder, kTranslationDll).has_value();
    // Has to come before the backup step: KeepTheOriginal would otherwise take the already changed
    // executable for the original, and with --replace-backup overwrite the real one.
    if (game.installed) {
        out << "already installed: " << name << " loads " << kTranslationDll << "; nothing changed\n";
        if (!haveDll) err << "qvdict: warning: " << kTranslationDll << " is not in the folder: the game does not start\n";
        return base::kExitClean;
    }
    // Not empty when something else uses the same name string: rewriting it would redirect that
    // too. Two imports of DSOUND.dll sharing one string are such a case.
    if (!game.sharedName.empty()) {
        err << "qvdict: " << name << ": the name " << game.soundDll << " of its sound import cannot be rewritten "
            << "alone: " << game.sharedName << ". Nothing changed\n";
        return base::kExitFindings;
    }
    if (!haveDll) {
        err << "qvdict: " << kTranslationDll << " is not in " << folder.u8string() << ": the installed game would "
            << "not start. Copy the 32-bit " << kTranslationDll << " of this release there and run install again. "
            << "Nothing changed\n";
        return base::kExitCannotRun;
    }
    // Asked before the backup is written, so a read-only executable does not leave a new backup
    // behind. An empty answer means no obstacle was found.
    const std::string why = base::WhyNotWritable(executable->path);
    if (!why.empty()) {
        err << "qvdict: " << name << " " << why << ". Nothing changed\n";
        return base::kExitCannotRun;
    }

    // The backup is the only copy of the original: read back and compared
    // before the executable is touched.
    const fs::path backup = BackupPath(executable->path);
    const std::string backupName = backup.filename().u8string();
    bool backupCreated = false;
    // Selects the remove that does not throw: a failed clean-up must not hide the message about
    // the real failure.
    std::error_code ignored;
    if (!KeepTheOriginal(*executable, folder, options.replaceBackup, &backupCreated, out, err))
        return base::kExitCannotRun;
    FileBytes kept;
    FileError error;
    if (!base::ReadWholeFile(backup, &kept, &error, base::FileKinds::kPlainFileOnly) || kept != executable->bytes) {
        // Only a backup new in this run goes; one that was found or replaced stays where it is.
        if (backupCreated) fs::remove(backup, ignored);
        err << "qvdict: " << backupName << " does not read back as a copy of " << name << "; " << name
            << " is unchanged\n";
        return base::kExitCannotRun;
    }

    const FileBytes installed = InstalledBytes(game, executable->bytes.data(), executable->bytes.size());
    switch (ReplaceExecutable(*executable, installed, folder, err)) {
        case ReplaceResult::kReplaced: break;
        case ReplaceResult::kNotReplaced:
            // The executable is as it was, so removing the new backup puts the folder back to its
            // state before the command.
            if (backupCreated) fs::remove(backup, ignored);
            return base::kExitCannotRun;
        // The backup stays in this case, because the executable may now be damaged and the message
        // sends the player there to restore it.
        case ReplaceResult::kNotReadBack:
            err << "qvdict: " << name << " does not read back as written; restore it from " << backupName << "\n";
            return base::kExitCannotRun;
    }
    out << "backup: " << backupName << "\n"
        << "installed: " << name << " now loads " << kTranslationDll << " in place of " << game.soundDll << "\n";
    return base::kExitClean;
}

}  // namespace qvdict::player
