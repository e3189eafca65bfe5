// qvdict doctor: why nothing is translated. One line per check of the game's
// folder, ok, warning or error, each problem with what to do about it; the
// folder read by the same code as install, check and the game itself.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <system_error>

#include "comparison_text.h"
#include "dictionary_files.h"
#include "player/game_files.h"
#include "folder/image_walk.h"
#include "journal_core.h"
#include "folder/journal_records.h"
#include "base/json_report.h"
#include "our_dlls.h"
#include "product_version.h"
#include "base/progress.h"
#include "base/command_status.h"
#include "folder/folder_scan.h"
#include "player/player_commands.h"
#include "base/text_report.h"
#include "base/utf8_path.h"
#include "voice_check.h"
#include "voice_decode.h"
#include "voice_path.h"

namespace qvdict::player {

namespace fs = std::filesystem;

namespace {

// CheckWritable creates and then removes a file of this name in the game folder. A file already
// there would be emptied and lost, so the name must stay one that nothing else uses.
constexpr char kProbeName[] = "qvdict-doctor-probe.tmp";

// One finding of the report. Findings are printed in the order the checks add them, and the worst
// level among them decides the exit code.
struct Line {
    std::string check;
    base::Level level;
    std::string message;
    std::string fix;                   // what to do, for warnings and errors
    std::vector<std::string> details;  // one per line below it
};

// One voice file with what decoding it gave. Damaged files are kept as well, with the problem text
// set.
struct Voice {
    std::string file;  // relative to the game folder
    VoiceCheck check;
};

// What the checks gather before anything is printed. The text output uses just the lines; the
// executable checks and the voices are written out in full in the JSON.
struct Report {
    std::vector<Line> lines;
    std::vector<ExecutableCheck> executableChecks;
    std::vector<Voice> voices;
};

std::string Command(const char* command, const fs::path& gameDir, const std::string& options = "") {
    return SuggestedCommand(command, gameDir, options);
}

// Whether install is done, and whether uninstall could undo it: the backup
// beside the executable compared with what install would have made of it.
Line InstalledLine(const ExecutableFile& file, const fs::path& gameDir, const GameBuildList& builds) {
    const std::string name = file.path.filename().u8string();
    const GameExecutable& game = file.game;
    const fs::path backup = BackupPath(file.path);
    const std::string backupName = backup.filename().u8string();
    FileBytes kept;
    FileError error;
    const PathKind kind = KindOfPath(backup);
    // The kind is kept apart from readability because a missing backup and an unusable one get
    // different advice. Anything but a regular file is not read at all and counts as unusable.
    const bool readable = kind == PathKind::kRegular && base::ReadWholeFile(backup, &kept, &error, base::FileKinds::kPlainFileOnly);
    if (!game.installed) {
        // Tested before the backup: where install cannot work, advice on which install command to
        // run would mislead.
        if (!game.sharedName.empty()) {
            return {"installed", base::Level::kError, "no, and it cannot be: " + game.sharedName,
                    "this executable's import table is unusual; report it to the translation's team", {}};
        }
        // A backup equal to the present executable byte for byte is harmless and leads to the
        // plain install advice below. One that differs, cannot be read or is no regular file needs
        // the option that replaces it.
        if (kind != PathKind::kMissing && !(readable && kept == file.bytes)) {
            return {"installed", base::Level::kError,
                    "no: " + name + " loads " + game.soundDll + ", and " + backupName +
                        " is left from an earlier install but is not a copy of it: a game update has most likely "
                        "replaced the installed executable",
                    "to translate the updated game, keeping a copy of it in place of that backup, run " +
                        Command("install", gameDir, "--replace-backup"),
                    {}};
        }
        return {"installed", base::Level::kError, "no: " + name + " loads " + game.soundDll + ", so qorvan.dll never starts",
                "run " + Command("install", gameDir), {}};
    }
    // From here on the executable is installed, and what remains is whether the backup could
    // restore it.
    if (kind == PathKind::kMissing) {
        return {"installed", base::Level::kWarning, "yes, but " + backupName + " is missing: uninstall cannot restore the original",
                "keep a copy of the game's original executable", {}};
    }
    const GameExecutable original = readable ? RecognizeGameExecutable(kept.data(), kept.size(), builds) : GameExecutable();
    // The backup must be a recognised, uninstalled build without a shared name, and installing
    // into it must give exactly the present executable. The order matters: InstalledBytes is
    // reached only once the earlier tests have passed. An installed executable of an unknown build
    // skips this comparison, as CheckExecutable has already reported it as an error.
    if (game.build != nullptr && (original.build == nullptr || original.installed || !original.sharedName.empty() ||
        InstalledBytes(original, kept.data(), kept.size()) != file.bytes)) {
        return {"installed", base::Level::kWarning,
                "yes, but " + backupName + " is not the original of " + name + ": uninstall will refuse",
                "keep a copy of the game's original executable", {}};
    }
    return {"installed", base::Level::kOk, "yes: " + name + " loads " + kTranslationDll, "", {}};
}

// The executable found and recognised, and whether it is installed; the
// build recognised, or null.
const GameBuild* CheckExecutable(const fs::path& gameDir, const std::string& exeName, const GameBuildList& builds,
                                 Report* report) {
    const ExecutableSearch search = FindGameExecutables(gameDir, builds);
    // Points into search.games, so it is good only while `search` lives.
    const ExecutableFile* chosen = nullptr;
    for (const ExecutableFile& file : search.games) {
        // Names are compared without regard to ASCII case, so "GAME.EXE" finds "Game.exe".
        if (!exeName.empty() && base::AsciiLower(file.path.filename().u8string()) == base::AsciiLower(exeName)) chosen = &file;
    }
    // A single candidate is taken without being named. A name that was given but matched nothing
    // does not fall back to it, so the user's choice is not silently replaced.
    if (chosen == nullptr && exeName.empty() && search.games.size() == 1) chosen = &search.games[0];
    if (chosen == nullptr) {
        // The details start with the executables that are not the game's; the candidates are added
        // below, so the user sees what the folder holds.
        Line line{"executable", base::Level::kError,
                  !exeName.empty() ? exeName + " is not a game executable"
                  : search.games.empty() ? "no game executable in the folder"
                                         : "more than one executable imports the game's sound device",
                  "run the commands on the game's own folder, the one holding its executable", search.others};
        // Also reached when a wrong name was given and several candidates exist. The first one
        // serves as the example in the command, quoted for the shell.
        if (search.games.size() > 1) {
            line.fix = "choose one with --exe NAME, for instance " +
                       Command("install", gameDir, "--exe " + base::ShellQuoted(search.games[0].path.filename().u8string()));
        }
        for (const ExecutableFile& file : search.games) line.details.push_back(file.path.filename().u8string());
        report->lines.push_back(line);
        // No installed line is added here, since without a chosen executable there is nothing to
        // judge. The caller takes null to mean that no build was recognised.
        return nullptr;
    }
    const ExecutableFile& file = *chosen;
    const std::string name = file.path.filename().u8string();
    const GameExecutable& game = file.game;
    // Copied before the build is judged, so the JSON shows the single checks for an unknown build
    // too.
    report->executableChecks = game.checks;
    if (game.build == nullptr) {
        Line line{"executable", base::Level::kError, name + " is not a build of the game this translation knows",
                  "the translation supports only the build(s) listed in its README; qorvan.dll leaves the "
                  "places that differ unpatched",
                  {}};
        // Lists the passed checks along with the differing ones, which shows how near the
        // executable is to a known build.
        for (const ExecutableCheck& check : game.checks) {
            line.details.push_back(std::string(check.ok ? "ok" : "differs") + ": " + DescribeCheck(check));
        }
        report->lines.push_back(line);
    } else if (file.link) {
        report->lines.push_back({"executable", base::Level::kWarning,
                                 name + ": " + game.build->name + ", a symbolic link to " + file.linkTarget.u8string(),
                                 "install and uninstall refuse a link: run them on " +
                                     base::ShellQuoted(file.linkTarget.u8string()),
                                 {}});
    } else {
        report->lines.push_back({"executable", base::Level::kOk, name + ": " + game.build->name, "", {}});
    }
    // Added for an unknown build and for a link as well: whether install was done is a separate
    // question from which build it is.
    report->lines.push_back(InstalledLine(file, gameDir, builds));
    return game.build;
}

// A DLL of ours of another release still loads; the same release is what was tested together.
std::string OtherRelease(const std::string& dll, const std::string& version) {
    // An empty result means the same release. Versions are compared as plain text, so "1.2" and
    // "1.2.0" would count as different.
    return version == kProductVersion ? ""
                                      : dll + " is of " + kProductName + " " + version + ", this qvdict of " +
                                            kProductVersion;
}

constexpr char kOneRelease[] = "use qorvan.dll, sonvex.dll and madchook.dll of the release this qvdict comes with";

// Adds exactly one line, for the first test that fails: missing, unreadable, not ours, lacking the
// ordinal, and last of another release. The errors come before the warning, so a mere version
// difference cannot hide a DLL that does not work.
void CheckTranslationDll(const fs::path& gameDir, const GameBuild& build, Report* report) {
    const std::optional<fs::path> path = FindInFolder(gameDir, kTranslationDll);
    const std::string fix = std::string("copy the 32-bit ") + kTranslationDll + " of this release into the folder";
    if (!path) {
        report->lines.push_back({kTranslationDll, base::Level::kError, "missing: the installed game does not start", fix, {}});
        return;
    }
    FileBytes bytes;
    if (!base::ReadWholeFile(*path, &bytes)) {
        report->lines.push_back({kTranslationDll, base::Level::kError, "cannot be read", fix, {}});
        return;
    }
    const DllIdentity dll = IdentifyOurDll(bytes.data(), bytes.size(), kTranslationDll);
    if (!dll.ours) {
        report->lines.push_back({kTranslationDll, base::Level::kError, dll.problem, fix, {}});
        return;
    }
    bool exported = false;
    // Matched by number and not by name, because the ordinal is what the build's import asks for.
    for (const PeExport& e : dll.image.exports) exported |= e.ordinal == build.soundOrdinal;
    const std::string ordinal = "ordinal " + std::to_string(build.soundOrdinal);
    if (!exported) {
        report->lines.push_back({kTranslationDll, base::Level::kError, "exports no " + ordinal, fix, {}});
        return;
    }
    const std::string what = std::string(kProductName) + " " + dll.version + ", exporting " + ordinal;
    const std::string other = OtherRelease(kTranslationDll, dll.version);
    if (!other.empty()) {
        report->lines.push_back({kTranslationDll, base::Level::kWarning, what + ": " + other, kOneRelease, {}});
        return;
    }
    report->lines.push_back({kTranslationDll, base::Level::kOk, what, "", {}});
}

// Adds one line for the pair of DLLs. Both present are identified and compared by release, both
// absent is fine, and one without the other is a warning, because the game still runs with its own
// voices.
void CheckVoiceModule(const fs::path& gameDir, Report* report) {
    const std::optional<fs::path> voice = FindInFolder(gameDir, kVoiceDll);
    const std::optional<fs::path> hooking = FindInFolder(gameDir, kHookingDll);
    const std::string both = std::string(kVoiceDll) + " and " + kHookingDll;
    if (voice && hooking) {
        // qorvan.dll loads sonvex.dll into the game, and sonvex.dll madchook.dll:
        // a stranger under either name runs inside the game.
        Line line{"voice module", base::Level::kOk, "", "", {}};
        std::string versions;
        for (const auto& dll : {std::make_pair(kVoiceDll, *voice), std::make_pair(kHookingDll, *hooking)}) {
            FileBytes bytes;
            // A failed read is turned into an identity that is not ours, with its own problem
            // text, so the branch below handles it like a foreign DLL.
            const DllIdentity identity = base::ReadWholeFile(dll.second, &bytes)
                                             ? IdentifyOurDll(bytes.data(), bytes.size(), dll.first)
                                             : DllIdentity{false, "", "cannot be read", {}};
            if (!identity.ours) {
                line.level = base::Level::kError;
                line.details.push_back(std::string(dll.first) + ": " + identity.problem);
                // Goes on to the other DLL, so that problems in both are listed in one run.
                continue;
            }
            versions += std::string(versions.empty() ? "" : " and ") + dll.first + " " + identity.version;
            const std::string other = OtherRelease(dll.first, identity.version);
            // The level is raised only from ok. If the first DLL is foreign and the second of
            // another release, the line stays an error and the release note just joins the
            // details.
            if (!other.empty() && line.level == base::Level::kOk) line.level = base::Level::kWarning;
            if (!other.empty()) line.details.push_back(other);
        }
        // The message waits until both DLLs have been seen. On an error the collected versions are
        // dropped, since they may name just one of the two.
        if (line.level == base::Level::kError) {
            line.message = "not this translation's voice module: qorvan.dll would load a stranger into the game";
            line.fix = std::string("copy ") + both + " of this release, or remove " + kVoiceDll;
        } else {
            line.message = versions + " present: a voice file with an .ogg of its name plays the .ogg";
            if (line.level == base::Level::kWarning) line.fix = kOneRelease;
        }
        report->lines.push_back(line);
    } else if (!voice && !hooking) {
        report->lines.push_back({"voice module", base::Level::kOk, both + " absent: the game's own voices", "", {}});
    } else if (voice) {
        report->lines.push_back({"voice module", base::Level::kWarning,
                                 std::string(kVoiceDll) + " without " + kHookingDll +
                                     ": it does not load, the game's own voices play",
                                 std::string("copy ") + kHookingDll + " too, or remove " + kVoiceDll, {}});
    } else {
        report->lines.push_back({"voice module", base::Level::kWarning,
                                 std::string(kHookingDll) + " without " + kVoiceDll + ": it has no effect",
                                 std::string("copy ") + kVoiceDll + " too, or remove " + kHookingDll, {}});
    }
}

// Tries the folder by really creating a file in it, then asks about the files the game writes that
// already exist. A folder that fails ends the check, as the single files would add nothing to the
// advice.
void CheckWritable(const fs::path& gameDir, Report* report) {
    const std::string fix = "make the folder and these files writable for your account (or move the game "
                            "out of a protected folder such as Program Files)";
    const fs::path probe = gameDir / kProbeName;
    // The stream is a temporary, so the file is closed again by the end of this statement. Windows
    // would otherwise refuse to remove it below.
    const bool created = static_cast<bool>(std::ofstream(probe, std::ios::binary));
    std::error_code error;
    // Runs even if the file could not be created; the error code keeps a failed removal from
    // throwing, and its value is not looked at.
    fs::remove(probe, error);
    if (!created) {
        report->lines.push_back({"folder writable", base::Level::kError,
                                 "no: no journal, no export, no voices can be written", fix, {}});
        return;
    }
    Line line{"folder writable", base::Level::kOk, "yes: the journal, the export and the voices' scratch WAV", "", {}};
    // A writable folder can still hold a read-only file. A file that does not exist is passed
    // over, because the folder has just shown that new ones can be made.
    for (const char* name : {kJournalFileName, kExportFileName, voice::kScratchFileName}) {
        const std::optional<fs::path> path = FindInFolder(gameDir, name);
        if (!path) continue;
        const std::string why = base::WhyNotWritable(*path);
        if (why.empty()) continue;
        // Level, message and fix are the same for each file that fails, so setting them again is
        // harmless; the details collect one entry per file.
        line.level = base::Level::kError;
        line.message = "the folder is, but not every file the game writes";
        line.fix = fix;
        line.details.push_back(std::string(name) + " " + why);
    }
    report->lines.push_back(line);
}

// The translators' files: check's totals, and the image read as the game reads it.
void CheckTranslations(const fs::path& gameDir, Report* report) {
    // Shared by the file tests in this function so that they don't throw; a test that fails counts
    // as the file being absent.
    std::error_code error;
    const folder::ComparisonTotals totals = folder::CheckTotals(base::Utf8Of(gameDir));
    const fs::path image = gameDir / kImageFileName;
    const bool haveImage = fs::exists(image, error);
    // Without comparison files the image decides the level: a warning if it is there to translate
    // by itself, an error if neither exists.
    if (totals.files == 0) {
        report->lines.push_back({kComparisonFolder, haveImage ? base::Level::kWarning : base::Level::kError,
                                 std::string("no ") + kComparisonFolder + "/*.txt" +
                                     (haveImage ? ": only " + std::string(kImageFileName) + " translates" : ": nothing translates"),
                                 std::string("copy the translation's ") + kComparisonFolder + " folder into the game's folder",
                                 {}});
    } else {
        // As check counts them.
        const std::string counts = base::Counted(long(totals.files), "file") + ", " +
                                   base::Counted(totals.pairs, "pair") + " kept, " +
                                   base::Counted(totals.errors, "error") + ", " +
                                   base::Counted(totals.warnings, "warning");
        // Warnings appear in the counts but leave the line at ok; just errors raise it, because
        // those are lines the game loses.
        if (totals.errors > 0) {
            report->lines.push_back({kComparisonFolder, base::Level::kError, counts,
                                     "run " + Command("check", gameDir) + " for each line the game loses", {}});
        } else {
            report->lines.push_back({kComparisonFolder, base::Level::kOk, counts, "", {}});
        }
    }
    if (!haveImage) {
        report->lines.push_back({kImageFileName, base::Level::kOk, "absent (optional)", "", {}});
        return;
    }
    const folder::ImageWalk walk = folder::WalkImage(image);
    const std::string fix = "get " + std::string(kImageFileName) + " again from the translation";
    // The order of these tests matters. The size is judged first, then whether the file could be
    // read, and only for a file that passed both does it make sense to compare the bytes taken
    // with its size.
    if (walk.tooLarge) {
        report->lines.push_back({kImageFileName, base::Level::kError,
                                 std::to_string(walk.size) + " bytes, more than the " +
                                     std::to_string(kImageFileMaxBytes) + " the game reads: the game skips it",
                                 fix, {}});
    } else if (!walk.readable) {
        // Entries are read from the start until one does not fit. With 1000 bytes of which 940
        // were taken, the message says the last 60 are ignored.
        report->lines.push_back({kImageFileName, base::Level::kError, "cannot be read whole: the game skips it", fix, {}});
    } else if (walk.taken != walk.size) {
        report->lines.push_back({kImageFileName, base::Level::kError,
                                 "damaged: the game reads " + std::to_string(walk.entries) + " entries and ignores the last " +
                                     std::to_string(walk.size - walk.taken) + " of " + std::to_string(walk.size) + " bytes",
                                 fix, {}});
    } else {
        report->lines.push_back({kImageFileName, base::Level::kOk, std::to_string(walk.entries) + " entries", "", {}});
    }
}

// Looks at the journal twice: first for faults in its text, then by filling the set of seen keys
// from it, whose size is reported.
void CheckJournal(const fs::path& gameDir, Report* report) {
    const fs::path journal = gameDir / kJournalFileName;
    std::error_code error;
    if (!fs::exists(journal, error)) {
        report->lines.push_back({kJournalFileName, base::Level::kOk, "none yet: no line has gone untranslated", "", {}});
        return;
    }
    base::FileContent bytes;
    std::vector<base::Diagnostic> faults;
    // Faults are reported here only if the read itself succeeded. After a failed read control goes
    // on to the open below, which has its own message for a file that cannot be read.
    if (folder::ReadJournalFile(journal, kJournalFileName, &bytes, &faults) && !faults.empty()) {
        std::vector<std::string> details;
        for (const base::Diagnostic& fault : faults) details.push_back(base::TextOf(fault));
        report->lines.push_back({kJournalFileName, base::Level::kError,
                                 "the game misreads it: it journals again lines already in it, and qvdict todo, merge "
                                 "and stats refuse it",
                                 "save it as UTF-8 with LF or CR LF line ends, lines under " +
                                     std::to_string(kComparisonLineBytes) + " bytes, or move it out of the folder",
                                 details});
        return;
    }
    SeenKeySetPtr keys = SeenKeySet::Create();
    std::FILE* file = base::OpenUtf8(base::Utf8Of(journal).c_str());
    if (keys == nullptr || file == nullptr) {
        // Either of the two may have failed alone, so a file that did open is closed before
        // returning.
        if (file != nullptr) std::fclose(file);
        report->lines.push_back({kJournalFileName, base::Level::kWarning, "cannot be read",
                                 "make it readable; the game adds to it", {}});
        return;
    }
    PrimeSeenKeys(file, keys.get());
    std::fclose(file);
    report->lines.push_back({kJournalFileName, base::Level::kOk,
                             std::to_string(keys->Count()) + " records of lines shown untranslated", "", {}});
}

// The duration in seconds, to the millisecond.
double Seconds(int64_t samples, long rate) {
    // Rounds by scaling to milliseconds and back: 100000 samples at 44100 Hz are 2.26757 s and
    // become 2.268. A rate of 0, as a file that failed to decode may have, gives 0 and not a
    // division by zero.
    return rate > 0 ? std::round(double(samples) / double(rate) * 1000) / 1000 : 0.0;
}

// The Ogg files the module serves voices from: anywhere in the game's folder,
// chosen by the module's own rule.
void CheckVoices(const fs::path& gameDir, base::Progress* progress, Report* report) {
    std::vector<fs::path> files;
    std::error_code error;
    // Uses the error code forms throughout, so a folder that cannot be read doesn't throw. A
    // failing step ends the walk, and the files found until then are still checked.
    for (fs::recursive_directory_iterator it(gameDir, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        // Separate from the walk's own error, so that a failed question about one entry doesn't
        // end the search for the rest.
        std::error_code kindError;
        // The rule is given the path below the game folder, with forward slashes on every
        // platform. A "voice" in the name of a folder above the game therefore has no influence.
        if (it->is_regular_file(kindError) && IsVoiceOggFile(fs::relative(it->path(), gameDir, kindError).generic_u8string())) {
            files.push_back(it->path());
        }
    }
    // The order of directory iteration is unspecified; sorting makes reports of the same folder
    // comparable.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        report->lines.push_back({"voices", base::Level::kOk,
                                 "no .ogg file with \"voice\" in its path: the game's own voices play", "", {}});
        return;
    }
    Line line{"voices", base::Level::kOk, "", "", {}};
    // Counts the good files by format text. The map also fixes the order in the message, which is
    // by text and not by number.
    std::map<std::string, std::size_t> formats;
    double totalSeconds = 0;
    std::size_t damaged = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Shown before the file is decoded, so the count is of the files already finished.
        progress->Show("doctor: voices", i, files.size());
        Voice voice{fs::relative(files[i], gameDir, error).generic_u8string(), CheckVoice(files[i])};
        if (!voice.check.problem.empty()) {
            // A damaged file counts neither towards the formats nor towards the total time, so
            // both describe just the files that decode whole.
            ++damaged;
            line.details.push_back(voice.file + ": " + voice.check.problem);
        } else {
            ++formats[std::to_string(voice.check.channels) + (voice.check.channels == 1 ? " channel, " : " channels, ") +
                      std::to_string(voice.check.rate) + " Hz"];
            // Adds the unrounded durations, so that rounding errors do not pile up over many short
            // files.
            totalSeconds += voice.check.rate > 0 ? double(voice.check.samples) / double(voice.check.rate) : 0.0;
        }
        // Moved last, after the name and the results have been used above.
        report->voices.push_back(std::move(voice));
    }
    char total[32];
    std::snprintf(total, sizeof total, "%.1f s", totalSeconds);
    // With 5 files, 1 of them damaged, the finished message could read "1 damaged: 4 of 5 decode
    // whole (12.5 s in all; 3 of 1 channel, 22050 Hz; 1 of 2 channels, 44100 Hz)".
    line.message = std::to_string(files.size() - damaged) + " of " + std::to_string(files.size()) +
                   " decode whole (" + total + " in all";
    for (const auto& format : formats) line.message += "; " + std::to_string(format.second) + " of " + format.first;
    line.message += ")";
    if (damaged > 0) {
        line.level = base::Level::kError;
        line.message = std::to_string(damaged) + " damaged: " + line.message;
        line.fix = "replace the damaged voices with good copies";
    }
    report->lines.push_back(line);
}

