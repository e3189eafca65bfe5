/*
 * Reads a 32-bit PE file held in memory into a PeImage and answers questions about it. ReadPeImage
 * goes through the headers and fills the section table before the imports and exports, because the
 * RVAs in those are turned into file offsets by searching the sections. The lookups then work on
 * that PeImage; ReadPeVersion also needs the same bytes it was read from, since the offsets were
 * checked against those and are not checked again. A failed read comes back as a status with a
 * message for people, and stops at the first failure.
 */
#include "pe_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "byte_order.h"

namespace {

constexpr uint16_t kDosMagic = 0x5A4D;  // "MZ"
constexpr uint8_t kPeSignature[kPeSignatureBytes] = {'P', 'E', 0, 0};
constexpr uint32_t kDosHeaderBytes = 64;

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// Bounded reads of the file; every failure is the result to give back.
class Reader {
public:
    Reader(const uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    // Written with a subtraction because offset + count could overflow: in a file of 100 bytes,
    // offset 90 with count 20 gives 20 <= 10 and is refused. U16, U32 and At check nothing, so a
    // caller first needs this test or an offset from RvaToFileOffset.
    bool Has(uint64_t offset, uint64_t count) const { return offset <= size_ && count <= size_ - offset; }
    uint16_t U16(uint64_t offset) const { return LoadLe16(bytes_ + offset); }
    uint32_t U32(uint64_t offset) const { return LoadLe32(bytes_ + offset); }
    const uint8_t* At(uint64_t offset) const { return bytes_ + offset; }
    std::size_t Size() const { return size_; }

private:
    const uint8_t* bytes_;
    std::size_t size_;
};

PeReadResult Fail(PeStatus status, const std::string& message) { return {status, message}; }

PeReadResult Truncated(const char* what, uint64_t end, std::size_t size) {
    return Fail(PeStatus::kTruncated,
                std::string(what) + " ends at byte " + std::to_string(end) + ", the file has " + std::to_string(size));
}

// The NUL-terminated string at rva, in the file, at most kPeMaxNameBytes long.
bool ReadName(const Reader& file, const PeImage& image, uint32_t rva, std::string* name, uint32_t* fileOffset,
              PeReadResult* error, const char* what) {
    const std::optional<uint32_t> start = RvaToFileOffset(image, rva);
    if (!start) {
        *error = Fail(PeStatus::kMalformed, std::string(what) + " at RVA " + Hex(rva) + " lies in no section's bytes");
        return false;
    }
    // The name must end inside the bytes that map its first one.
    const PeSection* section = SectionOfRva(image, rva);
    uint64_t limit = file.Size();
    if (section != nullptr) {
        limit = std::min<uint64_t>(limit, uint64_t(section->rawOffset) + section->rawSize);
    } else {
        limit = std::min<uint64_t>(limit, image.sizeOfHeaders);
    }
    // The extra 1 leaves room for the terminator: a name of exactly kPeMaxNameBytes characters
    // followed by a zero is accepted, one character more is refused.
    const uint64_t end = std::min<uint64_t>(limit, uint64_t(*start) + kPeMaxNameBytes + 1);
    const void* nul = std::memchr(file.At(*start), 0, std::size_t(end - *start));
    if (nul == nullptr) {
        *error = Fail(PeStatus::kMalformed,
                      std::string(what) + " at RVA " + Hex(rva) + " has no end within " +
                          std::to_string(kPeMaxNameBytes) + " bytes of its section");
        return false;
    }
    name->assign(reinterpret_cast<const char*>(file.At(*start)),
                 std::size_t(static_cast<const uint8_t*>(nul) - file.At(*start)));
    if (fileOffset != nullptr) *fileOffset = *start;
    return true;
}

// The 4-byte word at rva, which must lie in the file.
bool ReadWord(const Reader& file, const PeImage& image, uint32_t rva, uint32_t* word, PeReadResult* error,
              const char* what) {
    const std::optional<uint32_t> at = RvaToFileOffset(image, rva, 4);
    if (!at) {
        *error = Fail(PeStatus::kMalformed, std::string(what) + " at RVA " + Hex(rva) + " lies in no section's bytes");
        return false;
    }
    *word = file.U32(*at);
    return true;
}

// Walks the import descriptors until an empty one, and for each DLL its lookup table and its
// import address table side by side. A DLL is appended once all its functions are read, so on
// failure `image` keeps the DLLs before the damaged one. An image with no import directory
// succeeds with none.
bool ReadImports(const Reader& file, PeImage* image, PeReadResult* error) {
    const PeDirectory directory = image->directories[kPeImportDirectory];
    if (directory.rva == 0) return true;
    std::size_t functions = 0;
    for (uint64_t index = 0;; ++index) {
        // Computed in 64 bits so that an RVA past 4 GiB is seen and refused instead of wrapping to
        // a low address.
        const uint64_t descriptorRva = directory.rva + index * kPeImportDescriptorBytes;
        const std::optional<uint32_t> at =
            descriptorRva > UINT32_MAX ? std::nullopt : RvaToFileOffset(*image, uint32_t(descriptorRva), kPeImportDescriptorBytes);
        if (!at) {
            *error = Fail(PeStatus::kMalformed, "import descriptor " + std::to_string(index) + " at RVA " +
                                                    Hex(descriptorRva) + " lies in no section's bytes");
            return false;
        }
        PeImportedDll dll;
        const uint32_t originalFirstThunk = file.U32(*at + kPeImportOriginalFirstThunk);
        dll.nameRva = file.U32(*at + kPeImportName);
        dll.iatRva = file.U32(*at + kPeImportFirstThunk);
        // The list has no count: a descriptor lacking a name or an address table ends it. This
        // comes before the limit below, so exactly kPeMaxImportedDlls DLLs followed by the end
        // mark are still accepted.
        if (dll.nameRva == 0 || dll.iatRva == 0) return true;
        if (index == kPeMaxImportedDlls) {
            *error = Fail(PeStatus::kMalformed, "the import directory names more than " +
                                                    std::to_string(kPeMaxImportedDlls) + " DLLs");
            return false;
        }
        // An image may leave out the lookup table. In the file the address table then holds the
        // same entries, which the loader later overwrites with addresses.
        dll.lookupRva = originalFirstThunk != 0 ? originalFirstThunk : dll.iatRva;
        if (!ReadName(file, *image, dll.nameRva, &dll.name, &dll.nameFileOffset, error, "an imported DLL's name")) {
            return false;
        }
        // What is imported comes from the lookup table, where its address will be stored from the
        // address table. With an iatRva of 0x6E2C0 the third entry gets slot 0x6E2C0 + 2 * 4 =
        // 0x6E2C8.
        for (uint64_t entry = 0;; ++entry) {
            const uint64_t lookupRva = dll.lookupRva + entry * 4;
            const uint64_t iatRva = dll.iatRva + entry * 4;
            if (lookupRva > UINT32_MAX || iatRva > UINT32_MAX) {
                *error = Fail(PeStatus::kMalformed, "the imports of " + dll.name + " run past 4 GiB");
                return false;
            }
            uint32_t thunk;
            if (!ReadWord(file, *image, uint32_t(lookupRva), &thunk, error, "an import lookup entry")) return false;
            if (thunk == 0) break;
            if (++functions > kPeMaxImports) {
                *error = Fail(PeStatus::kMalformed, "more than " + std::to_string(kPeMaxImports) + " imports");
                return false;
            }
            PeImport function{};
            function.iatRva = uint32_t(iatRva);
            function.byOrdinal = (thunk & kPeThunkOrdinalFlag) != 0;
            if (function.byOrdinal) {
                function.ordinal = uint16_t(thunk);
            } else {
                // Without the flag the entry is the RVA of a 2-byte hint with the name right after
                // it. The top bit is clear here, so thunk + 2 cannot overflow.
                const std::optional<uint32_t> hint = RvaToFileOffset(*image, thunk, 2);
                if (!hint) {
                    *error = Fail(PeStatus::kMalformed, "an import of " + dll.name + " names a function at RVA " +
                                                            Hex(thunk) + ", in no section's bytes");
                    return false;
                }
                function.hint = file.U16(*hint);
                if (!ReadName(file, *image, thunk + 2, &function.name, &function.nameFileOffset, error,
                              "an imported function's name")) {
                    return false;
                }
            }
            dll.functions.push_back(std::move(function));
        }
        image->imports.push_back(std::move(dll));
    }
}

// Builds the export list from three tables: addresses by entry, names, and for each name the
// number of the entry it belongs to. The names are gathered first, so that one pass over the
// addresses can then give each entry its ordinal and its name.
bool ReadExports(const Reader& file, PeImage* image, PeReadResult* error) {
    const PeDirectory directory = image->directories[kPeExportDirectory];
    if (directory.rva == 0) return true;
    const std::optional<uint32_t> at = RvaToFileOffset(*image, directory.rva, kPeExportDirectoryBytes);
    if (!at) {
        *error = Fail(PeStatus::kMalformed, "the export directory at RVA " + Hex(directory.rva) +
                                                " lies in no section's bytes");
        return false;
    }
    const uint32_t base = file.U32(*at + kPeExportBase);
    const uint32_t count = file.U32(*at + kPeExportFunctionCount);
    const uint32_t nameCount = file.U32(*at + kPeExportNameCount);
    const uint32_t functions = file.U32(*at + kPeExportFunctions);
    const uint32_t names = file.U32(*at + kPeExportNames);
    const uint32_t nameOrdinals = file.U32(*at + kPeExportNameOrdinals);
    // Checked before `count` sizes a vector, as the number comes straight from the file. More
    // names than functions is refused too, so an entry with two names passes only where another
    // has none.
    if (count > kPeMaxExports || nameCount > count) {
        *error = Fail(PeStatus::kMalformed, "the export directory claims " + std::to_string(count) + " functions and " +
                                                std::to_string(nameCount) + " names");
        return false;
    }
    std::vector<std::string> nameOf(count);
    for (uint32_t i = 0; i < nameCount; ++i) {
        uint32_t nameRva;
        if (!ReadWord(file, *image, names + 4 * i, &nameRva, error, "an export's name entry")) return false;
        const std::optional<uint32_t> ordinalAt = RvaToFileOffset(*image, nameOrdinals + 2 * i, 2);
        if (!ordinalAt) {
            *error = Fail(PeStatus::kMalformed, "an export's ordinal entry lies in no section's bytes");
            return false;
        }
        const uint16_t index = file.U16(*ordinalAt);
        std::string name;
        if (!ReadName(file, *image, nameRva, &name, nullptr, error, "an export's name")) return false;
        if (index >= count) {
            *error = Fail(PeStatus::kMalformed, "the export " + name + " names entry " + std::to_string(index) +
                                                    " of " + std::to_string(count));
            return false;
        }
        // When several names lead to one entry, the last of them stays.
        nameOf[index] = std::move(name);
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t rva;
        if (!ReadWord(file, *image, functions + 4 * i, &rva, error, "an export's address")) return false;
        // An address of 0 is a gap in the ordinals. It is left out, but `i` goes on counting, so
        // the entries after it keep their ordinals.
        if (rva == 0) continue;
        if (uint64_t(base) + i > UINT16_MAX) {
            *error = Fail(PeStatus::kMalformed, "an export's ordinal exceeds 65535");
            return false;
        }
        // With base 5, entry 2 gets ordinal 7. The name stays empty for an export known by ordinal
        // alone.
        image->exports.push_back({uint16_t(base + i), rva, std::move(nameOf[i])});
    }
    return true;
}

// UTF-16LE units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8Of(const uint8_t* units, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t c = LoadLe16(units + 2 * i);
        // A high surrogate is joined with the low one after it: 0xD83D, 0xDE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. The test of i + 1 keeps the look ahead inside the units.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
            const uint32_t low = LoadLe16(units + 2 * (i + 1));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        if (c < 0x80) {
            text += char(c);
        } else if (c < 0x800) {
            text += char(0xC0 | c >> 6);
            text += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += char(0xE0 | c >> 12);
            text += char(0x80 | (c >> 6 & 0x3F));
            text += char(0x80 | (c & 0x3F));
        } else {
            text += char(0xF0 | c >> 18);
            text += char(0x80 | (c >> 12 & 0x3F));
            text += char(0x80 | (c >> 6 & 0x3F));
            text += char(0x80 | (c & 0x3F));
        }
    }
    return text;
}

