// Reading comparison text: what each kind of line does to the pending source,
// which completed pairs are kept, and how a file's physical lines arrive.
#include "comparison_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using O = LineOutcome;

// Held as std::string so that the tables can join it to literals and other strings with +, which
// two raw character pointers would not allow.
const std::string kBom = kByteOrderMark;
// Two slashes and 64 digits: exactly the 66 bytes of kContextSignatureLength, so used alone as a
// source it has an empty text part.
const std::string kSignature = "//0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

// A source or translation line as the journal writes it, record number 0001.
std::string Src(const std::string& text, const char* end = "\r\n") {
    // The std::string in the middle turns each + into concatenation. The prefix comes to 3 + 4 + 3
    // = 10 bytes, so text lands at byte 10, where Feed looks for it. As text is a std::string, NUL
    // bytes inside it survive into the line.
    return kSourceMark + std::string("0001") + kSourceMark + text + end;
}
// With an empty end the result can close a file without a line end, or be embedded in a longer
// source to act as the piece that follows a cut.
std::string Tr(const std::string& text, const char* end = "\r\n") {
    return kTranslationMark + std::string("0001") + kTranslationMark + text + end;
}

// Lets outcome lists be compared as text, so a failed row prints names instead of enumerator
// numbers. A new LineOutcome needs a case here, or it prints as "?" and can no longer be told from
// another unnamed one.
const char* OutcomeName(LineOutcome outcome) {
    switch (outcome) {
        case O::kComment: return "Comment";
        case O::kShort: return "Short";
        case O::kUnmarked: return "Unmarked";
        case O::kTranslationWithoutSource: return "TranslationWithoutSource";
        case O::kSourcePending: return "SourcePending";
        case O::kSourceReplaced: return "SourceReplaced";
        case O::kEmptySource: return "EmptySource";
        case O::kStored: return "Stored";
        case O::kDroppedSignatureOnly: return "DroppedSignatureOnly";
        case O::kDroppedTranslationEqualsText: return "DroppedTranslationEqualsText";
        case O::kDroppedTranslationEqualsSource: return "DroppedTranslationEqualsSource";
        case O::kPairEndedByShortTranslation: return "PairEndedByShortTranslation";
    }
    // Reached only by a value that none of the cases above names.
    return "?";
}

// Bytes as readable text: control, non-ASCII and the framing bytes as <XX>,
// and a count for runs, so that a 1489-byte source prints as "a{1489}".
std::string Visible(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string shown;
    // The step is left to the body, because a counted run advances by its whole length and
    // anything else by one byte.
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t run = 1;
        while (i + run < bytes.size() && bytes[i + run] == bytes[i]) ++run;
        // Plain char may be signed; without the cast a byte such as E2 would be negative, fail the
        // range tests below and give kDigits a negative index.
        auto c = static_cast<unsigned char>(bytes[i]);
        std::string one(1, char(c));
        // '<' and '{' introduce this function's own notation and '|' separates the halves of a
        // pair in Show, so in the data they are written as codes: '|' becomes <7C>.
        if (c < 0x20 || c >= 0x7F || c == '<' || c == '|' || c == '{') {
            // High half first, then low half: E2 gives kDigits[14] and kDigits[2], hence "<E2>".
            one = std::string("<") + kDigits[c >> 4] + kDigits[c & 15] + ">";
        }
        // Runs under 8 stay written out, one byte per pass. The run is counted again from each
        // following byte, but it only gets shorter, so a count can never start in the middle of a
        // run.
        if (run >= 8) {
            shown += one + "{" + std::to_string(run) + "}";
            i += run;
        } else {
            shown += one;
            ++i;
        }
    }
    return shown;
}

// The tests compare this text rather than the pairs themselves, so a mismatch prints readably. No
// pairs gives "(none)", which stays distinct from a pair with an empty translation, shown as
// "[a|]".
std::string Show(const Pairs& pairs) {
    std::string shown;
    for (const auto& p : pairs) shown += "[" + Visible(p.first) + "|" + Visible(p.second) + "]";
    return shown.empty() ? "(none)" : shown;
}

