// CFB-128 mode (NIST SP 800-38A, segment size 128) over AES-128. A short last
// segment is XORed with the leading bytes of its keystream block, so any length
// works and the ciphertext is as long as the plaintext.
#ifndef QORVAN_SECDIC_CFB128_H
#define QORVAN_SECDIC_CFB128_H

#include <cstddef>
#include <cstdint>

#include "aes128.h"

void Cfb128Encrypt(const Aes128Schedule* schedule, const uint8_t iv[kAesBlockBytes], uint8_t* data,
                   std::size_t len);
void Cfb128Decrypt(const Aes128Schedule* schedule, const uint8_t iv[kAesBlockBytes], uint8_t* data,
                   std::size_t len);

#endif
