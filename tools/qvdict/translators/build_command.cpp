// build: the image the game's Shift+F9 export writes, from the comparison files.
#include <filesystem>

#include "dictionary_files.h"
#include "base/file_writing.h"
#include "folder/game_lookup.h"
#include "base/command_status.h"
#include "translators/translator_commands.h"
#include "base/text_report.h"
#include "base/utf8_path.h"
#include "folder/folder_listing.h"

namespace qvdict::translators {

namespace fs = std::filesystem;

int BuildCommand(const std::string& gameDir, const std::string& outFile, std::ostream& out, std::ostream& err) {
    if (!base::RequireFolder(gameDir, err)) return base::kExitCannotRun;
    folder::DicPtr dic = folder::LoadComparisonFiles(base::PathOf(gameDir));
    // With no buffer, SaveImage only gives the size; the second call below fills a buffer of
    // exactly that many bytes and has to return the same number.
    const int32_t size = dic->SaveImage(nullptr, 0);
    // This comes before the allocation because a negative size cast to size_t would ask for an
    // enormous vector.
    if (dic->GetCount() < 1 || size <= 0) {
        err << "qvdict: " << gameDir << ": no translations in " << kComparisonFolder
            << "/*.txt; the game exports nothing either\n";
        return base::kExitCannotRun;
    }
    std::vector<uint8_t> image(static_cast<std::size_t>(size));
    if (dic->SaveImage(image.data(), size) != size) {
        err << "qvdict: out of memory\n";
        return base::kExitCannotRun;
    }
    // An empty outFile means the export name inside the game folder, which is why the last message
    // names the file to ship it as.
    const fs::path target = outFile.empty() ? base::PathOf(gameDir) / kExportFileName : base::PathOf(outFile);
    // The target is compared with the game's files before anything is written, so a refused path
    // leaves the disk as it was.
    const std::string gameFile = folder::GameFileAt(base::PathOf(gameDir), target);
    if (!gameFile.empty()) {
        err << "qvdict: " << outFile << " is " << gameFile << ", which build never replaces; choose another file\n";
        return base::kExitCannotRun;
    }
    base::Diagnostic problem;
    if (!base::WriteFileThroughTemporary(
            target, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()), &problem)) {
        // The problem gets its file name here, so that the printed text says which target could
        // not be written.
        problem.place.file = base::Utf8Of(target);
        err << "qvdict: " << base::TextOf(problem) << "\n";
        return base::kExitCannotRun;
    }
    out << "wrote " << base::Counted(dic->GetCount(), "translation") << ", " << base::Counted(size, "byte") << ", to "
        << base::Utf8Of(target) << "; ship it as " << kImageFileName << "\n";
    return base::kExitClean;
}

}  // namespace qvdict::translators
