#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "base/prefault.h"

namespace qvdict::base {

void PrefaultForWriting(void* begin, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    // Whole pages inside the room only: the others may hold someone else's bytes.
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (uintptr_t(begin) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(begin) + bytes) & ~(page - 1);
    if (end <= first) return;
#ifdef MADV_HUGEPAGE
    // Where the system gives large pages on request, a large page is set up
    // at a fraction of the cost of its small ones, under a virtual machine
    // above all; elsewhere it is a hint that changes nothing.
    madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
    // An older kernel refuses; the pages then come one fault at a time.
    madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)bytes;
#endif
}

}  // namespace qvdict::base
