#include "folder/folder_listing.h"

#include "dictionary_files.h"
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

}  // namespace qvdict::folder
