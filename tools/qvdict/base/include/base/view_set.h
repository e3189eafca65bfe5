// A set of texts that live elsewhere (a file's bytes, kept while the set is
// used), by open addressing: texts are told apart by a part of their hash
// before their bytes are read, with no node per text.
#ifndef QORVAN_TOOLS_QVDICT_VIEW_SET_H
#define QORVAN_TOOLS_QVDICT_VIEW_SET_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qvdict::base {

class ViewSet {
public:
    static constexpr std::size_t kNone = SIZE_MAX;

    // True when the text was not in the set: it is now.
    bool Insert(std::string_view text) {
        Place(text);
        return added_;
    }
    // The text's place in the order texts were first inserted, inserting it when new.
    std::size_t Place(std::string_view text);
    // Its place, or kNone.
    std::size_t Find(std::string_view text) const;
    bool Contains(std::string_view text) const { return Find(text) != kNone; }
    // Fetches where the text would be, for a Place or Find soon after.
    void Prefetch(std::string_view text) const;
    // Room for count texts without growing.
    void Reserve(std::size_t count);
    std::size_t size() const { return texts_.size(); }

private:
    struct Slot {
        uint32_t tag, entry;  // entry: index into texts_ + 1; 0 for a free slot
    };
    // The slot that holds the text, or the free one where it would go.
    std::size_t SlotOf(std::string_view text, uint32_t tag) const;
    void Rehash(std::size_t size);

    std::vector<std::string_view> texts_;
    std::vector<Slot> slots_;
    bool added_ = false;  // by the last Place
};

}  // namespace qvdict::base

#endif
