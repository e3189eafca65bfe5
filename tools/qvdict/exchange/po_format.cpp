/*
 * Turns entries into the text of a gettext PO catalogue and reads such text back into entries.
 * Writing appends to a string the caller owns: the header when the writer is made, then one
 * paragraph per entry. Reading is a small state machine: a line is classified, its string is
 * unescaped into the one entry being built, and that entry goes to the visitor when a following
 * line or the end of the input shows it is finished. The state is the field last filled, and
 * keyword order is checked against it.
 */
#include "po_format.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "base/piece_reading.h"

namespace qvdict::exchange {

namespace {

// The bytes that need an escape inside a PO string.
bool NeedsEscape(unsigned char byte) { return byte < 0x20 || byte == 0x7F || byte == '\\' || byte == '"'; }

// Multiplying a byte value by this repeats it in eight bytes: kOnes * 0x20 is 0x2020202020202020.
constexpr uint64_t kOnes = 0x0101010101010101u;

// Whether any of eight bytes may be below limit (at most 0x80): never false where one is.
bool AnyBelow(uint64_t bytes, uint64_t limit) {
    // A byte below limit wraps when limit is taken from it, which sets its top bit: 0x1F - 0x20
    // gives 0xFF. The ~bytes term drops bytes of 0x80 and up, so UTF-8 text passes. A borrow can
    // also flag the next higher byte, such as a 0x20 above a 0x1F; that false alarm just sends the
    // caller to its byte loop.
    return ((bytes - kOnes * limit) & ~bytes & 0x8080808080808080u) != 0;
}

// Whether any of eight bytes may need an escape: never false where one does.
bool AnyNeedsEscape(uint64_t bytes) {
    // XOR with a repeated byte turns a matching byte into 0, the one value below 1, so the same
    // test also finds equal bytes.
    return AnyBelow(bytes, 0x20) || AnyBelow(bytes ^ (kOnes * 0x7F), 1) || AnyBelow(bytes ^ (kOnes * '\\'), 1) ||
           AnyBelow(bytes ^ (kOnes * '"'), 1);
}

// Whether any of eight bytes may end a run of a PO string as read: a backslash or a double quote.
bool AnyEndsRun(uint64_t bytes) { return AnyBelow(bytes ^ (kOnes * '\\'), 1) || AnyBelow(bytes ^ (kOnes * '"'), 1); }

void AppendQuoted(std::string_view text, std::string* out) {
    static const char kDigits[] = "01234567";
    *out += '"';
    for (std::size_t at = 0; at < text.size();) {
        // The plain run up to the next byte to escape goes in whole.
        std::size_t run = at;
        for (uint64_t eight; text.size() - run >= sizeof eight; run += sizeof eight) {
            std::memcpy(&eight, text.data() + run, sizeof eight);
            // run stays at the start of this word, so the byte loop below finds the exact place in
            // it. That loop also covers a tail shorter than eight bytes.
            if (AnyNeedsEscape(eight)) break;
        }
        while (run < text.size() && !NeedsEscape(static_cast<unsigned char>(text[run]))) ++run;
        out->append(text, at, run - at);
        if (run == text.size()) break;
        const char c = text[run];
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': *out += "\\\\"; break;
        case '"': *out += "\\\""; break;
        case '\t': *out += "\\t"; break;
        case '\r': *out += "\\r"; break;
        case '\n': *out += "\\n"; break;
        // Three octal digits are written even for small values, so that a digit following in the
        // text is not read as part of the escape: 0x1B becomes \033 and 0x7F becomes \177.
        default: *out += {'\\', kDigits[byte >> 6], kDigits[(byte >> 3) & 7], kDigits[byte & 7]};
        }
        at = run + 1;
    }
    *out += '"';
}

// A comment is one line in PO: a developer comment of several lines becomes several.
void AppendComment(const char* prefix, std::string_view text, std::string* out) {
    // An empty text still gives one line with the prefix. A second line without the prefix would
    // be read as a keyword line.
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        *out += prefix;
        out->append(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        *out += '\n';
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

// A reference is one line of names and numbers: a control character in a
// file's name (a line break would start a line of its own) is written as '?'.
void AppendReferenceName(std::string_view name, std::string* out) {
    for (const char c : name) *out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
}

}  // namespace

PoWriter::PoWriter(const PoHeader& header, std::string* out) : isTemplate_(header.isTemplate), out_(out) {
    *out += "msgid \"\"\nmsgstr \"\"\n";
    // The last field ends in a line break like the others. The loop below relies on it: find
    // succeeds for any start inside the text, so end moves forward each time.
    std::string fields = "Project-Id-Version: " + header.project + "\nReport-Msgid-Bugs-To: \nPOT-Creation-Date: " +
                         header.date + "\nPO-Revision-Date: " + header.date +
                         "\nLast-Translator: \nLanguage-Team: \n"
                         "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
                         "Content-Transfer-Encoding: 8bit\n";
    fields += header.isTemplate ? "Language: \n" : "Language: zh_CN\n";
    fields += "Plural-Forms: nplurals=1; plural=0;\nX-Generator: " + header.generator + "\n";
    for (std::size_t start = 0; start < fields.size();) {
        const std::size_t end = fields.find('\n', start) + 1;
        AppendQuoted(std::string_view(fields).substr(start, end - start), out);
        *out += '\n';
        start = end;
    }
}

// Comments have to come before the keywords: PoReader refuses a comment that stands between
// msgctxt or msgid and msgstr.
void PoWriter::Write(const ExchangeEntryView& entry) {
    std::string& out = *out_;
    out += '\n';
    for (const std::string_view comment : entry.translatorComments) AppendComment("# ", comment, &out);
    for (const std::string_view comment : entry.developerComments) AppendComment("#. ", comment, &out);
    for (const ExchangeLocation& location : entry.locations) {
        out += "#: ";
        AppendReferenceName(location.file, &out);
        out += ':';
        out += std::to_string(location.line);
        out += '\n';
    }
    if (entry.fuzzy && !isTemplate_) out += "#, fuzzy\n";
    // An absent msgctxt and an empty one are different things in PO, so a plain entry gets no such
    // line at all.
    if (!entry.context.empty()) {
        out += "msgctxt ";
        AppendQuoted(entry.context, &out);
        out += '\n';
    }
    out += "msgid ";
    AppendQuoted(entry.source, &out);
    out += "\nmsgstr ";
    AppendQuoted(isTemplate_ ? std::string_view() : entry.translation, &out);
    out += '\n';
}

namespace {

// Tells where a continuation line goes and which keywords may follow. kNone means that no keyword
// of the entry has been read yet, though comments may have been.
enum class Field { kNone, kContext, kId, kPlural, kString, kPluralString };

// Builds one entry at a time. When a line is refused, Read stops without finishing the entry under
// way. The visitor gets a reference to entry_, which is cleared right after the call, so it must
// copy what it wants to keep.
class PoReader {
public:
    PoReader(const std::function<void(const ExchangeEntry&)>& visit, std::vector<base::Diagnostic>* problems)
        : visit_(visit), problems_(problems) {}

    void Read(std::istream& in) {
        // Each line seen where the piece holds it.
        std::string piece;
        int number = 0;
        for (bool last = false; !last;) {
            last = !base::ReadPiece(in, &piece);
            if (in.bad()) return;
            std::size_t start = 0;
            while (start < piece.size()) {
                std::size_t end = piece.find('\n', start);
                if (end == std::string::npos) {
                    // A line cut off by the end of the piece waits for its rest; at the end of the
                    // input it counts without a line break.
                    if (!last) break;
                    end = piece.size();
                }
                std::string_view line(piece.data() + start, end - start);
                if (++number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                if (!Line(number, line)) return;
                start = end + 1;
            }
            // The cut line moves to the front, where the next read continues it.
            piece.erase(0, start);
        }
        // Input that ends before the msgstr leaves an incomplete entry. Trailing comments alone
        // leave field_ at kNone, and Finish drops them.
        if (field_ == Field::kId || field_ == Field::kContext || field_ == Field::kPlural) {
            Syntax(entry_.line, "msgid without msgstr");
            return;
        }
        Finish();
    }

private:
    bool Syntax(int line, const std::string& message) {
        problems_->push_back(base::LineProblem(line, "syntax error: " + message));
        return false;
    }

    // Blank lines are skipped without ending the entry. What ends it is a comment, or a new
    // msgctxt or msgid, after its msgstr.
    bool Line(int number, std::string_view line) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) return true;
        const std::string_view text = line.substr(first);
        if (text[0] == '#') return Comment(number, text);
        if (text[0] == '"') {
            if (field_ == Field::kNone) return Syntax(number, "a string with no keyword before it");
            // A continuation is appended to the last keyword's field: msgid "" followed by "ab"
            // and "cd" reads as abcd.
            return ParseString(number, text, Target());
        }
        static const struct {
            std::string_view keyword;
            Field field;
        } kKeywords[] = {{"msgctxt", Field::kContext},
                         {"msgid_plural", Field::kPlural},
                         {"msgid", Field::kId},
                         {"msgstr[", Field::kPluralString},
                         {"msgstr", Field::kString}};
        for (const auto& keyword : kKeywords) {
            if (text.substr(0, keyword.keyword.size()) != keyword.keyword) continue;
            std::size_t at = keyword.keyword.size();
            if (keyword.field == Field::kPluralString) {
                at = text.find(']', at);
                if (at == std::string_view::npos) return Syntax(number, "msgstr[ without ]");
                ++at;
            }
            // The keyword must be a whole word, so msgid does not match a line that starts with
            // msgids; that one falls through to the error below.
            if (at >= text.size() || (text[at] != ' ' && text[at] != '\t')) continue;
            at = text.find_first_not_of(" \t", at);
            if (at == std::string_view::npos) {
                return Syntax(number, std::string(keyword.keyword) + " without a string");
            }
            return Keyword(number, keyword.field, text.substr(at));
        }
        return Syntax(number, "not a PO line: " + std::string(text.substr(0, 40)));
    }

    static std::string_view Trimmed(std::string_view text) {
        const std::size_t first = text.find_first_not_of(" \t");
        if (first == std::string_view::npos) return {};
        return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    }

    bool Comment(int number, std::string_view text) {
        if (text.substr(0, 2) == "#~") {
            // An obsolete entry: editors keep them, the game has no use for them.
            // Its lines are skipped one by one, so that what follows them
            // begins an entry of its own.
            if (field_ != Field::kNone && field_ != Field::kString && field_ != Field::kPluralString) {
                return Syntax(number, "obsolete entry inside an entry");
            }
            // This also drops comments read just above the obsolete entry, so that its notes and
            // fuzzy flag do not pass to the next one.
            Finish();
            return true;
        }
        // After a msgstr the comment belongs to the next entry, so the finished one must be
        // visited before notes or flags are added.
        if (field_ == Field::kString || field_ == Field::kPluralString) Finish();
        if (field_ != Field::kNone) return Syntax(number, "comment inside an entry");
        Begin(number);
        const char kind = text.size() > 1 ? text[1] : ' ';
        if (kind == ',') {
            const std::string_view rest = text.substr(2);
            // "#, fuzzy, c-format" is tried as "fuzzy" and "c-format". Without a further comma end
            // is the size, and start then passes it and ends the loop.
            for (std::size_t start = 0; start <= rest.size();) {
                std::size_t end = rest.find(',', start);
                if (end == std::string_view::npos) end = rest.size();
                if (Trimmed(rest.substr(start, end - start)) == "fuzzy") entry_.fuzzy = true;
                start = end + 1;
            }
        } else if (kind == ' ' || kind == '\t') {
            const std::string_view comment = Trimmed(text.substr(1));
            if (!comment.empty()) entry_.translatorComments.emplace_back(comment);
        }
        // #. and #: are the folder's own, written again by each export; #|
        // (the previous msgid) and others carry nothing import uses.
        return true;
    }

    // The string is read into value_ first, because entry_ may still hold the previous entry until
    // Finish has visited and cleared it. The keyword is then checked against field_ before the
    // value is stored.
    bool Keyword(int number, Field field, std::string_view rest) {
        value_.clear();
        if (!ParseString(number, rest, &value_)) return false;
        switch (field) {
        case Field::kContext:
        case Field::kId:
            if (field_ == Field::kString || field_ == Field::kPluralString) Finish();
            if (field_ == Field::kNone) Begin(number);
            // A finished entry has been reset to kNone by now, so another value means that this
            // same entry already has a msgctxt or msgid.
            if (field == Field::kContext && field_ != Field::kNone) {
                return Syntax(number, "msgctxt after msgid");
            }
            if (field == Field::kId && field_ == Field::kId) return Syntax(number, "msgid after msgid");
            hasContext_ |= field == Field::kContext;
            break;
        case Field::kPlural:
            if (field_ != Field::kId) return Syntax(number, "msgid_plural without msgid");
            plural_ = true;
            break;
        case Field::kString:
        case Field::kPluralString:
            if (field_ != Field::kId && field_ != Field::kPlural && field_ != Field::kPluralString) {
                return Syntax(number, "msgstr without msgid");
            }
            if (field == Field::kString && plural_) return Syntax(number, "msgstr in a plural entry");
            if (field == Field::kPluralString && !plural_) return Syntax(number, "msgstr[N] without msgid_plural");
            if (field == Field::kPluralString && field_ == Field::kPluralString) {
                field_ = field;
                return true;  // the plural entry is refused whole
            }
            break;
        default:
            break;
        }
        // field_ has to change before Target is called, which picks the string by it.
        field_ = field;
        Target()->swap(value_);  // value_ keeps the other's room for the next keyword
        return true;
    }

    std::string* Target() {
        switch (field_) {
        case Field::kContext: return &entry_.context;
        case Field::kId: return &entry_.source;
        case Field::kString: return &entry_.translation;
        default: ignored_.clear(); return &ignored_;
        }
    }

    // The string between double quotes, unescaped, appended to *value;
    // nothing but blanks after it.
    bool ParseString(int number, std::string_view text, std::string* value) {
        // The result is appended, so continuation lines add up. If at reaches the end of the text
        // before a closing quote, also after a lone backslash, the string is reported as unclosed.
        if (text.empty() || text[0] != '"') return Syntax(number, "expected a string in double quotes");
        std::size_t at = 1;
        while (at < text.size() && text[at] != '"') {
            // The run up to the next escape or the closing quote goes in whole.
            std::size_t run = at;
            for (uint64_t eight; text.size() - run >= sizeof eight; run += sizeof eight) {
                std::memcpy(&eight, text.data() + run, sizeof eight);
                if (AnyEndsRun(eight)) break;
            }
            while (run < text.size() && text[run] != '\\' && text[run] != '"') ++run;
            value->append(text.substr(at, run - at));
            at = run;
            if (at == text.size() || text[at] == '"') break;
            if (++at == text.size()) break;
            const char c = text[at];
            // Pairs of characters: the one after the backslash, then the byte it gives. The search
            // steps by two so that a value is not matched as an escape.
            static const char kEscapes[] = "n\nt\tr\ra\ab\bf\fv\v\\\\\"\"?\?''";
            const char* found = nullptr;
            for (const char* e = kEscapes; *e != '\0'; e += 2) {
                if (*e == c) found = e;
            }
            if (found != nullptr) {
                *value += found[1];
            } else if (c >= '0' && c <= '7') {
                int byte = 0;
                // At most three digits belong to the escape: \1012 is 1 * 64 + 0 * 8 + 1 = 65, an
                // 'A', followed by a plain 2.
                for (int digits = 0; digits < 3 && at < text.size() && text[at] >= '0' && text[at] <= '7'; ++digits) {
                    byte = byte * 8 + (text[at++] - '0');
                }
                // The loop ended one past the last digit; stepping back lets the shared ++at below
                // serve this case too.
                --at;
                *value += char(byte);
            } else if (c == 'x') {
                // Every digit is read, the last two make the byte: as GNU gettext reads them.
                unsigned byte = 0;
                int digits = 0;
                for (; at + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[at + 1])); ++digits) {
                    const char d = text[++at];
                    // The mask keeps the last two digits: \x141 goes through 0x1 and 0x14 to 0x141
                    // & 0xFF = 0x41, an 'A'.
                    byte = (byte * 16 + unsigned(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10)) & 0xFFu;
                }
                if (digits == 0) return Syntax(number, "\\x without hexadecimal digits");
                *value += char(byte);
            } else {
                return Syntax(number, std::string("unknown escape \\") + c);
            }
            ++at;
        }
        if (at >= text.size()) return Syntax(number, "string without its closing double quote");
        if (text.find_first_not_of(" \t", at + 1) != std::string_view::npos) {
            return Syntax(number, "text after the closing double quote");
        }
        return true;
    }