// Outcomes in line order with one space between them, so a failure shows at which line of a row
// the reader first went another way.
std::string Show(const std::vector<LineOutcome>& outcomes) {
    std::string shown;
    for (LineOutcome o : outcomes) shown += std::string(shown.empty() ? "" : " ") + OutcomeName(o);
    return shown;
}

// The pairs a stream holding these bytes yields, read from a real file.
Pairs ReadFile(const std::string& content) {
    Pairs pairs;
    // tmpfile opens in binary update mode, so CR, LF and NUL bytes go through unchanged, and the
    // file is removed when it is closed.
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        // A fatal ASSERT returns without a value and so cannot be used in a function that returns
        // Pairs; the failure is recorded and an empty result handed back.
        ADD_FAILURE() << "no temporary file";
        return pairs;
    }
    std::fwrite(content.data(), 1, content.size(), file);
    // Besides going back to the start, this is the repositioning C requires between writing to an
    // update stream and reading from it.
    std::rewind(file);
    int kept = ReadComparisonStream(file, [&](const ComparisonPair& p) {
        // Both halves are copied, since the pointers refer to the reader's buffers, which the next
        // line overwrites and which are gone once ReadComparisonStream returns.
        pairs.emplace_back(std::string(p.source, std::size_t(p.sourceLen)),
                           std::string(p.translation, std::size_t(p.translationLen)));
    });
    std::fclose(file);
    // The returned count must equal the number of calls to store, which is what pairs has
    // collected.
    EXPECT_EQ(kept, int(pairs.size())) << "count returned";
    return pairs;
}

// One line as fgets would deliver it, line end included, and the outcome Feed must report for it.
struct Line {
    std::string text;
    LineOutcome outcome;
};

// One small file: its lines in order and the pairs that must come out. The same kept list is
// checked for both ways of reading, line by line and as a stream.
struct Row {
    const char* name;
    std::vector<Line> lines;
    Pairs kept;
};

