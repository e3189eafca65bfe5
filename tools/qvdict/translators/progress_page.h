// The progress page of `stats --html`: one HTML file that needs nothing else
// (no script, no style sheet, font or image from elsewhere), with a bar and
// the numbers of each share per script, per comparison file and in all, in
// lines and in characters. Each number stands in an element whose
// data-share and data-measure say which it is, so that a program reading the
// page finds the same numbers as in `stats --json`.
#ifndef QORVAN_TOOLS_QVDICT_PROGRESS_PAGE_H
#define QORVAN_TOOLS_QVDICT_PROGRESS_PAGE_H

#include <ostream>
#include <string>

#include "coverage.h"
#include "folder/folder_scan.h"

namespace qvdict::translators {

void WriteProgressPage(std::ostream& out, const std::string& gameName, const folder::Corpus& corpus,
                       const Coverage& coverage);

}  // namespace qvdict::translators

#endif
