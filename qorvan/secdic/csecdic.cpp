#include "csecdic.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "aes128.h"
#include "byte_order.h"
#include "cfb128.h"
#include "sec_alloc.h"
#include "sha256.h"

namespace {

static_assert(sizeof(SecSourceKeys::aesKey) == kAes128KeyBytes && sizeof(SecSourceKeys::iv) == kAesBlockBytes,
              "a source's keys are one AES-128 key and one IV");

inline int32_t StoredBytes(const SecRecord* record) {
    return kSecRecordHeaderBytes + SecPayloadBytes(record->length);
}

inline bool BadPair(const void* source, int32_t sourceLen, const void* translation,
                    int32_t translationLen) {
    return source == nullptr || sourceLen < 0 || translation == nullptr || translationLen < 0;
}

// Orders a key against an index entry as CompareSecKeys orders the two keys.
inline int CompareWithEntry(const uint32_t key[4], const SecIndexEntry& entry) {
    if (key[0] != entry.firstKeyWord) return key[0] < entry.firstKeyWord ? -1 : 1;
    return CompareSecKeys(key, entry.record->key);
}

inline bool EntryBefore(const SecIndexEntry& a, const SecIndexEntry& b) {
    if (a.firstKeyWord != b.firstKeyWord) return a.firstKeyWord < b.firstKeyWord;
    return CompareSecKeys(a.record->key, b.record->key) < 0;
}

// In place, with no room to ask for. A comparison sort of a large index
// misses the cache at nearly every step; but keys are digests, whose first
// words spread evenly. So each pass moves every entry into one of 256 buckets
// by the next byte of its first word, swapping along cycles (an American flag
// sort), and a bucket of a few dozen entries is then sorted alone. Entries
// with equal keys land where the comparisons put them, which decides the one
// a lookup finds.
void SortEntries(SecIndexEntry* entries, uint32_t count, int shift = 24) {
    constexpr uint32_t kFewestToSpread = 64;
    if (count < kFewestToSpread || shift < 0) {
        std::sort(entries, entries + count, EntryBefore);
        return;
    }
    constexpr uint32_t kBuckets = 256;
    auto bucketOf = [shift](const SecIndexEntry& entry) { return (entry.firstKeyWord >> shift) & (kBuckets - 1); };
    uint32_t start[kBuckets + 1] = {};
    for (uint32_t i = 0; i < count; ++i) ++start[bucketOf(entries[i]) + 1];
    for (uint32_t b = 0; b < kBuckets; ++b) start[b + 1] += start[b];
    uint32_t next[kBuckets];
    std::copy(start, start + kBuckets, next);
    for (uint32_t b = 0; b < kBuckets; ++b) {
        while (next[b] < start[b + 1]) {
            SecIndexEntry moving = entries[next[b]];
            for (uint32_t home = bucketOf(moving); home != b; home = bucketOf(moving)) {
                SecIndexEntry* place = entries + next[home]++;
                // A bucket's next places follow this one: its next cache line
                // is asked for now, long before the cycle comes back to it.
                __builtin_prefetch(reinterpret_cast<const char*>(place) + 64, 1);
                std::swap(moving, *place);
            }
            entries[next[b]++] = moving;
        }
    }
    for (uint32_t b = 0; b < kBuckets; ++b) SortEntries(entries + start[b], start[b + 1] - start[b], shift - 8);
}

}  // namespace

// The digest's state words, each stored little-endian, form a 32-byte block B:
// the lookup key is B[0..15] ^ B[16..31], the AES key B[16..31], the IV B[0..15].
void DeriveSecSourceKeys(const void* source, int32_t sourceLen, SecSourceKeys* keys) {
    uint32_t h[8];
    Sha256Words(source, std::size_t(sourceLen), h);
    for (int j = 0; j < 4; ++j) {
        keys->lookup[j] = h[j] ^ h[j + 4];
        StoreLe32(keys->iv + 4 * j, h[j]);
        StoreLe32(keys->aesKey + 4 * j, h[j + 4]);
    }
}

void* CSecDic::operator new(std::size_t bytes) noexcept { return SecAllocate(bytes); }

void CSecDic::operator delete(void* block) noexcept { SecRelease(block); }