constexpr uint64_t Align4(uint64_t at) { return (at + 3) & ~uint64_t(3); }

// One block of a version resource, inside [start, end) of the resource's bytes.
struct VersionBlock {
    std::string key;
    uint16_t type;
    uint64_t value, valueEnd;     // the value's bytes as wValueLength gives them, clipped to the block
    uint64_t children, end;       // the children run to the block's end
};

// Reads a block's header, its key and the bounds of its value and children, all as offsets from
// `data`. `start` must not exceed `end`. The bounds it returns are clipped to the block, and the
// block lies inside [start, end), so a walk over the children cannot leave the parent.
bool ReadVersionBlock(const uint8_t* data, uint64_t start, uint64_t end, VersionBlock* block, std::string* error) {
    if (end - start < kVersionBlockKey) {
        *error = "a block at byte " + std::to_string(start) + " of the version resource is cut short";
        return false;
    }
    const uint16_t length = LoadLe16(data + start + kVersionBlockLength);
    // The length counts the block from its own header on. Refusing one shorter than the header
    // also makes each block move the walk forward; a length of 0 would keep ForEachVersionChild in
    // place for ever.
    if (length < kVersionBlockKey || length > end - start) {
        *error = "a block at byte " + std::to_string(start) + " of the version resource claims " +
                 std::to_string(length) + " bytes, " + std::to_string(end - start) + " are left";
        return false;
    }
    block->end = start + length;
    block->type = LoadLe16(data + start + kVersionBlockType);
    uint64_t at = start + kVersionBlockKey;
    while (at + 2 <= block->end && LoadLe16(data + at) != 0) at += 2;
    if (at + 2 > block->end) {
        *error = "a key at byte " + std::to_string(start) + " of the version resource has no end";
        return false;
    }
    block->key = Utf8Of(data + start + kVersionBlockKey, std::size_t(at - start - kVersionBlockKey) / 2);
    block->value = std::min(Align4(at + 2), block->end);
    const uint64_t valueUnits = LoadLe16(data + start + kVersionBlockValueLength);
    // For text the length counts 16-bit units, for binary data bytes: a length of 5 spans 10 bytes
    // or 5.
    const uint64_t valueBytes = block->type == kVersionBlockText ? 2 * valueUnits : valueUnits;
    block->valueEnd = std::min(block->value + valueBytes, block->end);
    block->children = std::min(Align4(block->valueEnd), block->end);
    return true;
}

