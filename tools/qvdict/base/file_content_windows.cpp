// Windows maps nothing: while a view of a file is mapped, Windows refuses to
// replace it or cut it short, so an editor saving a comparison file during a
// check would fail, and so would import's own rename. The bytes are read.
#include "base/file_content.h"

namespace qvdict::base {

bool MapWholeFile(const std::filesystem::path&, const char**, std::size_t*) { return false; }

void UnmapWholeFile(const char*, std::size_t) {}

void ForgetMappedPages(const char*, std::size_t) {}

}  // namespace qvdict::base
