// Filling the two dictionaries from the game folder's files: the shipped image
// mes_chs.bin into ImageDic, and the translators' comparison text files into
// TextDic (ordinary files added first, then override files _*.txt replacing).
#ifndef QORVAN_LOADER_DICTIONARY_FILES_H
#define QORVAN_LOADER_DICTIONARY_FILES_H

#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "secdic.h"

constexpr char kImageFileName[] = "mes_chs.bin";
// The largest image the game reads: a larger one is skipped whole.
constexpr int64_t kImageFileMaxBytes = INT32_MAX;
// Where an export of TextDic's image goes (the game's Shift+F9, the tool's build).
constexpr char kExportFileName[] = "mes_chs_save.bin";
constexpr char kComparisonFolder[] = "mes_chs";
constexpr char kOverridePrefix = '_';
// Windows takes both; the game's own paths use its own.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

enum class PairMode { kAdd, kReplace };

// Opens a file for reading by a path spelt as its folder's lister spells
// names: the game's and ReadFolder's in the system code page (fopen), the
// tool's in UTF-8.
using FileOpener = std::FILE* (*)(const char* path);
std::FILE* OpenInCodePage(const char* path);

// Reads the whole image file and hands it to dic; false when there is no
// complete image to hand over.
bool LoadImageFile(ISecDic* dic, const char* path, FileOpener open = OpenInCodePage);

// Applies every kept pair of one comparison file; the number applied, or -1
// when the file does not open.
int ApplyComparisonFile(ISecDic* dic, const char* path, PairMode mode, FileOpener open = OpenInCodePage);

// One entry of a folder, as a directory listing gives it.
struct FolderEntry {
    std::string name;
    bool isFolder;
};

// Lists the entries of a folder (its path ending in a separator), in any
// order: the DLL's _findfirst, the tool's directory reading, a test's list. A
// folder that cannot be listed gives none.
using FolderLister = std::vector<FolderEntry> (*)(const std::string& folder);

// The portable lister, through std::filesystem.
std::vector<FolderEntry> ReadFolder(const std::string& folder);

// Whether a name the directory search returned is a comparison file: its long
// name ends in ".txt", in any case. The search's "*.txt" also matches 8.3 short
// names, so an editor's backup "a.txt~" (short name A~1.TXT) is found too, and
// not read.
bool IsComparisonFileName(const std::string& longName);
bool IsOverrideFileName(const std::string& name);

// The names of one pass's files among a folder's entries (all comparison
// files, or only the override files), no folders, in the order the game reads
// them: byte-wise by name, so the override that wins is the same everywhere.
std::vector<std::string> PassFileNames(const std::vector<FolderEntry>& entries, bool overridesOnly);

// gameDir: empty for the current folder, else a path ending in a separator.
std::string ComparisonFolderPath(const std::string& gameDir);

// The paths of one pass's files in gameDir's comparison folder.
std::vector<std::string> ListPassFiles(const std::string& gameDir, bool overridesOnly, FolderLister list);

// Fills both dictionaries from gameDir's image and comparison files: every
// file adds, then the override files replace. Both must be empty; either may
// be null and is then skipped.
void FillDictionaries(ISecDic* textDic, ISecDic* imageDic, const std::string& gameDir, FolderLister list,
                      FileOpener open = OpenInCodePage);

#endif
