#include "comparison_text.h"

#include <cstring>

namespace {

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
    if (line[0] == ';') return LineOutcome::kComment;
    auto len = int32_t(std::strlen(line));
    while (len > 0 && (line[len - 1] == '\r' || line[len - 1] == '\n')) --len;
    if (BeginsWith(line, len, kByteOrderMark, kByteOrderMarkBytes)) {
        line += kByteOrderMarkBytes;
        len -= kByteOrderMarkBytes;
    }
    if (len < kMarkPrefixBytes) return LineOutcome::kShort;
    while (len > 0 && line[len - 1] == '\t') --len;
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
    ComparisonReader reader;
    char line[kComparisonLineBytes];
    ComparisonPair pair;
    int kept = 0;
    while (std::fgets(line, kComparisonLineBytes, file) != nullptr) {
        if (reader.Feed(line, &pair) == LineOutcome::kStored) {
            store(pair);
            ++kept;
        }
    }
    return kept;
}
