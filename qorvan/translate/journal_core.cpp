#include "journal_core.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "comparison_text.h"
#include "sec_alloc.h"
#include "translation_lookup.h"

namespace {

inline uint32_t Rotl32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Every byte counts, in two lanes of 32-bit words (the game's process is
// 32-bit) that run side by side: each word mixed in by multiply and rotate,
// which keeps keys of one length apart in at least one lane, the length in the
// seed, then both lanes folded and avalanched so that the low bits, which pick
// the slot, depend on every byte.
uint32_t SeenKeyHash(const char* key, std::size_t len) {
    uint32_t a = 0x9747B28Cu, b = 0x6A09E667u ^ uint32_t(len);
    auto step = [&a, &b](const char* words) {
        uint32_t w[2];
        std::memcpy(w, words, sizeof w);
        a = Rotl32((a ^ w[0]) * 0xCC9E2D51u, 15);
        b = Rotl32((b ^ w[1]) * 0x1B873593u, 13);
    };
    std::size_t at = 0;
    for (; at + 8 <= len; at += 8) step(key + at);
    char last[8] = {};
    std::memcpy(last, key + at, len - at);
    step(last);
    uint32_t hash = a ^ Rotl32(b, 16);
    hash = (hash ^ (hash >> 16)) * 0x85EBCA6Bu;
    hash = (hash ^ (hash >> 13)) * 0xC2B2AE35u;
    return hash ^ (hash >> 16);
}

constexpr uint32_t kFirstSlotCount = 1024;

// Keys are copied into blocks of this size, a key larger than that into a
// block of its own, and released only with the set: no allocation or header
// per key. A key's reference is 1 + its block's number and its offset in
// 4-byte units, so that a slot is two 32-bit words on every platform.
constexpr int kRefOffsetBits = 14;
constexpr std::size_t kKeyBlockBytes = std::size_t(4) << kRefOffsetBits;
constexpr uint32_t kMostKeyBlocks = UINT32_MAX >> kRefOffsetBits;

// A stored key: its length as a 32-bit word, then its bytes, 4-aligned.
inline uint32_t StoredLength(const char* stored) {
    uint32_t len;
    std::memcpy(&len, stored, sizeof len);
    return len;
}

inline std::size_t StoredBytes(std::size_t len) { return (sizeof(uint32_t) + len + 3) & ~std::size_t(3); }

}  // namespace

struct SeenKeySet::Slot {
    uint32_t hash;
    uint32_t ref;  // 0: free
};

void* SeenKeySet::operator new(std::size_t bytes) noexcept { return SecAllocate(bytes); }

void SeenKeySet::operator delete(void* block) noexcept { SecRelease(block); }

SeenKeySetPtr SeenKeySet::Create() {
    SeenKeySetPtr set(new SeenKeySet);
    if (set != nullptr && !set->Grow()) set.reset();
    return set;
}

SeenKeySet::~SeenKeySet() {
    SecRelease(slots_);
    for (uint32_t b = 0; b < blockCount_; ++b) SecRelease(blocks_[b]);
    SecRelease(blocks_);
}

const char* SeenKeySet::KeyAt(uint32_t ref) const {
    const uint32_t at = ref - 1;
    return blocks_[at >> kRefOffsetBits] + (std::size_t(at & ((1u << kRefOffsetBits) - 1)) << 2);
}

SeenKeySet::Slot* SeenKeySet::SlotFor(const char* key, std::size_t len, uint32_t hash) const {
    const uint32_t mask = slotCount_ - 1;
    for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
        Slot* slot = &slots_[i];
        if (slot->ref == 0) return slot;
        if (slot->hash != hash) continue;
        const char* stored = KeyAt(slot->ref);
        if (StoredLength(stored) == len && std::memcmp(stored + sizeof(uint32_t), key, len) == 0) return slot;
    }
}

bool SeenKeySet::Grow() {
    if (slotCount_ > UINT32_MAX / 2 / sizeof(Slot)) return false;
    const uint32_t grown = slotCount_ == 0 ? kFirstSlotCount : slotCount_ * 2;
    auto* slots = static_cast<Slot*>(SecAllocate(sizeof(Slot) * grown));
    if (slots == nullptr) return false;
    std::memset(slots, 0, sizeof(Slot) * grown);
    for (uint32_t i = 0; i < slotCount_; ++i) {
        if (slots_[i].ref == 0) continue;
        uint32_t at = slots_[i].hash & (grown - 1);
        while (slots[at].ref != 0) at = (at + 1) & (grown - 1);
        slots[at] = slots_[i];
    }
    SecRelease(slots_);
    slots_ = slots;
    slotCount_ = grown;
    return true;
}

