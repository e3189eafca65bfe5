// A set of texts that live elsewhere (a file's bytes, kept while the set is
// used), by open addressing: a journal's keys are told apart by the hash's
// high half before their bytes are read, with no node per key.
#ifndef QORVAN_TOOLS_QVDICT_VIEW_SET_H
#define QORVAN_TOOLS_QVDICT_VIEW_SET_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class ViewSet {
public:
    // True when the text was not in the set: it is now.
    bool Insert(std::string_view text);
    bool Contains(std::string_view text) const;
    std::size_t size() const { return texts_.size(); }

private:
    struct Slot {
        uint32_t tag, entry;  // entry: index into texts_ + 1; 0 for a free slot
    };
    // The slot that holds the text, or the free one where it would go.
    std::size_t SlotOf(std::string_view text, uint64_t hash) const;
    void Grow();

    std::vector<std::string_view> texts_;
    std::vector<Slot> slots_;
};

#endif
