/*
 * Answers what the game would show for a line, and whether journal keys have a translation now.
 * AskTheGame loads nothing itself: it runs the game's own lookup over filled dictionaries.
 * JournalLookup is the quick way for many keys: it works on the corpus index and a sorted table of
 * the image's keys and payload sizes, without decrypting translations. Where the corpus alone
 * cannot settle an answer, it goes back to the game's dictionaries for the whole batch.
 */
#include "folder/game_lookup.h"

#include <algorithm>
#include <cstring>

#include "comparison_text.h"
#include "dictionary_files.h"
#include "folder/image_walk.h"
#include "base/parallel_tasks.h"
#include "sec_record.h"
#include "base/utf8_path.h"

namespace qvdict::folder {

namespace fs = std::filesystem;

DicPtr LoadComparisonFiles(const fs::path& gameDir) {
    DicPtr dic(CreateSecDic());
    FillDictionaries(dic.get(), nullptr, base::Utf8Of(gameDir / ""), base::ReadFolderUtf8, base::OpenUtf8);
    return dic;
}

Dictionaries LoadDictionariesOf(const fs::path& gameDir) {
    Dictionaries dics{DicPtr(CreateSecDic()), DicPtr(CreateSecDic())};
    FillDictionaries(dics.text.get(), dics.image.get(), base::Utf8Of(gameDir / ""), base::ReadFolderUtf8,
                     base::OpenUtf8);
    return dics;
}

// A null signedBytes asks for a plain line. The signature's place in the key is then filled from a
// blank array, and the last argument of the lookup says that no signature was given.
Answer AskTheGame(const Dictionaries& dics, const std::string& text, const uint8_t* signedBytes) {
    Answer answer;
    char key[kKeyBufferBytes];
    const uint8_t none[kSignedBytes] = {};
    BuildLineKey(key, text.data(), int32_t(text.size()), signedBytes != nullptr ? signedBytes : none);
    // The one buffer carries the key in and the translation out, so the key is gone after a hit. A
    // negative length is a miss and leaves the translation empty.
    answer.length = LookupInOrder(dics.text.get(), dics.image.get(), key, int32_t(text.size()), &answer.step,
                                  signedBytes != nullptr);
    if (answer.length >= 0) answer.translation.assign(key, std::size_t(answer.length));
    return answer;
}

namespace {

// A key the journal writes: its text and whether it carries a signature the
// game writes; false when the game never asks it.
bool SplitKey(std::string_view key, std::string_view* text, uint8_t signedBytes[kSignedBytes], bool* isSigned) {
    // For a key shorter than a signature this wraps around, so it may be used only after the key
    // has proved to be signed.
    const std::size_t textLen = key.size() - kContextSignatureLength;
    // A key without a signature the game writes is asked as a plain text.
    *isSigned = HasContextSignature(key.data(), int32_t(key.size())) &&
                ParseContextSignature(key.data() + textLen, signedBytes);
    // The length limit is put to plain keys alone; a signed key is longer by its signature.
    if (!*isSigned && key.size() > std::size_t(kKeyTextBytes)) return false;
    *text = *isSigned ? key.substr(0, textLen) : key;
    return true;
}

}  // namespace

// A translation of length 0 counts as none, as does a key the game never asks.
bool TranslatedNow(const Dictionaries& dics, const std::string& key) {
    uint8_t signedBytes[kSignedBytes];
    std::string_view text;
    bool isSigned = false;
    if (!SplitKey(key, &text, signedBytes, &isSigned)) return false;
    return AskTheGame(dics, std::string(text), isSigned ? signedBytes : nullptr).length > 0;
}

JournalLookup::JournalLookup(const Corpus& corpus, const fs::path& gameDir) : corpus_(corpus), gameDir_(gameDir) {
    // Room for as many records as the image can hold, up to a modest many:
    // room never written takes no memory, and the table is not copied as it
    // grows. A larger image's table grows beyond it.
    constexpr uintmax_t kModestRecords = uintmax_t(1) << 22;
    std::error_code error;
    // On failure file_size gives the largest number, so the error must be looked at before the
    // size is used.
    const uintmax_t size = fs::file_size(gameDir / kImageFileName, error);
    if (!error) image_.reserve(std::size_t(std::min(size / uintmax_t(kSecRecordHeaderBytes), kModestRecords)));
    const ImageWalk walk = WalkImage(gameDir / kImageFileName, [this](const uint32_t key[4], int32_t length) {
        image_.push_back({{key[0], key[1], key[2], key[3]}, length});
    });
    // The game goes without an image it cannot read whole.
    if (!walk.readable || walk.tooLarge) image_ = {};
    // The duplicate check and the binary search both need the table in key order; an image already
    // in order is spared the sort.
    if (walk.outOfOrder != 0) {
        std::sort(image_.begin(), image_.end(), [](const ImageRecord& a, const ImageRecord& b) {
            return CompareSecKeys(a.key, b.key) < 0;
        });
    }
    // In a sorted table equal keys are neighbours. With a duplicate, the table alone does not tell
    // which record the game would answer with, so the game's own store takes over and the buckets
    // are never built.
    for (std::size_t i = 1; i < image_.size(); ++i) {
        if (CompareSecKeys(image_[i - 1].key, image_[i].key) == 0) {
            image_.clear();
            imageStore_.reset(CreateSecDic());
            FillDictionaries(nullptr, imageStore_.get(), base::Utf8Of(gameDir / ""), base::ReadFolderUtf8,
                             base::OpenUtf8);
            imageStore_->Sort();  // now, so that lookups only read it
            return;
        }
    }
    // About four records a bucket: keys are hashes, spread evenly.
    int bits = 0;
    while (bits < 24 && (std::size_t(4) << (bits + 1)) <= image_.size()) ++bits;
    // With 100 records the loop stops at 4 bits, as 4 << 5 is 128: 16 buckets of about 6 records,
    // chosen by the top 4 bits of the key's first word through a shift of 28. Fewer than 8 records
    // give one bucket.
    bucketShift_ = 32 - bits;
    // One entry more than there are buckets, so that the end of each bucket is the start of the
    // next, the last one included.
    buckets_.assign((std::size_t(1) << bits) + 1, 0);
    std::size_t record = 0;
    // One pass fills the starts, since the record index only moves forward. An empty bucket gets
    // the same start as the next, and the extra entry ends up as the table's size.
    for (std::size_t bucket = 0; bucket < buckets_.size(); ++bucket) {
        while (record < image_.size() && (image_[record].key[0] >> 1 >> (bucketShift_ - 1)) < bucket) ++record;
        buckets_[bucket] = uint32_t(record);
    }
}

int32_t JournalLookup::ImagePayloadBytes(const uint32_t key[4]) const {
    if (image_.empty()) return kSecNotFound;
    const uint32_t bucket = key[0] >> 1 >> (bucketShift_ - 1);  // a shift of 32 leaves one bucket
    const auto begin = image_.begin() + buckets_[bucket], end = image_.begin() + buckets_[bucket + 1];
    const auto at = std::lower_bound(begin, end, key, [](const ImageRecord& record, const uint32_t* wanted) {
        return CompareSecKeys(record.key, wanted) < 0;
    });
    // The search gives the first record not below the key, which may be a different key or the
    // bucket's end.
    if (at == end || CompareSecKeys(at->key, key) != 0) return kSecNotFound;
    return SecPayloadBytes(at->length);
}

// Both forms of a key in one buffer: the plain text is the first length[1] bytes of the signed
// form. Split must return true before Form is called, and the views Form gives last only as long
// as this object.
struct JournalLookup::LineKey {
    char buffer[kKeyBufferBytes];
    int32_t length[2];  // the signed form, the plain text: both start the buffer
    bool isSigned;