// Writes the findings in order, with details and advice indented below, then the totals.
void PrintText(const Report& report, std::ostream& out) {
    int counts[3] = {0, 0, 0};
    for (const Line& line : report.lines) {
        // The level's number is the index, so the enumeration must run ok, warning, error from 0
        // to 2. Another order or a further level would break the totals here and in
        // PrintReportJson.
        ++counts[int(line.level)];
        out << LevelName(line.level) << ": " << line.check << ": " << line.message << "\n";
        for (const std::string& detail : line.details) out << "    " << detail << "\n";
        if (!line.fix.empty()) out << "    what to do: " << line.fix << "\n";
    }
    out << counts[0] << " ok, " << base::Counted(counts[1], "warning") << ", " << base::Counted(counts[2], "error")
        << "\n";
}

// Carries the same findings as the text output plus the executable checks and the voices. A
// finding without advice or details still has both fields, empty, so a reader can count on them.
void PrintReportJson(const Report& report, std::ostream& out) {
    int counts[3] = {0, 0, 0};
    base::JsonValue checks = base::JsonValue::array();
    for (const Line& line : report.lines) {
        ++counts[int(line.level)];
        checks.push_back({{"check", line.check},
                          {"level", LevelName(line.level)},
                          {"message", line.message},
                          {"fix", line.fix},
                          {"details", line.details}});
    }
    base::JsonValue executable = base::JsonValue::array();
    for (const ExecutableCheck& check : report.executableChecks) {
        executable.push_back(
            {{"what", check.what}, {"expected", check.expected}, {"found", check.found}, {"ok", check.ok}});
    }
    base::JsonValue voices = base::JsonValue::array();
    for (const Voice& voice : report.voices) {
        voices.push_back({{"file", voice.file},
                          {"channels", voice.check.channels},
                          {"rate", voice.check.rate},
                          {"samples", voice.check.samples},
                          {"seconds", Seconds(voice.check.samples, voice.check.rate)},
                          {"problem", voice.check.problem}});
    }
    base::PrintJson({{"checks", std::move(checks)},
               {"executable", std::move(executable)},
               {"voices", std::move(voices)},
               {"summary", {{"ok", counts[0]}, {"warnings", counts[1]}, {"errors", counts[2]}}}},
              out);
}

}  // namespace