uint32_t SeenKeySet::StoreKey(const char* key, std::size_t len) {
    if (len > UINT32_MAX - kKeyBlockBytes) return 0;
    const std::size_t need = StoredBytes(len);
    if (blockCount_ == 0 || blockUsed_ + need > kKeyBlockBytes) {
        if (blockCount_ == kMostKeyBlocks) return 0;
        if (blockCount_ == blockCapacity_) {
            const uint32_t grown = blockCapacity_ == 0 ? 64 : blockCapacity_ * 2;
            auto* blocks = static_cast<char**>(SecAllocate(sizeof(char*) * grown));
            if (blocks == nullptr) return 0;
            if (blockCount_ > 0) std::memcpy(blocks, blocks_, sizeof(char*) * blockCount_);
            SecRelease(blocks_);
            blocks_ = blocks;
            blockCapacity_ = grown;
        }
        char* block = static_cast<char*>(SecAllocate(need > kKeyBlockBytes ? need : kKeyBlockBytes));
        if (block == nullptr) return 0;
        blocks_[blockCount_++] = block;
        blockUsed_ = 0;
    }
    const uint32_t ref = ((blockCount_ - 1) << kRefOffsetBits | uint32_t(blockUsed_ >> 2)) + 1;
    char* stored = blocks_[blockCount_ - 1] + blockUsed_;
    blockUsed_ += need;
    const uint32_t len32 = uint32_t(len);
    std::memcpy(stored, &len32, sizeof len32);
    std::memcpy(stored + sizeof len32, key, len);
    return ref;
}

bool SeenKeySet::Contains(const char* key, std::size_t len) const {
    return SlotFor(key, len, SeenKeyHash(key, len))->ref != 0;
}

bool SeenKeySet::Insert(const char* key, std::size_t len) {
    const uint32_t hash = SeenKeyHash(key, len);
    Slot* slot = SlotFor(key, len, hash);
    if (slot->ref != 0) return false;
    // At most three quarters full keeps probes short. Without room for a
    // larger table the set fills up to its last free slot, which ends every probe.
    if (uint32_t(count_) + 1 > slotCount_ / 4 * 3) {
        if (Grow()) {
            slot = SlotFor(key, len, hash);
        } else if (uint32_t(count_) + 2 > slotCount_) {
            return true;
        }
    }
    const uint32_t ref = StoreKey(key, len);
    if (ref == 0) return true;
    slot->hash = hash;
    slot->ref = ref;
    ++count_;
    return true;
}

void PrimeSeenKeys(std::FILE* file, SeenKeySet* keys) {
    char line[kJournalPrimeLineBytes];
    // fgets tells no length (a line may hold NULs): a full buffer shows in its
    // second-last byte, which a shorter read leaves at 0 or ends with LF.
    char& full = line[kJournalPrimeLineBytes - 2];
    bool inLongLine = false;
    for (full = '\0'; std::fgets(line, sizeof line, file) != nullptr; full = '\0') {
        const bool cut = full != '\0' && full != '\n';
        const bool skip = inLongLine || cut;
        inLongLine = cut;
        if (skip || line[0] == ';') continue;
        // A byte order mark stays: a source line right behind one is not primed.
        std::string_view content = WithoutLineEnd(line);
        const std::size_t prefix = kMarkPrefixBytes;
        if (content.size() <= prefix) continue;
        content = WithoutTrailingTabs(content);
        if (std::memcmp(line, kSourceMark, kMarkBytes) != 0 || content.size() < prefix) continue;
        keys->Insert(line + prefix, content.size() - prefix);
    }
}

void JournalClose(JournalState* journal) {
    if (journal->file != nullptr) {
        CloseJournalFile(journal->file);
        journal->file = nullptr;
    }
    journal->seenKeys.reset();
}

namespace {

constexpr std::size_t kHeaderBytes = 64;
// All of a piece but its key, translation and comment: the byte order mark,
// the script-name comment, the comment's marker, both prefixes, the line ends,
// and the NUL snprintf adds.
constexpr std::size_t kRecordFrameBytes = 64;
constexpr char kLineEnd[] = "\r\n";
constexpr std::size_t kLineEndBytes = 2;
static_assert(kRecordFrameBytes > kLineEndBytes + kByteOrderMarkBytes + 2 + 4 + kScriptNameChars + 4 + 4 +
                                      2 * kMarkPrefixBytes + 6 + 1,
              "room for the frame, and a line end in front");
static_assert(kJournalPrimeLineBytes > kMarkPrefixBytes + kKeyBufferBytes + 2, "every record line is primed");

std::size_t Put(char* out, const char* bytes, std::size_t len) {
    std::memcpy(out, bytes, len);
    return len;
}

// Appends one piece, starting it on a line of its own when an earlier write
// may have left a line open (the piece's room holds the line end in front);
// false when it did not all get there. A piece that begins a file (with its
// byte order mark) needs no line end.
bool AppendPiece(RecordSeries* series, JournalFile* file, char* piece, std::size_t len, bool beginsFile) {
    if (series->lineOpen && !beginsFile) {
        std::memmove(piece + kLineEndBytes, piece, len);
        std::memcpy(piece, kLineEnd, kLineEndBytes);
        len += kLineEndBytes;
    }
    const JournalAppend append = series->append != nullptr ? series->append : AppendJournalFile;
    series->lineOpen = !append(file, piece, len);
    return !series->lineOpen;
}

// The piece into out, which has room for the key, the translation, the
// comment and kRecordFrameBytes; returns the bytes written.
std::size_t FormatRecord(char* out, bool byteOrderMark, const char* name, int32_t counter, const RecordText& text,
                         std::size_t commentLen) {
    std::size_t at = 0;
    if (byteOrderMark) {
        // On a line of its own, as the journal's: a reader that looks for a
        // comment at a line's start finds the script's name.
        at += Put(out, kByteOrderMark, kByteOrderMarkBytes);
        at += Put(out + at, "\r\n", 2);
    }
    if (name != nullptr) at += std::size_t(std::snprintf(out + at, kRecordFrameBytes, "; %s\r\n\r\n", name));
    if (text.comment != nullptr) {
        at += Put(out + at, "; ", 2);
        at += Put(out + at, text.comment, commentLen);
        at += Put(out + at, "\r\n", 2);
    }
    PutMarkPrefix(out + at, kSourceMark, int(counter));
    at += kMarkPrefixBytes;
    at += Put(out + at, text.key, text.keyLen);
    at += Put(out + at, "\r\n", 2);
    PutMarkPrefix(out + at, kTranslationMark, int(counter));
    at += kMarkPrefixBytes;
    at += Put(out + at, text.translation, text.translationLen);
    at += Put(out + at, "\r\n\r\n", 4);
    return at;
}

}  // namespace