CSecDic::CSecDic()
    : m_index(nullptr),
      m_capacity(0),
      m_count(0),
      m_sortedCount(0),
      m_totalBytes(0),
      m_chunks(nullptr),
      m_bucketBits(-1) {
    Reset();
}

CSecDic::~CSecDic() {
    ReleaseImages();
    SecRelease(m_index);
}

ISecDic* CreateSecDic() { return new CSecDic; }

// The translation encrypted under the source's keys, in the arena; null when
// no block can be had for it (or it could not be described by the 32-bit
// sizes of an image).
SecRecord* CSecDic::BuildRecord(const SecSourceKeys& keys, const void* translation, int32_t translationLen) {
    if (translationLen > INT32_MAX - kSecRecordHeaderBytes - 3) return nullptr;
    int32_t payloadBytes = SecPayloadBytes(translationLen);
    auto* record = static_cast<SecRecord*>(m_records.Allocate(std::size_t(kSecRecordHeaderBytes) + payloadBytes));
    if (record == nullptr) return nullptr;
    uint8_t* payload = record->Payload();
    if (payloadBytes > 0) std::memset(payload + payloadBytes - 4, 0, 4);
    record->length = translationLen;
    std::memcpy(payload, translation, std::size_t(translationLen));
    std::memcpy(record->key, keys.lookup, sizeof record->key);
    if (payloadBytes > 0) {
        Aes128Schedule schedule;
        Aes128ExpandKey(keys.aesKey, &schedule);
        Cfb128Encrypt(&schedule, keys.iv, payload, std::size_t(payloadBytes));
    }
    return record;
}

// The record just built is not kept after all: its room goes back.
void CSecDic::DropNewRecord(SecRecord* record) { m_records.TakeBack(record, std::size_t(StoredBytes(record))); }

void CSecDic::ReleaseImages() {
    while (m_chunks != nullptr) {
        ImageChunk* next = m_chunks->next;
        SecRelease(m_chunks->block);
        SecRelease(m_chunks);
        m_chunks = next;
    }
}

// A reload fills the dictionary again soon after: it keeps the index at its
// size and the record blocks, and so writes into memory the process has
// touched already rather than into fresh pages, each a fault.
void CSecDic::Reset() {
    ReleaseImages();
    m_records.Empty();
    if (m_index == nullptr) {
        m_index = static_cast<SecIndexEntry*>(SecAllocate(sizeof(SecIndexEntry) * kSecInitialSlots));
        m_capacity = m_index != nullptr ? kSecInitialSlots : 0;
    }
    m_count = 0;
    m_sortedCount = 0;
    m_bucketBits = -1;
    m_totalBytes = 0;
}

int32_t CSecDic::GetCount() { return m_count; }

bool CSecDic::GrowIfFull() {
    while (m_count >= m_capacity) {
        int64_t grown = m_capacity <= 0 ? kSecInitialSlots : int64_t(m_capacity) * 2;
        if (grown > INT32_MAX || uint64_t(grown) > SIZE_MAX / sizeof(SecIndexEntry)) return false;
        auto* index = static_cast<SecIndexEntry*>(SecAllocate(sizeof(SecIndexEntry) * std::size_t(grown)));
        if (index == nullptr) return false;
        if (m_count > 0) std::memcpy(index, m_index, sizeof(SecIndexEntry) * std::size_t(m_count));
        SecRelease(m_index);
        m_index = index;
        m_capacity = int32_t(grown);
        m_bucketBits = -1;
    }
    return true;
}

void CSecDic::SortIfNeeded() {
    if (m_sortedCount >= m_count) return;
    SortEntries(m_index, uint32_t(m_count));
    m_sortedCount = m_count;
    m_bucketBits = -1;
}

void CSecDic::Append(const SecRecord* record) {
    m_index[m_count++] = {record, record->key[0]};
    m_bucketBits = -1;
}

const uint32_t* CSecDic::Buckets() const {
    return reinterpret_cast<const uint32_t*>(m_index + m_capacity) - ((std::size_t(1) << m_bucketBits) + 1);
}

