// A finding: what check reports, stats counts, and where the translator acts.
#ifndef QORVAN_TOOLS_QVDICT_FINDING_H
#define QORVAN_TOOLS_QVDICT_FINDING_H

#include <string>
#include <string_view>

#include "base/diagnostic.h"
#include "rules/finding_rules.h"

namespace qvdict::rules {

// A finding of a rule, as check reports it: the diagnostic, with the rule
// itself and where it stands in the report.
struct Finding : base::Diagnostic {
    int order;           // the file's place in the report: the files as read, the image, the glossary
    std::string script;  // the script whose lines these are, empty before the first script comment
    Rule id;
};

Finding MakeFinding(int order, const std::string& file, int line, std::string_view script, Rule rule,
                    const std::string& message);
// A finding in a text judged apart from its file: at its character from 1
// (0 for the text as a whole); who judged the text puts it in its place.
Finding FindingInText(Rule rule, int character, const std::string& message);

}  // namespace qvdict::rules

#endif
