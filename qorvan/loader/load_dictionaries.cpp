#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cstring>
#include <new>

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

// The directory's own order differs between file systems; sorting the names
// makes the override that wins the same everywhere.
std::vector<std::string> ListComparisonFiles(bool overridesOnly) {
    std::vector<std::string> paths;
    try {
        const std::string folder = std::string(kComparisonFolder) + "\\";
        const std::string pattern = folder + (overridesOnly ? std::string(1, kOverridePrefix) : std::string()) + "*.txt";
        _finddata_t found;
        intptr_t search = _findfirst(pattern.c_str(), &found);
        if (search == -1) return paths;
        struct SearchCloser {
            intptr_t handle;
            ~SearchCloser() { _findclose(handle); }
        } closer{search};
        do {
            // The search matches short names too: the long name decides.
            const std::string name = found.name;
            if ((found.attrib & _A_SUBDIR) || !IsComparisonFileName(name)) continue;
            if (overridesOnly && name[0] != kOverridePrefix) continue;
            paths.push_back(folder + name);
        } while (_findnext(search, &found) == 0);
        std::sort(paths.begin(), paths.end());
    } catch (const std::bad_alloc&) {
        // Out of memory: this pass reads no files rather than some of them.
        paths.clear();
    }
    return paths;
}

}  // namespace

void LoadDictionaries() {
    HCURSOR previous = GetCursor();
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    {
        TranslationLock lock;
        ResetOrCreate(&TextDic);
        ResetOrCreate(&ImageDic);
        CreateRecentLineSlots(&RecentLines);
        FillDictionaries(TextDic, ImageDic, ListComparisonFiles);
        DropIfEmpty(&ImageDic);
        DropIfEmpty(&TextDic);
    }
    SetCursor(previous);
}
