/*
 * Judges text against the limits of the game's reader and buffers. A translation is walked once,
 * character by character, giving a finding for each one outside the code page and at most one for
 * the total length; a line's text is searched for bytes that would end or shorten it and measured
 * against the reader's limit. Neither check stops at the first fault.
 */
#include "rules/game_can_show.h"

#include "base/text_report.h"
#include "comparison_text.h"
#include "line_limits.h"
#include "rules/gbk.h"

namespace qvdict::rules {

std::vector<Finding> WhyValidTextCannotShow(std::string_view translation) {
    std::vector<Finding> problems;
    int gbkBytes = 0, units = 0;
    int index = 0;
    for (std::size_t at = 0; at < translation.size(); ++index) {
        // Moves at past the character, so index counts characters while at counts bytes; the text
        // must be valid UTF-8 here.
        const char32_t c = base::DecodeValidUtf8(translation, &at);
        units += c > 0xFFFF ? 2 : 1;
        const int bytes = GbkBytes(ShownCharacter(c));
        // A character without a GBK code still takes one byte, that of the '?' shown for it.
        gbkBytes += bytes > 0 ? bytes : 1;
        if (bytes == 0) {
            problems.push_back(FindingInText(Rule::kNotInCodePage, index + 1,
                                             base::CodePoint(c) + " is not in code page " +
                                                 std::to_string(kChineseCodePage) + "; the game shows '?' for it"));
        }
    }
    if (units > kLineUnits || gbkBytes > kScriptLineBytes) {
        problems.push_back(FindingInText(Rule::kMaxLength, 0,
                                         "translation too long: " + std::to_string(units) + " UTF-16 units, " +
                                             std::to_string(gbkBytes) + " GBK bytes (at most " +
                                             std::to_string(kLineUnits) + " and " + std::to_string(kScriptLineBytes) +
                                             "); the game shows the source line instead"));
    }
    return problems;
}

std::vector<Finding> WhyTheGameCannotShow(std::string_view translation) {
    if (base::FirstInvalidUtf8(translation) != std::string::npos) return {};  // reported for the whole line
    return WhyValidTextCannotShow(translation);
}

std::vector<LineFault> OneLineFaults(std::string_view text) {
    std::vector<LineFault> faults;
    if (text.find_first_of("\r\n") != std::string_view::npos) faults.push_back(LineFault::kLineBreak);
    if (text.find('\0') != std::string_view::npos) faults.push_back(LineFault::kNulByte);
    if (!text.empty() && text.back() == '\t') faults.push_back(LineFault::kTrailingTab);
    // Bytes, not characters; a text of exactly kMaxSourceBytes passes.
    if (text.size() > std::size_t(kMaxSourceBytes)) faults.push_back(LineFault::kTooLong);
    return faults;
}

}  // namespace qvdict::rules
