// A set of texts that live elsewhere (a file's bytes, kept while the set is
// used), each with its place in the order texts were first inserted.
#ifndef QORVAN_TOOLS_QVDICT_VIEW_SET_H
#define QORVAN_TOOLS_QVDICT_VIEW_SET_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace qvdict::base {

class ViewSet {
public:
    static constexpr std::size_t kNone = SIZE_MAX;

    // True when the text was not in the set: it is now.
    bool Insert(std::string_view text) { return places_.try_emplace(text, places_.size()).second; }
    // The text's place in the order texts were first inserted, inserting it when new.
    std::size_t Place(std::string_view text) { return places_.try_emplace(text, places_.size()).first->second; }
    // Its place, or kNone.
    std::size_t Find(std::string_view text) const {
        const auto found = places_.find(text);
        return found == places_.end() ? kNone : found->second;
    }
    bool Contains(std::string_view text) const { return places_.count(text) != 0; }
    // Room for count texts without growing.
    void Reserve(std::size_t count) { places_.reserve(count); }
    std::size_t size() const { return places_.size(); }

private:
    std::unordered_map<std::string_view, std::size_t> places_;
};

}  // namespace qvdict::base

#endif