    void Begin(int number) {
        // The first call wins, so an entry with comments is placed at its first comment, not at
        // its msgid. Zero means not begun, since lines count from 1.
        if (entry_.line == 0) entry_.line = number;
    }

    // Closes the entry under way and resets the reader for the next. Without a msgstr nothing is
    // visited, but the reset still happens.
    void Finish() {
        const bool complete = field_ == Field::kString || field_ == Field::kPluralString;
        if (complete) {
            if (plural_) {
                problems_->push_back(
                    base::LineProblem(entry_.line, "plural entry (msgid_plural): the game's lines have no plural forms"));
            } else if (entry_.source.empty() && !hasContext_) {
                // An empty msgid is the header wherever it stands in the file. With a msgctxt,
                // even an empty one, it is visited like other entries.
                Header();
            } else {
                visit_(entry_);
            }
        }
        // The developer comments and locations need no clearing, as nothing in this reader fills
        // them.
        entry_.context.clear();
        entry_.source.clear();
        entry_.translation.clear();
        entry_.fuzzy = false;
        entry_.translatorComments.clear();
        entry_.line = 0;
        field_ = Field::kNone;
        plural_ = hasContext_ = false;
    }

    // Only the charset matters: the strings must be UTF-8 as the game's files are.
    void Header() {
        const std::string& fields = entry_.translation;
        const std::size_t at = fields.find("charset=");
        if (at == std::string::npos) return;
        // gettext reads the name after blanks too: "charset= UTF-8".
        const std::size_t from = std::min(fields.find_first_not_of(" \t", at + 8), fields.size());
        std::string charset = fields.substr(from, fields.find_first_of(" \t;\n", from) - from);
        for (char& c : charset) c = char(std::tolower(static_cast<unsigned char>(c)));
        // "charset" is the placeholder CHARSET that xgettext puts in a new template, here in lower
        // case.
        if (charset != "utf-8" && charset != "utf8" && charset != "charset") {
            problems_->push_back(base::LineProblem(entry_.line, "the header says charset=" + charset + ": save the file as UTF-8"));
        }
    }

    const std::function<void(const ExchangeEntry&)>& visit_;
    std::vector<base::Diagnostic>* problems_;
    ExchangeEntry entry_;  // one, reused: its strings keep their room
    std::string value_;    // a keyword's string, before it is known where it goes
    std::string ignored_;  // a plural's strings
    Field field_ = Field::kNone;
    bool plural_ = false, hasContext_ = false;
};

}  // namespace

bool ReadPo(std::istream& in, const std::function<void(const ExchangeEntry&)>& visit,
            std::vector<base::Diagnostic>* problems) {
    // The caller's list may already hold problems, so success means that it did not grow. Entries
    // may have been visited before a problem turned up, and false does not undo that.
    const std::size_t before = problems->size();
    PoReader(visit, problems).Read(in);
    return problems->size() == before;
}

}  // namespace qvdict::exchange
