#include "base/view_set.h"

#include "base/text_hash.h"

namespace qvdict::base {

namespace {

// The hash's high half, kept in the slot: it also places the text, so that
// growing needs no text read again.
uint32_t TagOf(std::string_view text) { return uint32_t(TextHash(text) >> 32); }

}  // namespace

std::size_t ViewSet::SlotOf(std::string_view text, uint32_t tag) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = tag & mask;
    while (slots_[slot].entry != 0 && (slots_[slot].tag != tag || texts_[slots_[slot].entry - 1] != text)) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

void ViewSet::Reserve(std::size_t count) {
    std::size_t size = 1024;
    while (size < 2 * count) size *= 2;
    if (size > slots_.size()) Rehash(size);
    texts_.reserve(count);
}

void ViewSet::Rehash(std::size_t size) {
    // The new table is written whole, by its clearing.
    std::vector<Slot> old;
    old.reserve(size);
    old.assign(size, Slot{0, 0});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& entry : old) {
        if (entry.entry == 0) continue;
        std::size_t slot = entry.tag & mask;
        while (slots_[slot].entry != 0) slot = (slot + 1) & mask;
        slots_[slot] = entry;
    }
}

std::size_t ViewSet::Place(std::string_view text) {
    // At most half full, so that a search ends soon.
    if (2 * (texts_.size() + 1) > slots_.size()) Rehash(slots_.empty() ? 1024 : slots_.size() * 2);
    const uint32_t tag = TagOf(text);
    const std::size_t slot = SlotOf(text, tag);
    added_ = slots_[slot].entry == 0;
    if (added_) {
        texts_.push_back(text);
        slots_[slot] = {tag, uint32_t(texts_.size())};
    }
    return slots_[slot].entry - 1;
}

void ViewSet::Prefetch(std::string_view text) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[TagOf(text) & (slots_.size() - 1)]);
}

std::size_t ViewSet::Find(std::string_view text) const {
    if (slots_.empty()) return kNone;
    const uint32_t entry = slots_[SlotOf(text, TagOf(text))].entry;
    return entry == 0 ? kNone : entry - 1;
}

}  // namespace qvdict::base
