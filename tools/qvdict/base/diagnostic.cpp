/*
 * Turns one diagnostic into text or JSON and keeps a tally of them by level. Reporter::Report
 * counts each diagnostic, then either writes TextOf's line at once or adds JsonOf's object to an
 * array. ExitStatus reads only the counts, so the form chosen does not change a command's status.
 */
#include "base/diagnostic.h"

#include "base/command_status.h"

namespace qvdict::base {

std::string Where(const Place& place) {
    return place.file.empty() ? "" : place.file + ":" + std::to_string(place.line);
}

Diagnostic LineProblem(int line, const std::string& message, const std::string& file) {
    Diagnostic diagnostic;
    diagnostic.place.file = file;
    diagnostic.place.line = line;
    diagnostic.message = message;
    return diagnostic;
}

std::string TextOf(const Diagnostic& diagnostic) {
    if (diagnostic.rule.empty()) {
        // An input's problem as a whole names no line.
        const std::string& file = diagnostic.place.file;
        const std::string where = diagnostic.place.line == 0 ? file : Where(diagnostic.place);
        return where.empty() ? diagnostic.message : where + ": " + diagnostic.message;
    }
    std::string text = Where(diagnostic.place);
    // Without a file, the text starts at the level, with no stray colon.
    if (!text.empty()) text += ": ";
    return text + LevelName(diagnostic.level) + ": " + diagnostic.message + " [" + std::string(diagnostic.rule) + "]";
}

JsonValue JsonOf(const Diagnostic& diagnostic) {
    return {{"file", diagnostic.place.file},
            {"line", diagnostic.place.line},
            {"rule", diagnostic.rule},
            {"level", LevelName(diagnostic.level)},
            {"message", diagnostic.message}};
}

void Reporter::Report(const Diagnostic& diagnostic) {
    ++counts_[int(diagnostic.level)];
    if (form_ == Form::kJson) {
        json_.push_back(JsonOf(diagnostic));
    } else {
        out_ << TextOf(diagnostic) << "\n";
    }
}

int Reporter::ExitStatus() const { return Count(Level::kError) > 0 ? kExitFindings : kExitClean; }

}  // namespace qvdict::base
