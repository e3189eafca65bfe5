/*
 * Builds the tail first, in a local buffer, because its length decides how much room the recent
 * lines get. The lines are then measured, RecentLineCut turns their lengths and the room into one
 * common cut, and lines and tail are copied to the caller's buffer. TailWriter drops what goes
 * beyond its room, so a long place costs the end of the tail and not the bounds of the box.
 */
#include "info_text.h"

#include <cstddef>
#include <cwchar>

#include "game_patch.h"

namespace {

constexpr wchar_t kShortenedMark = L'\u2026';  // …, the last unit shown of a shortened line

const struct {
    GamePatch patch;
    const wchar_t* name;
} kPatchNames[] = {
    {kTextCallPatch, L"script text"},
    {kMessageBoxPatch, L"message boxes"},
    {kPeekMessagePatch, L"hotkeys"},
};

// Appends to a buffer of fixed room, dropping what does not fit.
class TailWriter {
public:
    TailWriter(wchar_t* out, int room) : out_(out), room_(room) {}
    void Put(const wchar_t* text) {
        for (; *text != L'\0' && length_ < room_; ++text) out_[length_++] = *text;
    }
    void PutCount(int32_t n) {
        // The longest count, -2147483648, takes 11 units and the terminator; the digits are filled
        // in from the end.
        wchar_t digits[12];
        int at = 12;
        digits[--at] = L'\0';
        // Through int64_t: the most negative count has no positive twin in 32 bits.
        int64_t rest = n < 0 ? -int64_t(n) : int64_t(n);
        do {
            digits[--at] = wchar_t(L'0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        if (n < 0) digits[--at] = L'-';
        Put(digits + at);
    }
    int Length() const { return length_; }

private:
    wchar_t* out_;
    int room_;
    int length_ = 0;
};

}  // namespace

void LayOutInfoText(const InfoTextFacts& facts, wchar_t* out) {
    // One unit more than the writer may fill, so the terminator fits after a full tail.
    wchar_t tail[kInfoTailUnits + 1];
    TailWriter writer(tail, kInfoTailUnits);
    writer.Put(L"-------------------------------------\nMES_CHS(TXT): ");
    writer.PutCount(facts.textCount);
    writer.Put(L"\nMES_CHS(BIN): ");
    writer.PutCount(facts.imageCount);
    writer.Put(L"\nTEXT_JP(TXT): ");
    writer.PutCount(facts.journalCount);
    writer.Put(L"\n");
    writer.Put(facts.place);
    if (facts.patchesLeftOff != 0) {
        writer.Put(L"\nNOT PATCHED: ");
        // Empty until a name has been written, so the list starts without a comma.
        const wchar_t* separator = L"";
        for (const auto& row : kPatchNames) {
            if ((facts.patchesLeftOff & row.patch) == 0) continue;
            writer.Put(separator);
            writer.Put(row.name);
            separator = L", ";
        }
    }
    const int tailLength = writer.Length();
    tail[tailLength] = L'\0';

    // Twelve lines, each with its line end, then the tail.
    int lengths[kRecentLineSlots];
    for (int k = 0; k < kRecentLineSlots; ++k) lengths[k] = int(std::wcslen(facts.lines[k]));
    const int cut = RecentLineCut(lengths, kInfoTextUnits - kRecentLineSlots - tailLength);
    wchar_t* at = out;
    for (int k = 0; k < kRecentLineSlots; ++k) {
        const int shown = lengths[k] < cut ? lengths[k] : cut;
        std::wmemcpy(at, facts.lines[k], std::size_t(shown));
        // A cut of 0 would put the mark before the line's start.
        if (shown < lengths[k] && shown > 0) at[shown - 1] = kShortenedMark;
        at += shown;
        *at++ = L'\n';
    }
    std::wmemcpy(at, tail, std::size_t(tailLength) + 1);
}
