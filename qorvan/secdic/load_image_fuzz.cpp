// Arbitrary bytes as an image, loaded into an empty or a filled dictionary,
// then queried, replaced into and saved; the saved image must load back whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "secdic.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

const char* const kSources[] = {"", "abc", "a line of text", "\x82\xa0\x82\xa2"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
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
