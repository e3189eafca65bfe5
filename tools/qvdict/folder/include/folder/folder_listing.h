// The comparison files as the game lists them.
#ifndef QORVAN_TOOLS_QVDICT_FOLDER_LISTING_H
#define QORVAN_TOOLS_QVDICT_FOLDER_LISTING_H

#include <filesystem>
#include <string>
#include <vector>

namespace qvdict::folder {

struct ComparisonFile {
    std::string relative;
    std::filesystem::path path;
    bool isOverride;
};

// As the game lists them: every *.txt of the comparison folder that is no
// folder, in byte-wise name order.
std::vector<ComparisonFile> ListComparisonFiles(const std::filesystem::path& gameDir);
// The same for any folder, each file named shownFolder/NAME.
std::vector<ComparisonFile> ListTextFiles(const std::filesystem::path& folder, const std::string& shownFolder);

// What an output of the tool must never replace: the game's own files in
// gameDir, which the game reads or the players and translators fill (the
// journal, the flag file, the shipped image and the comparison files). Empty
// when `output` is none of them; else what it is, for a message. Names are
// told apart as Windows does, ignoring ASCII case, and through links.
std::string GameFileAt(const std::filesystem::path& gameDir, const std::filesystem::path& output);

}  // namespace qvdict::folder

#endif
