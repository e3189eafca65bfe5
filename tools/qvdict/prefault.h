// Room about to be written from end to end: a page fault per page is costly
// under some virtual machines, so the system may set the pages up in one call.
#ifndef QORVAN_TOOLS_QVDICT_PREFAULT_H
#define QORVAN_TOOLS_QVDICT_PREFAULT_H

#include <cstddef>
#include <vector>

// The system's edge: does nothing where the system cannot, or for room that holds no whole page.
void PrefaultForWriting(void* begin, std::size_t bytes);

// The room a vector holds beyond its elements.
template <class T>
void PrefaultSpareRoom(std::vector<T>* room) {
    PrefaultForWriting(room->data() + room->size(), (room->capacity() - room->size()) * sizeof(T));
}

#endif