// Walks the children of `parent`, calling visit(child) for each; false at the
// first damaged block or when visit says so.
template <typename Visit>
bool ForEachVersionChild(const uint8_t* data, const VersionBlock& parent, std::string* error, Visit visit) {
    // The gap after a child is skipped by rounding its end up. That may pass parent.end when the
    // last child is not padded, which ends the loop just as reaching it does.
    for (uint64_t at = parent.children; at < parent.end;) {
        VersionBlock child;
        if (!ReadVersionBlock(data, at, parent.end, &child, error)) return false;
        if (!visit(child)) return false;
        at = Align4(child.end);
    }
    return true;
}

// The `count` bytes at `offset` from the resource directory's start, in the file.
std::optional<uint32_t> ResourceBytes(const PeImage& image, uint64_t offset, uint32_t count) {
    const uint64_t rva = image.directories[kPeResourceDirectory].rva + offset;
    if (rva > UINT32_MAX) return std::nullopt;
    return RvaToFileOffset(image, uint32_t(rva), count);
}

// The bytes of the first resource of `type` (its first name, its first
// language), or kAbsent when the image has none.
PeVersionResult FindResource(const uint8_t* bytes, const PeImage& image, uint16_t type, PeDirectory* found) {
    *found = {};
    if (image.directories[kPeResourceDirectory].rva == 0) return {PeVersionStatus::kAbsent, ""};
    const auto damaged = [](const std::string& why) { return PeVersionResult{PeVersionStatus::kDamaged, why}; };
    uint64_t directory = 0;
    // Three levels: type, name, language; a data entry below the last.
    for (int level = 0; level < 3; ++level) {
        const std::optional<uint32_t> at = ResourceBytes(image, directory, kPeResourceDirectoryBytes);
        if (!at) return damaged("a resource directory at offset " + Hex(directory) + " lies in no section's bytes");
        const uint32_t count = uint32_t(LoadLe16(bytes + *at + kPeResourceNamedCount)) +
                               LoadLe16(bytes + *at + kPeResourceIdCount);
        if (count == 0) return {PeVersionStatus::kAbsent, ""};
        const std::optional<uint32_t> entries =
            ResourceBytes(image, directory + kPeResourceDirectoryBytes, count * kPeResourceEntryBytes);
        if (!entries) {
            return damaged("the " + std::to_string(count) + " entries of a resource directory run out of its section");
        }
        std::optional<uint32_t> data;
        for (uint32_t i = 0; i < count && !data; ++i) {
            // A named type has the top bit set in its name field, so it never equals a 16-bit
            // `type`.
            const uint8_t* entry = bytes + *entries + i * kPeResourceEntryBytes;
            // The type is matched by its ID; below it the first entry serves.
            if (level == 0 && LoadLe32(entry + kPeResourceEntryName) != type) continue;
            data = LoadLe32(entry + kPeResourceEntryData);
        }
        if (!data) return {PeVersionStatus::kAbsent, ""};
        const bool subdirectory = (*data & kPeResourceHighBit) != 0;
        // Levels 0 and 1 must lead to another directory and level 2 to a data entry. The descent
        // ends after three steps even where an offset points back at a directory already seen.
        if (subdirectory != (level < 2)) {
            return damaged(std::string("a resource ") + (subdirectory ? "subdirectory" : "data entry") +
                           " at level " + std::to_string(level + 1) + " of 3");
        }
        directory = *data & ~kPeResourceHighBit;
    }
    const std::optional<uint32_t> entry = ResourceBytes(image, directory, kPeResourceDataEntryBytes);
    if (!entry) return damaged("a resource data entry at offset " + Hex(directory) + " lies in no section's bytes");
    found->rva = LoadLe32(bytes + *entry + kPeResourceDataRva);
    found->size = LoadLe32(bytes + *entry + kPeResourceDataSize);
    // Size 0 needs its own test, because RvaToFileOffset takes a count of 0 as 1.
    if (found->size == 0 || !RvaToFileOffset(image, found->rva, found->size)) {
        return damaged("the resource's " + std::to_string(found->size) + " bytes at RVA " + Hex(found->rva) +
                       " lie in no section's bytes");
    }
    return {PeVersionStatus::kFound, ""};
}

}  // namespace