// Many rows put a translation after the line under test, because only that shows whether a source
// is still pending. A mark, "12", a mark and two tabs make 3 + 2 + 3 + 2 = 10 bytes, enough for
// the first length check, but 8 once the tabs go: as a source line that is kShort and the pair
// survives, as a translation it ends the pair. With "word" behind the 8 bytes, the text starts at
// byte 10 and is "rd". Literals are split after a hex escape where a digit follows, or the escape
// would swallow it.
const Row kRows[] = {
    {"pair with CR LF", {{Src("おはよう"), O::kSourcePending}, {Tr("早上好"), O::kStored}}, {{"おはよう", "早上好"}}},
    {"LF, and CR CR LF", {{Src("a", "\n"), O::kSourcePending}, {Tr("b", "\r\r\n"), O::kStored}}, {{"a", "b"}}},
    {"last line ends in a bare CR", {{Src("a"), O::kSourcePending}, {Tr("b", "\r"), O::kStored}}, {{"a", "b"}}},
    {"last line ends in nothing", {{Src("a"), O::kSourcePending}, {Tr("b", ""), O::kStored}}, {{"a", "b"}}},
    {"CR inside the text stays", {{Src("a\rb"), O::kSourcePending}, {Tr("c"), O::kStored}}, {{"a\rb", "c"}}},
    {"CR before trailing tabs stays: line ends go before tabs",
     {{Src("a"), O::kSourcePending}, {Tr("b\r\t"), O::kStored}},
     {{"a", "b\r"}}},
    {"trailing tabs go, spaces and inner tabs stay",
     {{Src("a\tb \t\t"), O::kSourcePending}, {Tr(" x \t"), O::kStored}},
     {{"a\tb ", " x "}}},

    {"byte order mark on the first line",
     {{kBom + Src("a"), O::kSourcePending}, {Tr("b"), O::kStored}},
     {{"a", "b"}}},
    {"byte order mark on later lines",
     {{"; header\r\n", O::kComment}, {kBom + Src("a"), O::kSourcePending}, {kBom + Tr("b"), O::kStored}},
     {{"a", "b"}}},
    {"byte order mark does not count toward the 10 bytes",
     {{Src("a"), O::kSourcePending}, {kBom + kTranslationMark + "123" + kTranslationMark + "\r\n", O::kShort},
      {Tr("b"), O::kStored}},
     {{"a", "b"}}},

    {"comments, one a commented-out translation, keep the pair",
     {{Src("a"), O::kSourcePending}, {";\r\n", O::kComment}, {";" + Tr("x"), O::kComment}, {Tr("b"), O::kStored}},
     {{"a", "b"}}},
    {"';' after a byte order mark is no comment",
     {{Src("a"), O::kSourcePending}, {kBom + "; a note, long enough\r\n", O::kUnmarked}, {Tr("b"), O::kStored}},
     {{"a", "b"}}},
    {"blank, short and unmarked lines keep the pair",
     {{Src("a"), O::kSourcePending},
      {"\r\n", O::kShort},
      {"\n", O::kShort},
      {"123456789\r\n", O::kShort},
      {"a line without a mark\r\n", O::kUnmarked},
      {Tr("b"), O::kStored}},
     {{"a", "b"}}},
    {"marked line under 10 bytes once its tabs are gone changes nothing",
     {{Src("a"), O::kSourcePending},
      {kSourceMark + std::string("12") + kSourceMark + "\t\t\r\n", O::kShort},
      {Tr("b"), O::kStored}},
     {{"a", "b"}}},
    {"translation under 10 bytes once its tabs are gone ends the pair",
     {{Src("a"), O::kSourcePending},
      {kTranslationMark + std::string("12") + kTranslationMark + "\t\t\r\n", O::kPairEndedByShortTranslation},
      {Tr("b"), O::kTranslationWithoutSource}},
     {}},

    {"two sources in a row: the first is forgotten",
     {{Src("a"), O::kSourcePending}, {Src("b"), O::kSourceReplaced}, {Tr("c"), O::kStored}},
     {{"b", "c"}}},
    {"10-byte source line leaves nothing pending",
     {{Src(""), O::kEmptySource}, {Tr("b"), O::kTranslationWithoutSource}},
     {}},
    {"source of tabs only forgets the source pending before",
     {{Src("a"), O::kSourcePending}, {Src("\t\t"), O::kEmptySource}, {Tr("b"), O::kTranslationWithoutSource}},
     {}},
    {"translation before any source", {{Tr("b"), O::kTranslationWithoutSource}}, {}},
    {"translation right after a completed pair",
     {{Src("a"), O::kSourcePending}, {Tr("b"), O::kStored}, {Tr("c"), O::kTranslationWithoutSource}},
     {{"a", "b"}}},
    {"10-byte translation line stores an empty translation",
     {{Src("a"), O::kSourcePending}, {Tr(""), O::kStored}},
     {{"a", ""}}},

    {"two-digit record number: the text still begins at byte 10",
     {{kSourceMark + std::string("12") + kSourceMark + "word\r\n", O::kSourcePending}, {Tr("x"), O::kStored}},
     {{"rd", "x"}}},
    {"only the first 3 bytes of the prefix are read",
     {{kSourceMark + std::string("\xFF\x01-;") + kTranslationMark + "a\r\n", O::kSourcePending},
      {kTranslationMark + std::string("9999xyz") + "b\r\n", O::kStored}},
     {{"a", "b"}}},
    {"U+25CC is no mark",
     {{Src("a"), O::kSourcePending}, {"\xE2\x97\x8C" "0001\xE2\x97\x8C" "b\r\n", O::kUnmarked}, {Tr("c"), O::kStored}},
     {{"a", "c"}}},

    {"translation equal to a plain source: dropped unless a space differs",
     {{Src("同じ"), O::kSourcePending},
      {Tr("同じ"), O::kDroppedTranslationEqualsSource},
      {Src("同じ"), O::kSourcePending},
      {Tr("同じ\t"), O::kDroppedTranslationEqualsSource},
      {Src("同じ"), O::kSourcePending},
      {Tr("同じ "), O::kStored}},
     {{"同じ", "同じ "}}},
    {"signed source, translation equal to its text part: dropped",
     {{Src("おはよう" + kSignature), O::kSourcePending}, {Tr("おはよう"), O::kDroppedTranslationEqualsText}},
     {}},
    {"signed source, translation equal to the whole source: kept",
     {{Src("おはよう" + kSignature), O::kSourcePending}, {Tr("おはよう" + kSignature), O::kStored}},
     {{"おはよう" + kSignature, "おはよう" + kSignature}}},
    {"signed source, other translation: kept with its signature",
     {{Src("おはよう" + kSignature), O::kSourcePending}, {Tr("早上好"), O::kStored}},
     {{"おはよう" + kSignature, "早上好"}}},
    {"66-byte signature-only source: dropped whatever the translation",
     {{Src(kSignature), O::kSourcePending},
      {Tr("x"), O::kDroppedSignatureOnly},
      {Src(kSignature), O::kSourcePending},
      {Tr(""), O::kDroppedSignatureOnly},
      {Src(kSignature), O::kSourcePending},
      {Tr(kSignature), O::kDroppedSignatureOnly}},
     {}},
    {"source under 66 bytes with '//' is plain",
     {{Src("a//b"), O::kSourcePending},
      {Tr("a"), O::kStored},
      {Src("a//b"), O::kSourcePending},
      {Tr("a//b"), O::kDroppedTranslationEqualsSource}},
     {{"a//b", "a"}}},
    {"slashes one byte off the signature's place: plain",
     {{Src("ab" + kSignature + "c"), O::kSourcePending}, {Tr("ab"), O::kStored}},
     {{"ab" + kSignature + "c", "ab"}}},
    {"the 64 bytes behind the slashes are not checked",
     {{Src("x//" + std::string(64, 'z')), O::kSourcePending}, {Tr("x"), O::kDroppedTranslationEqualsText}},
     {}},
};