// A binary search over a large index misses the cache at nearly every step.
// Keys are digests, so their first words spread evenly: a bucket per few
// entries narrows a search to a cache line or two. The index's unused slots
// hold the buckets, so that searching never needs memory of its own.
void CSecDic::PrepareSearch() {
    SortIfNeeded();
    if (m_bucketBits >= 0) return;
    constexpr int kEntriesPerBucket = 4;
    constexpr int kFewestBucketBits = 6;
    constexpr int kMostBucketBits = 24;
    int bits = 0;
    while (bits < kMostBucketBits && (int64_t(kEntriesPerBucket) << (bits + 1)) <= m_count) ++bits;
    const std::size_t room = sizeof(SecIndexEntry) * std::size_t(m_capacity - m_count);
    while (bits >= kFewestBucketBits && sizeof(uint32_t) * ((std::size_t(1) << bits) + 1) > room) --bits;
    if (bits < kFewestBucketBits) {
        m_bucketBits = 0;
        return;
    }
    m_bucketBits = bits;
    auto* buckets = const_cast<uint32_t*>(Buckets());
    const int shift = 32 - bits;
    const uint32_t last = uint32_t(1) << bits;
    int32_t i = 0;
    for (uint32_t b = 0; b <= last; ++b) {
        while (i < m_count && (m_index[i].firstKeyWord >> shift) < b) ++i;
        buckets[b] = uint32_t(i);
    }
}

int32_t CSecDic::Find(const uint32_t key[4]) const {
    int32_t lo = 0, hi = m_count;
    if (m_bucketBits > 0) {
        const uint32_t* buckets = Buckets();
        const uint32_t b = key[0] >> (32 - m_bucketBits);
        lo = int32_t(buckets[b]);
        hi = int32_t(buckets[b + 1]);
    }
    // The first entry not below key.
    const int32_t end = hi;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (CompareWithEntry(key, m_index[mid]) > 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == end || CompareWithEntry(key, m_index[lo]) != 0) return -1;
    const int32_t first = lo;
    int32_t last = first;
    while (last + 1 < m_count && CompareWithEntry(key, m_index[last + 1]) == 0) ++last;
    if (first == last) return first;
    // Of equal keys, the one a plain binary search over the whole index meets
    // first, as lookups have always answered: only positions decide it.
    lo = 0;
    hi = m_count;
    for (;;) {
        int32_t mid = lo + (hi - lo) / 2;
        if (mid < first) {
            lo = mid + 1;
        } else if (mid > last) {
            hi = mid;
        } else {
            return mid;
        }
    }
}

int32_t CSecDic::Add(const void* source, int32_t sourceLen, const void* translation, int32_t translationLen) {
    if (BadPair(source, sourceLen, translation, translationLen)) return kSecBadArgument;
    SecSourceKeys keys;
    DeriveSecSourceKeys(source, sourceLen, &keys);
    SecRecord* record = BuildRecord(keys, translation, translationLen);
    if (record == nullptr) return kSecOutOfMemory;
    int32_t stored = StoredBytes(record);
    if (stored > INT32_MAX - m_totalBytes || !GrowIfFull()) {
        DropNewRecord(record);
        return kSecOutOfMemory;
    }
    Append(record);
    m_totalBytes += stored;
    return m_count;
}

int32_t CSecDic::Lookup(const void* source, int32_t sourceLen, void* out, int32_t capacity) {
    if (source == nullptr || sourceLen < 0) return kSecBadArgument;
    SecSourceKeys keys;
    DeriveSecSourceKeys(source, sourceLen, &keys);
    return LookupKeys(keys, out, capacity);
}

void CSecDic::Sort() { PrepareSearch(); }

int32_t CSecDic::LookupKeys(const SecSourceKeys& keys, void* out, int32_t capacity) {
    PrepareSearch();
    int32_t slot = Find(keys.lookup);
    if (slot < 0) return kSecNotFound;

    const SecRecord* record = m_index[slot].record;
    int32_t payloadBytes = SecPayloadBytes(record->length);
    if (out == nullptr) return payloadBytes;
    if (capacity < payloadBytes) return kSecBufferTooSmall;
    if (payloadBytes == 0) return record->length;

    auto* plain = static_cast<uint8_t*>(out);
    std::memcpy(plain, record->Payload(), std::size_t(payloadBytes));
    Aes128Schedule schedule;
    Aes128ExpandKey(keys.aesKey, &schedule);
    Cfb128Decrypt(&schedule, keys.iv, plain, std::size_t(payloadBytes));
    return record->length;
}

