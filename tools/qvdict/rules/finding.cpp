/*
 * Builds findings from a rule and a message, reading the rule's name and level from the catalogue,
 * so a caller gives only the Rule.
 */
#include "rules/finding.h"

namespace qvdict::rules {

// Built field by field: GCC 12 warns falsely about nested braces of strings.
Finding MakeFinding(int order, const std::string& file, int line, std::string_view script, Rule rule,
                    const std::string& message) {
    Finding finding;
    finding.order = order;
    finding.place.file = file;
    finding.place.line = line;
    finding.script = script;
    finding.id = rule;
    finding.rule = InfoOf(rule).name;
    finding.level = InfoOf(rule).level;
    finding.message = message;
    return finding;
}

Finding FindingInText(Rule rule, int character, const std::string& message) {
    // Order, file, line and script hold nothing real until the caller fills them in.
    Finding finding = MakeFinding(0, "", 0, "", rule, message);
    finding.place.column = character;
    return finding;
}

}  // namespace qvdict::rules
