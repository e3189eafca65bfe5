// A finding: what check reports, stats counts, and where the translator acts.
#ifndef QORVAN_TOOLS_QVDICT_FINDING_H
#define QORVAN_TOOLS_QVDICT_FINDING_H

#include <string>
#include <string_view>

#include "rules/finding_rules.h"

namespace qvdict::rules {

struct Place {
    std::string file;  // relative to the game folder, '/' separated
    int line;          // from 1; 0 for the file as a whole
};
std::string Where(const Place& place);

struct Finding {
    int order;           // the file's place in the report: the files as read, the image, the glossary
    Place place;
    std::string script;  // the script whose lines these are, empty before the first script comment
    Rule rule;
    base::Level level;  // the rule's
    std::string message;
};

Finding MakeFinding(int order, const std::string& file, int line, std::string_view script, Rule rule,
                    const std::string& message);

}  // namespace qvdict::rules

#endif