void JournalOpen(JournalState* journal, const char* path, const JournalTime& now) {
    JournalFile* file = OpenJournalFile(path);
    if (file == nullptr) return;
    // Writes go straight to the file, so the set is primed from every record
    // made so far, by this process or another.
    std::FILE* reader = std::fopen(path, "rb");
    if (reader == nullptr) {
        CloseJournalFile(file);
        return;
    }
    SeenKeySetPtr keys = SeenKeySet::Create();
    if (keys != nullptr) PrimeSeenKeys(reader, keys.get());
    const bool empty = std::fseek(reader, 0, SEEK_END) == 0 && std::ftell(reader) == 0;
    std::fclose(reader);

    char header[kLineEndBytes + kHeaderBytes];
    std::size_t len = 0;
    if (empty) {
        std::memcpy(header, kByteOrderMark, kByteOrderMarkBytes);
        len = kByteOrderMarkBytes;
    }
    char time[kJournalTimeBytes];
    FormatJournalTime(now, time);
    len += std::size_t(std::snprintf(header + len, kHeaderBytes - len, "\r\n; \xE2\x96\xA0%s\xE2\x96\xA0\r\n\r\n", time));
    JournalClose(journal);
    journal->file = file;
    journal->seenKeys = std::move(keys);
    AppendPiece(journal, file, header, std::min(len, kHeaderBytes - 1), empty);
}

void JournalWrite(JournalState* journal, const char* key, int32_t len, ScriptNameSource scriptName) {
    if (journal->seenKeys == nullptr || len < kJournalMinKeyBytes) return;
    bool ascii = true;
    for (int32_t i = 0; i < len && ascii; ++i) ascii = uint8_t(key[i]) < 0x80;
    if (ascii || journal->seenKeys->Contains(key, std::size_t(len))) return;

    char name[kScriptNameChars + 1];
    const char* current = scriptName != nullptr ? scriptName(name) : nullptr;
    if (AppendRecord(journal->file, journal, current, {key, std::size_t(len), "", 0, nullptr}, false)) {
        journal->seenKeys->Insert(key, std::size_t(len));
    }
}

void FormatJournalTime(const JournalTime& time, char (&out)[kJournalTimeBytes]) {
    std::snprintf(out, sizeof out, "%4d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                  time.minute, time.second);
}

bool AppendRecord(JournalFile* file, RecordSeries* series, const char* scriptName, const RecordText& text,
                  bool byteOrderMark) {
    const bool named = scriptName != nullptr && std::strncmp(scriptName, series->lastScriptName, kScriptNameChars) != 0;
    char comment[kScriptNameChars + 1];
    if (named) {
        std::strncpy(comment, scriptName, kScriptNameChars);
        comment[kScriptNameChars] = '\0';
    }
    const std::size_t commentLen = text.comment != nullptr ? std::strlen(text.comment) : 0;
    char local[kKeyBufferBytes + kRecordFrameBytes];
    const std::size_t capacity = text.keyLen + text.translationLen + commentLen + kRecordFrameBytes;
    // Records larger than the journal's own come only from other callers.
    char* record = capacity <= sizeof local ? local : static_cast<char*>(std::malloc(capacity));
    if (record == nullptr) return false;
    const std::size_t bytes =
        FormatRecord(record, byteOrderMark, named ? comment : nullptr, series->counter, text, commentLen);
    const bool written = AppendPiece(series, file, record, bytes, byteOrderMark);
    if (record != local) std::free(record);
    if (!written) {
        // Whatever part of the script-name comment got there, the next record repeats it.
        series->lastScriptName[0] = '\0';
        return false;
    }
    if (named) std::memcpy(series->lastScriptName, comment, sizeof comment);
    if (++series->counter > kJournalCounterLimit) series->counter = 0;
    return true;
}
