#include "suggest.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "comparison_text.h"
#include "base/parallel_tasks.h"
#include "base/text_report.h"

namespace qvdict::translators {

// What one line asked about needs; one per thread.
struct SuggestionIndex::Scratch {
    std::vector<char32_t> chars;
    std::vector<uint64_t> grams;
    std::vector<uint64_t> fresh;  // trigrams not in the index
    std::vector<uint32_t> ids;
    std::vector<uint64_t> byRarity;
    // Per pair, trigrams shared with the line asked about; for a line of
    // more trigrams than a byte counts, set up when first needed.
    std::vector<uint8_t> fewShared;
    std::vector<uint16_t> shared;
    std::vector<uint32_t> touched;   // the pairs with a count, in the order first counted
    std::vector<uint64_t> ranked;    // shared << 32 | ~pair: the larger, the likelier
    std::vector<uint64_t> asked;     // per trigram id, a bit: held by the line asked about
};

namespace {

// Index entries one line may visit: its rarest trigrams first, so that the
// candidates come from what sets it apart.
constexpr std::size_t kVisitBudget = 1024;
// Candidates whose similarity is measured exactly.
constexpr std::size_t kMostCandidates = 32;

// Each pair's trigrams shared with the line asked about, from the postings of
// its trigrams in turn, kVisitBudget entries at most; then, in the order first
// counted, the pairs counted as keys shared << 32 | ~pair: the larger, the
// likelier, so that choosing among them reads no counts. Counted without a
// branch, so that the counts' fetches overlap; left all zero. Returns how many
// pairs were counted.
template <class Count>
std::size_t CountShared(const std::vector<uint64_t>& byRarity, const uint32_t* postings, Count* shared,
                        uint32_t* touched, uint64_t* ranked) {
    std::size_t visited = 0, touchedCount = 0;
    for (uint64_t gram : byRarity) {
        const std::size_t count = gram >> 32;
        if (visited > 0 && visited + count > kVisitBudget) break;
        const uint32_t* const posting = postings + uint32_t(gram);
        const std::size_t visits = std::min(count, kVisitBudget - visited);
        for (std::size_t at = 0; at < visits; ++at) {
            const uint32_t pair = posting[at];
            touched[touchedCount] = pair;
            touchedCount += shared[pair]++ == 0;
        }
        visited += visits;
    }
    for (std::size_t i = 0; i < touchedCount; ++i) {
        ranked[i] = uint64_t(shared[touched[i]]) << 32 | ~touched[i];
        shared[touched[i]] = 0;
    }
    return touchedCount;
}

}  // namespace

std::vector<TranslatedSource> TranslatedSourcesOf(const folder::Corpus& corpus) {
    std::vector<TranslatedSource> pairs;
    pairs.reserve(corpus.sources.size());
    for (const folder::SourceHistory& history : corpus.sources) {
        const folder::KeptPair& shown = history.replaced() ? history.last() : history.ordinary().front();
        if (!shown.translation().empty()) pairs.push_back({history.source(), shown.translation()});
    }
    return pairs;
}

// The line's start and end count as characters, so that short lines have
// trigrams too.
void SuggestionIndex::Trigrams(std::string_view text, Scratch* scratch) {
    std::vector<char32_t>& chars = scratch->chars;
    chars.assign(1, 0x110000);
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        base::DecodeUtf8(text, &at, &c);
        chars.push_back(c);
    }
    chars.push_back(0x110001);
    std::vector<uint64_t>& grams = scratch->grams;
    grams.clear();
    for (std::size_t i = 0; i + 2 < chars.size(); ++i) {
        grams.push_back(uint64_t(chars[i]) << 42 | uint64_t(chars[i + 1]) << 21 | uint64_t(chars[i + 2]));
    }
}

