/*
 * Keeps the views in insertion order in texts_ and finds them through slots_, a linear-probed
 * table whose size stays a power of two, so that a mask replaces the modulo. Insert grows the
 * table before it searches, which leaves SlotOf a free slot to stop at.
 */
#include "view_set.h"

#include <functional>

namespace {

uint64_t HashOf(std::string_view text) { return std::hash<std::string_view>()(text); }

uint32_t TagOf(uint64_t hash) { return uint32_t(hash >> 32); }

}  // namespace

std::size_t ViewSet::SlotOf(std::string_view text, uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    // An equal tag only makes a match likely; the text comparison decides.
    while (slots_[slot].entry != 0 && (slots_[slot].tag != TagOf(hash) || texts_[slots_[slot].entry - 1] != text)) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

void ViewSet::Grow() {
    // At most half full, so that a search ends soon.
    std::vector<Slot> old(slots_.empty() ? 1024 : slots_.size() * 2, Slot{0, 0});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& entry : old) {
        if (entry.entry == 0) continue;
        std::size_t slot = HashOf(texts_[entry.entry - 1]) & mask;
        while (slots_[slot].entry != 0) slot = (slot + 1) & mask;
        // The tag and index stay valid, since growing leaves texts_ alone.
        slots_[slot] = entry;
    }
}

bool ViewSet::Insert(std::string_view text) {
    // The 513th text gives 2 * 513 > 1024, so the table doubles to 2048.
    if (2 * (texts_.size() + 1) > slots_.size()) Grow();
    const uint64_t hash = HashOf(text);
    const std::size_t slot = SlotOf(text, hash);
    if (slots_[slot].entry != 0) return false;
    texts_.push_back(text);
    slots_[slot] = {TagOf(hash), uint32_t(texts_.size())};
    return true;
}

bool ViewSet::Contains(std::string_view text) const {
    if (slots_.empty()) return false;
    return slots_[SlotOf(text, HashOf(text))].entry != 0;
}
