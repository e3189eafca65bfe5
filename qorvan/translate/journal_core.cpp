#include "journal_core.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "comparison_text.h"
#include "translation_lookup.h"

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
    // fgets tells no length (a line may hold NULs): a full buffer shows in its
    // second-last byte, which a shorter read leaves at 0 or ends with LF.
    char& full = line[kJournalPrimeLineBytes - 2];
    bool inLongLine = false;
    for (full = '\0'; std::fgets(line, sizeof line, file) != nullptr; full = '\0') {
        const bool cut = full != '\0' && full != '\n';
        const bool skip = inLongLine || cut;
        inLongLine = cut;
        if (skip || line[0] == ';') continue;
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
    if (journal->file != nullptr) {
        CloseJournalFile(journal->file);
        journal->file = nullptr;
    }
    if (journal->seenKeys != nullptr) {
        journal->seenKeys->~SeenKeySet();
        std::free(journal->seenKeys);
        journal->seenKeys = nullptr;
    }
}

namespace {

constexpr std::size_t kHeaderBytes = 64;
// All of a record but its key: the script-name comment, both prefixes, the
// line ends, and the NUL snprintf adds.
constexpr std::size_t kRecordFrameBytes = 64;
static_assert(kRecordFrameBytes > 4 + kScriptNameChars + 4 + 2 * kMarkPrefixBytes + 6 + 1, "room for the frame");
static_assert(kJournalPrimeLineBytes > kMarkPrefixBytes + kKeyBufferBytes + 2, "every record line is primed");

// The script-name comment (when name is given) and the record, into out,
// which has room for the key and kRecordFrameBytes; returns the bytes written.
std::size_t FormatRecord(char* out, const char* name, int32_t counter, const char* key, std::size_t len) {
    std::size_t at = 0;
    if (name != nullptr) at += std::size_t(std::snprintf(out, kRecordFrameBytes, "; %s\r\n\r\n", name));
    at += std::size_t(std::sprintf(out + at, "%s%04d%s", kSourceMark, int(counter), kSourceMark));
    std::memcpy(out + at, key, len);
    at += len;
    at += std::size_t(std::sprintf(out + at, "\r\n%s%04d%s\r\n\r\n", kTranslationMark, int(counter), kTranslationMark));
    return at;
}

}  // namespace

void JournalOpen(JournalState* journal, const char* path, const JournalTime& now) {
    JournalFile* file = OpenJournalFile(path);
    if (file == nullptr) return;
    // Writes go straight to the file, so the set is primed from every record
    // made so far, by this process or another.
    std::FILE* reader = std::fopen(path, "rb");
    if (reader == nullptr) {
        CloseJournalFile(file);
        return;
    }
    SeenKeySet* keys = SeenKeySet::Create();
    if (keys != nullptr) PrimeSeenKeys(reader, keys);
    const bool empty = std::fseek(reader, 0, SEEK_END) == 0 && std::ftell(reader) == 0;
    std::fclose(reader);

    char header[kHeaderBytes];
    std::size_t len = 0;
    if (empty) {
        std::memcpy(header, kByteOrderMark, kByteOrderMarkBytes);
        len = kByteOrderMarkBytes;
    }
    len += std::size_t(std::snprintf(header + len, sizeof header - len,
                                     "\r\n; \xE2\x96\xA0%4d-%02d-%02d %02d:%02d:%02d\xE2\x96\xA0\r\n\r\n", now.year,
                                     now.month, now.day, now.hour, now.minute, now.second));
    AppendJournalFile(file, header, std::min(len, sizeof header - 1));
    JournalClose(journal);
    journal->file = file;
    journal->seenKeys = keys;
}

void JournalWrite(JournalState* journal, const char* key, int32_t len, ScriptNameSource scriptName) {
    if (journal->seenKeys == nullptr || len < kJournalMinKeyBytes) return;
    bool ascii = true;
    for (int32_t i = 0; i < len && ascii; ++i) ascii = uint8_t(key[i]) < 0x80;
    if (ascii || !journal->seenKeys->Insert(key, std::size_t(len))) return;

    char name[kScriptNameChars + 1];
    const char* current = scriptName != nullptr ? scriptName(name) : nullptr;
    const bool named = current != nullptr && std::strncmp(current, journal->lastScriptName, kScriptNameChars) != 0;
    if (named) {
        std::strncpy(journal->lastScriptName, current, kScriptNameChars);
        journal->lastScriptName[kScriptNameChars] = '\0';
    }
    char local[kKeyBufferBytes + kRecordFrameBytes];
    const std::size_t capacity = std::size_t(len) + kRecordFrameBytes;
    // Keys longer than the lookup's own come only from other callers.
    char* record = capacity <= sizeof local ? local : static_cast<char*>(std::malloc(capacity));
    if (record != nullptr) {
        const char* comment = named ? journal->lastScriptName : nullptr;
        const std::size_t bytes = FormatRecord(record, comment, journal->counter, key, std::size_t(len));
        AppendJournalFile(journal->file, record, bytes);
        if (record != local) std::free(record);
    }
    if (++journal->counter > kJournalCounterLimit) journal->counter = 0;
}
