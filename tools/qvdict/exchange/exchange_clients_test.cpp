// What export writes, read by the programs teams use: gettext's msgfmt,
// python3-polib, i18nspector, Python's csv module and translate-toolkit's
// csv2po; and their edits brought back by import.
#include <cstdio>
#include <cstdlib>

#include "exchange_test_support.h"
#include "journal_core.h"

using namespace qvdict::base;
using namespace qvdict::cli;

namespace {

using namespace exchange_test;

// Stands above kFolder because that folder's initializer uses it: within one source file such
// globals are initialized in the order they are defined.
const std::string kBom = "\xEF\xBB\xBF";
const std::string kSig = Signature(0x3C);

std::string JournalOf(const std::vector<std::string>& keys) {
    // The literal is split after \xA0 because a hex escape takes in each hex digit that follows
    // it, and the digits of the time would otherwise become part of the escape.
    std::string text = kBom + "\r\n; \xE2\x96\xA0" "2024-05-01 21:07:33\xE2\x96\xA0\r\n\r\n; SCENE05\r\n\r\n";
    for (const std::string& key : keys) text += Pair(key, "") + "\r\n";
    return text;
}

// Every kind of entry at once.
const Files kFolder = {
    {"mes_chs/a.txt", kBom + "\r\n; SCENE01\r\n\r\n;; keep it short\r\n;review\r\n" + Pair("おはよう", "早上好") +
                          Pair("同じ" + kSig, "签名的") + Pair("同じ", "普通的") + Pair("重複", "甲") +
                          Pair("\"引用\" \\ C:\\dir\tタブ", "\"引\" \\ 制\t表") + Pair("空", "") +
                          Pair("上書き", "旧的")},
    {"mes_chs/b.txt", "○0001○重複\n●0001●乙\n○0002○夜\n●0002●晚上\t\t\n"},
    {"mes_chs/_fix.txt", Pair("上書き", "新的")},
    {kJournalFileName, JournalOf({"未訳" + kSig, "夜" + kSig})},
};

// Runs a command line; its standard output and error together, and its exit status.
Result Shell(const std::string& command) {
    Result result{0, "", ""};
    // Error output is merged in, so a tool's complaint shows in the failure message and also
    // upsets any check that compares the whole output.
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, "", "popen failed"};
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
    const int status = pclose(pipe);
    // A command ended by a signal has no exit status of its own and gives -1, which no check for 0
    // accepts.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Keeps the shell from reading spaces, $ or backslashes in the text. The text itself must hold no
// single quote, which would end the quoting early.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

// Debian's interpreter, which has polib and translate-toolkit.
Result Python(const fs::path& script, const std::string& body, const std::vector<std::string>& args) {
    WriteFile(script, body);
    std::string command = "/usr/bin/python3 " + Quote(script.string());
    for (const std::string& arg : args) command += " " + Quote(arg);
    return Shell(command);
}

// Reads the PO file with polib and the sheet with the csv module, and compares them entry by entry
// in order. The utf-8-sig codec drops the byte order mark, which would otherwise stick to the
// first column's name, and newline='' leaves line ends inside fields alone. What csv2po converts
// is compared as sorted source and translation pairs, so neither order nor context counts there.
// When all agree, only the number of entries is printed.
const char kCompare[] = R"(
import csv, subprocess, sys, polib
po, csvfile, converted = sys.argv[1:4]
entries = [(e.msgctxt or '', e.msgid, e.msgstr, 'fuzzy' in e.flags, e.tcomment) for e in polib.pofile(po)]
with open(csvfile, encoding='utf-8-sig', newline='') as f:
    rows = [(r['context'], r['source'], r['target'], r['fuzzy'] == 'True', r['translator_comments'])
            for r in csv.DictReader(f)]
if rows != entries:
    print('csv module differs:', rows, entries)
subprocess.run(['csv2po', '--progress=none', csvfile, converted], check=True)
pairs = sorted((e.msgid, e.msgstr) for e in polib.pofile(converted))
if pairs != sorted((e[1], e[2]) for e in entries):
    print('csv2po differs:', pairs)
print(len(entries), 'entries')
)";

