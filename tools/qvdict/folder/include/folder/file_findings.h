// One comparison file judged line by line as the game reads it: every
// finding on the line where the translator acts, and the pairs it keeps.
#ifndef QORVAN_TOOLS_QVDICT_FILE_FINDINGS_H
#define QORVAN_TOOLS_QVDICT_FILE_FINDINGS_H

#include <string>
#include <string_view>
#include <vector>

#include "folder/kept_pair.h"
#include "rules/finding.h"
#include "folder/folder_listing.h"
#include "rules/glossary.h"

namespace qvdict::folder {

// The kept pairs' source and translation point into bytes, which must outlive them.
void ScanComparisonFile(const ComparisonFile& file, int order, std::string_view bytes, const rules::Glossary& glossary,
                        std::vector<rules::Finding>* findings, std::vector<KeptPair>* kept);

// The kept pairs alone, judging nothing: what ScanComparisonFile keeps.
void KeepComparisonPairs(const ComparisonFile& file, int order, std::string_view bytes,
                         std::vector<KeptPair>* kept);

}  // namespace qvdict::folder

#endif
