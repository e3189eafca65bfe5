/*
 * Compares a source text with its translation and appends a finding for each rule the translation
 * breaks. CheckQuality decodes both into separate buffers of a QualityRoom that the caller keeps
 * from line to line, then looks at kana, numbers, brackets, end marks, outer whitespace and
 * glossary terms in that order. The helpers work on decoded characters, so positions count
 * characters and not bytes; only the glossary step searches the UTF-8 itself.
 */
#include "rules/quality_rules.h"

#include <algorithm>

#include "base/text_report.h"

namespace qvdict::rules {

namespace {

// The characters of utf8, decoded into room, which is kept from line to line.
std::u32string_view Decoded(std::string_view utf8, std::u32string* room) {
    if (room->size() < utf8.size()) room->resize(utf8.size());  // the most characters the bytes can hold
    std::size_t count = 0;
    // The returned view points into room and holds only until room is decoded into again, so
    // source and target need a room each.
    for (std::size_t at = 0; at < utf8.size();) (*room)[count++] = base::DecodeValidUtf8(utf8, &at);
    return std::u32string_view(room->data(), count);
}

// Writes one character as UTF-8: U+30CD takes the third branch and becomes E3 83 8D.
std::string Encoded(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
        out += {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
    } else {
        out += {char(0xF0 | c >> 18), char(0x80 | (c >> 12 & 0x3F)), char(0x80 | (c >> 6 & 0x3F)),
                char(0x80 | (c & 0x3F))};
    }
    return out;
}

std::string Shown(char32_t c) { return "'" + Encoded(c) + "'"; }

// Hiragana, katakana and their marks; U+30FB, the middle dot, is punctuation
// the game shows as U+00B7, and the half-width middle dot likewise.
bool IsKana(char32_t c) {
    // The half-width range starts at U+FF66, which is what leaves out the half-width middle dot,
    // U+FF65.
    return (c >= 0x3041 && c <= 0x309F && c != 0x3097 && c != 0x3098) || (c >= 0x30A0 && c <= 0x30FF && c != 0x30FB) ||
           (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9F);
}

// ASCII and full-width digits, as one digit value; -1 for anything else.
int DigitOf(char32_t c) {
    if (c >= U'0' && c <= U'9') return int(c - U'0');
    if (c >= 0xFF10 && c <= 0xFF19) return int(c - 0xFF10);
    return -1;
}

bool IsGroupSeparator(char32_t c) { return c == U',' || c == 0xFF0C; }

// The numbers written in digits, thousands separators dropped, leading zeros
// too ("007" and "7" are the same number), in order of appearance.
std::vector<std::string> Numbers(std::u32string_view text) {
    std::vector<std::string> numbers;
    auto digitAt = [&](std::size_t at) { return at < text.size() && DigitOf(text[at]) >= 0; };
    for (std::size_t i = 0; i < text.size();) {
        if (DigitOf(text[i]) < 0) {
            ++i;
            continue;
        }
        // Digits are kept as text, so a long number cannot overflow.
        std::string number;
        for (;;) {
            while (i < text.size() && DigitOf(text[i]) >= 0) number += char('0' + DigitOf(text[i++]));
            // "1,000": a separator before exactly three digits continues the number.
            if (i < text.size() && IsGroupSeparator(text[i]) && digitAt(i + 1) && digitAt(i + 2) && digitAt(i + 3) &&
                !digitAt(i + 4)) {
                // Only the separator is skipped; the next turn reads the three digits and may meet
                // another separator. "1,000,000" becomes 1000000, while "1,0000" has a fourth
                // digit and gives 1 and 0.
                ++i;
                continue;
            }
            break;
        }
        // A number of zeros alone has no other digit to start from and becomes "0".
        const std::size_t first = number.find_first_not_of('0');
        numbers.push_back(first == std::string::npos ? "0" : number.substr(first));
    }
    return numbers;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text.empty() ? "none" : text;
}

struct BracketPair {
    char32_t open, close;
};
// The last two pairs open and close with the same character. A bracket added here must also pass
// MayBeBracket, or UnmatchedBrackets never looks it up.
const BracketPair kBrackets[] = {
    {0x300C, 0x300D}, {0x300E, 0x300F}, {0xFF08, 0xFF09}, {0x3010, 0x3011}, {0x300A, 0x300B}, {0x201C, 0x201D},
    {0x2018, 0x2019}, {0x3008, 0x3009}, {0x3014, 0x3015}, {0x3016, 0x3017}, {0xFF3B, 0xFF3D}, {0xFF5B, 0xFF5D},
    {U'(', U')'},     {U'[', U']'},     {U'{', U'}'},     {U'"', U'"'},     {U'\'', U'\''},
};

bool IsAsciiLetterOrDigit(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

// first is the index of the leftmost unmatched character and stays -1 while count is 0; opened
// tells whether that character is an opening one.
struct Unmatched {
    int count = 0;
    int first = -1;  // its character
    bool opened = false;
};

// Brackets and quotes left open or closed without opening. An apostrophe
// between letters (don't, don’t) is no quote.
// Whether c may be one of kBrackets: most characters of a line are not.
bool MayBeBracket(char32_t c) {
    // A coarse filter: it lets through characters that are no bracket, such as those from U+FF08
    // up, and the table then decides. It must not refuse one that is in the table.
    return c < 0x80 ? c == U'(' || c == U')' || c == U'[' || c == U']' || c == U'{' || c == U'}' || c == U'"' ||
                          c == U'\''
                    : (c >= 0x2018 && c <= 0x201D) || (c >= 0x3008 && c <= 0x3017) || c >= 0xFF08;
}

// open: room for the brackets left open, kept from line to line.
Unmatched UnmatchedBrackets(std::u32string_view text, std::vector<std::pair<char32_t, int>>* openRoom) {
    Unmatched result;
    std::vector<std::pair<char32_t, int>>& open = *openRoom;
    open.clear();
    // Closers are reported during the scan, openers left over only after it, so the lowest index
    // has to be kept: in "（」" the closer at 1 comes in first, then the opener at 0 replaces it,
    // and count is 2.
    auto unmatched = [&](int at, bool opened) {
        if (result.count++ == 0 || at < result.first) {
            result.first = at;
            result.opened = opened;
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (!MayBeBracket(c)) continue;
        if ((c == U'\'' || c == 0x2019) && i > 0 && i + 1 < text.size() && IsAsciiLetterOrDigit(text[i - 1]) &&
            IsAsciiLetterOrDigit(text[i + 1])) {
            continue;
        }
        // The closing test comes first so that the second of two straight quotes closes the first
        // and does not open another. A closer that does not fit the innermost open bracket is
        // counted and leaves that bracket open, so "(a]" counts two.
        for (const BracketPair& pair : kBrackets) {
            if (c != pair.open && c != pair.close) continue;
            // A pair is told by its opening character: no two share one.
            if (c == pair.close && !open.empty() && open.back().first == pair.open) {
                open.pop_back();
            } else if (c == pair.open) {
                open.push_back({pair.open, int(i)});
            } else {
                unmatched(int(i), false);
            }
            break;
        }
    }
    for (const auto& left : open) unmatched(left.second, true);
    return result;
}

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

bool IsCloser(char32_t c) {
    for (const BracketPair& pair : kBrackets) {
        if (c == pair.close) return true;
    }
    return false;
}

// The punctuation a line ends in, after closing brackets and quotes.
std::u32string_view EndPunctuation(std::u32string_view text) {
    // Closers and spaces are stripped only from the very end: "「本当？」" gives "？", but in "？」…" the
    // bracket stops the run and only "…" is returned.
    std::size_t end = text.size();
    while (end > 0 && (IsSpace(text[end - 1]) || IsCloser(text[end - 1]))) --end;
    static constexpr std::u32string_view kEnd = U"?？!！…‥。.～~";
    std::size_t begin = end;
    while (begin > 0 && kEnd.find(text[begin - 1]) != kEnd.npos) --begin;
    return text.substr(begin, end - begin);
}

bool HasAny(std::u32string_view text, const char32_t* characters) {
    return text.find_first_of(characters) != text.npos;
}

}  // namespace

void CheckQuality(std::string_view text, std::string_view translation, const Glossary& glossary, QualityRoom* room,
                  std::vector<Finding>* findings) {
    if (translation.empty()) return;
    const std::u32string_view source = Decoded(text, &room->source), target = Decoded(translation, &room->target);
    // Positions handed to FindingInText are the character index plus one; findings about no single
    // character pass 0. The search stops at the first kana, so a line gets at most one such
    // finding.
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (!IsKana(target[i])) continue;
        findings->push_back(
            FindingInText(Rule::kKana, int(i) + 1, "kana " + Shown(target[i]) + " left in the translation"));
        break;
    }
    std::vector<std::string> sourceNumbers = Numbers(source), targetNumbers = Numbers(target);
    // Sorted, the lists compare without regard to order but with repeats: 3 and 5 match 5 and 3,
    // while a 3 written twice does not match a single one.
    std::sort(sourceNumbers.begin(), sourceNumbers.end());
    std::sort(targetNumbers.begin(), targetNumbers.end());
    if (sourceNumbers != targetNumbers) {
        // The numbers are read again for the message because sorting lost their order of
        // appearance.
        findings->push_back(FindingInText(Rule::kNumbers, 0,
                             "numbers differ: the source has " + Joined(Numbers(source)) + ", the translation " +
                                 Joined(Numbers(target))));
    }
    // The source is counted only when the translation leaves some unmatched.
    const Unmatched inTarget = UnmatchedBrackets(target, &room->open);
    // Counts are compared, not kinds of bracket: the one left open in "「それでね" excuses the one in
    // "“然后呢".
    if (inTarget.count > 0 && inTarget.count > UnmatchedBrackets(source, &room->open).count) {
        findings->push_back(FindingInText(Rule::kUnclosedBrackets, inTarget.first + 1,
                             Shown(target[std::size_t(inTarget.first)]) +
                                 (inTarget.opened ? " is opened and not closed" : " closes nothing")));
    }
    const std::u32string_view sourceEnd = EndPunctuation(source), targetEnd = EndPunctuation(target);
    // The end rules work one way: a mark that only the translation has is not reported.
    if (HasAny(sourceEnd, U"?？") && !HasAny(targetEnd, U"?？")) {
        findings->push_back(
            FindingInText(Rule::kEndQuestion, 0, "the source ends in a question, the translation does not"));
    }
    if (HasAny(sourceEnd, U"!！") && !HasAny(targetEnd, U"!！")) {
        findings->push_back(
            FindingInText(Rule::kEndExclamation, 0, "the source ends in an exclamation, the translation does not"));
    }
    // front and back need a character. The translation is known to have one by now, the source is
    // not, hence the test. Any kind of space matches any other.
    if (!source.empty() && IsSpace(source.front()) != IsSpace(target.front())) {
        findings->push_back(FindingInText(Rule::kBeginSpace, 0,
                             IsSpace(source.front()) ? "the source begins with whitespace, the translation does not"
                                                     : "the translation begins with whitespace, the source does not"));
    }
    if (!source.empty() && IsSpace(source.back()) != IsSpace(target.back())) {
        findings->push_back(FindingInText(Rule::kEndSpace, 0,
                             IsSpace(source.back()) ? "the source ends in whitespace, the translation does not"
                                                    : "the translation ends in whitespace, the source does not"));
    }
    for (const GlossaryTerm* term : glossary.TermsIn(text)) {
        bool kept = false;
        // One accepted translation found anywhere in the line is enough.
        for (const std::string& accepted : term->translations) kept |= translation.find(accepted) != std::string::npos;
        if (kept) continue;
        std::string accepted;
        for (const std::string& one : term->translations)
            accepted += (accepted.empty() ? "" : " or ") + base::Quoted(one);
        findings->push_back(FindingInText(Rule::kCheckGlossary, 0,
                             "glossary term " + base::Quoted(term->term) + " is not translated as " + accepted));
    }
}

}  // namespace qvdict::rules