void SuggestionIndex::Look(const std::vector<uint64_t>& grams, std::vector<uint32_t>* ids,
                           std::vector<uint64_t>* fresh) const {
    ids->clear();
    fresh->clear();
    for (uint64_t gram : grams) {
        const auto entry = gramIds_.find(gram);
        if (entry != gramIds_.end()) {
            ids->push_back(entry->second);
        } else {
            fresh->push_back(gram);
        }
    }
}

std::size_t SuggestionIndex::IdsOf(Scratch* scratch) const {
    std::vector<uint32_t>& ids = scratch->ids;
    std::vector<uint64_t>& fresh = scratch->fresh;
    Look(scratch->grams, &ids, &fresh);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::sort(fresh.begin(), fresh.end());
    return ids.size() + std::size_t(std::unique(fresh.begin(), fresh.end()) - fresh.begin());
}

void SuggestionIndex::AddTrigrams(uint32_t pair, Scratch* scratch, std::vector<uint32_t>* lastPairOf) {
    const std::vector<uint64_t>& grams = scratch->grams;
    std::vector<uint32_t>& ids = scratch->ids;
    std::vector<uint64_t>& fresh = scratch->fresh;
    Look(grams, &ids, &fresh);
    // A trigram met twice in the line counts once: marked with the pair that last held it.
    for (uint32_t id : ids) {
        if ((*lastPairOf)[id] == pair + 1) continue;
        (*lastPairOf)[id] = pair + 1;
        gramsOf_.push_back(id);
    }
    // New trigrams take their ids in the trigrams' order.
    std::sort(fresh.begin(), fresh.end());
    fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
    for (uint64_t gram : fresh) {
        gramIds_.emplace(gram, gramCount_);
        gramsOf_.push_back(gramCount_++);
    }
    lastPairOf->resize(gramCount_, 0);
}

SuggestionIndex::SuggestionIndex(std::vector<TranslatedSource> pairs) : pairs_(std::move(pairs)) {
    // The texts told apart while the trigrams are indexed: they share nothing.
    base::RunInParallel(2, [this](std::size_t task) { task == 0 ? IndexTrigrams() : GroupSameTexts(); });
}

void SuggestionIndex::GroupSameTexts() {
    sameTextNext_.assign(pairs_.size(), UINT32_MAX);
    firstOfText_.reserve(pairs_.size());
    texts_.Reserve(pairs_.size());
    for (uint32_t i = uint32_t(pairs_.size()); i-- > 0;) {
        const std::size_t place = texts_.Place(TextOfKey(pairs_[i].source));
        if (place == firstOfText_.size()) {
            firstOfText_.push_back(i);
        } else {
            sameTextNext_[i] = firstOfText_[place];
            firstOfText_[place] = i;
        }
    }
}

void SuggestionIndex::IndexTrigrams() {
    gramsStart_.reserve(pairs_.size() + 1);
    gramsStart_.push_back(0);
    std::size_t chars = 0;  // a text of n characters has at most n trigrams
    for (const TranslatedSource& pair : pairs_) {
        for (char byte : TextOfKey(pair.source)) chars += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }
    gramsOf_.reserve(chars);
    Scratch scratch;
    std::vector<uint32_t> lastPairOf;
    for (uint32_t i = 0; i < pairs_.size(); ++i) {
        Trigrams(TextOfKey(pairs_[i].source), &scratch);
        AddTrigrams(i, &scratch, &lastPairOf);
        gramsStart_.push_back(uint32_t(gramsOf_.size()));
    }
    // The postings by counting: each trigram's pairs in pair order.
    postingsStart_.assign(std::size_t(gramCount_) + 1, 0);
    for (uint32_t id : gramsOf_) ++postingsStart_[id + 1];
    for (std::size_t g = 0; g < gramCount_; ++g) postingsStart_[g + 1] += postingsStart_[g];
    // Every entry is written below: none is set up before.
    postings_.reset(new uint32_t[gramsOf_.size()]);
    std::vector<uint32_t> fill(postingsStart_.begin(), postingsStart_.end() - 1);
    for (uint32_t i = 0; i < pairs_.size(); ++i) {
        for (uint32_t at = gramsStart_[i]; at < gramsStart_[i + 1]; ++at) postings_[fill[gramsOf_[at]]++] = i;
    }
}