TEST(ComparisonText, Lines) {
    for (const Row& row : kRows) {
        // A new reader for each row, so no source left pending by one row can pair with a
        // translation in the next.
        ComparisonReader reader;
        std::vector<LineOutcome> outcomes, expected;
        Pairs kept;
        std::string content;
        for (const Line& line : row.lines) {
            // Each entry must also be one line to fgets, for the file read below.
            std::size_t newline = line.text.find('\n');
            // The last entry is recognised by its address, which works only because the loop
            // variable is a reference into row.lines.
            bool last = &line == &row.lines.back();
            // An entry with a LF in its middle, or one without a LF before the last, would be
            // split or joined differently in the file than in the calls to Feed, and the two
            // results could not be compared.
            ASSERT_TRUE(newline == line.text.size() - 1 || (newline == std::string::npos && last)) << row.name;
            // Strictly less, so that the terminator fits as well: at most 1499 bytes and a NUL in
            // the 1500-byte buffer.
            ASSERT_LT(line.text.size(), std::size_t(kComparisonLineBytes)) << row.name;
            char buffer[kComparisonLineBytes];
            // Feed writes its NUL into the line, so it gets a copy and the const table stays
            // intact; the extra byte copied is the terminator Feed's strlen relies on.
            std::memcpy(buffer, line.text.c_str(), line.text.size() + 1);
            ComparisonPair pair{};
            // This overload measures the line itself, while ReadComparisonStream passes a length,
            // so each row goes through both.
            LineOutcome outcome = reader.Feed(buffer, &pair);
            outcomes.push_back(outcome);
            expected.push_back(line.outcome);
            if (outcome == O::kStored) {
                // Copied at once: the translation lies in buffer, which lasts for this pass of the
                // loop only, and the source in the reader, where a later source overwrites it.
                kept.emplace_back(std::string(pair.source, std::size_t(pair.sourceLen)),
                                  std::string(pair.translation, std::size_t(pair.translationLen)));
                EXPECT_EQ(pair.source[pair.sourceLen], '\0') << row.name << ": source unterminated";
                EXPECT_EQ(pair.translation[pair.translationLen], '\0') << row.name << ": translation unterminated";
                // The translation must be a pointer into the line that was fed, not into storage
                // of the reader's own; the header promises callers that.
                EXPECT_TRUE(pair.translation >= buffer && pair.translation < buffer + kComparisonLineBytes)
                    << row.name << ": translation outside the line";
            }
            content += line.text;
        }
        EXPECT_EQ(Show(outcomes), Show(expected)) << row.name;
        EXPECT_EQ(Show(kept), Show(row.kept)) << row.name;
        // The same bytes once more through LineReader, which cuts the lines itself; a difference
        // here alone points to the cutting, not to Feed.
        EXPECT_EQ(Show(ReadFile(content)), Show(row.kept)) << row.name << ", read as a file";
    }
}

