#include "translate_line.h"

#include <windows.h>

#include <cstring>

#include "context_signature.h"
#include "journal.h"
#include "lookup_dictionaries.h"
#include "readable_memory.h"
#include "recent_lines.h"
#include "translation_lock.h"
#include "translation_lookup.h"

namespace {

constexpr UINT kGameCodePage = 932;
constexpr uintptr_t kSmallestPageBytes = 4096;
constexpr UINT kChineseCodePage = 936;
void ReplaceMiddleDots(wchar_t* units, int n) {
    for (int i = 0; i < n; ++i) units[i] = wchar_t(ShownCharacter(units[i]));
}

// Steps shared by both forms: decode, remember, build the key, look it up,
// journal a miss. Leaves the text to deliver at the start of key and returns
// its length in bytes.
int32_t FindText(const char* source, int32_t len, wchar_t (&line)[kLineUnits], char (&key)[kKeyBufferBytes],
                 bool journal) {
    int n = MultiByteToWideChar(kGameCodePage, 0, source, len, line, kLineUnits);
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
    int32_t found = LookupInOrder(TextDic, ImageDic, key, m);
    if (found >= 0) return found;
    if (journal) WriteJournal(key, m + kContextSignatureLength);
    return m;
}

}  // namespace

int32_t TranslateLine(const char* source, int32_t len, char* out, int32_t capacity, bool journal) {
    wchar_t line[kLineUnits];
    char key[kKeyBufferBytes];
    int32_t textLen = FindText(source, len, line, key, journal);
    int k = MultiByteToWideChar(CP_UTF8, 0, key, textLen, line, kLineUnits);
    ReplaceMiddleDots(line, k);
    return WideCharToMultiByte(kChineseCodePage, 0, line, k, out, capacity, nullptr, nullptr);
}

int32_t TranslateLineWide(const char* source, int32_t len, wchar_t* out, int32_t capacity, bool journal) {
    wchar_t line[kLineUnits];
    char key[kKeyBufferBytes];
    int32_t textLen = FindText(source, len, line, key, journal);
    int k = MultiByteToWideChar(CP_UTF8, 0, key, textLen, out, capacity);
    ReplaceMiddleDots(out, k);
    return k;
}
