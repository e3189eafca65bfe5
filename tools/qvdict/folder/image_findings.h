// mes_chs.bin walked as the game's reader walks it: check's findings.
#ifndef QORVAN_TOOLS_QVDICT_IMAGE_FINDINGS_H
#define QORVAN_TOOLS_QVDICT_IMAGE_FINDINGS_H

#include <filesystem>
#include <vector>

#include "rules/finding.h"

namespace qvdict::folder {

// The image's entries as the game reads them, -1 without the file; its
// findings, each with the given order, appended to findings.
int CheckImage(const std::filesystem::path& gameDir, int order, std::vector<rules::Finding>* findings);

}  // namespace qvdict::folder

#endif