// Finds the version resource, checks its root block, takes the two numeric versions from the fixed
// part and the strings from the first string table. `bytes` must be the file that `image` was read
// from. `info` is reset first and holds something only when the result is kFound.
PeVersionResult ReadPeVersion(const uint8_t* bytes, const PeImage& image, PeVersionInfo* info) {
    *info = PeVersionInfo();
    PeDirectory resource;
    const PeVersionResult found = FindResource(bytes, image, kPeResourceTypeVersion, &resource);
    if (found.status != PeVersionStatus::kFound) return found;
    // Dereferenced without a test: FindResource returns kFound only after this same lookup has
    // succeeded.
    const uint8_t* data = bytes + *RvaToFileOffset(image, resource.rva, resource.size);
    // A damaged resource gives nothing: strings read before the damage are no version.
    const auto damaged = [info](const std::string& why) {
        *info = PeVersionInfo();
        return PeVersionResult{PeVersionStatus::kDamaged, "the version resource: " + why};
    };
    std::string error;
    VersionBlock root;
    if (!ReadVersionBlock(data, 0, resource.size, &root, &error)) return damaged(error);
    if (root.key != "VS_VERSION_INFO") return damaged("its root is \"" + root.key + "\", not VS_VERSION_INFO");
    // The size is tested first, so the signature is read only when the whole fixed part is there.
    if (root.valueEnd - root.value < kVersionFixedInfoBytes ||
        LoadLe32(data + root.value + kVersionFixedSignatureField) != kVersionFixedSignature) {
        return damaged("no fixed file information (signature 0xFEEF04BD)");
    }
    // Each version is two 32-bit words holding two parts each, the higher part on top: 0x00010002
    // and 0x00030004 give 1, 2, 3, 4.
    for (int half = 0; half < 2; ++half) {
        const uint64_t at = root.value + (half == 0 ? kVersionFixedFileVersion : kVersionFixedProductVersion);
        uint16_t* version = half == 0 ? info->fileVersion : info->productVersion;
        const uint32_t high = LoadLe32(data + at + kVersionHighWord), low = LoadLe32(data + at + kVersionLowWord);
        version[0] = uint16_t(high >> 16);
        version[1] = uint16_t(high);
        version[2] = uint16_t(low >> 16);
        version[3] = uint16_t(low);
    }
    // Set when the first string table is entered. Later tables, such as those of other languages,
    // are passed over, so strings of two tables are not mixed.
    bool table = false;
    const bool walked = ForEachVersionChild(data, root, &error, [&](const VersionBlock& child) {
        if (child.key != "StringFileInfo" || table) return true;
        return ForEachVersionChild(data, child, &error, [&](const VersionBlock& strings) {
            if (table) return true;
            table = true;
            return ForEachVersionChild(data, strings, &error, [&](const VersionBlock& string) {
                if (info->strings.size() == kPeMaxVersionStrings) {
                    // The message is set here because a visit that returns false reports nothing
                    // by itself, and `error` is what goes into the result.
                    error = "more than " + std::to_string(kPeMaxVersionStrings) + " strings";
                    return false;
                }
                // The value runs to its NUL or the block's end: linkers
                // disagree whether wValueLength counts units or bytes.
                uint64_t end = string.value;
                while (end + 2 <= string.end && LoadLe16(data + end) != 0) end += 2;
                info->strings.emplace_back(string.key, Utf8Of(data + string.value, std::size_t(end - string.value) / 2));
                return true;
            });
        });
    });
    if (!walked) return damaged(error);
    return {PeVersionStatus::kFound, ""};
}

