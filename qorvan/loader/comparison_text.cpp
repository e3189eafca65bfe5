#include "comparison_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Comparison files run to megabytes. The C runtime's fgets takes its stream's
// lock and, in some runtimes, a call per byte; this reader cuts the same lines
// out of large blocks read with fread.
constexpr std::size_t kReadBlockBytes = 64 * 1024;
constexpr std::size_t kFallbackBlockBytes = 4 * 1024;

class LineReader {
public:
    LineReader(std::FILE* file, char* block, std::size_t blockBytes)
        : m_file(file), m_block(block), m_blockBytes(blockBytes), m_at(0), m_end(0) {}

    // The line fgets(spare, size, file) would deliver: the bytes up to and
    // including the next LF, at most size - 1 of them, NUL-terminated; null
    // when none are left. A line that ends with a LF inside the block is left
    // there, its LF replaced by the NUL, which changes nothing for a reader
    // that trims line ends; any other is copied into spare. Either stays
    // valid until the next call. *len: what strlen says of it.
    char* Next(char* spare, std::size_t size, std::size_t* len) {
        char* start = m_block + m_at;
        const std::size_t inBlock = std::min(m_end - m_at, size - 1);
        if (auto* lf = static_cast<char*>(std::memchr(start, '\n', inBlock))) {
            *lf = '\0';
            m_at += std::size_t(lf - start) + 1;
            // A block without NUL bytes spares every line in it a scan for one.
            *len = m_blockHasNul ? std::strlen(start) : std::size_t(lf - start);
            return start;
        }
        std::size_t n = 0;
        while (n + 1 < size) {
            if (m_at == m_end) {
                m_at = 0;
                m_end = std::fread(m_block, 1, m_blockBytes, m_file);
                if (m_end == 0) break;
                m_blockHasNul = std::memchr(m_block, '\0', m_end) != nullptr;
            }
            const std::size_t available = std::min(m_end - m_at, size - 1 - n);
            const char* from = m_block + m_at;
            const auto* lf = static_cast<const char*>(std::memchr(from, '\n', available));
            const std::size_t take = lf != nullptr ? std::size_t(lf - from) + 1 : available;
            std::memcpy(spare + n, from, take);
            n += take;
            m_at += take;
            if (lf != nullptr) break;
        }
        if (n == 0) return nullptr;
        spare[n] = '\0';
        *len = std::strlen(spare);
        return spare;
    }

private:
    std::FILE* m_file;
    char* m_block;
    std::size_t m_blockBytes;
    std::size_t m_at, m_end;  // the unread bytes of the block
    bool m_blockHasNul = false;
};

inline bool BeginsWith(const char* line, int32_t len, const char* prefix, int32_t prefixLen) {
    return len >= prefixLen && std::memcmp(line, prefix, std::size_t(prefixLen)) == 0;
}

// Which drop rule, if any, a completed pair falls under.
LineOutcome Judge(const ComparisonPair& pair) {
    bool hasSignature = HasContextSignature(pair.source, pair.sourceLen);
    if (hasSignature && pair.sourceLen == kContextSignatureLength) return LineOutcome::kDroppedSignatureOnly;
    int32_t compared = hasSignature ? pair.sourceLen - kContextSignatureLength : pair.sourceLen;
    if (pair.translationLen == compared &&
        std::memcmp(pair.translation, pair.source, std::size_t(compared)) == 0) {
        return hasSignature ? LineOutcome::kDroppedTranslationEqualsText
                            : LineOutcome::kDroppedTranslationEqualsSource;
    }
    return LineOutcome::kStored;
}

}  // namespace

bool HasContextSignature(const char* source, int32_t len) {
    return len >= kContextSignatureLength && source[len - kContextSignatureLength] == '/' &&
           source[len - kContextSignatureLength + 1] == '/';
}

ComparisonReader::ComparisonReader() : m_source(), m_sourceLen(0) {}

LineOutcome ComparisonReader::Feed(char* line, ComparisonPair* pair) {
    return Feed(line, std::strlen(line), pair);
}

LineOutcome ComparisonReader::Feed(char* line, std::size_t lineLen, ComparisonPair* pair) {
    if (line[0] == ';') return LineOutcome::kComment;
    const std::string_view cleaned = CleanedLine({line, lineLen});
    line += cleaned.data() - line;
    if (cleaned.size() < std::size_t(kMarkPrefixBytes)) return LineOutcome::kShort;
    const auto len = int32_t(WithoutTrailingTabs(cleaned).size());
    line[len] = '\0';

    if (BeginsWith(line, len, kSourceMark, kMarkBytes)) {
        if (len < kMarkPrefixBytes) return LineOutcome::kShort;
        // A line longer than fgets delivers is cut rather than let overrun the buffer.
        int32_t textLen = len - kMarkPrefixBytes;
        if (textLen > kMaxSourceBytes) textLen = kMaxSourceBytes;
        bool replacing = m_sourceLen > 0;
        std::memcpy(m_source, line + kMarkPrefixBytes, std::size_t(textLen));
        m_source[textLen] = '\0';
        m_sourceLen = textLen;
        if (textLen == 0) return LineOutcome::kEmptySource;
        return replacing ? LineOutcome::kSourceReplaced : LineOutcome::kSourcePending;
    }
    if (!BeginsWith(line, len, kTranslationMark, kMarkBytes)) return LineOutcome::kUnmarked;
    if (m_sourceLen == 0) return LineOutcome::kTranslationWithoutSource;

    int32_t sourceLen = m_sourceLen;
    m_sourceLen = 0;
    if (len < kMarkPrefixBytes) return LineOutcome::kPairEndedByShortTranslation;
    *pair = {m_source, sourceLen, line + kMarkPrefixBytes, len - kMarkPrefixBytes};
    return Judge(*pair);
}

int ReadComparisonStream(std::FILE* file, const std::function<void(const ComparisonPair&)>& store) {
    char fallback[kFallbackBlockBytes];
    char* block = static_cast<char*>(std::malloc(kReadBlockBytes));
    LineReader lines(file, block != nullptr ? block : fallback, block != nullptr ? kReadBlockBytes : sizeof fallback);
    ComparisonReader reader;
    char spare[kComparisonLineBytes];
    ComparisonPair pair;
    int kept = 0;
    std::size_t len;
    while (char* line = lines.Next(spare, sizeof spare, &len)) {
        if (reader.Feed(line, len, &pair) == LineOutcome::kStored) {
            store(pair);
            ++kept;
        }
    }
    std::free(block);
    return kept;
}
