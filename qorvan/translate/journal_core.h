// The journal of lines without translation (text_jp.txt): every such line once
// per place in the script, in the comparison text format with an empty
// translation line, so translators fill it in and feed it straight back.
//
// File layout: UTF-8, CR LF line ends, pieces appended as they happen:
//
//   byte order mark      EF BB BF                          when the file is empty at open
//   run header           "\r\n; ■YYYY-MM-DD hh:mm:ss■\r\n\r\n"   at every open (%4d-%02d-...)
//   script-name comment  "; NAME\r\n\r\n"                  before a record whose script differs
//   record               "○NNNN○" KEY "\r\n●NNNN●\r\n\r\n"  NNNN = counter, %04d, 0..9999
//
// KEY is the UTF-8 source line followed by its 66-byte context signature.
// ■ is U+25A0, ○ U+25CB (E2 97 8B), ● U+25CF (E2 97 8F). Header and comment
// lines start with ';' and so are comments to the comparison text reader.
//
// Each write is one whole piece, appended in one write call: the byte order
// mark with the run header, and a record with the script-name comment before
// it. A record is thus in the file the moment it is made, and records of game
// processes sharing the folder never interleave. After a write that failed
// (a full disk may take part of a piece), the next piece begins with CR LF.
#ifndef QORVAN_TRANSLATE_JOURNAL_CORE_H
#define QORVAN_TRANSLATE_JOURNAL_CORE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "journal_file.h"

constexpr char kJournalFileName[] = "text_jp.txt";
// Priming reads whole lines of up to this many bytes, line end included: any
// record line the journal writes, with room to spare for tabs added by hand.
// A longer line cannot hold a key the lookup makes, and is skipped whole.
constexpr int kJournalPrimeLineBytes = 4096;
constexpr int kJournalCounterLimit = 9999;
constexpr int kScriptNameChars = 15;
constexpr int kJournalMinKeyBytes = 70;  // 4 bytes of text and the signature

class SeenKeySet;
// The one owner of a set: deleting it gives every block back to the allocator.
using SeenKeySetPtr = std::unique_ptr<SeenKeySet>;

// The set of keys the journal holds: exact byte-wise equality. Its memory
// comes through the dictionary's allocation seam (sec_alloc.h), so tests can
// fail any allocation. Allocation failures never throw; a key that cannot be
// stored is simply not remembered.
class SeenKeySet {
public:
    static SeenKeySetPtr Create();  // empty when it cannot be allocated
    ~SeenKeySet();
    SeenKeySet(const SeenKeySet&) = delete;
    SeenKeySet& operator=(const SeenKeySet&) = delete;
    static void* operator new(std::size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    bool Contains(const char* key, std::size_t len) const;
    // False when the key was present already.
    bool Insert(const char* key, std::size_t len);
    int32_t Count() const { return count_; }

private:
    struct Slot;
    SeenKeySet() = default;
    // The slot holding the key, or the free slot where it belongs.
    Slot* SlotFor(const char* key, std::size_t len, uint32_t hash) const;
    bool Grow();
    // Copies the key into the blocks; its reference, or 0 when it cannot.
    uint32_t StoreKey(const char* key, std::size_t len);
    const char* KeyAt(uint32_t ref) const;

    Slot* slots_ = nullptr;  // open addressing; a power of two, never full
    uint32_t slotCount_ = 0;
    int32_t count_ = 0;
    char** blocks_ = nullptr;  // the stored keys' blocks, oldest first
    uint32_t blockCount_ = 0;
    uint32_t blockCapacity_ = 0;
    std::size_t blockUsed_ = 0;  // bytes taken in the newest
};

// Adds the key of every source line in the stream, read from where it stands.
// Lines longer than kJournalPrimeLineBytes - 1 bytes add nothing.
void PrimeSeenKeys(std::FILE* file, SeenKeySet* keys);

struct JournalTime {
    int year, month, day, hour, minute, second;
};

// The local time as the run header shows it: "YYYY-MM-DD hh:mm:ss".
constexpr std::size_t kJournalTimeBytes = 32;
void FormatJournalTime(const JournalTime& time, char (&out)[kJournalTimeBytes]);

// Appends all the bytes at the file's end, or returns false: the journal
// file's own AppendJournalFile, or what a test puts in its place.
using JournalAppend = bool (*)(JournalFile* file, const char* bytes, std::size_t len);

// The numbering and script naming of a file's records, carried on for the
// life of the process: the journal's, and the flag file's.
//
// A piece whose write fails leaves the series as if it had not been asked
// for: the counter stays, and the script-name comment is written again before
// the next record. As a failed write may have left part of its piece, the
// next piece starts on a line of its own.
struct RecordSeries {
    int32_t counter;                            // printed in the next record's marks
    char lastScriptName[kScriptNameChars + 1];  // of the last script-name comment written
    bool lineOpen;                              // the last write failed: the file may end inside a line
    JournalAppend append;                       // null: AppendJournalFile
};

// One record and what stands right above it.
struct RecordText {
    const char* key;  // the source line's text: the key, signature included
    std::size_t keyLen;
    const char* translation;  // the translation line's text
    std::size_t translationLen;
    const char* comment;  // a comment line put directly above the record ("; " + comment), or null
};

// Appends, in one write: a byte order mark and a line end when asked, the script-name
// comment when scriptName (null: not known) differs from the last one named,
// the comment, and the record numbered by the series. False when the piece
// did not get to the file whole; the series then stays as it was, but that
// the next piece starts on a line of its own and names its script.
bool AppendRecord(JournalFile* file, RecordSeries* series, const char* scriptName, const RecordText& text,
                  bool byteOrderMark);

struct JournalState : RecordSeries {  // JournalCounter, LastScriptName
    JournalFile* file;       // null until the file opened
    SeenKeySetPtr seenKeys;  // SeenKeys; null while the journal is off
};

// Opens (or reopens) the journal at path: primes SeenKeys from the file,
// writes the byte order mark into an empty file, then the run header. When the
// file cannot be opened, a journal already open stays as it is.
void JournalOpen(JournalState* journal, const char* path, const JournalTime& now);

// Gives the current script's name into name (kScriptNameChars + 1 bytes) and
// returns it, or null when it is not known.
using ScriptNameSource = const char* (*)(char* name);

// Appends the key (len bytes: text and signature) unless it is too short, pure
// ASCII or already there. A key whose record did not get to the file is not
// remembered: the next miss of its line writes it.
void JournalWrite(JournalState* journal, const char* key, int32_t len, ScriptNameSource scriptName);

// Closes the file and frees SeenKeys; the counter and the last name carry on.
void JournalClose(JournalState* journal);

inline int32_t JournalKeyCount(const JournalState& journal) {
    return journal.seenKeys != nullptr ? journal.seenKeys->Count() : 0;
}

#endif
