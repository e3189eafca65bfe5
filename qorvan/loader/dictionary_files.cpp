/*
 * Turns a game folder into two filled dictionaries. FillDictionaries drives the rest: it hands the
 * image over as one block, then has ListPassFiles choose and order the comparison files once for
 * each pass, and streams the pairs of each chosen file into the text dictionary. A file that does
 * not open is passed over and the fill goes on.
 */
#include "dictionary_files.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "comparison_text.h"

// Binary mode keeps the offsets ftell gives equal to the bytes fread delivers, which LoadImageFile
// relies on when it compares the two.
std::FILE* OpenInCodePage(const char* path) { return std::fopen(path, "rb"); }

bool LoadImageFile(ISecDic* dic, const char* path, FileOpener open) {
    std::FILE* file = open(path);
    if (file == nullptr) return false;
    bool handed = false;
    long start = std::ftell(file);
    long size = -1;
    // Measured from where the stream stood on opening. It stays -1 when the position cannot be
    // told or moved, and the check below refuses that along with an empty file.
    if (start >= 0 && std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file) - start;
    // A file too large for a 32-bit size (or for the process) is skipped whole.
    if (size > 0 && size <= kImageFileMaxBytes && std::fseek(file, start, SEEK_SET) == 0) {
        void* block = std::malloc(std::size_t(size));
        if (block != nullptr) {
            // After a short read nothing is handed over, so dic never gets a block whose tail was
            // not filled.
            if (std::fread(block, 1, std::size_t(size), file) == std::size_t(size)) {
                dic->LoadImage(block, int32_t(size));
                handed = true;
            }
            std::free(block);
        }
    }
    std::fclose(file);
    return handed;
}

int ApplyComparisonFile(ISecDic* dic, const char* path, PairMode mode, FileOpener open) {
    std::FILE* file = open(path);
    if (file == nullptr) return -1;
    // The results of Add and Replace are not looked at; the number returned is the reader's own
    // count.
    int applied = ReadComparisonStream(file, [&](const ComparisonPair& pair) {
        if (mode == PairMode::kAdd) {
            dic->Add(pair.source, pair.sourceLen, pair.translation, pair.translationLen);
        } else {
            dic->Replace(pair.source, pair.sourceLen, pair.translation, pair.translationLen);
        }
    });
    std::fclose(file);
    return applied;
}

void FillDictionaries(ISecDic* textDic, ISecDic* imageDic, const std::string& gameDir, FolderLister list,
                      FileOpener open) {
    if (imageDic != nullptr) LoadImageFile(imageDic, (gameDir + kImageFileName).c_str(), open);
    if (textDic == nullptr) return;
    // Override files belong to this pass too: a source that only an override file names gets its
    // entry here, since Replace only changes entries already present.
    for (const std::string& path : ListPassFiles(gameDir, false, list)) {
        ApplyComparisonFile(textDic, path.c_str(), PairMode::kAdd, open);
    }
    // Sorted once here, so the override pass's Replace calls search a sorted index.
    textDic->Sort();
    for (const std::string& path : ListPassFiles(gameDir, true, list)) {
        ApplyComparisonFile(textDic, path.c_str(), PairMode::kReplace, open);
    }
}

bool IsComparisonFileName(const std::string& longName) {
    static constexpr char kExtension[] = ".txt";
    constexpr std::size_t kExtensionBytes = sizeof kExtension - 1;
    // Keeps the pointer below from starting before the name: "txt" has 3 bytes, the ending 4.
    if (longName.size() < kExtensionBytes) return false;
    const char* ending = longName.data() + longName.size() - kExtensionBytes;
    for (std::size_t i = 0; i < kExtensionBytes; ++i) {
        // ASCII only: the C locale's case, whatever the process's locale.
        char c = ending[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != kExtension[i]) return false;
    }
    return true;
}

bool IsOverrideFileName(const std::string& name) {
    // The ending is checked first, so an empty name never reaches name[0].
    return IsComparisonFileName(name) && name[0] == kOverridePrefix;
}

std::vector<std::string> PassFileNames(const std::vector<FolderEntry>& entries, bool overridesOnly) {
    std::vector<std::string> names;
    for (const FolderEntry& entry : entries) {
        if (entry.isFolder || !(overridesOnly ? IsOverrideFileName(entry.name) : IsComparisonFileName(entry.name))) {
            continue;
        }
        names.push_back(entry.name);
    }
    // Bytes compare as unsigned values, so A.TXT (0x41) comes before _1.TxT (0x5F), and that
    // before b.txt (0x62).
    std::sort(names.begin(), names.end());
    return names;
}

std::string ComparisonFolderPath(const std::string& gameDir) {
    return gameDir + kComparisonFolder + kPathSeparator;
}

std::vector<std::string> ListPassFiles(const std::string& gameDir, bool overridesOnly, FolderLister list) {
    std::vector<std::string> paths;
    try {
        const std::string folder = ComparisonFolderPath(gameDir);
        for (std::string& name : PassFileNames(list(folder), overridesOnly)) paths.push_back(folder + name);
    } catch (const std::bad_alloc&) {
        // Out of memory: this pass reads no files rather than some of them.
        paths.clear();
    }
    return paths;
}

std::vector<FolderEntry> ReadFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<FolderEntry> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        // The kind query has its own error code: when it fails, this entry counts as no folder and
        // the listing goes on.
        entries.push_back({it->path().filename().string(), it->is_directory(kindError)});
    }
    return entries;
}
