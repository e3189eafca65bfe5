// Arbitrary bytes as an image, loaded into an empty or a filled dictionary,
// then queried, replaced into and saved; the saved image must load back whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <sanitizer/allocator_interface.h>

#include "csecdic.h"
#include "sec_alloc.h"
#include "secdic.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace {

// Every run creates dictionaries with a fresh index of several hundred KiB,
// and a sanitizer maps and clears each such block anew: slower than the work
// under test by far. Indexes of that size are recycled here instead, poisoned
// while parked so that a use after release is still caught.
constexpr std::size_t kIndexBytes = sizeof(SecIndexEntry) * kSecInitialSlots;
void* g_parked[4];

void* RecyclingAllocate(std::size_t bytes) {
    if (bytes == kIndexBytes) {
        for (void*& block : g_parked) {
            if (block != nullptr) {
                void* reused = block;
                block = nullptr;
                ASAN_UNPOISON_MEMORY_REGION(reused, kIndexBytes);
                return reused;
            }
        }
    }
    return std::malloc(bytes);
}

void RecyclingRelease(void* block) {
    if (block == nullptr) return;
    if (__sanitizer_get_allocated_size(block) == kIndexBytes) {
        for (void*& slot : g_parked) {
            if (slot == nullptr) {
                ASAN_POISON_MEMORY_REGION(block, kIndexBytes);
                slot = block;
                return;
            }
        }
    }
    std::free(block);
}

// Record blocks small enough that the few records each run builds take
// several, and cost the sanitizer little to map.
constexpr std::size_t kRecordBlockBytes = 256;
const SecAllocator kRecycling = {RecyclingAllocate, RecyclingRelease, kRecordBlockBytes};

void Check(bool condition) {
    if (!condition) std::abort();
}

const char* const kSources[] = {"", "abc", "a line of text", "\x82\xa0\x82\xa2"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    SetSecAllocator(&kRecycling);
    ISecDic* dic = CreateSecDic();
    if (dic == nullptr) return 0;
    // The first byte chooses whether the image meets entries already present.
    if (data[0] & 1) {
        for (const char* s : kSources) dic->Add(s, int32_t(__builtin_strlen(s)), "x", 1);
    }
    int32_t before = dic->GetCount();
    int32_t taken = dic->LoadImage(data + 1, int32_t(size - 1));
    Check(taken >= 0 && dic->GetCount() == before + taken);

    uint8_t out[64];
    for (const char* s : kSources) {
        int32_t len = int32_t(__builtin_strlen(s));
        int32_t need = dic->Lookup(s, len, nullptr, 0);
        Check(need == kSecNotFound || need >= 0);
        int32_t got = dic->Lookup(s, len, out, sizeof out);
        Check(got == kSecNotFound || got == kSecBufferTooSmall || (got >= 0 && got <= need));
        dic->Replace(s, len, "replacement", 11);
    }

    int32_t total = dic->SaveImage(nullptr, 0);
    Check(total >= 0);
    std::vector<uint8_t> image(std::size_t(total) + 1);
    Check(dic->SaveImage(image.data(), total) == total);
    ISecDic* again = CreateSecDic();
    if (again != nullptr) {
        Check(again->LoadImage(image.data(), total) == dic->GetCount());
        Check(again->SaveImage(nullptr, 0) == total);
        delete again;
    }
    delete dic;
    return 0;
}
