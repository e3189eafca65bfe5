// qvdict uninstall: the original executable back from the backup install
// kept, byte for byte, unless the executable changed since the install.
#include <filesystem>
#include <system_error>

#include "game_files.h"
#include "qvdict.h"
#include "utf8_path.h"

namespace fs = std::filesystem;

namespace {

// Where two byte strings first differ, for the refusal's message.
std::size_t FirstDifference(const FileBytes& a, const FileBytes& b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    return at;
}

}  // namespace

int UninstallCommand(const std::string& gameDir, std::ostream& out, std::ostream& err) {
    const std::optional<ExecutableFile> executable = FindTheGameExecutable(gameDir, err);
    std::error_code error;
    if (!executable) return kExitCannotRun;
    const std::string name = Utf8Of(executable->path.filename());
    const fs::path backup = BackupPath(executable->path);
    const std::string backupName = Utf8Of(backup.filename());
    if (!executable->game.installed) {
        out << "not installed: " << name << " loads " << executable->game.soundDll << "; nothing changed\n";
        return kExitClean;
    }
    FileBytes original;
    if (!fs::exists(backup, error) || !ReadFileBytes(backup, &original)) {
        err << "qvdict: " << backupName << " is missing or unreadable: the original bytes of " << name
            << " cannot be restored; nothing changed\n";
        return kExitCannotRun;
    }
    const GameExecutable kept = RecognizeGameExecutable(original.data(), original.size());
    if (kept.build == nullptr || kept.installed) {
        err << "qvdict: " << backupName << " is not an original executable of a known build; nothing changed\n";
        return kExitCannotRun;
    }
    // What install made of the backup must be what is there now: otherwise the
    // executable changed since (a game update, another patch), and restoring
    // the backup would undo that change.
    const FileBytes expected = InstalledBytes(kept, original.data(), original.size());
    if (expected != executable->bytes) {
        err << "qvdict: " << name << " changed since qvdict install (" << executable->bytes.size() << " bytes, "
            << expected.size() << " expected; the first difference at byte "
            << FirstDifference(expected, executable->bytes) << "): restoring " << backupName
            << " would undo that change, perhaps a game update. Nothing changed; to go back to the original "
            << "anyway, copy " << backupName << " over " << name << " by hand\n";
        return kExitFindings;
    }
    const std::string why = WhyNotWritable(executable->path);
    if (!why.empty()) {
        err << "qvdict: " << name << " " << why << "; nothing changed\n";
        return kExitCannotRun;
    }
    std::string failure;
    if (!WriteFileThroughTemporary(executable->path, original, &failure)) {
        err << "qvdict: " << name << ": " << failure << "; nothing changed\n";
        return kExitCannotRun;
    }
    FileBytes written;
    if (!ReadFileBytes(executable->path, &written) || written != original) {
        err << "qvdict: " << name << " does not read back as the original; " << backupName << " is kept\n";
        return kExitCannotRun;
    }
    out << "uninstalled: " << name << " restored from " << backupName << ", and loads " << kept.soundDll
        << " again\n";
    // The original is back in place: its copy has done its work.
    if (!fs::remove(backup, error)) {
        err << "qvdict: warning: " << backupName << " could not be removed; it is a copy of " << name << "\n";
    }
    return kExitClean;
}
