// Findings across the comparison files: one source given different
// translations, and overrides that do not do what they seem to.
#ifndef QORVAN_TOOLS_QVDICT_CROSS_FINDINGS_H
#define QORVAN_TOOLS_QVDICT_CROSS_FINDINGS_H

#include "folder/folder_scan.h"

namespace qvdict::folder {

// Adds them to corpus->findings, from corpus->sources.
void CheckAcrossFiles(Corpus* corpus);

}  // namespace qvdict::folder

#endif