SuggestionIndex::Scratch SuggestionIndex::NewScratch() const {
    Scratch scratch;
    scratch.fewShared.assign(pairs_.size(), 0);
    scratch.touched.resize(kVisitBudget);  // a pair at most per visit
    scratch.ranked.resize(kVisitBudget);
    scratch.asked.assign(std::size_t(gramCount_) / 64 + 1, 0);
    return scratch;
}

std::vector<Suggestion> SuggestionIndex::Suggest(std::string_view key) const {
    Scratch scratch = NewScratch();
    Suggestions found;
    SuggestInto(key, &scratch, &found);
    return std::vector<Suggestion>(found.list, found.list + found.count);
}

void SuggestionIndex::SuggestEach(const std::vector<std::string_view>& keys, unsigned threads,
                                  const TakeSuggestions& take) const {
    // Each thread takes the next block of keys, into room of its own; the
    // calling thread hands on the blocks done in order, and lets their room go
    // for the next to take.
    constexpr std::size_t kBlock = 256;
    const std::size_t blocks = (keys.size() + kBlock - 1) / kBlock;
    std::vector<std::unique_ptr<Suggestions[]>> found(blocks);
    std::mutex guard;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    const auto seekBlock = [&](Scratch* scratch) {
        const std::size_t block = next.fetch_add(1);
        if (block >= blocks) return false;
        const std::size_t first = block * kBlock, count = std::min(kBlock, keys.size() - first);
        std::unique_ptr<Suggestions[]> room(new Suggestions[count]);
        for (std::size_t i = 0; i < count; ++i) SuggestInto(keys[first + i], scratch, &room[i]);
        {
            const std::lock_guard<std::mutex> lock(guard);
            found[block] = std::move(room);
        }
        finished.notify_one();
        return true;
    };
    // A thread that fails (out of memory) stops the taking of blocks; the
    // failure is rethrown here once every thread has stopped.
    std::exception_ptr failure;
    const auto fail = [&] {
        {
            const std::lock_guard<std::mutex> lock(guard);
            if (!failure) failure = std::current_exception();
            next.store(blocks);
        }
        finished.notify_all();
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads);
    for (std::size_t t = 1; t < std::min<std::size_t>(std::max(threads, 1u), blocks); ++t) {
        try {
            helpers.emplace_back([&] {
                try {
                    Scratch scratch = NewScratch();
                    while (seekBlock(&scratch)) {
                    }
                } catch (...) {
                    fail();
                }
            });
        } catch (const std::system_error&) {
            break;  // fewer threads do the same work
        }
    }
    std::size_t handed = 0;
    // Hands on the blocks done, in order; waiting for the next, when asked,
    // until it is done or a thread has failed.
    const auto handOn = [&](bool wait) {
        while (handed < blocks) {
            {
                std::unique_lock<std::mutex> lock(guard);
                // A block is done once its suggestions are there (none is empty).
                if (wait) finished.wait(lock, [&] { return found[handed] != nullptr || failure != nullptr; });
                if (found[handed] == nullptr) return;
            }
            const std::size_t first = handed * kBlock;
            take(first, found[handed].get(), std::min(kBlock, keys.size() - first));
            found[handed].reset();
            ++handed;
        }
    };
    try {
        Scratch scratch = NewScratch();
        while (handed < blocks && seekBlock(&scratch)) handOn(false);
        handOn(true);
    } catch (...) {
        fail();
    }
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

void SuggestionIndex::SuggestInto(std::string_view key, Scratch* scratch, Suggestions* found) const {
    const std::string_view text = TextOfKey(key);
    found->count = 0;
    const std::size_t same = texts_.Find(text);
    if (same != base::ViewSet::kNone) {
        for (uint32_t i = firstOfText_[same]; i != UINT32_MAX && found->count < kMostSuggestions;
             i = sameTextNext_[i]) {
            if (pairs_[i].source != key) found->list[found->count++] = {&pairs_[i], 1.0, true};
        }
    }
    if (found->count == kMostSuggestions) return;

    if (gramIds_.empty()) return;
    Trigrams(text, scratch);
    const std::size_t size = IdsOf(scratch);
    // Rarest first, as postings count << 32 | where they start; the sort
    // compares the counts alone, so trigrams as rare keep the order the sort
    // gives them.
    std::vector<uint64_t>& byRarity = scratch->byRarity;
    byRarity.clear();
    for (uint32_t gram : scratch->ids) {
        const uint32_t begin = postingsStart_[gram];
        byRarity.push_back(uint64_t(postingsStart_[gram + 1] - begin) << 32 | begin);
    }
    std::sort(byRarity.begin(), byRarity.end(), [](uint64_t a, uint64_t b) { return a >> 32 < b >> 32; });
    // A count per pair no larger than the trigrams visited: a byte when it
    // fits, so that the counts stay nearer.
    uint64_t* const ranked = scratch->ranked.data();
    std::size_t counted;
    if (byRarity.size() <= UINT8_MAX) {
        counted = CountShared(byRarity, postings_.get(), scratch->fewShared.data(), scratch->touched.data(), ranked);
    } else {
        if (scratch->shared.empty()) scratch->shared.assign(pairs_.size(), 0);
        counted = CountShared(byRarity, postings_.get(), scratch->shared.data(), scratch->touched.data(), ranked);
    }
    const std::size_t keep = std::min(counted, kMostCandidates);
    std::nth_element(ranked, ranked + keep, ranked + counted, std::greater<uint64_t>());

    // Exact similarity of the candidates: twice the trigrams shared over both
    // counts.
    std::vector<uint64_t>& asked = scratch->asked;
    for (uint32_t gram : scratch->ids) asked[gram / 64] |= uint64_t(1) << (gram % 64);
    // The most alike after those already found; on a tie, the earlier
    // candidate. Likeness compared as the fractions it is, so that a value
    // still held with more precision than a double never tells apart two that
    // are the same.
    Suggestion* const first = found->list + found->count;
    Suggestion* last = first;
    Suggestion* const end = found->list + kMostSuggestions;
    struct Fraction {
        std::size_t above, below;
    } fractions[kMostSuggestions];  // beside found->list
    for (std::size_t c = 0; c < keep; ++c) {
        const uint32_t pair = ~uint32_t(ranked[c]);
        if (same != base::ViewSet::kNone && TextOfKey(pairs_[pair].source) == text) continue;
        const uint32_t* theirs = &gramsOf_[gramsStart_[pair]];
        const std::size_t count = gramsStart_[pair + 1] - gramsStart_[pair];
        std::size_t common = 0;
        for (std::size_t b = 0; b < count; ++b) common += asked[theirs[b] / 64] >> (theirs[b] % 64) & 1;
        const double similarity = 2.0 * double(common) / double(size + count);
        if (similarity < kLeastSimilarity) continue;
        const Fraction fraction{2 * common, size + count};
        Suggestion* at = last;
        while (at > first) {
            const Fraction& before = fractions[at - 1 - found->list];
            if (before.above * fraction.below >= fraction.above * before.below) break;
            --at;
        }
        if (at == end) continue;
        if (last < end) ++last;
        std::move_backward(at, last - 1, last);
        std::move_backward(fractions + (at - found->list), fractions + (last - 1 - found->list),
                           fractions + (last - found->list));
        *at = {&pairs_[pair], similarity, false};
        fractions[at - found->list] = fraction;
    }
    for (uint32_t gram : scratch->ids) asked[gram / 64] = 0;
    found->count = int(last - found->list);
}

}  // namespace qvdict::translators