// Exports one folder as PO, template and CSV, then lets each outside program judge the result, so
// that a mistake shared by this program's own writer and reader cannot hide.
TEST_F(GameFolder, ReadersTakeWhatExportWrites) {
    Write(kFolder);
    const Result po = Run({"export", Game(), "-o", Path("x.po")});
    ASSERT_EQ(po.code, kExitClean) << po.err;
    // The nine are おはよう, 同じ with and without the signature, 重複, the quoted line, 空, 上書き, 夜 and 未訳.
    // The second 重複, the override of 上書き and the journal's 夜 add no entry of their own. おはよう and
    // 重複 are fuzzy, 空 and 未訳 untranslated, which leaves five.
    EXPECT_EQ(po.out, "exported 9 entries to " + Path("x.po") + ": 5 translated, 2 fuzzy, 2 untranslated\n");
    ASSERT_EQ(Run({"export", Game(), "-o", Path("x.pot")}).code, kExitClean);
    ASSERT_EQ(Run({"export", Game(), "-o", Path("x.csv")}).code, kExitClean);

    // msgfmt's counts: the conflict and the review mark are fuzzy, "空" and the journal's line untranslated.
    const Result msgfmt = Shell("msgfmt --check --statistics -o /dev/null " + Quote(Path("x.po")));
    EXPECT_EQ(msgfmt.code, 0) << msgfmt.out;
    EXPECT_EQ(msgfmt.out, "5 translated messages, 2 fuzzy translations, 2 untranslated messages.\n");
    const Result pot = Shell("msgfmt --check --statistics -o /dev/null " + Quote(Path("x.pot")));
    EXPECT_EQ(pot.code, 0) << pot.out;
    // A template carries no translations, so all nine count as untranslated. The counts are
    // searched for, not compared whole, so other lines from msgfmt do not fail the test.
    EXPECT_NE(pot.out.find("0 translated messages, 9 untranslated messages."), std::string::npos) << pot.out;

    for (const char* file : {"x.po", "x.pot"}) {
        const Result lint = Shell("i18nspector " + Quote(Path(file)));
        EXPECT_EQ(lint.code, 0) << lint.out;
        // Only the linter's errors fail the test; its lesser remarks are let through.
        EXPECT_EQ(lint.out.find("E: "), std::string::npos) << file << ":\n" << lint.out;
    }
    const Result same = Python(Path("compare.py"), kCompare, {Path("x.po"), Path("x.csv"), Path("converted.po")});
    // Compared whole because the script prints a line for each difference, and a Python traceback
    // would land in the same output.
    EXPECT_EQ(same.out, "9 entries\n");
}

