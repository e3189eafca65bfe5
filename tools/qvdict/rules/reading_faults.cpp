/*
 * Finds what keeps a whole file or single lines from being read as meant. ReadingFaults first asks
 * WholeFileFault, which looks for a foreign encoding and then for CR-only line ends; only when
 * neither is found does it cut the file at LF and hand each line to LineFaults with its number.
 * Whether the file is valid UTF-8 is worked out once and passed along.
 */
#include "rules/reading_faults.h"

#include <algorithm>
#include <cstring>

#include "comparison_text.h"
#include "line_limits.h"
#include "base/text_report.h"

namespace qvdict::rules {

namespace {

struct ForeignEncoding {
    std::string name;
    int line;  // 0: none
};

// By memchr's leaps: a UTF-8 file holds none.
std::size_t CountNuls(std::string_view bytes) {
    std::size_t count = 0;
    const char* const end = bytes.data() + bytes.size();
    // After a match the search goes on one byte further; at the end the length is 0 and memchr
    // returns null, which ends the loop.
    for (const char* at = bytes.data(); (at = static_cast<const char*>(std::memchr(at, '\0', std::size_t(end - at))));
         ++at) {
        ++count;
    }
    return count;
}

// A file in another encoding than UTF-8, told by its marks as that encoding
// writes them; utf8: the whole file is valid UTF-8.
ForeignEncoding FindForeignEncoding(std::string_view bytes, bool utf8) {
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) return {"UTF-16", 1};
    // UTF-16 without a byte order mark is told by zero bytes making up at least a third of the
    // file: 10 of 30 are enough, 9 are not. This has to come before the utf8 test, because zero
    // bytes are valid UTF-8 and ASCII text in UTF-16 would pass it.
    if (bytes.size() >= 20 && CountNuls(bytes) * 3 >= bytes.size()) return {"UTF-16", 1};
    // No line of valid UTF-8 can begin with the marks below, as 81 and A1 are continuation bytes,
    // so leaving here only saves the scan.
    if (utf8) return {"", 0};
    static const struct {
        const char* name;
        unsigned codePage;
        const char* source;
        const char* translation;
    } kMarks[] = {{"Shift-JIS", kGameCodePage, "\x81\x9B", "\x81\x9C"}, {"GBK", kChineseCodePage, "\xA1\xF0", "\xA1\xF1"}};
    int line = 1;
    for (std::size_t start = 0; start < bytes.size(); ++line) {
        for (const auto& marks : kMarks) {
            if (bytes.compare(start, 2, marks.source) == 0 || bytes.compare(start, 2, marks.translation) == 0) {
                return {std::string(marks.name) + " (code page " + std::to_string(marks.codePage) + ")", line};
            }
        }
        const std::size_t end = bytes.find('\n', start);
        start = end == std::string::npos ? bytes.size() : end + 1;
    }
    return {"", 0};
}

// The line of the first CR that ends a line without an LF, or 0.
int FirstCrOnlyLine(std::string_view bytes) {
    for (std::size_t at = bytes.find('\r'); at != std::string::npos; at = bytes.find('\r', at + 1)) {
        if (at + 1 < bytes.size() && bytes[at + 1] != '\r' && bytes[at + 1] != '\n') {
            return 1 + int(std::count(bytes.begin(), bytes.begin() + std::ptrdiff_t(at), '\n'));
        }
    }
    return 0;
}

}  // namespace

bool WholeFileFault(std::string_view bytes, Finding* fault, bool* utf8) {
    const bool valid = base::FirstInvalidUtf8(bytes) == std::string::npos;
    if (utf8 != nullptr) *utf8 = valid;
    // The encoding is judged before the line ends: in UTF-16 a CR is followed by a zero byte,
    // which FirstCrOnlyLine would take for a CR alone.
    const ForeignEncoding foreign = FindForeignEncoding(bytes, valid);
    if (foreign.line != 0) {
        *fault = MakeFinding(0, "", foreign.line, "", Rule::kFileEncoding,
                             std::string("the file is ") + foreign.name +
                                 ", not UTF-8: the game finds no pair in it; save it as UTF-8");
        return true;
    }
    const int crOnly = FirstCrOnlyLine(bytes);
    if (crOnly != 0) {
        *fault = MakeFinding(0, "", crOnly, "", Rule::kCrLineEnds,
                             "line ends are CR only from here: the game ends a line only at LF and reads these lines "
                             "as one; save the file with LF or CR LF line ends");
        return true;
    }
    return false;
}

std::vector<Finding> LineFaults(std::string_view physical, int line, bool fileIsUtf8) {
    std::vector<Finding> faults;
    const std::size_t content = WithoutLineEnd(physical).size();
    // The line end does not count, and a line of exactly kComparisonLineBytes - 1 bytes still
    // passes.
    if (content > std::size_t(kComparisonLineBytes - 1)) {
        faults.push_back(MakeFinding(0, "", line, "", Rule::kSplitLine,
                                     "line of " + std::to_string(content) + " bytes: the game reads it in pieces of " +
                                         std::to_string(kComparisonLineBytes - 1) +
                                         " bytes, each judged as a line of its own"));
    }
    // Only the first invalid place of a line is reported, after a split-line fault if the line has
    // both.
    const std::size_t invalid = fileIsUtf8 ? std::string::npos : base::FirstInvalidUtf8(physical);
    if (invalid != std::string::npos) {
        faults.push_back(MakeFinding(0, "", line, "", Rule::kInvalidUtf8,
                                     "column " + std::to_string(base::ColumnOf(physical, invalid)) +
                                         ": not valid UTF-8"));
    }
    return faults;
}

std::vector<Finding> ReadingFaults(std::string_view bytes) {
    Finding whole;
    bool utf8 = false;
    if (WholeFileFault(bytes, &whole, &utf8)) return {whole};
    std::vector<Finding> faults;
    int line = 1;
    for (std::size_t start = 0; start < bytes.size(); ++line) {
        std::size_t end = bytes.find('\n', start);
        // The LF stays with its line, and a file ending in LF gets no empty line after it:
        // "a\nb\n" is two lines.
        end = end == std::string::npos ? bytes.size() : end + 1;
        for (Finding& fault : LineFaults(std::string_view(bytes).substr(start, end - start), line, utf8)) {
            faults.push_back(std::move(fault));
        }
        start = end;
    }
    return faults;
}

}  // namespace qvdict::rules
