// build: the image the game's Shift+F9 export writes, from the comparison files.
#include <filesystem>

#include "dictionary_files.h"
#include "base/file_writing.h"
#include "folder/game_lookup.h"
#include "base/command_status.h"
#include "translators/translator_commands.h"
#include "base/text_report.h"
#include "base/utf8_path.h"

namespace fs = std::filesystem;

int BuildCommand(const std::string& gameDir, const std::string& outFile, std::ostream& out, std::ostream& err) {
    if (!RequireFolder(gameDir, err)) return kExitCannotRun;
    DicPtr dic = LoadComparisonFiles(PathOf(gameDir));
    const int32_t size = dic->SaveImage(nullptr, 0);
    if (dic->GetCount() < 1 || size <= 0) {
        err << "qvdict: " << gameDir << ": no translations in " << kComparisonFolder
            << "/*.txt; the game exports nothing either\n";
        return kExitCannotRun;
    }
    std::vector<uint8_t> image(static_cast<std::size_t>(size));
    if (dic->SaveImage(image.data(), size) != size) {
        err << "qvdict: out of memory\n";
        return kExitCannotRun;
    }
    const fs::path target = outFile.empty() ? PathOf(gameDir) / kExportFileName : PathOf(outFile);
    std::string why;
    if (!WriteFileThroughTemporary(target, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()), &why)) {
        err << "qvdict: " << Utf8Of(target) << ": " << why << "\n";
        return kExitCannotRun;
    }
    out << "wrote " << Counted(dic->GetCount(), "translation") << ", " << Counted(size, "byte") << ", to "
        << Utf8Of(target) << "; ship it as " << kImageFileName << "\n";
    return kExitClean;
}