// What PO tools do to a file they only save: wrap its strings at another
// width or not at all, sort it, merge it with its template, rewrite its
// comments. None of it is an edit, so none of it may change a byte.
TEST_F(GameFolder, RewritesByGettextAndPolibChangeNoByte) {
    // A copy of the shared folder with one more file, whose long line holds quotes, a backslash
    // and a tab, so that a tool that wraps strings has to break text with escapes in it.
    Files folder = kFolder;
    const std::string longSource =
        "長い台詞、\"引用\" と \\ と\tタブ。" + std::string(20, 'x') + " ここまで来たら、もう戻れない。";
    folder["mes_chs/c.txt"] = ";; a note long enough that a tool wrapping at twenty columns would have to break it\r\n" +
                              Pair(longSource, "很长的台词，\"引号\" 和 \\ 和\t制表。" + std::string(20, 'y') +
                                                   " 走到这里，已经回不去了。") +
                              Pair("短い" + kSig, "短的");
    const struct {
        const char* name;
        std::string command;  // {po}: the export, rewritten in place; {pot}: its template
    } kRewrites[] = {
        {"polib, saved as it reads", "/usr/bin/python3 -c 'import polib,sys; polib.pofile(sys.argv[1]).save()' {po}"},
        {"polib, wrapped at 20",
         "/usr/bin/python3 -c 'import polib,sys; polib.pofile(sys.argv[1], wrapwidth=20).save()' {po}"},
        {"msgcat", "msgcat {po} -o {po}"},
        {"msgcat --width=20", "msgcat --width=20 {po} -o {po}"},
        {"msgcat --no-wrap", "msgcat --no-wrap {po} -o {po}"},
        {"msgcat --sort-output", "msgcat --sort-output {po} -o {po}"},
        {"msgcat --no-location", "msgcat --no-location {po} -o {po}"},
        {"msgmerge with the template", "msgmerge --quiet --width=30 -o {po} {po} {pot}"},
    };
    // Each rewrite starts from a fresh folder and a fresh export, so that a change made by one
    // cannot show up under the name of another.
    for (const auto& rewrite : kRewrites) {
        fs::remove_all(dir_ / "game");
        fs::create_directories(dir_ / "game" / "mes_chs");
        Write(folder);
        const Files before = Snapshot();
        ASSERT_EQ(Run({"export", Game(), "-o", Path("x.po")}).code, kExitClean) << rewrite.name;
        ASSERT_EQ(Run({"export", Game(), "-o", Path("x.pot")}).code, kExitClean) << rewrite.name;
        std::string command = rewrite.command;
        for (const auto& [name, file] : {std::make_pair(std::string("{po}"), Path("x.po")),
                                          std::make_pair(std::string("{pot}"), Path("x.pot"))}) {
            // A command may name the same file twice, as msgcat does for input and output, so
            // replacing goes on until the placeholder is gone.
            for (std::size_t at; (at = command.find(name)) != std::string::npos;) {
                command.replace(at, name.size(), Quote(file));
            }
        }
        const Result rewritten = Shell(command);
        ASSERT_EQ(rewritten.code, 0) << rewrite.name << ": " << rewritten.out;
        const Result r = Run({"import", Path("x.po"), Game()});
        EXPECT_EQ(r.code, kExitClean) << rewrite.name << ": " << r.err;
        // The summary must admit to no change as well; the comparison of bytes below would not
        // notice a wrong count.
        EXPECT_NE(r.out.find(": 0 translations changed, 0 added, "), std::string::npos) << rewrite.name << ": " << r.out;
        EXPECT_NE(r.out.find("notes changed on 0 entries;"), std::string::npos) << rewrite.name << ": " << r.out;
        // This holds for the --no-location row too, so import has to find each line without the
        // location comments.
        EXPECT_EQ(Snapshot(), before) << rewrite.name << "\n" << Shown(Snapshot());
        if (std::string(rewrite.name).find("20") != std::string::npos) {
            EXPECT_NE(ReadBytes(Path("x.po")).find("msgstr \"\"\n\""), std::string::npos)
                << rewrite.name << ": no string was split, the row shows nothing";
        }
    }
}

// The same edits through polib and through a spreadsheet's CSV: a changed
// translation, fuzzy set and cleared, a comment added, the journal's line filled.
const char kEditPo[] = R"(
import sys, polib
po = polib.pofile(sys.argv[1])
for e in po:
    if e.msgid == 'おはよう': e.flags.remove('fuzzy')
    if e.msgid == '同じ' and not e.msgctxt: e.msgstr = '平常的'
    if e.msgid == '夜': e.flags.append('fuzzy'); e.tcomment = 'night or evening?'
    if e.msgid == '未訳': e.msgstr = '新译'
po.save(sys.argv[1])
)";

// Writing with csv's defaults quotes only the fields that need it, so import meets plain fields
// here where the export had quoted ones. The fields keep the export's order, and newline='' lets
// the module's own CR LF through unchanged.
const char kEditCsv[] = R"(
import csv, sys
with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:
    rows = list(csv.DictReader(f))
