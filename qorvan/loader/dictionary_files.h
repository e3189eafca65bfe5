// Filling the two dictionaries from the game folder's files: the shipped image
// mes_chs.bin into ImageDic, and the translators' comparison text files into
// TextDic (ordinary files added first, then override files _*.txt replacing).
#ifndef QORVAN_LOADER_DICTIONARY_FILES_H
#define QORVAN_LOADER_DICTIONARY_FILES_H

#include <cstddef>
#include <string>
#include <vector>

#include "secdic.h"

constexpr char kImageFileName[] = "mes_chs.bin";
// Where an export of TextDic's image goes (the game's Shift+F9, the tool's build).
constexpr char kExportFileName[] = "mes_chs_save.bin";
// Room for the name of an export's temporary file, NUL included.
constexpr std::size_t kExportTemporaryNameBytes = sizeof kExportFileName + 16;
constexpr char kComparisonFolder[] = "mes_chs";
constexpr char kOverridePrefix = '_';

enum class PairMode { kAdd, kReplace };

// The file the game writes its export to before it takes kExportFileName's
// place: "mes_chs_save.bin.PID.tmp", named for the writing process, so two
// games in one folder never write the same one.
void FormatExportTemporaryName(unsigned long processId, char (&name)[kExportTemporaryNameBytes]);

// Reads the whole image file and hands it to dic; false when there is no
// complete image to hand over.
bool LoadImageFile(ISecDic* dic, const char* path);

// Applies every kept pair of one comparison file; the number applied, or -1
// when the file does not open.
int ApplyComparisonFile(ISecDic* dic, const char* path, PairMode mode);

// Whether a name the directory search returned is a comparison file: its long
// name ends in ".txt", in any case. The search's "*.txt" also matches 8.3 short
// names, so an editor's backup "a.txt~" (short name A~1.TXT) is found too.
bool IsComparisonFileName(const std::string& longName);

// The comparison files of one pass (all *.txt, or only the override files),
// as paths to open, in the order they are read.
using ComparisonFileLister = std::vector<std::string> (*)(bool overridesOnly);

// The comparison files under the current folder, as the game lists them:
// every *.txt of kComparisonFolder that is not a folder, in byte-wise name
// order. For builds that have no directory search of the game's own.
std::vector<std::string> ListComparisonFilesByName(bool overridesOnly);

// Both dictionaries must be empty; either may be null and is then skipped.
void FillDictionaries(ISecDic* textDic, ISecDic* imageDic, ComparisonFileLister listFiles);

#endif
