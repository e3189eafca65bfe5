// lookup: what the game shows for one line, and which file and line gave it.
#include <cctype>
#include <cstring>

#include "context_signature.h"
#include "dictionary_files.h"
#include "folder/folder_scan.h"
#include "folder/game_lookup.h"
#include "rules/glossary.h"
#include "base/command_status.h"
#include "translators/translator_commands.h"
#include "base/text_report.h"
#include "base/utf8_path.h"

namespace qvdict::translators {

namespace {

// Two digits make one byte, filled from the front, and bytes past the last digit stay zero; an
// empty string passes and gives all zeros. An odd or overlong string leaves the array untouched,
// but a bad digit leaves it partly filled, so on false the caller must not use it.
bool ParseHex(const std::string& hex, uint8_t bytes[kSignedBytes]) {
    if (hex.size() > std::size_t(2 * kSignedBytes) || hex.size() % 2 != 0) return false;
    std::memset(bytes, 0, kSignedBytes);
    for (std::size_t i = 0; i < hex.size(); ++i) {
        const char c = char(std::toupper(uint8_t(hex[i])));
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        // The high digit comes first: for "4A" the first turn leaves 0x04, the second shifts that
        // to 0x40 and adds 0x0A, giving 0x4A. The shift builds on the zeros set above.
        bytes[i / 2] = uint8_t(bytes[i / 2] << 4 | digit);
    }
    return true;
}

// The file and line of a comparison-file entry that gave the answer.
void NameTheSource(const std::string& gameDir, const std::string& key, const folder::Answer& found, const char* kind,
                   std::ostream& out) {
    const folder::Corpus corpus = folder::ReadCorpus(base::PathOf(gameDir));
    // A key the corpus does not hold still gets its line of output, only without a place.
    const folder::SourceHistory* history = corpus.sources.Find(key);
    if (history == nullptr) {
        out << "from: the comparison files, " << kind << "\n";
        return;
    }
    auto where = [&corpus](const folder::KeptPair& pair) { return base::Where(PlaceOf(corpus, pair)); };
    if (history->replaced()) {
        out << "from: the comparison files, " << kind << ", " << where(history->last()) << " (override)\n";
        return;
    }
    // Of entries that disagree, the one whose translation the game found.
    const folder::KeptPair* given = &history->ordinary().front();
    // given moves only while its own translation differs from the one found, so it ends on the
    // first entry that matches: with A, B, B and B found, it stops at the second entry, and A sets
    // disagree. If none matches, the first entry is named.
    bool disagree = false;
    for (const folder::KeptPair& other : history->ordinary()) {
        if (other.translation() != found.translation) {
            disagree = true;
        } else if (given->translation() != found.translation) {
            given = &other;
        }
    }
    out << "from: the comparison files, " << kind << ", " << where(*given) << "\n";
    if (disagree) {
        out << "the game may show either of:\n";
        for (const folder::KeptPair& other : history->ordinary())
            out << "  " << where(other) << ": " << other.translation() << "\n";
    }
}

// The glossary's terms the line holds, whatever the game shows for it.
void NameGlossaryTerms(const std::string& gameDir, const std::string& text, std::ostream& out) {
    std::vector<base::Diagnostic> problems;  // check reports them
    const rules::Glossary glossary = rules::ReadGlossary(base::PathOf(gameDir), &problems);
    for (const rules::GlossaryTerm* term : glossary.TermsIn(text)) {
        out << "glossary: " << term->term << ": ";
        for (std::size_t i = 0; i < term->translations.size(); ++i) out << (i == 0 ? "" : " | ") << term->translations[i];
        if (!term->note.empty()) out << " (" << term->note << ")";
        out << "\n";
    }
}

}  // namespace

// Returns kExitCannotRun for arguments it refuses or a folder with nothing to look in,
// kExitFindings when the line has no translation, and kExitClean when it has one.
int LookupCommand(const std::string& gameDir, const std::string& text, const std::string* afterHex,
                  std::ostream& out, std::ostream& err) {
    if (!base::RequireFolder(gameDir, err)) return base::kExitCannotRun;
    if (base::FirstInvalidUtf8(text) != std::string::npos) {
        err << "qvdict: TEXT is not valid UTF-8\n";
        return base::kExitCannotRun;
    }
    // The limit counts UTF-16 units, so a character outside the basic plane takes two. The UTF-8
    // check comes first, so that only well-formed text is counted.
    if (text.empty() || base::Utf16Units(text) > kLineUnits) {
        err << "qvdict: TEXT must be 1 to " << kLineUnits << " characters (UTF-16 units), as the game reads a line\n";
        return base::kExitCannotRun;
    }
    uint8_t after[kSignedBytes];
    if (afterHex != nullptr && !ParseHex(*afterHex, after)) {
        err << "qvdict: --after: expected an even number of hexadecimal digits, at most " << 2 * kSignedBytes
            << "\n";
        return base::kExitCannotRun;
    }
    const folder::Dictionaries dics = folder::LoadDictionariesOf(base::PathOf(gameDir));
    if (dics.text->GetCount() < 1 && dics.image->GetCount() < 1) {
        err << "qvdict: " << gameDir << ": no translations in " << kComparisonFolder << "/*.txt or " << kImageFileName
            << "\n";
        return base::kExitCannotRun;
    }
    const folder::Answer found = AskTheGame(dics, text, afterHex != nullptr ? after : nullptr);
    // Printed before the answer is judged, so that a line without a translation still gets its
    // terms.
    NameGlossaryTerms(gameDir, text, out);
    if (found.length < 0) {
        out << "no translation: the game shows the source line and journals it\n";
        if (afterHex == nullptr) out << "(signed entries were not asked: give --after)\n";
        return base::kExitFindings;
    }
    out << "translation: " << found.translation << "\n";
    const bool signedEntry = found.step == LookupStep::kTextSigned || found.step == LookupStep::kImageSigned;
    const char* kind = signedEntry ? "signed entry" : "plain entry";
    // An answer from the image has no comparison file behind it, so the folder is not read again
    // to find a place.
    if (found.step == LookupStep::kImageSigned || found.step == LookupStep::kImagePlain) {
        out << "from: the shipped image " << kImageFileName << ", " << kind << "\n";
        return base::kExitClean;
    }
    char signature[kContextSignatureLength + 1];
    FormatContextSignature(after, signature);
    // A signed entry is filed under the text with its signature appended, a plain one under the
    // text alone; the wrong form would miss the entry's history.
    NameTheSource(gameDir, signedEntry ? text + signature : text, found, kind, out);
    return base::kExitClean;
}

}  // namespace qvdict::translators
