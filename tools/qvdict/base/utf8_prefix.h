// A text's start known to be well-formed UTF-8, found sixteen bytes at a time
// where the processor has the shuffles for it. Every byte of a folder passes
// through FirstInvalidUtf8, which reads on byte by byte from there.
#ifndef QORVAN_TOOLS_QVDICT_UTF8_PREFIX_H
#define QORVAN_TOOLS_QVDICT_UTF8_PREFIX_H

#include <cstddef>
#include <string_view>

// A length of bytes' start that is well-formed and ends where a character
// starts: bytes.size() when the whole text is, 0 where nothing is vouched for.
namespace qvdict::base {

std::size_t WellFormedUtf8Prefix(std::string_view bytes);

// FirstInvalidUtf8 byte by byte from `from` on, a start known well-formed:
// the plain way, which the benchmark sets the sixteen-byte one beside.
std::size_t FirstInvalidUtf8From(std::string_view bytes, std::size_t from);

}  // namespace qvdict::base

#endif
