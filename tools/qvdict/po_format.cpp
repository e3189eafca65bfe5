/*
 * Writes exchange entries as a gettext PO file and reads such a file back into entries. WritePo
 * puts the header fields into an entry with an empty msgid and then writes each entry's comments,
 * context, source and translation, with AppendQuoted doing the escaping that ParseString undoes.
 * ReadPo runs a PoReader line by line: the last keyword seen is its state, text gathers in one
 * pending entry, and Finish hands that entry over when the next one starts or the input ends. A
 * syntax error stops the reading, while entries already handed over stay in the caller's list.
 */
#include "po_format.h"

#include <cctype>
#include <cstring>

namespace {

void AppendQuoted(const std::string& text, std::string* out) {
    static const char kDigits[] = "01234567";
    *out += '"';
    for (const char c : text) {
        // The conversion keeps bytes from 0x80 up from being negative where char is signed. They
        // would then pass for control characters below, and UTF-8 text would be written as
        // escapes.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': *out += "\\\\"; break;
        case '"': *out += "\\\""; break;
        case '\t': *out += "\\t"; break;
        case '\r': *out += "\\r"; break;
        case '\n': *out += "\\n"; break;
        default:
            // Other control characters become three octal digits, with leading zeros: 0x1B gives
            // \033 and 0x7F gives \177. The fixed width matters, because a digit that follows in
            // the text would otherwise be read as part of the escape.
            if (byte < 0x20 || byte == 0x7F) {
                *out += {'\\', kDigits[byte >> 6], kDigits[(byte >> 3) & 7], kDigits[byte & 7]};
            } else {
                *out += c;
            }
        }
    }
    *out += '"';
}

