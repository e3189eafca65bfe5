/*
 * Checks which of a line's four possible entries answers, and what the key buffer holds
 * afterwards. Put fills real dictionaries, and the Lookup helper builds a signed key, asks
 * LookupInOrder and turns the buffer into a string, with a text of its own for a miss. The cases
 * vary the entries present, the signature, absent dictionaries and the translation's length. A
 * wrapper class repeats the order checks through the bare dictionary interface.
 */
#include "translation_lookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

const std::string kText = "\xE3\x81\x82\xE3\x81\x84 line";
// Two slashes and 64 hex digits, 66 characters for 32 bytes. The first byte is 00, the line's
// terminator; the other signature differs only in the bytes after it.
const std::string kSignature = "//00" + std::string(62, 'A');
const std::string kOtherSignature = "//00" + std::string(62, 'B');

using DicPtr = std::unique_ptr<ISecDic>;

// Another implementation of the interface, which LookupInOrder can only ask
// through it; it hands every call to a real dictionary.
class Forwarding final : public ISecDic {
public:
    // The wrapped dictionary is not owned and must outlive the wrapper.
    explicit Forwarding(ISecDic* inner) : inner_(inner) {}
    void Reset() override { inner_->Reset(); }
    int32_t GetCount() override { return inner_->GetCount(); }
    int32_t Add(const void* s, int32_t sl, const void* t, int32_t tl) override { return inner_->Add(s, sl, t, tl); }
    int32_t Lookup(const void* s, int32_t sl, void* out, int32_t capacity) override {
        return inner_->Lookup(s, sl, out, capacity);
    }
    // This is the call LookupInOrder makes, with source keys it has derived itself; one set of
    // keys may go to both dictionaries, so they must suit any implementation.
    int32_t LookupKeys(const SecSourceKeys& keys, void* out, int32_t capacity) override {
        return inner_->LookupKeys(keys, out, capacity);
    }
    void Sort() override { inner_->Sort(); }
    int32_t LoadImage(const void* image, int32_t size) override { return inner_->LoadImage(image, size); }
    int32_t SaveImage(void* out, int32_t capacity) override { return inner_->SaveImage(out, capacity); }
    int32_t Replace(const void* s, int32_t sl, const void* t, int32_t tl) override {
        return inner_->Replace(s, sl, t, tl);
    }

private:
    ISecDic* inner_;
};

void Put(ISecDic* dic, const std::string& source, const std::string& translation) {
    dic->Add(source.data(), int32_t(source.size()), translation.data(), int32_t(translation.size()));
}

// Builds the key afresh for each call, because a translation found overwrites it.
std::string Lookup(ISecDic* text, ISecDic* image, const std::string& signature, LookupStep* answered = nullptr,
                   bool signedSteps = true) {
    char key[kKeyBufferBytes];
    uint8_t bytes[kSignedBytes];
    EXPECT_TRUE(ParseContextSignature(signature.c_str(), bytes));
    EXPECT_EQ(BuildLineKey(key, kText.data(), int32_t(kText.size()), bytes), int32_t(kText.size() + signature.size()));
    int32_t found = LookupInOrder(text, image, key, int32_t(kText.size()), answered, signedSteps);
    if (found < 0) {
        // A miss leaves the signed key in place for the journal.
        EXPECT_EQ(std::string(key), kText + signature);
        return "<miss>";
    }
    // The length alone ends the translation; one that fills the buffer leaves no room for a NUL.
    return std::string(key, std::size_t(found));
}

