// CFB-128 in portable C++, one block after the other on the portable cipher.
#include "aes128_engines.h"

#include <cstring>

namespace {

// Both directions feed the ciphertext segment back; they differ only in
// whether that segment is the input or the output of the XOR.
template <bool kEncrypt>
void Cfb128Portable(const Aes128Schedule* schedule, const uint8_t iv[kAesBlockBytes], uint8_t* data,
                    std::size_t len) {
    uint8_t feedback[kAesBlockBytes];
    std::memcpy(feedback, iv, kAesBlockBytes);
    while (len > 0) {
        std::size_t n = len < std::size_t(kAesBlockBytes) ? len : std::size_t(kAesBlockBytes);
        Aes128EncryptBlockPortable(schedule, feedback, feedback);
        for (std::size_t i = 0; i < n; ++i) {
            const uint8_t in = data[i];
            data[i] = in ^ feedback[i];
            feedback[i] = kEncrypt ? data[i] : in;
        }
        data += n;
        len -= n;
    }
}

}  // namespace

void Cfb128EncryptPortable(const Aes128Schedule* schedule, const uint8_t iv[kAesBlockBytes], uint8_t* data,
                           std::size_t len) {
    Cfb128Portable<true>(schedule, iv, data, len);
}

void Cfb128DecryptPortable(const Aes128Schedule* schedule, const uint8_t iv[kAesBlockBytes], uint8_t* data,
                           std::size_t len) {
    Cfb128Portable<false>(schedule, iv, data, len);
}
