// Whether memory of the game's process can be read, asked of the memory
// manager rather than found out by faulting.
#ifndef QORVAN_TRANSLATE_READABLE_MEMORY_H
#define QORVAN_TRANSLATE_READABLE_MEMORY_H

#include <cstddef>

// How many of the len bytes from p on can be read, counting from p.
std::size_t ReadablePrefix(const void* p, std::size_t len);

#endif
