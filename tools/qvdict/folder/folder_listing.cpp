#include "folder/folder_listing.h"

#include "dictionary_files.h"
#include "base/utf8_path.h"

namespace fs = std::filesystem;

std::vector<ComparisonFile> ListTextFiles(const fs::path& folder, const std::string& shownFolder) {
    std::vector<ComparisonFile> files;
    for (const std::string& name : PassFileNames(ReadFolderUtf8(Utf8Of(folder / "")), false)) {
        files.push_back({shownFolder + "/" + name, folder / PathOf(name), IsOverrideFileName(name)});
    }
    return files;
}

std::vector<ComparisonFile> ListComparisonFiles(const fs::path& gameDir) {
    return ListTextFiles(gameDir / kComparisonFolder, kComparisonFolder);
}
