// Helpers shared by the dictionary's tests.
#ifndef QORVAN_SECDIC_SECDIC_TEST_UTIL_H
#define QORVAN_SECDIC_SECDIC_TEST_UTIL_H

#include <memory>
#include <string>
#include <vector>

#include "sec_record.h"
#include "secdic.h"

using DicPtr = std::unique_ptr<ISecDic>;

inline DicPtr NewDic() { return DicPtr(CreateSecDic()); }

inline int32_t Add(ISecDic* dic, const std::string& source, const std::string& translation) {
    return dic->Add(source.data(), int32_t(source.size()), translation.data(), int32_t(translation.size()));
}

inline int32_t Replace(ISecDic* dic, const std::string& source, const std::string& translation) {
    return dic->Replace(source.data(), int32_t(source.size()), translation.data(),
                        int32_t(translation.size()));
}

// What Find gives for a source the dictionary does not hold.
constexpr char kMissing[] = "<missing>";

// The translation, or kMissing / "<error N>".
inline std::string Find(ISecDic* dic, const std::string& source) {
    std::vector<char> out(4096);
    int32_t n = dic->Lookup(source.data(), int32_t(source.size()), out.data(), int32_t(out.size()));
    if (n == kSecNotFound) return kMissing;
    if (n < 0) return "<error " + std::to_string(n) + ">";
    return std::string(out.data(), std::size_t(n));
}

inline std::vector<uint8_t> Save(ISecDic* dic) {
    std::vector<uint8_t> image(std::size_t(dic->SaveImage(nullptr, 0)));
    int32_t written = dic->SaveImage(image.data(), int32_t(image.size()));
    image.resize(written < 0 ? 0 : std::size_t(written));
    return image;
}

inline int32_t Load(ISecDic* dic, const std::vector<uint8_t>& image) {
    static const uint8_t kNothing = 0;
    return dic->LoadImage(image.empty() ? &kNothing : image.data(), int32_t(image.size()));
}

// Splits an image into its records (header and payload), as the reader walks
// it: up to where the reader would stop.
template <typename Bytes>
std::vector<Bytes> ImageRecords(const Bytes& image) {
    std::vector<Bytes> records;
    const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
    std::size_t at = 0;
    while (const int64_t size = SecImageRecordBytes(bytes + at, uint64_t(image.size() - at))) {
        records.emplace_back(image.begin() + long(at), image.begin() + long(at + std::size_t(size)));
        at += std::size_t(size);
    }
    return records;
}

#endif
