#ifndef QORVAN_SECDIC_CSECDIC_H
#define QORVAN_SECDIC_CSECDIC_H

#include <cstddef>
#include <cstdint>

#include "record_arena.h"
#include "sec_record.h"
#include "secdic.h"

// The index holds each record's first key word beside its address, so that
// sorting and searching read a record only when first words tie. No entry
// owns its record: records lie in the arena or in an adopted image block, and
// after Replace several entries share one.
struct SecIndexEntry {
    const SecRecord* record;
    uint32_t firstKeyWord;
};

struct ImageChunk {
    void* block;
    ImageChunk* next;
};

class CSecDic final : public ISecDic {
public:
    CSecDic();
    void Reset() override;
    int32_t GetCount() override;
    int32_t Add(const void* source, int32_t sourceLen, const void* translation,
                int32_t translationLen) override;
    int32_t Lookup(const void* source, int32_t sourceLen, void* out, int32_t capacity) override;
    int32_t LookupKeys(const SecSourceKeys& keys, void* out, int32_t capacity) override;
    void Sort() override;
    int32_t LoadImage(const void* image, int32_t size) override;
    int32_t SaveImage(void* out, int32_t capacity) override;
    int32_t Replace(const void* source, int32_t sourceLen, const void* translation,
                    int32_t translationLen) override;
    ~CSecDic() override;

    // The object itself comes from the dictionary's allocator too.
    static void* operator new(std::size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    int32_t Capacity() const { return m_capacity; }
    bool IsSorted() const { return m_sortedCount == m_count; }

private:
    void ReleaseImages();
    bool GrowIfFull();
    void SortIfNeeded();
    // Sorts, and lays out the buckets when there are none.
    void PrepareSearch();
    const uint32_t* Buckets() const;
    // Slot holding key, or -1.
    int32_t Find(const uint32_t key[4]) const;
    void Append(const SecRecord* record);
    // A new record in the arena, or null when it cannot be made.
    SecRecord* BuildRecord(const SecSourceKeys& keys, const void* translation, int32_t translationLen);
    void DropNewRecord(SecRecord* record);

    SecIndexEntry* m_index;
    int32_t m_capacity;
    int32_t m_count;
    int32_t m_sortedCount;
    int32_t m_totalBytes;
    ImageChunk* m_chunks;
    RecordArena m_records;
    // The sorted index in 2^m_bucketBits buckets by first key word: bucket b
    // starts at entry Buckets()[b]. They lie in the index's unused slots, which
    // new entries overwrite. 0: none (too few entries, or no room); -1: none
    // laid out since the index last changed.
    int m_bucketBits;
};

#endif