for r in rows:
    if r['source'] == 'おはよう': r['fuzzy'] = 'False'
    if r['source'] == '同じ' and not r['context']: r['target'] = '平常的'
    if r['source'] == '夜': r['fuzzy'] = 'True'; r['translator_comments'] = 'night or evening?'
    if r['source'] == '未訳': r['target'] = '新译'
with open(sys.argv[1], 'w', encoding='utf-8-sig', newline='') as f:
    w = csv.DictWriter(f, fieldnames=list(rows[0].keys()))
    w.writeheader()
    w.writerows(rows)
)";

// Makes the same edits through a PO library and through a CSV module, and expects the same bytes
// in the folder from both.
TEST_F(GameFolder, EditsInPolibAndCsvChangeExactlyTheirLines) {
    for (const auto& way : {std::make_pair("x.po", kEditPo), std::make_pair("x.csv", kEditCsv)}) {
        // The folder is rebuilt for each format; otherwise the second would find the first one's
        // edits already in place.
        fs::remove_all(dir_ / "game");
        fs::create_directories(dir_ / "game" / "mes_chs");
        Write(kFolder);
        Files expected = Snapshot();
        ASSERT_EQ(Run({"export", Game(), "-o", Path(way.first)}).code, kExitClean);
        const Result edited = Python(Path("edit.py"), way.second, {Path(way.first)});
        ASSERT_EQ(edited.code, 0) << edited.out;
        const Result r = Run({"import", Path(way.first), Game()});
        ASSERT_EQ(r.code, kExitClean) << way.first << ": " << r.err;
        // Of nine entries 空 has no translation and is skipped, 同じ is changed and 未訳 added, which
        // leaves six the same. The mark is set on 夜 and cleared on おはよう. 重複 is exported as fuzzy
        // for its conflict alone, and importing it sets no mark. The files written are a.txt,
        // b.txt and imported.txt.
        EXPECT_EQ(r.out, "imported " + Path(way.first) + ": 1 translation changed, 1 added, 6 the same; 1 review mark "
                         "set, 1 cleared; notes changed on 1 entry; 1 entry without a translation skipped; 3 files "
                         "written\n");
        std::string& a = expected["mes_chs/a.txt"];
        // Nine bytes are the seven of ;review and its CR LF, so the whole line goes.
        a.replace(a.find(";review\r\n"), 9, "");
        // Three Chinese characters are nine bytes in UTF-8, and the replacement is as long.
        a.replace(a.find("普通的"), 9, "平常的");
        // The note and the mark go above the numbered source line with the LF ends this file uses,
        // and the tabs after the translation stay.
        expected["mes_chs/b.txt"] = "○0001○重複\n●0001●乙\n;; night or evening?\n;review\n○0002○夜\n●0002●晚上\t\t\n";
        // A line known only from the journal has no comparison file to be edited in, so it goes to
        // a new one, under the journal's scene heading and with its signature kept.
        expected["mes_chs/imported.txt"] = kBom + "; SCENE05\r\n\r\n" + Pair("未訳" + kSig, "新译") + "\r\n";
        EXPECT_EQ(Snapshot(), expected) << way.first << "\n" << Shown(Snapshot());
        // Shows that the edited file also gives the new text when looked up, not just that its
        // bytes are as expected.
        const Result lookup = Run({"lookup", Game(), "同じ"});
        EXPECT_EQ(lookup.out.substr(0, lookup.out.find('\n')), "translation: 平常的") << way.first;
        // Importing the same file again must neither add 未訳 a second time nor repeat the note and
        // the mark on 夜.
        const Result again = Run({"import", Path(way.first), Game()});
        EXPECT_EQ(again.code, kExitClean) << again.err;
        EXPECT_EQ(Snapshot(), expected) << way.first << ": importing twice";
    }
}

}  // namespace
