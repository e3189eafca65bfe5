#include "journal_core.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "comparison_text.h"

namespace {

inline uint32_t Rotl32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Every byte counts, a 32-bit word at a time (the game's process is 32-bit):
// each word mixed by multiply and rotate into the state, the last bytes and
// the length folded in, then a final avalanche so that the low bits, which
// pick the slot, depend on all of them.
uint32_t SeenKeyHash(const char* key, std::size_t len) {
    auto mix = [](uint32_t word) { return Rotl32(word * 0xCC9E2D51u, 15) * 0x1B873593u; };
    uint32_t hash = 0x9747B28Cu;
    std::size_t at = 0;
    for (; at + 4 <= len; at += 4) {
        uint32_t word;
        std::memcpy(&word, key + at, 4);
        hash = Rotl32(hash ^ mix(word), 13) * 5 + 0xE6546B64u;
    }
    uint32_t last = 0;
    for (int shift = 0; at < len; ++at, shift += 8) last |= uint32_t(uint8_t(key[at])) << shift;
    hash ^= mix(last) ^ uint32_t(len);
    hash = (hash ^ (hash >> 16)) * 0x85EBCA6Bu;
    hash = (hash ^ (hash >> 13)) * 0xC2B2AE35u;
    return hash ^ (hash >> 16);
}

constexpr uint32_t kFirstSlotCount = 1024;
// Keys are copied into blocks of this size, or of one key's size when larger,
// and released only with the set: no allocation or header per key.
constexpr std::size_t kKeyBlockBytes = 64 * 1024;

// A stored key: its length as a 32-bit word, then its bytes, 4-aligned.
inline uint32_t StoredLength(const char* stored) {
    uint32_t len;
    std::memcpy(&len, stored, sizeof len);
    return len;
}

inline std::size_t StoredBytes(std::size_t len) { return (sizeof(uint32_t) + len + 3) & ~std::size_t(3); }

}  // namespace

struct SeenKeySet::Slot {
    const char* key;  // null: free
    uint32_t hash;
};

struct SeenKeySet::KeyBlock {
    KeyBlock* next;
    std::size_t size;
    // The stored keys follow, 4-aligned.
    char* Bytes() { return reinterpret_cast<char*>(this + 1); }
};

SeenKeySet* SeenKeySet::Create() {
    void* memory = std::malloc(sizeof(SeenKeySet));
    if (memory == nullptr) return nullptr;
    auto* set = new (memory) SeenKeySet;
    if (!set->Grow()) {
        set->~SeenKeySet();
        std::free(memory);
        return nullptr;
    }
    return set;
}

SeenKeySet::~SeenKeySet() {
    std::free(slots_);
    while (blocks_ != nullptr) {
        KeyBlock* next = blocks_->next;
        std::free(blocks_);
        blocks_ = next;
    }
}

SeenKeySet::Slot* SeenKeySet::SlotFor(const char* key, std::size_t len, uint32_t hash) const {
    const uint32_t mask = slotCount_ - 1;
    for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
        Slot* slot = &slots_[i];
        if (slot->key == nullptr) return slot;
        if (slot->hash == hash && StoredLength(slot->key) == len &&
            std::memcmp(slot->key + sizeof(uint32_t), key, len) == 0) {
            return slot;
        }
    }
}

bool SeenKeySet::Grow() {
    if (slotCount_ > UINT32_MAX / 2 / sizeof(Slot)) return false;
    const uint32_t grown = slotCount_ == 0 ? kFirstSlotCount : slotCount_ * 2;
    auto* slots = static_cast<Slot*>(std::calloc(grown, sizeof(Slot)));
    if (slots == nullptr) return false;
    for (uint32_t i = 0; i < slotCount_; ++i) {
        if (slots_[i].key == nullptr) continue;
        uint32_t at = slots_[i].hash & (grown - 1);
        while (slots[at].key != nullptr) at = (at + 1) & (grown - 1);
        slots[at] = slots_[i];
    }
    std::free(slots_);
    slots_ = slots;
    slotCount_ = grown;
    return true;
}

const char* SeenKeySet::StoreKey(const char* key, std::size_t len) {
    if (len > UINT32_MAX - kKeyBlockBytes) return nullptr;
    const std::size_t need = StoredBytes(len);
    if (need > blockFree_) {
        const std::size_t size = need > kKeyBlockBytes ? need : kKeyBlockBytes;
        auto* block = static_cast<KeyBlock*>(std::malloc(sizeof(KeyBlock) + size));
        if (block == nullptr) return nullptr;
        block->next = blocks_;
        block->size = size;
        blocks_ = block;
        blockFree_ = size;
    }
    char* stored = blocks_->Bytes() + (blocks_->size - blockFree_);
    blockFree_ -= need;
    const uint32_t len32 = uint32_t(len);
    std::memcpy(stored, &len32, sizeof len32);
    std::memcpy(stored + sizeof len32, key, len);
    return stored;
}

