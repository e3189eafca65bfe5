// What makes the game misread a comparison-format file, comparison file and
// journal alike, before any pair is judged: another encoding than UTF-8,
// line ends of CR alone, a line longer than the game reads at once, bytes
// that are not UTF-8. check reports them among its findings; merge, todo,
// stats and doctor refuse a journal that has them.
#ifndef QORVAN_TOOLS_QVDICT_READING_FAULTS_H
#define QORVAN_TOOLS_QVDICT_READING_FAULTS_H

#include <string>
#include <string_view>
#include <vector>

#include "rules/finding.h"

namespace qvdict::rules {

// The fault of the file as a whole (file-encoding or cr-line-ends), or false:
// the game then misreads every line, so its lines are not judged one by one.
// utf8, when given: whether the whole file is valid UTF-8.
bool WholeFileFault(std::string_view bytes, Finding* fault, bool* utf8 = nullptr);

// The faults of one physical line (its line end included): split-line,
// invalid-utf8. fileIsUtf8: the file is valid UTF-8 as a whole, and with it
// every line, which then need not be read again.
std::vector<Finding> LineFaults(std::string_view physical, int line, bool fileIsUtf8 = false);

// Every fault of a file: the whole file's, or else each line's.
std::vector<Finding> ReadingFaults(std::string_view bytes);

}  // namespace qvdict::rules

#endif
