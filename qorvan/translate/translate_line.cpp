#include "translate_line.h"

#include <windows.h>

#include <cstring>

#include "context_signature.h"
#include "journal.h"
#include "lookup_dictionaries.h"
#include "readable_memory.h"
#include "recent_lines.h"
#include "shown_line.h"
#include "translation_lock.h"
#include "translation_lookup.h"

namespace {

constexpr uintptr_t kSmallestPageBytes = 4096;
void ReplaceMiddleDots(wchar_t* units, int n) {
    for (int i = 0; i < n; ++i) units[i] = wchar_t(ShownCharacter(units[i]));
}

// What the dictionaries gave for a line whose source fit the line buffer.
struct Found {
    int32_t translation;  // bytes of translation at the start of the key buffer; -1 for none
    int32_t source;       // bytes of UTF-8 source the key buffer began with
    bool shown;           // a script line recorded as the one on screen
};

// Steps shared by both forms, from the source's n units in line on: remember
// it, build the key, look it up, journal a miss. A script line (one that asks
// for the journal) is also the line on screen.
Found FindText(const char* source, int32_t len, const wchar_t* line, int n, char (&key)[kKeyBufferBytes],
               bool journal) {
    int32_t m = WideCharToMultiByte(CP_UTF8, 0, line, n, key, kKeyTextBytes, nullptr, nullptr);

    // The signature's bytes may run off the end of readable memory (a string at
    // the end of a page); what cannot be read counts as 0. The caller has read
    // the terminator, so only bytes on a following page need asking about.
    uint8_t signed_[kSignedBytes] = {};
    const char* terminator = source + len;
    const auto first = reinterpret_cast<uintptr_t>(terminator);
    const bool onePage = first / kSmallestPageBytes == (first + kSignedBytes - 1) / kSmallestPageBytes;
    std::memcpy(signed_, terminator, onePage ? std::size_t(kSignedBytes) : ReadablePrefix(terminator, kSignedBytes));
    BuildLineKey(key, key, m, signed_);

    TranslationLock lock;
    static_assert(sizeof(wchar_t) == sizeof(uint16_t), "UTF-16 units");
    RecordRecentLine(&RecentLines, reinterpret_cast<const uint16_t*>(line), n);
    const bool shown = journal && RecordShownLine(&LastShownLine, key, m + kContextSignatureLength);
    int32_t found = LookupInOrder(TextDic, ImageDic, key, m);
    if (found < 0 && journal) WriteJournal(key, m + kContextSignatureLength);
    if (found > 0 && shown) RecordShownTranslation(&LastShownLine, key, found);
    return {found, m, shown};
}

// The units as the game gets them: GBK, the katakana middle dot as the Latin one.
int32_t ToGbk(wchar_t* units, int n, char* out, int32_t capacity) {
    ReplaceMiddleDots(units, n);
    return WideCharToMultiByte(kChineseCodePage, 0, units, n, out, capacity, nullptr, nullptr);
}

}  // namespace

int32_t TranslateLine(const char* source, int32_t len, char* out, int32_t capacity, bool journal) {
    wchar_t line[kLineUnits];
    const int n = MultiByteToWideChar(kGameCodePage, 0, source, len, line, kLineUnits);
    if (n == 0 && len > 0) return kSourceTooLong;
    char key[kKeyBufferBytes];
    const Found found = FindText(source, len, line, n, key, journal);
    if (found.translation == 0) return 0;
    if (found.translation > 0) {
        wchar_t text[kLineUnits];
        const int k = MultiByteToWideChar(CP_UTF8, 0, key, found.translation, text, kLineUnits);
        const int32_t delivered = k > 0 ? ToGbk(text, k, out, capacity) : 0;
        if (delivered > 0) return delivered;
        if (found.shown) {
            TranslationLock lock;
            RecordShownTranslation(&LastShownLine, "", 0);
        }
    }
    // No translation, or one too long to deliver: the source, as a miss shows it.
    return ToGbk(line, n, out, capacity);
}

int32_t TranslateLineWide(const char* source, int32_t len, wchar_t* out, int32_t capacity, bool journal) {
    wchar_t line[kLineUnits];
    const int n = MultiByteToWideChar(kGameCodePage, 0, source, len, line, kLineUnits);
    char key[kKeyBufferBytes];
    const Found found = FindText(source, len, line, n, key, journal);
    const int32_t textLen = found.translation >= 0 ? found.translation : found.source;
    int k = MultiByteToWideChar(CP_UTF8, 0, key, textLen, out, capacity);
    ReplaceMiddleDots(out, k);
    return k;
}