std::string PeVersionInfo::String(const char* key) const {
    for (const auto& string : strings) {
        if (string.first == key) return string.second;
    }
    return "";
}

// Leaves out the fourth part: 1, 2, 3, 4 becomes "1.2.3".
std::string VersionText(const uint16_t (&version)[4]) {
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]);
}

PeReadResult ReadPeImage(const uint8_t* bytes, std::size_t size, PeImage* image) {
    *image = PeImage();
    const Reader file(bytes, size);
    if (!file.Has(0, 2) || file.U16(0) != kDosMagic) return Fail(PeStatus::kNotPe, "no MZ header");
    if (!file.Has(0, kDosHeaderBytes)) return Truncated("the DOS header", kDosHeaderBytes, size);
    const uint32_t peOffset = file.U32(kPeNewHeaderOffsetField);
    const uint64_t fileHeader = uint64_t(peOffset) + kPeSignatureBytes;
    if (!file.Has(peOffset, kPeSignatureBytes)) return Truncated("the PE header", fileHeader, size);
    if (std::memcmp(file.At(peOffset), kPeSignature, kPeSignatureBytes) != 0) {
        return Fail(PeStatus::kNotPe, "no PE signature at byte " + std::to_string(peOffset) + " (a DOS program?)");
    }
    if (!file.Has(fileHeader, kPeFileHeaderBytes)) {
        return Truncated("the file header", fileHeader + kPeFileHeaderBytes, size);
    }
    image->machine = file.U16(fileHeader + kPeFileHeaderMachine);
    const uint16_t sectionCount = file.U16(fileHeader + kPeFileHeaderSectionCount);
    const uint16_t optionalBytes = file.U16(fileHeader + kPeFileHeaderOptionalBytes);
    image->fileCharacteristics = file.U16(fileHeader + kPeFileHeaderCharacteristics);
    const uint64_t optional = fileHeader + kPeFileHeaderBytes;
    if (!file.Has(optional, 2)) return Truncated("the optional header", optional + 2, size);
    image->magic = file.U16(optional + kPeOptionalHeaderMagic);
    if (image->magic == kPeMagic32Plus) return Fail(PeStatus::kPe32Plus, "a 64-bit (PE32+) image");
    if (image->magic != kPeMagic32) {
        return Fail(PeStatus::kMalformed, "unknown optional header magic " + Hex(image->magic));
    }
    if (optionalBytes < kPeDataDirectoriesOffset) {
        return Fail(PeStatus::kMalformed, "an optional header of " + std::to_string(optionalBytes) +
                                              " bytes, too short for PE32");
    }
    if (!file.Has(optional, optionalBytes)) return Truncated("the optional header", optional + optionalBytes, size);
    image->imageBase = file.U32(optional + kPeOptionalHeaderImageBase);
    image->sizeOfImage = file.U32(optional + kPeOptionalHeaderSizeOfImage);
    image->sizeOfHeaders = file.U32(optional + kPeOptionalHeaderSizeOfHeaders);
    image->checksumFileOffset = uint32_t(optional + kPeOptionalHeaderCheckSum);
    image->checksum = file.U32(image->checksumFileOffset);
    image->dllCharacteristics = file.U16(optional + kPeOptionalHeaderDllCharacteristics);
    // RVAs below SizeOfHeaders map to themselves: all of them must be in the file.
    if (!file.Has(0, image->sizeOfHeaders)) return Truncated("the header area", image->sizeOfHeaders, size);
    // The smallest of three bounds: the count the header claims, the length of the array, and the
    // entries that fit in the optional header. With 16 claimed but room for 3, three are read and
    // the others stay as PeImage() left them.
    const uint32_t directoryCount = std::min<uint32_t>(
        {file.U32(optional + kPeOptionalHeaderDirectoryCount), kPeDataDirectoryCount,
         uint32_t((optionalBytes - kPeDataDirectoriesOffset) / kPeDataDirectoryBytes)});
    for (uint32_t i = 0; i < directoryCount; ++i) {
        const uint64_t at = optional + kPeDataDirectoriesOffset + kPeDataDirectoryBytes * i;
        image->directories[i] = {file.U32(at + kPeDataDirectoryRva), file.U32(at + kPeDataDirectorySize)};
    }
    const uint64_t sectionTable = optional + optionalBytes;
    const uint64_t sectionTableEnd = sectionTable + uint64_t(sectionCount) * kPeSectionHeaderBytes;
    if (!file.Has(sectionTable, sectionTableEnd - sectionTable)) {
        return Truncated("the section table", sectionTableEnd, size);
    }
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const uint64_t at = sectionTable + uint64_t(i) * kPeSectionHeaderBytes;
        PeSection section;
        const char* name = reinterpret_cast<const char*>(file.At(at));
        // The field is padded with zeros but has no terminator when the name fills it, so the
        // search is bounded by the field's size.
        section.name.assign(name, std::find(name, name + kPeSectionNameBytes, '\0'));
        section.virtualSize = file.U32(at + kPeSectionVirtualSize);
        section.virtualAddress = file.U32(at + kPeSectionVirtualAddress);
        section.rawSize = file.U32(at + kPeSectionRawSize);
        section.rawOffset = file.U32(at + kPeSectionRawOffset);
        section.characteristics = file.U32(at + kPeSectionCharacteristics);
        // A section with no raw data, such as one of zeros only, may hold any raw offset, so that
        // is not tested.
        if (section.rawSize != 0 && !file.Has(section.rawOffset, section.rawSize)) {
            return Truncated(("the bytes of section " + section.name).c_str(),
                             uint64_t(section.rawOffset) + section.rawSize, size);
        }
        image->sections.push_back(std::move(section));
    }
    PeReadResult result{PeStatus::kOk, ""};
    // The section table is complete here, which both readers need. Exports are read only when the
    // imports succeeded, so `result` holds the first failure; `image` then keeps what was read up
    // to it.
    if (ReadImports(file, image, &result)) ReadExports(file, image, &result);
    return result;
}

