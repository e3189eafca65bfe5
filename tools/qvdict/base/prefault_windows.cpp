/*
 * Does nothing: pages are set up as they are first written.
 */
#include "base/prefault.h"

namespace qvdict::base {

void PrefaultForWriting(void*, std::size_t) {}

}  // namespace qvdict::base
