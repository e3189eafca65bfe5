/*
 * Rebuilds the text and image dictionaries from their files while holding the translation lock.
 * Existing dictionaries are reset and reused, missing ones created, so the fill has both to write
 * into. Those left without entries are deleted afterwards, and their pointers go back to null.
 */
#include <windows.h>

#include <io.h>


#include "dictionaries.h"
#include "dictionary_files.h"
#include "recent_lines.h"
#include "translation_lock.h"

ISecDic* TextDic = nullptr;
ISecDic* ImageDic = nullptr;

namespace {

void ResetOrCreate(ISecDic** dic) {
    if (*dic != nullptr) {
        (*dic)->Reset();
    } else {
        *dic = CreateSecDic();
    }
}

void DropIfEmpty(ISecDic** dic) {
    if (*dic != nullptr && (*dic)->GetCount() < 1) {
        delete *dic;
        *dic = nullptr;
    }
}

// The game's own directory search, for "*.txt" in the folder; which of the
// names it finds are read is settled by the portable rule.
std::vector<FolderEntry> FindTextFiles(const std::string& folder) {
    std::vector<FolderEntry> entries;
    _finddata_t found;
    intptr_t search = _findfirst((folder + "*.txt").c_str(), &found);
    // Nothing matched, so there is no search handle to close; the closer below is made only for a
    // valid one.
    if (search == -1) return entries;
    struct SearchCloser {
        intptr_t handle;
        ~SearchCloser() { _findclose(handle); }
    } closer{search};
    do {
        entries.push_back({found.name, (found.attrib & _A_SUBDIR) != 0});
    } while (_findnext(search, &found) == 0);
    return entries;
}

}  // namespace

void LoadDictionaries() {
    HCURSOR previous = GetCursor();
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    {
        // The inner block releases the lock before the cursor is restored.
        TranslationLock lock;
        ResetOrCreate(&TextDic);
        ResetOrCreate(&ImageDic);
        CreateRecentLineSlots(&RecentLines);
        FillDictionaries(TextDic, ImageDic, "", FindTextFiles);
        DropIfEmpty(&ImageDic);
        DropIfEmpty(&TextDic);
    }
    SetCursor(previous);
}
