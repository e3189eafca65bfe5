/*
 * Lists a folder's text files in the order PassFileNames gives, pairing the path to open with the
 * slash-joined name shown in findings and the override flag.
 */
#include "folder_listing.h"

#include "dictionary_files.h"

namespace fs = std::filesystem;

std::vector<ComparisonFile> ListTextFiles(const fs::path& folder, const std::string& shownFolder) {
    std::vector<ComparisonFile> files;
    for (const std::string& name : PassFileNames(ReadFolder((folder / "").string()), false)) {
        files.push_back({shownFolder + "/" + name, folder / name, IsOverrideFileName(name)});
    }
    return files;
}

std::vector<ComparisonFile> ListComparisonFiles(const fs::path& gameDir) {
    return ListTextFiles(gameDir / kComparisonFolder, kComparisonFolder);
}
