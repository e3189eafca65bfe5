// Room about to be written from end to end: a page fault per page is costly
// under some virtual machines, so the system may set the pages up in one call.
#ifndef QORVAN_TOOLS_QVDICT_PREFAULT_H
#define QORVAN_TOOLS_QVDICT_PREFAULT_H

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace qvdict::base {

// The system's edge: does nothing where the system cannot, or for room that holds no whole page.
void PrefaultForWriting(void* begin, std::size_t bytes);

// The room a vector holds beyond its elements.
template <class T, class Allocator>
void PrefaultSpareRoom(std::vector<T, Allocator>* room) {
    PrefaultForWriting(room->data() + room->size(), (room->capacity() - room->size()) * sizeof(T));
}

// Room for a vector that may grow large: from a large page's size on, it
// starts on a large page, so that the system can give it large pages whole
// (PrefaultForWriting asks for them), at a fraction of the page faults.
template <class T>
struct LargePageRoom : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = LargePageRoom<U>;
    };
    LargePageRoom() = default;
    template <class U>
    LargePageRoom(const LargePageRoom<U>&) noexcept {}

    static constexpr std::size_t kLargePage = std::size_t(2) << 20;
    T* allocate(std::size_t n) {
        if (n * sizeof(T) < kLargePage) return std::allocator<T>::allocate(n);
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(kLargePage)));
    }
    void deallocate(T* at, std::size_t n) {
        if (n * sizeof(T) < kLargePage) return std::allocator<T>::deallocate(at, n);
        ::operator delete(at, std::align_val_t(kLargePage));
    }
};

}  // namespace qvdict::base

#endif