// Gives the first section in table order that covers rva, as a pointer into `image`. A virtual
// size of 0 falls back to the raw size. For a section at 0x1000 of size 0x500, 0x14FF is inside
// and 0x1500 is not.
const PeSection* SectionOfRva(const PeImage& image, uint32_t rva) {
    for (const PeSection& section : image.sections) {
        const uint32_t extent = section.virtualSize != 0 ? section.virtualSize : section.rawSize;
        if (rva >= section.virtualAddress && rva - section.virtualAddress < extent) return &section;
    }
    return nullptr;
}

// Succeeds only when all `count` bytes are in the file in one section, or in the headers. With a
// section at 0x1000 of virtual size 0x3000 and 0x200 raw bytes at 0x400, RVA 0x1010 gives 0x410; 4
// bytes at 0x11FE would end at 0x202 and give nothing, though the address is in the section.
std::optional<uint32_t> RvaToFileOffset(const PeImage& image, uint32_t rva, uint32_t count) {
    if (count == 0) count = 1;
    const PeSection* section = SectionOfRva(image, rva);
    if (section == nullptr) {
        if (uint64_t(rva) + count <= image.sizeOfHeaders) return rva;
        return std::nullopt;
    }
    const uint32_t inFile = section->virtualSize != 0 ? std::min(section->virtualSize, section->rawSize)
                                                      : section->rawSize;
    const uint32_t within = rva - section->virtualAddress;
    if (uint64_t(within) + count > inFile) return std::nullopt;
    return section->rawOffset + within;
}