// The table looks at the pair only for kStored. Here the pair behind a dropped outcome is read,
// which Feed fills in before Judge decides.
TEST(ComparisonText, DroppedPairIsHandedOutToo) {
    ComparisonReader reader;
    ComparisonPair pair{};
    // Both strings must outlive the checks below, as pair.translation points into the second one.
    // Feed needs a writable, NUL-terminated line, which &source[0] gives.
    std::string source = Src("同じ"), translation = Tr("同じ");
    ASSERT_EQ(reader.Feed(&source[0], &pair), O::kSourcePending);
    ASSERT_EQ(reader.Feed(&translation[0], &pair), O::kDroppedTranslationEqualsSource);
    EXPECT_EQ(std::string(pair.source, std::size_t(pair.sourceLen)), "同じ");
    EXPECT_EQ(std::string(pair.translation, std::size_t(pair.translationLen)), "同じ");
}

// Feeds one line of 10 + 1489 + 4 + 2 = 1505 bytes, more than the 1499 fgets can deliver. Its text
// of 1493 bytes is cut to 1489, which with the NUL just fills m_source. The "bbbb" is lost here,
// while in a stream it would come back as part of the next line.
TEST(ComparisonText, LineLongerThanFgetsDeliversIsCutNotOverrun) {
    ComparisonReader reader;
    ComparisonPair pair{};
    std::string source = Src(std::string(kMaxSourceBytes, 'a') + "bbbb"), translation = Tr("t");
    ASSERT_EQ(reader.Feed(&source[0], &pair), O::kSourcePending);
    ASSERT_EQ(reader.Feed(&translation[0], &pair), O::kStored);
    EXPECT_EQ(Visible(std::string(pair.source, std::size_t(pair.sourceLen))),
              Visible(std::string(kMaxSourceBytes, 'a')));
}