    // False when the game never asks the key.
    bool Split(std::string_view key) {
        uint8_t signedBytes[kSignedBytes];
        std::string_view text;
        if (!SplitKey(key, &text, signedBytes, &isSigned)) return false;
        const uint8_t none[kSignedBytes] = {};
        length[1] = int32_t(text.size());
        length[0] = BuildLineKey(buffer, text.data(), length[1], isSigned ? signedBytes : none);
        return true;
    }
    std::string_view Form(int form) const { return {buffer, std::size_t(length[form])}; }
};

namespace {

bool IsImageStep(LookupStep step) { return step == LookupStep::kImageSigned || step == LookupStep::kImagePlain; }
// Which of a key's forms a step asks: 0 signed, 1 plain.
int FormOf(LookupStep step) { return step == LookupStep::kTextSigned || step == LookupStep::kImageSigned ? 0 : 1; }

}  // namespace

int32_t JournalLookup::ImageAnswer(const uint32_t key[4]) const {
    // Whether a translation is shown needs its size alone, not its bytes decrypted.
    SecSourceKeys keys{};
    std::memcpy(keys.lookup, key, sizeof keys.lookup);
    // Exactly one of the two sources is in use: the store if the image had duplicate keys, else
    // the table. A payload larger than the key buffer is turned into the too-small result.
    const int32_t payload = imageStore_ != nullptr ? imageStore_->LookupKeys(keys, nullptr, 0) : ImagePayloadBytes(key);
    return payload > kKeyBufferBytes ? kSecBufferTooSmall : payload;
}

// Gives the size of the translation that the corpus holds for one source. It only ever clears
// *known, so the caller must set it to true beforehand.
int32_t JournalLookup::TextAnswer(const SourceHistory* history, bool* known) const {
    if (history == nullptr) return kSecNotFound;
    std::size_t shown =
        history->replaced() ? history->last().translation().size() : history->ordinary().front().translation().size();
    // When several ordinary pairs share a source, the first stands for them all, which is enough
    // only if they agree on being empty. With "Hi" and "", the size is 2 but *known turns false.
    if (!history->replaced()) {
        for (const KeptPair& pair : history->ordinary()) *known &= pair.translation().empty() == (shown == 0);
    }
    // The limit is checked on the payload size, but the size returned is that of the text.
    return SecPayloadBytes(int32_t(shown)) > kKeyBufferBytes ? kSecBufferTooSmall : int32_t(shown);
}

// Works from the hash and game key that Ask stored, so the key's text is not needed here.
const SourceHistory* JournalLookup::HistoryOf(const AskedKey& asked, int form) const {
    // A source of the same hash is the key's when the game would take it for
    // it: when its own key for the source is the same.
    return corpus_.sources.FindHashed(asked.hash[form], [&](std::string_view source) {
        SecSourceKeys keys;
        DeriveSecSourceKeys(source.data(), int32_t(source.size()), &keys);
        return std::memcmp(keys.lookup, asked.gameKey[form], sizeof keys.lookup) == 0;
    });
}

bool JournalLookup::TranslatedNow(std::string_view key, bool* known) const {
    *known = true;
    LineKey line;
    // A key the game never asks is a settled no: *known stays true, and no second look at the
    // dictionaries follows.
    if (!line.Split(key)) return false;
    const int32_t found = AskInOrder(
        [&](LookupStep step) -> int32_t {
            const std::string_view form = line.Form(FormOf(step));
            if (!IsImageStep(step)) return TextAnswer(corpus_.sources.Find(form), known);
            if (image_.empty() && imageStore_ == nullptr) return kSecNotFound;  // no key to derive
            SecSourceKeys keys;
            DeriveSecSourceKeys(form.data(), int32_t(form.size()), &keys);
            return ImageAnswer(keys.lookup);
        },
        nullptr, line.isSigned);
    return found > 0;
}

// Does the hashing and key derivation ahead of time, so that later lookups need neither the key's
// text nor a second derivation for it. If asked is false, the other fields stay zero.
JournalLookup::AskedKey JournalLookup::Ask(std::string_view key) {
    AskedKey asked{};
    LineKey line;
    asked.asked = line.Split(key);
    if (!asked.asked) return asked;
    asked.isSigned = line.isSigned;
    for (int form = 0; form < 2; ++form) {
        asked.hash[form] = SourceIndex::HashOf(line.Form(form));
        SecSourceKeys keys;
        // Both forms start at the same place in the buffer; only the length tells them apart.
        DeriveSecSourceKeys(line.buffer, line.length[form], &keys);
        std::memcpy(asked.gameKey[form], keys.lookup, sizeof keys.lookup);
    }
    return asked;
}

// Runs translatedNow over all indexes in parallel and returns one char per key, 1 or 0. keysAgain
// is called only if an answer was left unsettled, and must give the keys in the same order.
std::vector<char> JournalLookup::EachOnEveryCore(std::size_t count,
                                                 const std::function<bool(std::size_t, bool*)>& translatedNow,
                                                 const std::function<std::vector<std::string>()>& keysAgain) const {
    constexpr std::size_t kSlice = 4096;
    // Rounds up: 10000 keys make 3 slices, the last from 8192 to 9999.
    const std::size_t slices = (count + kSlice - 1) / kSlice;
    // Elements are chars because tasks write neighbours at the same time; the packed bits of
    // vector<bool> would share bytes.
    std::vector<char> translated(count), sliceKnown(slices, 1);
    base::RunInParallel(slices, [&](std::size_t slice) {
        const std::size_t end = std::min(count, (slice + 1) * kSlice);
        for (std::size_t i = slice * kSlice; i < end; ++i) {
            bool known = true;
            translated[i] = translatedNow(i, &known);
            sliceKnown[slice] &= known;
        }
    });
    // One unsettled key is enough to redo the whole batch, one key after another, since loading
    // the dictionaries is needed either way.
    if (std::find(sliceKnown.begin(), sliceKnown.end(), 0) != sliceKnown.end()) {
        const Dictionaries dics = LoadDictionariesOf(gameDir_);
        const std::vector<std::string> keys = keysAgain();
        // at() throws if keysAgain gave fewer keys than count.
        for (std::size_t i = 0; i < count; ++i) translated[i] = folder::TranslatedNow(dics, keys.at(i));
    }
    return translated;
}

// keyAt is called from several threads at once, and again for each key if the batch has to be
// redone.
std::vector<char> JournalLookup::TranslatedNowEach(std::size_t count,
                                                   const std::function<std::string_view(std::size_t)>& keyAt) const {
    return EachOnEveryCore(
        count,
        [&](std::size_t i, bool* known) {
            return TranslatedNow(keyAt(i), known);
        },
        [&] {
            std::vector<std::string> keys;
            for (std::size_t i = 0; i < count; ++i) keys.emplace_back(keyAt(i));
            return keys;
        });
}

// The same for keys prepared by Ask. askedAt too is called from several threads, and the reference
// it returns must hold until that key is answered.
std::vector<char> JournalLookup::TranslatedNowEach(std::size_t count,
                                                   const std::function<const AskedKey&(std::size_t)>& askedAt,
                                                   const std::function<std::vector<std::string>()>& keysAgain) const {
    return EachOnEveryCore(
        count,
        [&](std::size_t i, bool* known) {
            const AskedKey& asked = askedAt(i);
            if (!asked.asked) return false;
            const int32_t found = AskInOrder(
                [&](LookupStep step) {
                    const int form = FormOf(step);
                    return IsImageStep(step) ? ImageAnswer(asked.gameKey[form])
                                             : TextAnswer(HistoryOf(asked, form), known);
                },
                nullptr, asked.isSigned);
            return found > 0;
        },
        keysAgain);
}

}  // namespace qvdict::folder