bool SeenKeySet::Contains(const char* key, std::size_t len) const {
    return SlotFor(key, len, SeenKeyHash(key, len))->key != nullptr;
}

bool SeenKeySet::Insert(const char* key, std::size_t len) {
    const uint32_t hash = SeenKeyHash(key, len);
    Slot* slot = SlotFor(key, len, hash);
    if (slot->key != nullptr) return false;
    // At most half full keeps probes short. Without room for a larger table
    // the set fills up to its last free slot, which ends every probe.
    if (2 * (uint32_t(count_) + 1) > slotCount_) {
        if (Grow()) {
            slot = SlotFor(key, len, hash);
        } else if (uint32_t(count_) + 2 > slotCount_) {
            return true;
        }
    }
    const char* stored = StoreKey(key, len);
    if (stored == nullptr) return true;
    slot->key = stored;
    slot->hash = hash;
    ++count_;
    return true;
}

void PrimeSeenKeys(std::FILE* file, SeenKeySet* keys) {
    char line[kJournalPrimeLineBytes];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (line[0] == ';') continue;
        std::size_t len = std::strlen(line);
        while (len > 0 && (line[len - 1] == '\r' || line[len - 1] == '\n')) --len;
        const std::size_t prefix = kMarkPrefixBytes;
        if (len <= prefix) continue;
        while (len > 0 && line[len - 1] == '\t') --len;
        // A byte order mark stays: a source line right behind one is not primed.
        if (std::memcmp(line, kSourceMark, kMarkBytes) != 0 || len < prefix) continue;
        keys->Insert(line + prefix, len - prefix);
    }
}

void JournalClose(JournalState* journal) {
    if (journal->stream != nullptr) {
        std::fflush(journal->stream);
        std::fclose(journal->stream);
        journal->stream = nullptr;
    }
    if (journal->seenKeys != nullptr) {
        journal->seenKeys->~SeenKeySet();
        std::free(journal->seenKeys);
        journal->seenKeys = nullptr;
    }
}

void JournalOpen(JournalState* journal, const char* path, const JournalTime& now) {
    // Flushed first, so the new set is primed from everything written so far.
    JournalClose(journal);
    std::FILE* file = std::fopen(path, kJournalOpenMode);
    if (file == nullptr) return;
    std::fseek(file, 0, SEEK_SET);
    SeenKeySet* keys = SeenKeySet::Create();
    if (keys != nullptr) PrimeSeenKeys(file, keys);
    std::fseek(file, 0, SEEK_END);
    if (std::ftell(file) == 0) std::fwrite(kByteOrderMark, 1, kByteOrderMarkBytes, file);
    std::fprintf(file, "\r\n; \xE2\x96\xA0%4d-%02d-%02d %02d:%02d:%02d\xE2\x96\xA0\r\n\r\n", now.year, now.month,
                 now.day, now.hour, now.minute, now.second);
    journal->stream = file;
    journal->seenKeys = keys;
}

void JournalWrite(JournalState* journal, const char* key, int32_t len, ScriptNameSource scriptName) {
    if (journal->seenKeys == nullptr || len < kJournalMinKeyBytes) return;
    bool ascii = true;
    for (int32_t i = 0; i < len && ascii; ++i) ascii = uint8_t(key[i]) < 0x80;
    if (ascii || !journal->seenKeys->Insert(key, std::size_t(len))) return;

    char name[kScriptNameChars + 1];
    const char* current = scriptName != nullptr ? scriptName(name) : nullptr;
    if (current != nullptr && std::strncmp(current, journal->lastScriptName, kScriptNameChars) != 0) {
        std::strncpy(journal->lastScriptName, current, kScriptNameChars);
        journal->lastScriptName[kScriptNameChars] = '\0';
        std::fprintf(journal->stream, "; %s\r\n\r\n", journal->lastScriptName);
    }
    std::fprintf(journal->stream, "%s%04d%s", kSourceMark, int(journal->counter), kSourceMark);
    std::fwrite(key, 1, std::size_t(len), journal->stream);
    std::fprintf(journal->stream, "\r\n%s%04d%s\r\n\r\n", kTranslationMark, int(journal->counter), kTranslationMark);
    if (++journal->counter > kJournalCounterLimit) journal->counter = 0;
}