// The reverse of RvaToFileOffset for one byte. Sections are tried before the headers, and an
// offset that lies in neither, such as padding after a section's mapped bytes, gives nothing.
std::optional<uint32_t> FileOffsetToRva(const PeImage& image, uint32_t offset) {
    for (const PeSection& section : image.sections) {
        const uint32_t inFile = section.virtualSize != 0 ? std::min(section.virtualSize, section.rawSize)
                                                         : section.rawSize;
        if (offset >= section.rawOffset && offset - section.rawOffset < inFile) {
            return section.virtualAddress + (offset - section.rawOffset);
        }
    }
    if (offset < image.sizeOfHeaders) return offset;
    return std::nullopt;
}

// Searches for the exact start of a slot: an address inside one finds nothing. The results point
// into `image`, so they last as long as its import list is unchanged; `dll` may be null and is
// left alone when there is no match.
const PeImport* ImportAtIat(const PeImage& image, uint32_t iatRva, const PeImportedDll** dll) {
    for (const PeImportedDll& imported : image.imports) {
        for (const PeImport& function : imported.functions) {
            if (function.iatRva != iatRva) continue;
            if (dll != nullptr) *dll = &imported;
            return &function;
        }
    }
    return nullptr;
}

// Folds ASCII letters only, whatever the locale: USER32.dll equals user32.dll. The lengths must
// agree, so a name without its extension is another name.
bool SameDllName(const std::string& a, const char* b) {
    const std::size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

const PeImportedDll* FindImportedDll(const PeImage& image, const char* dll) {
    for (const PeImportedDll& imported : image.imports) {
        if (SameDllName(imported.name, dll)) return &imported;
    }
    return nullptr;
}

// Moving needs both the dynamic base flag and relocations to apply. A relocation directory counts
// only when the file header does not mark relocations as stripped.
bool MayBeRelocated(const PeImage& image) {
    const bool relocations = image.directories[kPeBaseRelocationDirectory].size != 0 &&
                             (image.fileCharacteristics & kPeFileRelocsStripped) == 0;
    return (image.dllCharacteristics & kPeDllDynamicBase) != 0 && relocations;
}

// Adds the file up as 16-bit little-endian words with the carry folded back, then adds its length.
uint32_t PeChecksum(const uint8_t* bytes, std::size_t size, uint32_t checksumFileOffset) {
    // Bytes of the checksum field count as 0, so the result does not depend on the value stored
    // there. The byte past the end of a file of odd size counts as 0 too.
    const auto byteAt = [&](std::size_t at) -> uint32_t {
        if (at >= size || (at >= checksumFileOffset && at - checksumFileOffset < 4)) return 0;
        return bytes[at];
    };
    uint32_t sum = 0;
    for (std::size_t at = 0; at < size; at += 2) {
        sum += byteAt(at) | byteAt(at + 1) << 8;
        // Adds the carry back in, which keeps the sum within 16 bits: 0xFFFF + 0x0002 = 0x10001
        // becomes 0x0002.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return uint32_t(sum + size);
}
