// The stored record of the secure dictionary and the dictionary image file.
//
// Record (SecRecord), 20 + P bytes, every multi-byte field little-endian:
//
//   offset  size  field
//   0       16    key: words k0 k1 k2 k3 (unsigned 32-bit)
//   16      4     length: L, the translation's byte count (signed 32-bit)
//   20      P     payload: AES-128 CFB-128 ciphertext of the translation
//                 followed by P - L zero bytes; P = (L + 3) & ~3
//
// With D = SHA-256(source) read as eight big-endian words H0..H7:
//   key      = (H0^H4, H1^H5, H2^H6, H3^H7)
//   AES key  = H4 H5 H6 H7 as little-endian words (16 bytes)
//   CFB IV   = H0 H1 H2 H3 as little-endian words (16 bytes)
// Keys order as the tuple (k0, k1, k2, k3) of unsigned words, k0 first: not as
// a byte string, because the words are stored little-endian.
//
// Image file (mes_chs.bin, mes_chs_save.bin): records back to back from offset
// 0 in ascending key order, with no header, count, checksum or trailer. Every
// record is a multiple of 4 bytes long, so every record starts 4-aligned. A
// reader stops at the first record whose P is negative or runs past the end;
// fewer than 20 bytes left over are ignored. A 0-byte file holds no records.
#ifndef QORVAN_SECDIC_SEC_RECORD_H
#define QORVAN_SECDIC_SEC_RECORD_H

#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "records are used in place, so the host must be little-endian like the file");

struct SecRecord {
    uint32_t key[4];
    int32_t length;
    // P payload bytes follow.

    uint8_t* Payload() { return reinterpret_cast<uint8_t*>(this) + sizeof(SecRecord); }
    const uint8_t* Payload() const { return reinterpret_cast<const uint8_t*>(this) + sizeof(SecRecord); }
};

constexpr int32_t kSecRecordHeaderBytes = 20;
constexpr int32_t kSecRecordKeyOffset = 0;
constexpr int32_t kSecRecordKeyWords = 4;
constexpr int32_t kSecRecordLengthOffset = 16;
static_assert(sizeof(SecRecord) == kSecRecordHeaderBytes, "the record header is packed by layout");
static_assert(offsetof(SecRecord, length) == kSecRecordLengthOffset, "the length field where the format puts it");

// P for a translation of length L, in 32-bit two's complement as the image
// reader computes it: negative for lengths that cannot be stored.
inline int32_t SecPayloadBytes(int32_t length) {
    return int32_t((uint32_t(length) + 3u) & ~3u);
}

// The image walk, for the store's reader and every tool that reads an image:
// the bytes the record starting at `header` takes (header and payload) when
// `remaining` bytes of the image start there, or 0 where a reader stops (fewer
// than 20 bytes left, a negative length or payload, a payload past the end).
// Only the record's 20 header bytes are read.
inline int64_t SecImageRecordBytes(const uint8_t* header, uint64_t remaining) {
    if (remaining < uint64_t(kSecRecordHeaderBytes)) return 0;
    int32_t length;
    std::memcpy(&length, header + kSecRecordLengthOffset, sizeof length);
    const int32_t payload = SecPayloadBytes(length);
    if (length < 0 || payload < 0 || uint64_t(payload) > remaining - uint64_t(kSecRecordHeaderBytes)) return 0;
    return int64_t(kSecRecordHeaderBytes) + payload;
}

// -1, 0 or 1 as key a orders before, with or after key b.
inline int CompareSecKeys(const uint32_t a[4], const uint32_t b[4]) {
    for (int i = 0; i < 4; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

#endif
