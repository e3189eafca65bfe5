// Findings across the comparison files: one source given different
// translations, and overrides that do not do what they seem to.
#ifndef QORVAN_TOOLS_QVDICT_CROSS_FINDINGS_H
#define QORVAN_TOOLS_QVDICT_CROSS_FINDINGS_H

#include <map>
#include <string>

#include "folder_scan.h"

// order: each file's place in the report, by its relative name.
void CheckAcrossFiles(Corpus* corpus, const std::map<std::string, int>& order);

#endif