void AppendComments(const char* prefix, const std::vector<std::string>& lines, std::string* out) {
    for (const std::string& line : lines) {
        // A comment is one line in PO: a developer comment of several lines becomes several.
        for (std::size_t start = 0;;) {
            // Each piece gets the prefix again, since a bare second line would not be a comment to
            // a PO reader. A line ending in a newline yields one more comment with nothing after
            // the prefix.
            const std::size_t end = line.find('\n', start);
            *out += prefix;
            *out += line.substr(start, end == std::string::npos ? std::string::npos : end - start);
            *out += '\n';
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
}

}  // namespace

std::string WritePo(const PoHeader& header, const std::vector<ExchangeEntry>& entries) {
    // The empty msgid marks the header entry. Its msgstr starts empty, and the quoted lines added
    // below continue it.
    std::string out = "msgid \"\"\nmsgstr \"\"\n";
    std::string fields = "Project-Id-Version: " + header.project + "\nReport-Msgid-Bugs-To: \nPOT-Creation-Date: " +
                         header.date + "\nPO-Revision-Date: " + header.date +
                         "\nLast-Translator: \nLanguage-Team: \n"
                         "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
                         "Content-Transfer-Encoding: 8bit\n";
    fields += header.isTemplate ? "Language: \n" : "Language: zh_CN\n";
    fields += "Plural-Forms: nplurals=1; plural=0;\nX-Generator: " + header.generator + "\n";
    // Puts one field on each quoted line, its newline included and written as \n. The text must
    // end in a newline, as it does here: without one, find would return npos, `end` would wrap to
    // 0 and the loop would not finish.
    for (std::size_t start = 0; start < fields.size();) {
        const std::size_t end = fields.find('\n', start) + 1;
        AppendQuoted(fields.substr(start, end - start), &out);
        out += '\n';
        start = end;
    }
    for (const ExchangeEntry& entry : entries) {
        out += '\n';
        AppendComments("# ", entry.translatorComments, &out);
        AppendComments("#. ", entry.developerComments, &out);
        AppendComments("#: ", entry.locations, &out);
        // A template carries no translations, so it has neither a fuzzy mark nor, below, the text
        // of msgstr.
        if (entry.fuzzy && !header.isTemplate) out += "#, fuzzy\n";
        if (!entry.context.empty()) {
            out += "msgctxt ";
            AppendQuoted(entry.context, &out);
            out += '\n';
        }
        out += "msgid ";
        AppendQuoted(entry.source, &out);
        out += "\nmsgstr ";
        AppendQuoted(header.isTemplate ? std::string() : entry.translation, &out);
        out += '\n';
    }
    return out;
}

namespace {

enum class Field { kNone, kContext, kId, kPlural, kString, kPluralString };

// `field_` holds the keyword read last in the pending entry, or kNone before its first keyword,
// and decides what may come next and where a continued string goes. A msgstr does not end an
// entry, because more quoted lines may follow it; the next comment, msgctxt or msgid, or the end
// of the input, does.
class PoReader {
public:
    PoReader(std::vector<ExchangeEntry>* entries, std::vector<ExchangeProblem>* problems)
        : entries_(entries), problems_(problems) {}

    void Read(const std::string& bytes) {
        // Skips a UTF-8 byte order mark, which would otherwise make the first line look like no PO
        // line.
        std::size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        for (int number = 1; start < bytes.size(); ++number) {
            std::size_t end = bytes.find('\n', start);
            // The last line may lack a newline. `start` then lands past the end of the bytes,
            // which ends the loop.
            if (end == std::string::npos) end = bytes.size();
            std::string line = bytes.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            start = end + 1;
            if (!Line(number, line)) return;
        }
        // The input ended in the middle of an entry. Comments alone at the end leave `field_` at
        // kNone, so they are no error and Finish drops them.
        if (field_ == Field::kId || field_ == Field::kContext || field_ == Field::kPlural) {
            Syntax(entry_.line, "msgid without msgstr");
            return;
        }
        Finish();
    }

private:
    // Returns false so that callers can report and stop in one statement; the false travels up
    // through Line to Read, which reads no further.
    bool Syntax(int line, const std::string& message) {
        problems_->push_back({line, "syntax error: " + message});
        return false;
    }

    bool Line(int number, const std::string& line) {
        const std::size_t first = line.find_first_not_of(" \t");
        // A blank line changes no state: a quoted string after it still continues the string
        // before it.
        if (first == std::string::npos) return true;
        const std::string text = line.substr(first);
        if (text[0] == '#') return Comment(number, text);
        if (text[0] == '"') {
            if (field_ == Field::kNone) return Syntax(number, "a string with no keyword before it");
            // Parsed into a local string first, so a line that fails halfway adds nothing to the
            // entry.
            std::string value;
            if (!ParseString(number, text, &value)) return false;
            *Target() += value;
            return true;
        }
        static const struct {
            const char* keyword;
            Field field;
        } kKeywords[] = {{"msgctxt", Field::kContext},
                         {"msgid_plural", Field::kPlural},
                         {"msgid", Field::kId},
                         {"msgstr[", Field::kPluralString},
                         {"msgstr", Field::kString}};
        for (const auto& keyword : kKeywords) {
            const std::size_t length = std::strlen(keyword.keyword);
            if (text.compare(0, length, keyword.keyword) != 0) continue;
            std::size_t at = length;
            if (keyword.field == Field::kPluralString) {
                at = text.find(']', at);
                if (at == std::string::npos) return Syntax(number, "msgstr[ without ]");
                ++at;
            }
            // A blank must follow the keyword. This keeps "msgid" from matching the start of
            // "msgid_plural" whatever the order of the table, and it also means that msgid"text"
            // without a blank is refused as no PO line.
            if (at >= text.size() || (text[at] != ' ' && text[at] != '\t')) continue;
            at = text.find_first_not_of(" \t", at);
            if (at == std::string::npos) return Syntax(number, std::string(keyword.keyword) + " without a string");
            return Keyword(number, keyword.field, text.substr(at));
        }
        return Syntax(number, "not a PO line: " + text.substr(0, 40));
    }

    bool Comment(int number, const std::string& text) {
        if (text.compare(0, 2, "#~") == 0) {
            // An obsolete entry: editors keep them, the game has no use for them.
            if (field_ != Field::kNone && field_ != Field::kString && field_ != Field::kPluralString) {
                return Syntax(number, "obsolete entry inside an entry");
            }
            Finish();
            obsolete_ = true;
            return true;
        }
        // A comment belongs to the entry after it, so a finished msgstr is closed first. After
        // that any state but kNone means that the comment stands between a msgid or msgctxt and
        // its msgstr.
        if (field_ == Field::kString || field_ == Field::kPluralString) Finish();
        if (field_ != Field::kNone) return Syntax(number, "comment inside an entry");
        Begin(number);
        const char kind = text.size() > 1 ? text[1] : ' ';
        std::string rest = text.size() > 2 ? text.substr(2) : "";
        if (kind == ',') {
            // Takes the flags apart at the commas: "#, fuzzy, c-format" gives "fuzzy" and
            // "c-format", and only the first matters here. For a flag of nothing but blanks, both
            // searches return npos and the two erasures leave an empty string.
            for (std::size_t start = 0; start <= rest.size();) {
                std::size_t end = rest.find(',', start);
                if (end == std::string::npos) end = rest.size();
                std::string flag = rest.substr(start, end - start);
                flag.erase(0, flag.find_first_not_of(" \t"));
                flag.erase(flag.find_last_not_of(" \t") + 1);
                if (flag == "fuzzy") entry_.fuzzy = true;
                start = end + 1;
            }
        } else if (kind == ' ' || kind == '\t') {
            // A lone "#" also comes here, as its kind was set to a blank. Its text is empty and is
            // not kept.
            rest = text.substr(1);
            rest.erase(0, rest.find_first_not_of(" \t"));
            rest.erase(rest.find_last_not_of(" \t") + 1);
            if (!rest.empty()) entry_.translatorComments.push_back(rest);
        } else if (kind == '.') {
            entry_.developerComments.push_back(rest.substr(rest.find_first_not_of(' ') == std::string::npos
                                                               ? rest.size()
                                                               : rest.find_first_not_of(' ')));
        } else if (kind == ':') {
            if (rest.find_first_not_of(' ') != std::string::npos) {
                entry_.locations.push_back(rest.substr(rest.find_first_not_of(' ')));
            }
        }
        return true;  // #| (the previous msgid) and others carry nothing import uses
    }

    bool Keyword(int number, Field field, const std::string& rest) {
        std::string value;
        if (!ParseString(number, rest, &value)) return false;
        switch (field) {
        case Field::kContext:
        case Field::kId:
            // A msgctxt or msgid after a finished msgstr starts the next entry even with no blank
            // line or comment between them.
            if (field_ == Field::kString || field_ == Field::kPluralString) Finish();
            if (field_ == Field::kNone) Begin(number);
            if (field == Field::kContext && field_ != Field::kNone) {
                return Syntax(number, "msgctxt after msgid");
            }
            if (field == Field::kId && field_ == Field::kId) return Syntax(number, "msgid after msgid");
            // Remembered apart from the text, so that msgctxt "" still tells an entry with an
            // empty msgid from the header.
            hasContext_ |= field == Field::kContext;
            break;
        case Field::kPlural:
            if (field_ != Field::kId) return Syntax(number, "msgid_plural without msgid");
            plural_ = true;
            break;
        case Field::kString:
        case Field::kPluralString:
            // kString is not among the states allowed, so a second msgstr in one entry is refused.
            // msgstr[N] may repeat, for the several forms of a plural.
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
        // The state must change before the assignment, because Target chooses the string by
        // `field_`.
        field_ = field;
        *Target() = value;
        return true;
    }

    // Gives the string that the current keyword fills. Plural texts go to a scratch string that is
    // emptied at each call, since Finish reports such an entry instead of storing it.
    std::string* Target() {
        static std::string ignored;
        switch (field_) {
        case Field::kContext: return &entry_.context;
        case Field::kId: return &entry_.source;
        case Field::kString: return &entry_.translation;
        default: ignored.clear(); return &ignored;
        }
    }

    // The string between double quotes, unescaped; nothing but blanks after it.
    bool ParseString(int number, const std::string& text, std::string* value) {
        if (text.empty() || text[0] != '"') return Syntax(number, "expected a string in double quotes");
        std::size_t at = 1;
        for (; at < text.size() && text[at] != '"'; ++at) {
            if (text[at] != '\\') {
                *value += text[at];
                continue;
            }
            // A backslash at the very end leaves `at` at the size, so the test after the loop
            // reports the missing closing quote.
            if (++at == text.size()) break;
            const char c = text[at];
            // Pairs of characters: the letter after the backslash, then the byte it stands for.
            // The search steps by two so that it compares letters only.
            static const char kEscapes[] = "n\nt\tr\ra\ab\bf\fv\v\\\\\"\"?\?''";
            const char* found = nullptr;
            for (const char* e = kEscapes; *e != '\0'; e += 2) {
                if (*e == c) found = e;
            }
            if (found != nullptr) {
                *value += found[1];
            } else if (c >= '0' && c <= '7') {
                int byte = 0;
                // Takes up to three octal digits: \101 gives 1 * 64 + 0 * 8 + 1 = 65, the letter
                // A. The loop ends one past the last digit, so the step back after it makes up for
                // the outer loop's own advance.
                for (int digits = 0; digits < 3 && at < text.size() && text[at] >= '0' && text[at] <= '7'; ++digits) {
                    byte = byte * 8 + (text[at++] - '0');
                }
                --at;
                *value += char(byte);
            } else if (c == 'x') {
                int byte = 0, digits = 0;
                // Looks one character ahead and stays on the last digit, so no step back is
                // needed. \x4a gives 4 * 16 + 10 = 74, the letter J; setting bit 0x20 lets capital
                // and small digits share one formula.
                for (; at + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[at + 1])); ++digits) {
                    const char d = text[++at];
                    byte = byte * 16 + (d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
                }
                if (digits == 0) return Syntax(number, "\\x without hexadecimal digits");
                *value += char(byte);
            } else {
                return Syntax(number, std::string("unknown escape \\") + c);
            }
        }
        if (at >= text.size()) return Syntax(number, "string without its closing double quote");
        if (text.find_first_not_of(" \t", at + 1) != std::string::npos) {
            return Syntax(number, "text after the closing double quote");
        }
        return true;
    }

    void Begin(int number) {
        // The first call for an entry wins: its line is that of its first comment, or of its first
        // keyword when it has none. Problems found later in Finish point there.
        if (entry_.line == 0) entry_.line = number;
    }

    void Finish() {
        const bool complete = field_ == Field::kString || field_ == Field::kPluralString;
        if (complete && !obsolete_) {
            if (plural_) {
                // Unlike a syntax error this does not stop the reading, so one run can report
                // several plural entries.
                problems_->push_back(
                    {entry_.line, "plural entry (msgid_plural): the game's lines have no plural forms"});
            } else if (entry_.source.empty() && !hasContext_) {
                Header();
            } else {
                entries_->push_back(entry_);
            }
        }
        // Starts the next entry from nothing. The line goes back to 0, which Begin takes as not
        // yet set.
        entry_ = ExchangeEntry();
        field_ = Field::kNone;
        plural_ = hasContext_ = obsolete_ = false;
    }

    // Only the charset matters: the strings must be UTF-8 as the game's files are.
    void Header() {
        const std::string& fields = entry_.translation;
        const std::size_t at = fields.find("charset=");
        // A header that names no charset is accepted as it is.
        if (at == std::string::npos) return;
        // The 8 is the length of "charset=". From "charset=UTF-8\n" this takes "UTF-8", made lower
        // case below. If no delimiter follows, the length is huge and substr stops at the end of
        // the text.
        std::string charset = fields.substr(at + 8, fields.find_first_of(" ;\n", at) - at - 8);
        for (char& c : charset) c = char(std::tolower(static_cast<unsigned char>(c)));
        // "charset" is let through because gettext templates carry the placeholder CHARSET until
        // someone fills it in.
        if (charset != "utf-8" && charset != "utf8" && charset != "charset") {
            problems_->push_back({entry_.line, "the header says charset=" + charset + ": save the file as UTF-8"});
        }
    }

    std::vector<ExchangeEntry>* entries_;
    std::vector<ExchangeProblem>* problems_;
    ExchangeEntry entry_;
    Field field_ = Field::kNone;
    bool plural_ = false, hasContext_ = false, obsolete_ = false;
};

}  // namespace

bool ReadPo(const std::string& bytes, std::vector<ExchangeEntry>* entries, std::vector<ExchangeProblem>* problems) {
    // The caller's list may already hold problems, so success means that none was added here.
    // After a false result `entries` may still have gained some.
    const std::size_t before = problems->size();
    PoReader(entries, problems).Read(bytes);
    return problems->size() == before;
}
