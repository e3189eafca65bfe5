// Where every source of the comparison files came from, as the game's two
// passes apply the kept pairs: every file adds, then the override files
// replace. One entry per distinct source, found by its bytes.
#ifndef QORVAN_TOOLS_QVDICT_SOURCE_HISTORY_H
#define QORVAN_TOOLS_QVDICT_SOURCE_HISTORY_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "folder/kept_pair.h"
#include "folder/folder_listing.h"

namespace qvdict::folder {

// Kept pairs of one source, in the order the game reads them.
class Definitions {
public:
    class Iterator {
    public:
        explicit Iterator(const KeptPair* const* at) : at_(at) {}
        const KeptPair& operator*() const { return **at_; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }

    private:
        const KeptPair* const* at_;
    };

    Definitions(const KeptPair* const* begin, std::size_t count) : begin_(begin), count_(count) {}
    Iterator begin() const { return Iterator(begin_); }
    Iterator end() const { return Iterator(begin_ + count_); }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const KeptPair& front() const { return *begin_[0]; }

private:
    const KeptPair* const* begin_;
    std::size_t count_;
};

class SourceHistory {
public:
    std::string_view source() const;
    Definitions ordinary() const { return {definitions_, ordinary_}; }               // first pass, ordinary files
    Definitions overrides() const { return {definitions_ + ordinary_, overrides_}; }  // first pass, override files
    // The second pass: the override files replace, the last one read winning.
    bool replaced() const { return overrides_ != 0; }
    const KeptPair& last() const { return *definitions_[ordinary_ + overrides_ - 1]; }  // when replaced

private:
    friend class SourceIndex;
    union {
        const KeptPair* const* definitions_ = nullptr;  // ordinary, then overrides
        const KeptPair* first_;                         // while the index is built: the pair first read
    };
    uint32_t ordinary_ = 0, overrides_ = 0;
};

class SourceIndex {
public:
    // The histories of the kept pairs of each file (files[i]'s in kept[i]),
    // which must stay where they are while the index lives.
    void Build(const std::vector<ComparisonFile>& files, const std::vector<std::vector<KeptPair>>& kept);

    // Null when no kept pair has this source.
    const SourceHistory* Find(std::string_view source) const;

    // For a caller that keeps a source's hash, not its bytes: the history
    // whose source hashes so and is the same by same(source), or null.
    static uint64_t HashOf(std::string_view source);
    template <class Same>
    const SourceHistory* FindHashed(uint64_t hash, Same same) const {
        if (slots_.empty()) return nullptr;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hash & mask; slots_[slot].entry != 0; slot = (slot + 1) & mask) {
            const SourceHistory& history = histories_[slots_[slot].entry - 1];
            if (slots_[slot].tag == TagOf(hash) && same(history.source())) return &history;
        }
        return nullptr;
    }

    // Every source, in the order first read.
    const SourceHistory* begin() const { return histories_.data(); }
    const SourceHistory* end() const { return histories_.data() + histories_.size(); }
    std::size_t size() const { return histories_.size(); }

private:
    std::vector<SourceHistory> histories_;
    std::vector<const KeptPair*> definitions_;  // each history's, side by side
    // Open addressing by the source's hash, which a caller may keep alone:
    // the hash's high half (its tag), so that another source is rarely read
    // to be told apart, and a history's index + 1. Built and searched in
    // under half the time of std::unordered_multimap by hash, with no
    // allocation per source (qvdict_devices_bench, 200,000 pairs: 22 against
    // 50 ms natively, 104 against 264 ms under Wine; 8-10% of check).
    struct Slot {
        uint32_t tag, entry;  // entry 0: free
    };
    static uint32_t TagOf(uint64_t hash) { return uint32_t(hash >> 32); }
    std::vector<Slot> slots_;
};

}  // namespace qvdict::folder

#endif
