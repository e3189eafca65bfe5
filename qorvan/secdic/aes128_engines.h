// The engines behind the AES-128 and CFB-128 front end, one file each. Each
// engine provides the same four operations with the contracts of aes128.h and
// cfb128.h. Internal to the cipher.
#ifndef QORVAN_SECDIC_AES128_ENGINES_H
#define QORVAN_SECDIC_AES128_ENGINES_H

#include <cstddef>
#include <cstdint>

#include "aes128.h"
#include "x86_features.h"

// aes128_enc.cpp and cfb128_portable.cpp.
void Aes128ExpandKeyPortable(const uint8_t key[kAes128KeyBytes], Aes128Schedule* schedule);
void Aes128EncryptBlockPortable(const Aes128Schedule* schedule, const uint8_t in[kAesBlockBytes],
                                uint8_t out[kAesBlockBytes]);
void Cfb128EncryptPortable(const Aes128Schedule* schedule, const uint8_t iv[kAesBlockBytes], uint8_t* data,
                           std::size_t len);
void Cfb128DecryptPortable(const Aes128Schedule* schedule, const uint8_t iv[kAesBlockBytes], uint8_t* data,
                           std::size_t len);

#ifdef QORVAN_X86
// aes128_x86ni.cpp: the AES instructions (AES-NI) with SSE2, used only where
// X86HasAesInstructions().
void Aes128ExpandKeyAesNi(const uint8_t key[kAes128KeyBytes], Aes128Schedule* schedule);
void Aes128EncryptBlockAesNi(const Aes128Schedule* schedule, const uint8_t in[kAesBlockBytes],
                             uint8_t out[kAesBlockBytes]);
void Cfb128EncryptAesNi(const Aes128Schedule* schedule, const uint8_t iv[kAesBlockBytes], uint8_t* data,
                        std::size_t len);
void Cfb128DecryptAesNi(const Aes128Schedule* schedule, const uint8_t iv[kAesBlockBytes], uint8_t* data,
                        std::size_t len);
#endif

#endif
