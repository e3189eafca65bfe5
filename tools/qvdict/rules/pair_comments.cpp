/*
 * Tells comment lines from others and reads the rule names out of a silencing one; a byte order
 * mark is skipped on a file's first line, so a comment there is still recognised.
 */
#include "rules/pair_comments.h"

#include <cstring>

#include "comparison_marks.h"

namespace qvdict::rules {

namespace {

std::size_t ContentStart(std::string_view physical, bool atFileStart) {
    return atFileStart && physical.compare(0, kByteOrderMarkBytes, kByteOrderMark) == 0 ? kByteOrderMarkBytes : 0;
}

}  // namespace

bool IsCommentLine(std::string_view physical, bool atFileStart) {
    const std::size_t start = ContentStart(physical, atFileStart);
    return start < physical.size() && physical[start] == ';';
}

bool SilencedRuleNames(std::string_view physical, bool atFileStart, std::vector<std::string>* names) {
    const std::size_t start = ContentStart(physical, atFileStart);
    const std::size_t prefix = std::strlen(kSilencePrefix);
    if (physical.compare(start, prefix, kSilencePrefix) != 0) return false;
    const std::string_view list = physical.substr(start + prefix);
    static const char kSeparators[] = ", \t\r\n";
    // The separators include CR and LF, so the line end never sticks to the last name. A prefix
    // with no names after it still returns true and adds nothing.
    for (std::size_t begin = list.find_first_not_of(kSeparators); begin != std::string_view::npos;) {
        const std::size_t end = list.find_first_of(kSeparators, begin);
        names->emplace_back(list.substr(begin, end - begin));
        begin = end == std::string_view::npos ? end : list.find_first_not_of(kSeparators, end);
    }
    return true;
}

}  // namespace qvdict::rules