// Runs the checks one after another into a single report and prints it at the end. A failed check
// does not stop the later ones, so one run shows what is wrong throughout the folder.
int DoctorCommand(const std::string& gameDir, bool json, const GameBuildList& builds, std::ostream& out,
                  std::ostream& err) {
    const std::optional<GameTarget> target = ResolveGameTarget(gameDir, nullptr, err);
    // Without a folder to look at there is no report, in JSON mode either; this exit code sets
    // that case apart from problems found.
    if (!target) return base::kExitCannotRun;
    const fs::path& dir = target->folder;
    base::Progress progress;
    Report report;
    progress.Show("doctor: the executable", 0, 1);
    const GameBuild* build = CheckExecutable(dir, target->exeName, builds, &report);
    // qorvan.dll must export what the recognised build imports; without one, the first build's.
    CheckTranslationDll(dir, build != nullptr ? *build : *builds.first, &report);
    CheckVoiceModule(dir, &report);
    CheckWritable(dir, &report);
    progress.Show("doctor: the translations", 0, 1);
    CheckTranslations(dir, &report);
    CheckJournal(dir, &report);
    CheckVoices(dir, &progress, &report);
    // Cleared before the report is written, so that the progress text does not mix with it.
    progress.Clear();
    if (json) {
        PrintReportJson(report, out);
    } else {
        PrintText(report, out);
    }
    // One error is enough for the findings code. A report with nothing worse than warnings still
    // ends as clean.
    for (const Line& line : report.lines) {
        if (line.level == base::Level::kError) return base::kExitFindings;
    }
    return base::kExitClean;
}

}  // namespace qvdict::player
