// A text's start known to be well-formed UTF-8, found sixteen bytes at a time
// where the processor has the shuffles for it. Every byte of a folder passes
// through FirstInvalidUtf8, which reads on byte by byte from there.
#ifndef QORVAN_TOOLS_QVDICT_UTF8_PREFIX_H
#define QORVAN_TOOLS_QVDICT_UTF8_PREFIX_H

#include <cstddef>
#include <string_view>

namespace qvdict::base {

// A length of bytes' start that is well-formed and ends where a character
// starts: bytes.size() when the whole text is, 0 where nothing is vouched for.
std::size_t WellFormedUtf8Prefix(std::string_view bytes);

}  // namespace qvdict::base

#endif
