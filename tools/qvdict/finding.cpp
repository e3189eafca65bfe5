#include "finding.h"

const char* LevelName(Level level) { return level == Level::kError ? "error" : "warning"; }

std::string Where(const Place& place) { return place.file + ":" + std::to_string(place.line); }

// Built field by field: GCC 12 warns falsely about nested braces of strings.
Finding MakeFinding(int order, const std::string& file, int line, const std::string& script, Level level,
                    const std::string& message) {
    Finding finding;
    finding.order = order;
    finding.place.file = file;
    finding.place.line = line;
    finding.script = script;
    finding.level = level;
    finding.message = message;
    return finding;
}