// Which of the four entries exist, and which translation wins.
TEST(LookupInOrder, SignedBeforePlainTextDicBeforeImageDic) {
    const struct {
        const char* name;
        bool textSigned, textPlain, imageSigned, imagePlain;
        const char* expected;
        LookupStep step;
        const char* plainOnly;  // asking the plain entries alone
    } kCases[] = {
        {"all four", true, true, true, true, "text signed", LookupStep::kTextSigned, "text plain"},
        {"no signed text", false, true, true, true, "text plain", LookupStep::kTextPlain, "text plain"},
        {"plain text beats signed image", false, true, true, false, "text plain", LookupStep::kTextPlain,
         "text plain"},
        {"image only", false, false, true, true, "image signed", LookupStep::kImageSigned, "image plain"},
        {"signed image only", false, false, true, false, "image signed", LookupStep::kImageSigned, "<miss>"},
        {"plain image only", false, false, false, true, "image plain", LookupStep::kImagePlain, "image plain"},
        {"none", false, false, false, false, "<miss>", LookupStep::kNone, "<miss>"},
    };
    for (const auto& c : kCases) {
        DicPtr text(CreateSecDic()), image(CreateSecDic());
        if (c.textSigned) Put(text.get(), kText + kSignature, "text signed");
        if (c.textPlain) Put(text.get(), kText, "text plain");
        if (c.imageSigned) Put(image.get(), kText + kSignature, "image signed");
        if (c.imagePlain) Put(image.get(), kText, "image plain");
        // Starts as a real step, so the row without entries shows that a miss writes kNone and
        // does not leave the variable alone.
        LookupStep answered = LookupStep::kTextSigned;
        EXPECT_EQ(Lookup(text.get(), image.get(), kSignature, &answered), c.expected) << c.name;
        EXPECT_EQ(int(answered), int(c.step)) << c.name;
        // Without the signed steps, a line that has only a signed entry is a miss.
        EXPECT_EQ(Lookup(text.get(), image.get(), kSignature, nullptr, false), c.plainOnly) << c.name;
        // The same through the interface alone, for either dictionary or both.
        Forwarding otherText(text.get()), otherImage(image.get());
        EXPECT_EQ(Lookup(&otherText, image.get(), kSignature), c.expected) << c.name << ", other TextDic";
        EXPECT_EQ(Lookup(text.get(), &otherImage, kSignature), c.expected) << c.name << ", other ImageDic";
        EXPECT_EQ(Lookup(&otherText, &otherImage, kSignature), c.expected) << c.name << ", both other";
    }
}

TEST(LookupInOrder, SignedEntryAppliesOnlyAtItsPlace) {
    DicPtr text(CreateSecDic());
    Put(text.get(), kText + kSignature, "here");
    Put(text.get(), kText, "anywhere");
    EXPECT_EQ(Lookup(text.get(), nullptr, kSignature), "here");
    // The signed entry has the same text but another signature, so the second step answers with
    // the plain one.
    EXPECT_EQ(Lookup(text.get(), nullptr, kOtherSignature), "anywhere");
}

TEST(LookupInOrder, AbsentDictionariesAndOversizedTranslationsMiss) {
    EXPECT_EQ(Lookup(nullptr, nullptr, kSignature), "<miss>");
    DicPtr image(CreateSecDic());
    Put(image.get(), kText, "from the image");
    EXPECT_EQ(Lookup(nullptr, image.get(), kSignature), "from the image");

    DicPtr text(CreateSecDic());
    // One byte more than the buffer holds. The lookup fails without touching the key, so the
    // search can go on to the image below.
    Put(text.get(), kText, std::string(kKeyBufferBytes + 1, 'x'));
    EXPECT_EQ(Lookup(text.get(), nullptr, kSignature), "<miss>") << "longer than the key buffer";
    EXPECT_EQ(Lookup(text.get(), image.get(), kSignature), "from the image");

    DicPtr exact(CreateSecDic());
    // Exactly the buffer's size is still delivered, which fixes the limit from the other side.
    Put(exact.get(), kText, std::string(kKeyBufferBytes, 'y'));
    EXPECT_EQ(Lookup(exact.get(), nullptr, kSignature), std::string(kKeyBufferBytes, 'y'));
}

TEST(LookupInOrder, EmptyTranslationIsFound) {
    DicPtr text(CreateSecDic());
    Put(text.get(), kText, "");
    // A length of 0 is an answer, since only negative values send the search on. Treating it as a
    // miss would bring back a source that the translator chose to blank.
    EXPECT_EQ(Lookup(text.get(), nullptr, kSignature), "");
}

}  // namespace
