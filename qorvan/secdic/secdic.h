// The secure dictionary: translation pairs stored encrypted under keys derived
// from the SHA-256 digest of the source, so a translation can be read only by
// presenting its exact source bytes. Byte strings come with explicit lengths;
// nothing handed in is kept. Results are counts or lengths, or a SecResult.
#ifndef QORVAN_SECDIC_SECDIC_H
#define QORVAN_SECDIC_SECDIC_H

#include <cstdint>

// <windows.h> defines LoadImage as a macro; the operation keeps its name.
#ifdef LoadImage
#undef LoadImage
#endif

enum SecResult : int32_t {
    kSecNotFound = -1,
    kSecBufferTooSmall = -2,
    kSecBadArgument = -4,
    kSecOutOfMemory = -5,
};

constexpr int32_t kSecInitialSlots = 0x40000;

// What a lookup needs of a source: the keys its digest derives. A caller
// asking several dictionaries for one source derives them once.
struct SecSourceKeys {
    uint32_t lookup[4];
    uint8_t aesKey[16];
    uint8_t iv[16];
};

// sourceLen must not be negative.
void DeriveSecSourceKeys(const void* source, int32_t sourceLen, SecSourceKeys* keys);


class ISecDic {
public:
    // Back to empty. Keeps the memory a load writes into (the index, of at
    // least kSecInitialSlots slots, and the blocks records are packed into)
    // for the next load; the dictionary releases it when it goes.
    virtual void Reset() = 0;
    virtual int32_t GetCount() = 0;
    // Appends an entry, even when the source is present already. New count,
    // kSecBadArgument or kSecOutOfMemory (then nothing changed).
    virtual int32_t Add(const void* source, int32_t sourceLen, const void* translation,
                        int32_t translationLen) = 0;
    // Decrypts into out the translation padded with zeros to a multiple of 4
    // bytes, and returns its unpadded length. With out null, returns the padded
    // size the buffer needs. out may overlap source.
    virtual int32_t Lookup(const void* source, int32_t sourceLen, void* out, int32_t capacity) = 0;
    // Lookup of the source these keys were derived from; out may overlap it.
    virtual int32_t LookupKeys(const SecSourceKeys& keys, void* out, int32_t capacity) = 0;
    // Puts the entries in key order for the searches to come; a lookup sorts
    // by itself whenever it has to.
    virtual void Sort() = 0;
    // Takes over a copy of an image; returns the number of records taken.
    virtual int32_t LoadImage(const void* image, int32_t size) = 0;
    // Writes every record in key order; with out null, returns the size needed.
    virtual int32_t SaveImage(void* out, int32_t capacity) = 0;
    // Gives every entry with this source the new translation. Count, or
    // kSecNotFound when the source is absent (nothing is added).
    virtual int32_t Replace(const void* source, int32_t sourceLen, const void* translation,
                            int32_t translationLen) = 0;
    virtual ~ISecDic() {}
};

// A new, empty dictionary, or null when it cannot be allocated.
ISecDic* CreateSecDic();

#endif