TEST(ComparisonText, HasContextSignature) {
    // The false cases each miss by little. At 65 bytes the length test fails before any byte is
    // read, as it does for the empty source. With "A" appended the source has 67 bytes, so the
    // slashes are sought at offsets 1 and 2, where '/' and '0' stand. The last case has the right
    // length but an 'x' in place of the first slash.
    const struct {
        const char* name;
        std::string source;
        bool expected;
    } kCases[] = {
        {"signature alone", kSignature, true},
        {"text and signature", "text" + kSignature, true},
        {"65 bytes", kSignature.substr(1), false},
        {"empty", "", false},
        {"one byte after the signature", kSignature + "A", false},
        {"only the second slash", "x" + kSignature.substr(1), false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(HasContextSignature(c.source.data(), int32_t(c.source.size())), c.expected)
            << c.name << ": " << Visible(c.source);
    }
}

// The cleaning every reader of a line shares: the loader, the journal's
// priming and the tool. Each result is a part of the line it was given.
TEST(ComparisonText, LineCleaning) {
    // The three expected columns follow the stages in order, each built on the one before. "text",
    // CR, tab, LF first loses only the LF, because the tab stops the scan; then the tab goes and
    // the CR stays. The row with a NUL gives explicit lengths, as a plain literal would end at the
    // NUL.
    const struct {
        const char* name;
        std::string line;
        std::string withoutLineEnd, cleaned, withoutTabs;
    } kCases[] = {
        {"CR LF", "text\r\n", "text", "text", "text"},
        {"LF", "text\n", "text", "text", "text"},
        {"lone CR at the end", "text\r", "text", "text", "text"},
        {"every trailing CR and LF", "text\r\r\n\n\r", "text", "text", "text"},
        {"CR inside the line stays", "a\rb\r\n", "a\rb", "a\rb", "a\rb"},
        {"nothing to remove", "text", "text", "text", "text"},
        {"empty", "", "", "", ""},
        {"only a line end", "\r\n", "", "", ""},
        {"byte order mark at the start", kBom + "text\r\n", kBom + "text", "text", "text"},
        {"byte order mark alone", kBom + "\r\n", kBom, "", ""},
        {"only one byte order mark goes", kBom + kBom + "x", kBom + kBom + "x", kBom + "x", kBom + "x"},
        {"byte order mark after a space stays", " " + kBom + "x", " " + kBom + "x", " " + kBom + "x", " " + kBom + "x"},
        {"part of a byte order mark stays", "\xEF\xBBx", "\xEF\xBBx", "\xEF\xBBx", "\xEF\xBBx"},
        {"trailing spaces stay", "text  \r\n", "text  ", "text  ", "text  "},
        {"trailing tabs go last", "text\t\t\r\n", "text\t\t", "text\t\t", "text"},
        {"tabs inside stay", "a\tb\t", "a\tb\t", "a\tb\t", "a\tb"},
        {"CR, tab, LF keeps the CR", "text\r\t\n", "text\r\t", "text\r\t", "text\r"},
        {"a NUL is a byte like any other", std::string("a\0b\n", 4), std::string("a\0b", 3), std::string("a\0b", 3),
         std::string("a\0b", 3)},
    };
    for (const auto& c : kCases) {
        const std::string_view line = c.line;
        const std::string_view withoutLineEnd = WithoutLineEnd(line);
        const std::string_view cleaned = CleanedLine(line);
        // Takes the cleaned line, not the raw one: in "text", two tabs, CR, LF the scan for tabs
        // would stop at the LF and remove nothing.
        const std::string_view withoutTabs = WithoutTrailingTabs(cleaned);
        EXPECT_EQ(Visible(std::string(withoutLineEnd)), Visible(c.withoutLineEnd)) << c.name;
        EXPECT_EQ(Visible(std::string(cleaned)), Visible(c.cleaned)) << c.name;
        EXPECT_EQ(Visible(std::string(withoutTabs)), Visible(c.withoutTabs)) << c.name;
        // Feed turns cleaned.data() into an offset within its line and writes the NUL there, so a
        // result that pointed anywhere else would break it. An empty result must lie inside too.
        for (std::string_view part : {withoutLineEnd, cleaned, withoutTabs}) {
            EXPECT_TRUE(part.data() >= line.data() && part.data() + part.size() <= line.data() + line.size()) << c.name;
        }
    }
}

// What only whole files show: a physical line longer than one fgets, and a
// NUL inside a line.
TEST(ComparisonText, PhysicalLines) {
    // The longest text that arrives whole: 10 + 1489 bytes fill the 1499 of one read. Even then
    // the CR LF arrives separately, is cleaned to nothing and counts as a short line, which leaves
    // the source pending.
    const std::string longText = std::string(kMaxSourceBytes, 'a');
    // In the two rows whose rest begins with a mark, the rest acts as a line of its own; after the
    // translation mark, the final "t" finds no source and is ignored. With a byte order mark, 3 +
    // 10 bytes go before the text, leaving 1499 - 13 = 1486 for it, and the 6 bytes of rest are
    // too short to matter.
    const struct {
        const char* name;
        std::string content;
        Pairs kept;
    } kCases[] = {
        {"source of exactly 1489 bytes arrives whole", Src(longText) + Tr("t"), {{longText, "t"}}},
        {"longer source cut to 1489 bytes, its unmarked rest skipped",
         Src(longText + std::string(600, 'b')) + Tr("t"),
         {{longText, "t"}}},
        {"rest beginning with a translation mark completes the pair",
         Src(longText + Tr("rest", "")) + Tr("t"),
         {{longText, "rest"}}},
        {"rest beginning with a source mark replaces the source",
         Src(longText + Src("rest", "")) + Tr("t"),
         {{"rest", "t"}}},
        {"byte order mark takes 3 bytes of the first piece",
         kBom + Src(longText + "bbb") + Tr("t"),
         {{std::string(kMaxSourceBytes - 3, 'a'), "t"}}},
        {"NUL ends the line", Src(std::string("ab\0cd", 5)) + Tr(std::string("x\0\0y", 4)), {{"ab", "x"}}},
    };
    for (const auto& c : kCases) EXPECT_EQ(Show(ReadFile(c.content)), Show(c.kept)) << c.name;
}

// A file of several hundred kilobytes, read in large blocks: lines of every
// length end anywhere in a block, some physical lines are longer than one
// line read, and the last line has no line end. Each pair comes out as if
// read line by line.
TEST(ComparisonText, LinesAcrossReadBlocks) {
    std::string content;
    Pairs expected;
    // 300 KB is more than four of the 64 KB blocks ReadComparisonStream normally reads, so several
    // refills fall at whatever point in a line the lengths below lead to.
    for (int i = 0; content.size() < 300 * 1024; ++i) {
        // The number makes every source different, so a lost or repeated pair shows up at its
        // index; the filler of 0 to 250 bytes keeps moving the line ends against the block ends.
        std::string source = "s" + std::to_string(i) + std::string(std::size_t(i % 251), 'x');
        // True for i = 0 as well, so the very first line is overlong: "s0" and 2000 'o' make 2002
        // bytes, of which 1489 are kept. The 513 left over begin with 'o', carry no mark and are
        // skipped, and the translation still finds its source.
        const bool overlong = i % 97 == 0;
        if (overlong) source += std::string(2000, 'o');
        // Starts with 't' where the source starts with 's', so the two are never equal and no drop
        // rule thins out the expected pairs.
        const std::string translation = "t" + std::to_string(i) + std::string(std::size_t(i % 89), 'y');
        content += Src(source) + Tr(translation);
        expected.emplace_back(overlong ? source.substr(0, std::size_t(kMaxSourceBytes)) : source, translation);
    }
    // Without a LF the last line ends only when fread returns nothing more, and the bytes gathered
    // until then must still be delivered.
    content += Src("last") + Tr("no line end", "");
    expected.emplace_back("last", "no line end");

    const Pairs read = ReadFile(content);
    // Fatal, because the loop below uses the same index for both lists.
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        // Compared pair by pair and stopped at the first difference, so a failure prints one pair
        // instead of hundreds of kilobytes.
        ASSERT_EQ(Show(Pairs{read[i]}), Show(Pairs{expected[i]})) << "pair " << i;
    }
}

// Each ReadComparisonStream call makes its own ComparisonReader. If the pending "a" outlived the
// first file, the second would begin with the pair "[a|b]"; instead its first translation finds no
// source.
TEST(ComparisonText, SourcePendingAtTheEndOfOneFileEndsThere) {
    EXPECT_EQ(Show(ReadFile(Src("a"))), Show(Pairs{}));
    EXPECT_EQ(Show(ReadFile(Tr("b") + Src("c") + Tr("d"))), Show(Pairs{{"c", "d"}}));
}

}  // namespace
