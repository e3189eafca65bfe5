// qvdict uninstall: the original executable back from the backup install
// kept, byte for byte, unless the executable changed since the install; and
// when a game update has replaced the installed executable, the stale backup
// named with the way on.
#include <filesystem>
#include <system_error>

#include "file_io.h"
#include "player/game_files.h"
#include "base/command_status.h"
#include "player/player_commands.h"

namespace qvdict::player {

namespace fs = std::filesystem;

namespace {

// Where two byte strings first differ, for the refusal's message.
std::size_t FirstDifference(const FileBytes& a, const FileBytes& b) {
    // The index counts from zero. When one string is the beginning of the other, the result is the
    // shorter length: for "abc" and "abcd" it is 3. Equal strings would give their common length,
    // so the caller compares them first.
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    return at;
}

// Not installed: nothing to restore, but a backup left beside it is named.
int NotInstalled(const ExecutableFile& executable, const fs::path& folder, std::ostream& out, std::ostream& err) {
    // The exit status follows the backup: clean when there is none or when it equals the
    // executable, findings when it cannot be read or differs. None of these paths writes or
    // deletes anything.
    const std::string name = executable.path.filename().u8string();
    const fs::path backup = BackupPath(executable.path);
    const std::string backupName = backup.filename().u8string();
    out << "not installed: " << name << " loads " << executable.game.soundDll << "; nothing changed\n";
    const PathKind kind = KindOfPath(backup);
    if (kind == PathKind::kMissing) return base::kExitClean;
    FileBytes kept;
    FileError error;
    // The kind is tested first, so that a folder or other special entry under the backup's name is
    // not opened as a file.
    if (kind != PathKind::kRegular || !base::ReadWholeFile(backup, &kept, &error, base::FileKinds::kPlainFileOnly)) {
        err << "qvdict: warning: " << backupName << " is there but is no readable file; install will refuse until "
            << "it is moved out of the folder\n";
        return base::kExitFindings;
    }
    // The whole contents are compared, since the message tells the user that the backup may be
    // deleted: one differing byte must be enough to withhold that advice.
    if (kept == executable.bytes) {
        out << backupName << " is a copy of " << name << ", left by an earlier install; it may be deleted\n";
        return base::kExitClean;
    }
    err << "qvdict: " << backupName << " is left from an earlier install and is not a copy of " << name << " ("
        << kept.size() << " bytes, " << name << " " << executable.bytes.size()
        << "): most likely a game update replaced the installed executable. Next step, to translate the updated "
        << "game (keeping a copy of it in place of that backup):\n  "
        << SuggestedCommand("install", folder, "--replace-backup") << "\n"
        << "To go back to the older version instead, copy " << backupName << " over " << name << " by hand.\n";
    return base::kExitFindings;
}

}  // namespace

// The tests come before the call that replaces the executable, so a refusal restores nothing and
// keeps the backup. They go from the executable's state to the backup's, then to whether the two
// belong together, and last to whether the executable can be written. An executable changed since
// the install ends with kExitFindings, the other refusals here with kExitCannotRun.
int UninstallCommand(const std::string& given, const std::string* exe, const GameBuildList& builds,
                     std::ostream& out, std::ostream& err) {
    // `folder` below is a reference into this object and `executable` a pointer taken from it, so
    // it has to stay in scope until the function returns.
    LockedGame locked;
    if (!LockGameForChange(given, exe, builds, "uninstall", &locked, err)) return base::kExitCannotRun;
    const fs::path& folder = locked.folder;
    const ExecutableFile* executable = locked.executable;
    const std::string name = executable->path.filename().u8string();
    const fs::path backup = BackupPath(executable->path);
    const std::string backupName = backup.filename().u8string();
    if (!executable->game.installed) return NotInstalled(*executable, folder, out, err);
    if (RefuseLinkedExecutable(*executable, "uninstall", err)) return base::kExitCannotRun;
    FileBytes original;
    FileError error;
    if (KindOfPath(backup) == PathKind::kMissing) {
        err << "qvdict: " << backupName << " is missing: the original bytes of " << name
            << " cannot be restored; nothing changed. Restore the game's original executable from its installer "
            << "or a copy of your own\n";
        return base::kExitCannotRun;
    }
    if (!base::ReadWholeFile(backup, &original, &error, base::FileKinds::kPlainFileOnly)) {
        err << "qvdict: " << backupName << " cannot be read: " << base::DescribeFileError(error, folder)
            << "; the original bytes of " << name << " cannot be restored. Nothing changed\n";
        return base::kExitCannotRun;
    }
    // The backup goes through the same recognition as a game executable, so that a wrong file
    // under its name is not written over the game. The result is used twice more: to work out what
    // install would have written, and to name the sound DLL in the closing message.
    const GameExecutable kept = RecognizeGameExecutable(original.data(), original.size(), builds);
    if (kept.build == nullptr || kept.installed || !kept.sharedName.empty()) {
        err << "qvdict: " << backupName << " is not an original executable of a known build; nothing changed\n";
        return base::kExitCannotRun;
    }
    // What install made of the backup must be what is there now: otherwise the
    // executable changed since (a game update, another patch), and restoring
    // the backup would undo that change.
    const FileBytes expected = InstalledBytes(kept, original.data(), original.size());
    // If the two agree in bytes 0 to 99 and part after that, the message names byte 100.
    if (expected != executable->bytes) {
        err << "qvdict: " << name << " changed since qvdict install (" << executable->bytes.size() << " bytes, "
            << expected.size() << " expected; the first difference at byte "
            << FirstDifference(expected, executable->bytes) << "): restoring " << backupName
            << " would undo that change, perhaps a game update. Nothing changed; to go back to the original "
            << "anyway, copy " << backupName << " over " << name << " by hand\n";
        return base::kExitFindings;
    }
    const std::string why = base::WhyNotWritable(executable->path);
    if (!why.empty()) {
        err << "qvdict: " << name << " " << why << ". Nothing changed\n";
        return base::kExitCannotRun;
    }
    // Only kReplaced leaves this switch. The other results return, so the backup is removed only
    // once the original is in place.
    switch (ReplaceExecutable(*executable, original, folder, err)) {
        case ReplaceResult::kReplaced: break;
        case ReplaceResult::kNotReplaced:
            return base::kExitCannotRun;
        // The executable's contents are in doubt here, which makes the backup the copy to recover
        // from.
        case ReplaceResult::kNotReadBack:
            err << "qvdict: " << name << " does not read back as the original; " << backupName << " is kept\n";
            return base::kExitCannotRun;
    }
    out << "uninstalled: " << name << " restored from " << backupName << ", and loads " << kept.soundDll
        << " again\n";
    // The original is back in place: its copy has done its work.
    std::error_code ignored;
    // With an error_code this call reports failure by its result instead of throwing. False also
    // means that there was no file to remove. Either way the restoring has succeeded, so the user
    // gets a warning and the exit status stays clean.
    if (!fs::remove(backup, ignored)) {
        err << "qvdict: warning: " << backupName << " could not be removed; it is a copy of " << name << "\n";
    }
    return base::kExitClean;
}

}  // namespace qvdict::player
