// Arbitrary bytes as a comparison file. Each line is fed as fgets would
// deliver it, and what the reader reports is checked against the line itself
// and against the pending source it must have kept; then the same bytes read
// from a real file must yield the same pairs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "comparison_text.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

void Check(bool condition) {
    if (!condition) std::abort();
}

// Where a line's text begins: behind the prefix, and behind a byte order mark.
std::size_t TextOffset(const std::string& line) {
    return line.compare(0, kByteOrderMarkBytes, kByteOrderMark) == 0 ? kByteOrderMarkBytes + kMarkPrefixBytes
                                                                     : kMarkPrefixBytes;
}

// The text is the line's text from its start, and only line ends and tabs
// were taken off behind it (or, with cut allowed, the text was cut there).
void CheckTextOf(const std::string& line, const char* text, int32_t len, bool cut) {
    Check(text[len] == '\0');
    std::size_t at = TextOffset(line);
    Check(line.size() >= at + std::size_t(len) && line.compare(at, std::size_t(len), text, std::size_t(len)) == 0);
    if (cut) return;
    for (std::size_t i = at + std::size_t(len); i < line.size(); ++i) {
        Check(line[i] == '\t' || line[i] == '\r' || line[i] == '\n');
    }
}

// A completed pair: its parts, and the drop rule it claims to fall under, or none.
void CheckPair(const ComparisonPair& pair, LineOutcome outcome, const std::string& sourceLine,
               const std::string& translationLine, const char* lineBuffer) {
    Check(pair.sourceLen >= 1 && pair.sourceLen <= kMaxSourceBytes);
    Check(pair.translationLen >= 0 && pair.translationLen <= kMaxSourceBytes);
    Check(pair.translation >= lineBuffer && pair.translation < lineBuffer + kComparisonLineBytes);
    CheckTextOf(sourceLine, pair.source, pair.sourceLen, pair.sourceLen == kMaxSourceBytes);
    CheckTextOf(translationLine, pair.translation, pair.translationLen, false);

    bool hasSignature = HasContextSignature(pair.source, pair.sourceLen);
    bool signatureOnly = hasSignature && pair.sourceLen == kContextSignatureLength;
    int32_t compared = hasSignature ? pair.sourceLen - kContextSignatureLength : pair.sourceLen;
    bool equal = pair.translationLen == compared &&
                 std::memcmp(pair.translation, pair.source, std::size_t(compared)) == 0;
    switch (outcome) {
        case LineOutcome::kStored: Check(!signatureOnly && !equal); break;
        case LineOutcome::kDroppedSignatureOnly: Check(signatureOnly); break;
        case LineOutcome::kDroppedTranslationEqualsText: Check(hasSignature && !signatureOnly && equal); break;
        case LineOutcome::kDroppedTranslationEqualsSource: Check(!hasSignature && equal); break;
        default: Check(false);
    }
}

// Through stdio, as the loader reads a file; a memory stream keeps each run
// off the file system.
Pairs ReadAsFile(const uint8_t* data, std::size_t size, int* kept) {
    Pairs pairs;
    *kept = 0;
    if (size == 0) return pairs;
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    Check(file != nullptr);
    *kept = ReadComparisonStream(file, [&](const ComparisonPair& p) {
        pairs.emplace_back(std::string(p.source, std::size_t(p.sourceLen)),
                           std::string(p.translation, std::size_t(p.translationLen)));
    });
    std::fclose(file);
    return pairs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    ComparisonReader reader;
    Pairs kept;
    bool pending = false;
    std::string sourceLine;
    char line[kComparisonLineBytes];
    std::size_t at = 0;
    while (at < size) {
        // As fgets: up to and including a LF, at most one byte short of the buffer.
        std::size_t n = 0;
        while (at + n < size && n < std::size_t(kComparisonLineBytes - 1) && data[at + n++] != '\n') {
        }
        std::memcpy(line, data + at, n);
        line[n] = '\0';
        at += n;
        const std::string original(line);

        ComparisonPair pair{};
        LineOutcome outcome = reader.Feed(line, &pair);
        Check((outcome == LineOutcome::kComment) == (original[0] == ';'));
        switch (outcome) {
            case LineOutcome::kSourcePending:
            case LineOutcome::kSourceReplaced:
                Check(pending == (outcome == LineOutcome::kSourceReplaced));
                pending = true;
                sourceLine = original;
                break;
            case LineOutcome::kEmptySource: pending = false; break;
            case LineOutcome::kTranslationWithoutSource: Check(!pending); break;
            case LineOutcome::kPairEndedByShortTranslation:
                Check(pending);
                pending = false;
                break;
            case LineOutcome::kStored:
            case LineOutcome::kDroppedSignatureOnly:
            case LineOutcome::kDroppedTranslationEqualsText:
            case LineOutcome::kDroppedTranslationEqualsSource:
                Check(pending);
                pending = false;
                CheckPair(pair, outcome, sourceLine, original, line);
                if (outcome == LineOutcome::kStored) {
                    kept.emplace_back(std::string(pair.source, std::size_t(pair.sourceLen)),
                                      std::string(pair.translation, std::size_t(pair.translationLen)));
                }
                break;
            case LineOutcome::kComment:
            case LineOutcome::kShort:
            case LineOutcome::kUnmarked: break;
        }
    }

    int count = 0;
    Check(ReadAsFile(data, size, &count) == kept);
    Check(count == int(kept.size()));
    return 0;
}
