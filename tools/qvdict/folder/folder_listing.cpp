/*
 * Lists the text files the game takes from a folder, and tells whether an output path would land
 * on one of the game's own files. GameFileAt answers with words that describe the file, or with an
 * empty string when it recognises none.
 */
#include "folder/folder_listing.h"

#include "base/text_report.h"
#include "dictionary_files.h"
#include "journal_core.h"
#include "line_flag.h"
#include "base/utf8_path.h"

namespace qvdict::folder {

namespace fs = std::filesystem;

std::vector<ComparisonFile> ListTextFiles(const fs::path& folder, const std::string& shownFolder) {
    std::vector<ComparisonFile> files;
    for (const std::string& name : PassFileNames(base::ReadFolderUtf8(base::Utf8Of(folder / "")), false)) {
        files.push_back({shownFolder + "/" + name, folder / base::PathOf(name), IsOverrideFileName(name)});
    }
    return files;
}

std::vector<ComparisonFile> ListComparisonFiles(const fs::path& gameDir) {
    return ListTextFiles(gameDir / kComparisonFolder, kComparisonFolder);
}

std::string GameFileAt(const fs::path& gameDir, const fs::path& output) {
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(gameDir, error);
    if (error) return "";
    // Both paths are resolved first, so that links and ".." cannot make one place look like two;
    // weakly_canonical also accepts an output that does not exist yet.
    const fs::path target = fs::weakly_canonical(output, error);
    if (error) return "";
    const std::string name = base::AsciiLower(base::Utf8Of(target.filename()));
    const fs::path parent = target.parent_path();
    if (parent == folder) {
        if (name == base::AsciiLower(kJournalFileName)) return std::string("the journal ") + kJournalFileName;
        if (name == base::AsciiLower(kFlagFileName)) return std::string("the flag file ") + kFlagFileName;
        if (name == base::AsciiLower(kImageFileName)) return std::string("the shipped image ") + kImageFileName;
    }
    // The order matters: the error is read after the call that sets it.
    if (parent == fs::weakly_canonical(folder / kComparisonFolder, error) && !error &&
        IsComparisonFileName(base::Utf8Of(target.filename()))) {
        return "a comparison file the game reads";
    }
    return "";
}

}  // namespace qvdict::folder
