// Every problem the tool reports has one shape, whichever command finds it:
// where it is, how grave it is, the rule of check's catalogue that names it
// (none for a problem of an input the tool reads, such as a line of a PO file
// import refuses) and what it is. A command hands its diagnostics to one
// Reporter, which prints them as text or as JSON and gives the exit status
// their levels call for.
#ifndef QORVAN_TOOLS_QVDICT_BASE_DIAGNOSTIC_H
#define QORVAN_TOOLS_QVDICT_BASE_DIAGNOSTIC_H

#include <ostream>
#include <string>
#include <string_view>

#include "base/json_report.h"
#include "base/text_report.h"

namespace qvdict::base {

struct Place {
    std::string file;  // relative to the game folder ('/' separated), or as the user named it
    int line = 0;      // from 1; 0 for the file as a whole
    int column = 0;    // from 1, in the line or the text judged; 0 for no one character
};
// "FILE:LINE" (line 0 for the file as a whole), or "" for no file.
std::string Where(const Place& place);

struct Diagnostic {
    Place place;
    Level level = Level::kError;
    std::string_view rule;  // the catalogue's stable name, which outlives every diagnostic; empty: none
    std::string message;
};

// A problem of an input's line that no rule names (0: the input as a whole),
// in `file`; a reader that does not know its input's name leaves it to the
// one who reports it.
Diagnostic LineProblem(int line, const std::string& message, const std::string& file = "");

// As the tool prints it: "WHERE: LEVEL: MESSAGE [RULE]" for what a rule
// found; "WHERE: MESSAGE" for a problem of an input no rule names, as
// gettext's tools print theirs, "FILE: MESSAGE" for one of the whole input.
std::string TextOf(const Diagnostic& diagnostic);
// {"file", "line", "rule", "level", "message"}: a rule's finding as check --json gives it.
JsonValue JsonOf(const Diagnostic& diagnostic);

// One command's diagnostics: each printed as it comes, in text, or kept for
// one JSON document; counted by level, so that the exit status follows them.
class Reporter {
public:
    enum class Form { kText, kJson };
    explicit Reporter(std::ostream& out, Form form = Form::kText) : out_(out), form_(form) {}

    void Report(const Diagnostic& diagnostic);
    int Count(Level level) const { return counts_[int(level)]; }
    // kExitFindings once an error was reported, kExitClean before.
    int ExitStatus() const;
    // The diagnostics reported in the JSON form, in their order; empty in text.
    JsonValue TakeJson() { return std::move(json_); }

private:
    std::ostream& out_;
    Form form_;
    int counts_[3] = {};
    JsonValue json_ = JsonValue::array();
};

}  // namespace qvdict::base

#endif