int32_t CSecDic::Replace(const void* source, int32_t sourceLen, const void* translation,
                         int32_t translationLen) {
    if (BadPair(source, sourceLen, translation, translationLen)) return kSecBadArgument;
    PrepareSearch();
    SecSourceKeys keys;
    DeriveSecSourceKeys(source, sourceLen, &keys);
    int32_t found = Find(keys.lookup);
    if (found < 0) return kSecNotFound;

    SecRecord* record = BuildRecord(keys, translation, translationLen);
    if (record == nullptr) return kSecOutOfMemory;

    int32_t first = found, last = found;
    while (first > 0 && CompareWithEntry(keys.lookup, m_index[first - 1]) == 0) --first;
    while (last + 1 < m_count && CompareWithEntry(keys.lookup, m_index[last + 1]) == 0) ++last;
    int64_t total = m_totalBytes;
    for (int32_t i = first; i <= last; ++i) {
        total += StoredBytes(record) - StoredBytes(m_index[i].record);
    }
    if (total > INT32_MAX) {
        DropNewRecord(record);
        return kSecOutOfMemory;
    }
    for (int32_t i = first; i <= last; ++i) m_index[i].record = record;
    m_totalBytes = int32_t(total);
    return m_count;
}

int32_t CSecDic::LoadImage(const void* image, int32_t size) {
    if (image == nullptr || size < 0) return kSecBadArgument;
    if (size == 0) return 0;
    auto* copy = static_cast<uint8_t*>(SecAllocate(std::size_t(size)));
    if (copy == nullptr) return kSecOutOfMemory;
    std::memcpy(copy, image, std::size_t(size));

    const int32_t countBefore = m_count;
    const int32_t totalBefore = m_totalBytes;
    auto withdraw = [&]() {
        m_count = countBefore;
        m_totalBytes = totalBefore;
        SecRelease(copy);
        return kSecOutOfMemory;
    };

    int32_t offset = 0, remaining = size, taken = 0;
    bool ascending = true;
    const SecRecord* previous = nullptr;
    while (remaining >= kSecRecordHeaderBytes) {
        auto* record = reinterpret_cast<SecRecord*>(copy + offset);
        // A negative length can never be stored; taking one would let Lookup
        // hand a negative length back as if it were a result code.
        const auto stored = int32_t(SecImageRecordBytes(copy + offset, uint64_t(remaining)));
        if (stored == 0) break;
        if (stored > INT32_MAX - m_totalBytes || !GrowIfFull()) return withdraw();
        if (previous != nullptr && CompareSecKeys(previous->key, record->key) > 0) ascending = false;
        previous = record;
        Append(record);
        m_totalBytes += stored;
        ++taken;
        offset += stored;
        remaining -= stored;
    }
    if (taken == 0) {
        SecRelease(copy);
        return 0;
    }

    auto* chunk = static_cast<ImageChunk*>(SecAllocate(sizeof(ImageChunk)));
    if (chunk == nullptr) return withdraw();
    chunk->block = copy;
    chunk->next = m_chunks;
    m_chunks = chunk;
    // An image into an empty dictionary is searchable at once when its keys
    // ascend; one that is out of order is sorted by the next query instead.
    if (countBefore == 0 && ascending) m_sortedCount = m_count;
    return taken;
}

int32_t CSecDic::SaveImage(void* out, int32_t capacity) {
    if (out == nullptr) return m_totalBytes;
    if (capacity < 0) return kSecBadArgument;
    SortIfNeeded();
    auto* dest = static_cast<uint8_t*>(out);
    int32_t written = 0;
    for (int32_t i = 0; i < m_count; ++i) {
        const SecRecord* record = m_index[i].record;
        int32_t stored = StoredBytes(record);
        if (capacity - written < stored) return kSecBufferTooSmall;
        std::memcpy(dest + written, record, std::size_t(stored));
        written += stored;
    }
    return written;
}
