#include "journal_core.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "comparison_marks.h"

uint32_t SeenKeyHash(const char* key, std::size_t len) {
    uint32_t hash = 0xDEADBEEF;
    if (len == 0) return hash;
    // Samples at most 15 bytes, spread over the key.
    std::size_t step = len / 16 + 1;
    for (std::size_t at = 0; at + step <= len; at += step) hash += uint32_t(int32_t(int8_t(key[at])));
    return hash;
}

struct SeenKeySet::Node {
    Node* next;
    uint32_t hash;
    std::size_t len;
    char bytes[1];
};

SeenKeySet* SeenKeySet::Create() {
    void* memory = std::malloc(sizeof(SeenKeySet));
    if (memory == nullptr) return nullptr;
    auto* set = new (memory) SeenKeySet;
    set->Grow();
    if (set->buckets_ == nullptr) {
        set->~SeenKeySet();
        std::free(memory);
        return nullptr;
    }
    return set;
}

SeenKeySet::~SeenKeySet() {
    for (uint32_t b = 0; b < bucketCount_; ++b) {
        for (Node* node = buckets_[b]; node != nullptr;) {
            Node* next = node->next;
            std::free(node);
            node = next;
        }
    }
    std::free(buckets_);
}

// The sampled sum takes few distinct values; multiplying spreads them over the
// buckets' high bits.
SeenKeySet::Node** SeenKeySet::Bucket(uint32_t hash) const {
    return &buckets_[(hash * 0x9E3779B1u) >> 16 & (bucketCount_ - 1)];
}

void SeenKeySet::Grow() {
    uint32_t grown = bucketCount_ == 0 ? 1024 : bucketCount_ * 2;
    if (grown > 0x10000) return;  // Bucket() spreads over 16 bits
    auto* buckets = static_cast<Node**>(std::calloc(grown, sizeof(Node*)));
    if (buckets == nullptr) return;
    Node** old = buckets_;
    uint32_t oldCount = bucketCount_;
    buckets_ = buckets;
    bucketCount_ = grown;
    for (uint32_t b = 0; b < oldCount; ++b) {
        for (Node* node = old[b]; node != nullptr;) {
            Node* next = node->next;
            Node** head = Bucket(node->hash);
            node->next = *head;
            *head = node;
            node = next;
        }
    }
    std::free(old);
}

bool SeenKeySet::Contains(const char* key, std::size_t len) const {
    uint32_t hash = SeenKeyHash(key, len);
    for (const Node* node = *Bucket(hash); node != nullptr; node = node->next) {
        if (node->hash == hash && node->len == len && std::memcmp(node->bytes, key, len) == 0) return true;
    }
    return false;
}

bool SeenKeySet::Insert(const char* key, std::size_t len) {
    if (Contains(key, len)) return false;
    if (uint32_t(count_) >= bucketCount_) Grow();
    auto* node = static_cast<Node*>(std::malloc(offsetof(Node, bytes) + len + 1));
    if (node == nullptr) return true;
    uint32_t hash = SeenKeyHash(key, len);
    node->hash = hash;
    node->len = len;
    std::memcpy(node->bytes, key, len);
    Node** head = Bucket(hash);
    node->next = *head;
    *head = node;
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
