// export and import on folders that hold every oddity the game accepts: the
// round trip changes no byte, edits change exactly their lines, and bad
// files change nothing.
#include "exchange_test_support.h"

#include <algorithm>
#include <fstream>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "base/csv_records.h"
#include "dictionary_files.h"
#include "po_format.h"
#include "journal_core.h"
#include "json_test_support.h"
#include "line_flag.h"
#include "base/piece_reading.h"
#include "folder/review_mark.h"

using namespace qvdict::base;
using namespace qvdict::folder;
using namespace qvdict::exchange;
using namespace qvdict::cli;

namespace {

using namespace exchange_test;

// The three bytes of a UTF-8 byte order mark. Tests put it before the first line of a file, so a
// reader that kept it would see it as part of that first line, be it a source, a review mark or a
// sheet's first column name.
const std::string kBom = "\xEF\xBB\xBF";
// Appended to a key, this makes a signed entry. The first two characters only join it to the
// source, so what an export should hold as msgctxt is kSig.substr(2), the bare digits. kSig2
// differs, so that one source can have two signed entries in one folder.
const std::string kSig = Signature(0x5A);
const std::string kSig2 = Signature(0x3C);
const std::string kPoHeader = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";

// A journal as the game writes it: run header, script comment, records with empty translations.
std::string Journal(const std::string& script, const std::vector<std::string>& keys) {
    std::string text = kBom + "\r\n; \xE2\x96\xA0" "2024-05-01 21:07:33\xE2\x96\xA0\r\n\r\n; " + script + "\r\n\r\n";
    // The empty line after each pair is part of a record, and makes three lines of it. Repeated
    // keys are written again as they come, which lets a folder hold the same untranslated line
    // twice.
    for (const std::string& key : keys) text += Pair(key, "") + "\r\n";
    return text;
}

// Lines flagged in the game, as it writes them: {script, key, the translation seen}.
std::string Flags(const std::vector<std::vector<std::string>>& flags) {
    // Both strings are declared here; script begins empty, so the first flag of a named script
    // gets its heading.
    std::string text = kBom + "\r\n", script;
    for (const std::vector<std::string>& flag : flags) {
        // A heading and its empty line come only where the script differs from the flag before, so
        // flags of one script have to be passed next to each other to share one.
        if (flag[0] != script) text += "; " + flag[0] + "\r\n\r\n";
        script = flag[0];
        text += "; " + script + "     : 00010h, 2026-01-01 00:00:00\r\n" + Pair(flag[1], flag[2]) + "\r\n";
    }
    return text;
}

// Folders that the round trip runs through in full and that other tests pick by index, from 0 for
// the first to 12 for the silencing comment. A folder put in the middle shifts those indices and
// gives the tests the wrong files; add new ones at the end.
const struct Folder {
    const char* name;
    Files files;
} kTrickyFolders[] = {
    {"BOM, CRLF, script, notes and review mark",
     {{"mes_chs/a.txt", kBom + "\r\n; SCENE01\r\n\r\n;; check the tone\r\n; a note written by hand, long enough\r\n"
                               ";review\r\n" + Pair("おはよう", "早上好") + "\r\n" + Pair("雨だ", "下雨了")}}},
    {"LF line ends, unpaired lines, comments between source and translation",
     {{"mes_chs/a.txt", "\xE2\x97\x8F" "0001\xE2\x97\x8F" "orphan\nfree text\n\xE2\x97\x8B" "0002\xE2\x97\x8B" "one\n"
                        "; between\n\n\xE2\x97\x8F" "0002\xE2\x97\x8F" "一\n\xE2\x97\x8B" "0003\xE2\x97\x8B" "lost\n"}}},
    {"trailing tabs, spaces and a CR left in the text",
     {{"mes_chs/a.txt", Source("tabs\t\t") + "\xE2\x97\x8F" "0000\xE2\x97\x8F" "制表\t\t\r\n" +
                            Pair("spaces ", " 空格 ") + "\xE2\x97\x8B" "0000\xE2\x97\x8B" "cr\r\t\n" +
                            Translation("回车")}}},
    {"the source line first in a file with a BOM, the review mark after the BOM",
     {{"mes_chs/a.txt", kBom + Pair("最初", "最初的")}, {"mes_chs/b.txt", kBom + ";review\n" + Pair("次", "下一个")}}},
    {"signed and plain entries of one text",
     {{"mes_chs/a.txt", Pair("同じ" + kSig, "签名的") + Pair("同じ", "普通的")}}},
    {"overrides, one replacing an ordinary pair and one replacing nothing",
     {{"mes_chs/a.txt", Pair("上書き", "旧的")}, {"mes_chs/_fix.txt", Pair("上書き", "新的") + Pair("単独", "单独")}}},
    {"duplicates across files, agreeing and conflicting",
     {{"mes_chs/a.txt", Pair("重複", "甲") + Pair("一致", "同")},
      {"mes_chs/b.txt", ";review\r\n" + Pair("重複", "乙") + Pair("一致", "同")}}},
    {"quotes, backslashes and tabs inside the text",
     {{"mes_chs/a.txt", Pair("\"引用\" \\ C:\\dir\tタブ", "\"引\" \\n \\ 制\t表 ,;")}}},
    {"empty translations and a translation equal to its source",
     {{"mes_chs/a.txt", Pair("空", "") + Pair("same", "same") + Pair("空" + kSig, "")}}},
    {"journal records, one translated since, one moved in unfilled",
     {{"mes_chs/a.txt", Pair("訳済" + kSig, "已译") + Pair("移動" + kSig, "")},
      {kJournalFileName, Journal("SCENE02", {"訳済" + kSig, "未訳" + kSig, "移動" + kSig, "未訳" + kSig})}}},
    {"flagged in game: a marked pair, a plain pair shown for a signed line, a journaled line, one flagged twice",
     {{"mes_chs/a.txt", "; SCENE01\r\n;review\r\n" + Pair("見た" + kSig, "看了") + Pair("平文", "普通") +
                            Pair("無事", "平安")},
      {kJournalFileName, Journal("SCENE01", {"未訳" + kSig2})},
      {kFlagFileName, Flags({{"SCENE01", "見た" + kSig, "看了"},
                             {"SCENE01", "平文" + kSig2, "普通"},
                             {"SCENE01", "未訳" + kSig2, ""},
                             {"SCENE02", "新出" + kSig2, ""},
                             {"SCENE02", "新出" + kSig2, ""}})}}},
    {"a malformed signature and invalid UTF-8, which no PO can hold",
     {{"mes_chs/a.txt", Pair("壊れ//" + std::string(64, 'g'), "坏") + Pair("bad\xFF", "x") + Pair("ok", "好")}}},
    {"a silencing comment among the notes, which is none",
     {{"mes_chs/a.txt", "; SCENE01\r\n;; a note\r\n;ignore: kana\r\n;review\r\n" + Pair("ねこ", "猫ね")}}},
};

// Runs every folder through both formats. A folder that holds text no exchange file can carry
// belongs here as well: export leaves that entry out and still ends clean, and import must leave
// the pair it hears nothing about as it is.
TEST_F(GameFolder, ExportThenImportChangesNoByte) {
    for (const Folder& folder : kTrickyFolders) {
        for (const char* file : {"out.po", "out.csv"}) {
            // The game folder is emptied for each format too, so that a change made by the PO pass
            // can't be taken for one of the CSV pass, and no file of the folder before, such as an
            // override or a journal, adds entries to this one.
            fs::remove_all(dir_ / "game");
            fs::create_directories(dir_ / "game" / "mes_chs");
            Write(folder.files);
            const Files before = Snapshot();
            const Result exported = Run({"export", Game(), "-o", Path(file)});
            // Stops the whole test, since an import after a failed export would read no file or
            // the one left by the folder before. The checks after it only record a failure and let
            // the other folders run.
            ASSERT_EQ(exported.code, kExitClean) << folder.name << " " << file << ": " << exported.err;
            const Result imported = Run({"import", Path(file), Game()});
            EXPECT_EQ(imported.code, kExitClean) << folder.name << " " << file << ": " << imported.err;
            // The counts are checked as well as the bytes because equal bytes don't show that
            // import saw no edit: a file rewritten with the same content would pass the snapshot,
            // but not the count of files written.
            EXPECT_NE(imported.out.find("0 translations changed, 0 added"), std::string::npos)
                << folder.name << " " << file << ": " << imported.out;
            EXPECT_NE(imported.out.find("0 files written"), std::string::npos) << folder.name << ": " << imported.out;
            // On a mismatch the folder is printed as it is after the import, with its name and
            // format, because the table gives many folders the same file names.
            EXPECT_EQ(Snapshot(), before) << folder.name << " " << file << "\n" << Shown(Snapshot());
        }
    }
}

// One entry of an export, found by its source.
std::string EntryOf(const std::string& po, const std::string& msgid) {
    // Searches the raw text of the PO, so msgid has to be given with its escapes, as in cr\\r for
    // a text ending in a CR. The closing double quote keeps a source from matching a longer one
    // that begins with it. Where a plain and a signed entry share a source, the one written first
    // is returned.
    const std::size_t at = po.find("msgid \"" + msgid + "\"");
    // Empty for a source with no entry, so a test can compare with "" to show that an entry was
    // left out.
    if (at == std::string::npos) return "";
    // An entry runs from the blank line above its msgid to the next one below, which takes in its
    // comments, references, flags and context. The two newlines found at begin are skipped by
    // begin + 2.
    const std::size_t begin = po.rfind("\n\n", at);
    const std::size_t end = po.find("\n\n", at);
    const std::string entry = po.substr(begin + 2, end == std::string::npos ? std::string::npos : end - begin - 2);
    // The last entry has no blank line after it and would keep the newline that ends the file.
    // Trimming it lets one expected text serve an entry wherever it stands.
    return entry.substr(0, entry.find_last_not_of('\n') + 1);
}

// Compares whole entries, so the order of the parts is checked along with their text: notes,
// script and reasons, references, the fuzzy flag, context, source, translation. For a conflict,
// the translation shown is that of the first file, 甲 from a.txt, and both definitions are listed.
TEST_F(GameFolder, ExportShowsWhatTheGameShows) {
    const struct {
        const char* name;
        Files files;
        // With the PO's escapes, since EntryOf looks for it in the file's text as it stands.
        std::string msgid;
        std::string entry;  // as the PO holds it
    } kCases[] = {
        {"notes, script and review mark", kTrickyFolders[0].files, "おはよう",
         "# check the tone\n# a note written by hand, long enough\n#. SCENE01\n#: mes_chs/a.txt:7\n#, fuzzy\n"
         "msgid \"おはよう\"\nmsgstr \"早上好\""},
        {"signed entry", kTrickyFolders[4].files, "同じ",
         "#: mes_chs/a.txt:1\nmsgctxt \"" + kSig.substr(2) + "\"\nmsgid \"同じ\"\nmsgstr \"签名的\""},
        {"override applied", kTrickyFolders[5].files, "上書き",
         "#: mes_chs/a.txt:1\n#: mes_chs/_fix.txt:1\nmsgid \"上書き\"\nmsgstr \"新的\""},
        {"conflict listed", kTrickyFolders[6].files, "重複",
         "#. the ordinary files give different translations and the game may show either; import the one to "
         "keep:\n#.   mes_chs/a.txt:1: 甲\n#.   mes_chs/b.txt:2: 乙\n#: mes_chs/a.txt:1\n#: mes_chs/b.txt:2\n"
         "#, fuzzy\nmsgid \"重複\"\nmsgstr \"甲\""},
        {"escapes", kTrickyFolders[7].files, "\\\"引用\\\" \\\\ C:\\\\dir\\tタブ",
         "#: mes_chs/a.txt:1\nmsgid \"\\\"引用\\\" \\\\ C:\\\\dir\\tタブ\"\nmsgstr \"\\\"引\\\" \\\\n \\\\ 制\\t表 ,;\""},
        {"journal record", kTrickyFolders[9].files, "未訳",
         "#. SCENE02\n#: text_jp.txt:9\nmsgctxt \"" + kSig.substr(2) + "\"\nmsgid \"未訳\"\nmsgstr \"\""},
        {"trailing tabs dropped as the game drops them", kTrickyFolders[2].files, "tabs",
         "#: mes_chs/a.txt:1\nmsgid \"tabs\"\nmsgstr \"制表\""},
        {"a CR the game keeps", kTrickyFolders[2].files, "cr\\r", "#: mes_chs/a.txt:5\nmsgid \"cr\\r\"\nmsgstr \"回车\""},
        {"flagged and marked", kTrickyFolders[10].files, "見た",
         "#. SCENE01\n#. flagged in game\n#: mes_chs/a.txt:3\n#, fuzzy\nmsgctxt \"" + kSig.substr(2) +
             "\"\nmsgid \"見た\"\nmsgstr \"看了\""},
        {"plain pair the game showed for a flagged signed line", kTrickyFolders[10].files, "平文",
         "#. SCENE01\n#. flagged in game\n#: mes_chs/a.txt:5\n#, fuzzy\nmsgid \"平文\"\nmsgstr \"普通\""},
        {"a silencing comment is no note", kTrickyFolders[12].files, "ねこ",
         "# a note\n#. SCENE01\n#: mes_chs/a.txt:5\n#, fuzzy\nmsgid \"ねこ\"\nmsgstr \"猫ね\""},
        {"not flagged", kTrickyFolders[10].files, "無事", "#. SCENE01\n#: mes_chs/a.txt:7\nmsgid \"無事\"\nmsgstr \"平安\""},
        {"journaled and flagged", kTrickyFolders[10].files, "未訳",
         "#. SCENE01\n#. flagged in game\n#: text_jp.txt:6\n#, fuzzy\nmsgctxt \"" + kSig2.substr(2) +
             "\"\nmsgid \"未訳\"\nmsgstr \"\""},
        {"flagged untranslated, not journaled", kTrickyFolders[10].files, "新出",
         "#. SCENE02\n#. flagged in game\n#: text_flag.txt:19\n#, fuzzy\nmsgctxt \"" + kSig2.substr(2) +
             "\"\nmsgid \"新出\"\nmsgstr \"\""},
    };
    for (const auto& c : kCases) {
        // Without this, files of the case before would stay: the override file of one folder, for
        // example, would go on adding its entries to the exports after it.
        fs::remove_all(dir_ / "game");
        fs::create_directories(dir_ / "game" / "mes_chs");
        Write(c.files);
        ASSERT_EQ(Run({"export", Game(), "-o", Path("x.po")}).code, kExitClean) << c.name;
        const std::string po = ReadBytes(Path("x.po"));
        // The whole catalogue is printed with a mismatch, since an entry that is missing and one
        // that is merely different both fail here.
        EXPECT_EQ(EntryOf(po, c.msgid), c.entry) << c.name << "\n" << po;
    }
    // Kept pairs only: the pair dropped for equal texts and the journal record translated since are not entries.
    std::string po = ReadBytes(Path("x.po"));
    EXPECT_EQ(EntryOf(po, "same"), "") << po;
    // A flagged line is one entry, whether journaled too or flagged twice.
    fs::remove_all(dir_ / "game");
    fs::create_directories(dir_ / "game" / "mes_chs");
    // Exported anew for its summary line, which the loop doesn't keep; the folder has one line
    // that is both journaled and flagged, and one that is flagged twice.
    Write(kTrickyFolders[10].files);
    const Result r = Run({"export", Game(), "-o", Path("x.po")});
    po = ReadBytes(Path("x.po"));
    for (const char* msgid : {"未訳", "新出"}) {
        const std::size_t first = po.find("msgid \"" + std::string(msgid) + "\"");
        // The search begins one byte after the first match, so what it could find is a second
        // entry of the same source. That the first exists is shown by the cases above.
        EXPECT_EQ(po.find("msgid \"" + std::string(msgid) + "\"", first + 1), std::string::npos) << msgid << "\n" << po;
    }
    // Each entry counts once, and a missing translation goes before fuzzy. 無事 is translated; 見た
    // and 平文 are fuzzy; 未訳 and 新出 carry the fuzzy flag too but have no translation, so they count
    // as untranslated. That gives 1 + 2 + 2 = 5.
    EXPECT_EQ(r.out, "exported 5 entries to " + Path("x.po") + ": 1 translated, 2 fuzzy, 2 untranslated\n");
}

TEST_F(GameFolder, ExportLeavesOutWhatNoPoHolds) {
    Write(kTrickyFolders[11].files);
    const Result r = Run({"export", Game(), "-o", Path("x.po")});
    EXPECT_EQ(r.code, kExitClean);
    EXPECT_EQ(r.err, "mes_chs/a.txt:3: not valid UTF-8, which PO and CSV files cannot hold; left out (qvdict check "
                     "shows where)\n");
    const std::string po = ReadBytes(Path("x.po"));
    // The malformed signature stays part of a plain source, as the game reads it.
    EXPECT_NE(po.find("msgid \"壊れ//" + std::string(64, 'g') + "\""), std::string::npos) << po;
    // Of the three pairs the one with a stray byte is gone. The count of 2 includes the source
    // with the malformed signature, which has 64 characters after the slashes but no digits.
    EXPECT_EQ(r.out, "exported 2 entries to " + Path("x.po") + ": 2 translated, 0 fuzzy, 0 untranslated\n");
}

// Replaces the first occurrence of `from` in a file, which must hold it.
void Edit(const std::string& path, const std::string& from, const std::string& to) {
    // An edit whose text is missing must fail the test, or an import of the unedited file would be
    // checked in its place. The assertion leaves only this function, so the caller goes on with
    // the file as it was.
    std::string bytes = ReadBytes(path);
    const std::size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    // Only the first match is replaced; a caller has to give enough of the entry, such as its flag
    // line along with its msgid, for that match to be the one it means.
    bytes.replace(at, from.size(), to);
    WriteFile(path, bytes);
}

// Five edits of different kinds go through one import, so the summary has to tell them apart. The
// folder gives each its own trap: a note that must survive, a conflict across two files, an
// override above an ordinary pair, and a journal record with no pair yet.
TEST_F(GameFolder, EditsChangeExactlyTheirLines) {
    const std::string a = kBom + "\r\n; SCENE01\r\n\r\n;; check the tone\r\n;review\r\n" + Pair("おはよう", "早上好") +
                          "\r\n" + Pair("雨だ", "下雨了") + Pair("重複", "甲") + Pair("晴れ", "晴天\t");
    // Written out in place of Pair to have LF line ends and the number 0001. Both must come
    // through the edit of its translation, although a.txt, changed by the same entry, has CR LF.
    const std::string b = "○0001○重複\n●0001●乙\n";
    Write({{"mes_chs/a.txt", a},
           {"mes_chs/b.txt", b},
           {"mes_chs/_o.txt", Pair("晴れ", "晴")},
           {kJournalFileName, Journal("SCENE09", {"未訳" + kSig})}});
    ASSERT_EQ(Run({"export", Game(), "-o", Path("x.po")}).code, kExitClean);
    const std::string po = Path("x.po");
    // Takes the flag line out and changes the translation at once, so one entry counts both as a
    // changed translation and as a cleared review mark.
    Edit(po, "#, fuzzy\nmsgid \"おはよう\"\nmsgstr \"早上好\"", "msgid \"おはよう\"\nmsgstr \"早安\"");  // fuzzy cleared
    // The note lands below the entry's reference line, not at its top where export puts notes, so
    // the reader has to take comment lines in this order too.
    Edit(po, "msgid \"雨だ\"", "# bring an umbrella\n#, fuzzy\nmsgid \"雨だ\"");                       // noted, fuzzy
    // The quotes matter: the same character also stands unquoted in the list of conflicting
    // translations above this entry.
    Edit(po, "msgstr \"甲\"", "msgstr \"丙\"");                                                      // conflict resolved
    Edit(po, "msgstr \"晴\"", "msgstr \"晴朗\"");                                                    // the override
    // The context line above stays as it is, so the filled entry is still the signed one and the
    // pair that import adds must carry the signature.
    Edit(po, "msgid \"未訳\"\nmsgstr \"\"", "msgid \"未訳\"\nmsgstr \"新译\"");                       // journal filled
    const Result r = Run({"import", po, Game()});
    ASSERT_EQ(r.code, kExitClean) << r.err;
    // Changed are おはよう, 重複 and 晴れ; 未訳 is added and 雨だ is the same. Marks are counted by entry: 雨だ
    // and 重複 make 2 set, though 重複 gets a line in each of two files. The four files are a.txt,
    // b.txt, _o.txt and the new imported.txt.
    EXPECT_EQ(r.out, "imported " + po + ": 3 translations changed, 1 added, 1 the same; 2 review marks set, 1 cleared; "
                     "notes changed on 1 entry; 0 entries without a translation skipped; 4 files written\n");
    const Files after = Snapshot();
    // おはよう loses its mark but keeps its note. 雨だ gets a note and a mark above its source, after
    // the empty line that was there. The ordinary pair of 晴れ keeps even its trailing tab, because
    // the translation shown came from the override, and the edit belongs there.
    EXPECT_EQ(after.at("mes_chs/a.txt"),
              kBom + "\r\n; SCENE01\r\n\r\n;; check the tone\r\n" + Pair("おはよう", "早安") + "\r\n" +
                  ";; bring an umbrella\r\n;review\r\n" + Pair("雨だ", "下雨了") + ";review\r\n" + Pair("重複", "丙") +
                  Pair("晴れ", "晴天\t"));
    // The entry stayed fuzzy after the choice, which no conflict explains now: marked on every definition.
    EXPECT_EQ(after.at("mes_chs/b.txt"), ";review\n○0001○重複\n●0001●丙\n");
    // The override is the definition in effect for this source, so it is the one rewritten.
    EXPECT_EQ(after.at("mes_chs/_o.txt"), Pair("晴れ", "晴朗"));
    // Without --into, a new pair goes to imported.txt in the comparison folder, under the script
    // its journal record stood below, here SCENE09.
    EXPECT_EQ(after.at("mes_chs/imported.txt"), kBom + "; SCENE09\r\n\r\n" + Pair("未訳" + kSig, "新译") + "\r\n");
    // The game shows the new translations.
    for (const auto& shown : {std::make_pair("おはよう", "早安"), std::make_pair("重複", "丙"),
                              std::make_pair("晴れ", "晴朗")}) {
        const Result lookup = Run({"lookup", Game(), shown.first});
        // Only the first line of the lookup is compared, which names the translation in effect;
        // what follows it is left to other tests.
        EXPECT_EQ(lookup.out.substr(0, lookup.out.find('\n')), std::string("translation: ") + shown.second)
            << shown.first;
    }
    // Before the import the two files disagreed on 重複. With 丙 in both, the folder has no finding
    // left.
    EXPECT_EQ(Run({"check", Game()}).code, kExitClean);
    // Importing again is importing once.
    const Result again = Run({"import", po, Game()});
    // The PO still says what it said the first time, but the folder now agrees with it. The
    // journal's entry is the telling one: its pair has to be recognised in imported.txt by source
    // and signature, or it would be added a second time.
    EXPECT_EQ(again.code, kExitClean) << again.err;
    EXPECT_EQ(Snapshot(), after) << again.out;
}

// A pair added without a script (an entry with no script comment, a journal
// record before any script comment) stays without one: merge and import put
// it where no script comment is above it, and it keeps the notes of no other pair.
TEST_F(GameFolder, PairsAddedWithoutAScriptStayWithoutOne) {
    // The empty line after the pair belongs to what is added, and parts it from the comments or
    // the pair that follow.
    const std::string added = Pair("新", "新的") + "\r\n";
    // In each case the new pair has to go above the first script comment, or it would come under
    // that script. How far above depends on what belongs to the next pair: its notes, its review
    // mark, or a source line whose translation is below the comment.
    const struct {
        const char* name;
        std::string target, after;
    } kCases[] = {
        {"a script comment at the start", kBom + "\r\n; SCENE01\r\n\r\n" + Pair("古", "旧"),
         kBom + "\r\n" + added + "; SCENE01\r\n\r\n" + Pair("古", "旧")},
        {"notes and a mark above the first script comment stay with its pair",
         Pair("前", "先") + "\r\n;; a note\r\n;review\r\n; SCENE01\r\n" + Pair("古", "旧"),
         Pair("前", "先") + "\r\n" + added + ";; a note\r\n;review\r\n; SCENE01\r\n" + Pair("古", "旧")},
        {"a source whose translation is below the script comment",
         kBom + Source("古") + "; SCENE01\r\n" + Translation("旧"),
         kBom + added + Source("古") + "; SCENE01\r\n" + Translation("旧")},
        {"no script comment, a comment line at the end", Pair("古", "旧") + ";review",
         Pair("古", "旧") + ";review\r\n\r\n" + added},
    };
    // The entry has no script comment and the folder has no journal, so import has nothing to name
    // a script from. The journal on the next line says the same to merge, by having no script
    // comment either.
    const std::string po = kPoHeader + "msgid \"新\"\nmsgstr \"新的\"\n";
    const std::string journal = kBom + "\r\n" + Pair("新", "新的") + "\r\n";
    for (const auto& c : kCases) {
        // Both commands must give the same bytes, so one expected text serves for both.
        for (const bool merge : {false, true}) {
            const std::string name = c.name + std::string(merge ? " (merge)" : " (import)");
            fs::remove_all(dir_ / "game");
            fs::create_directories(dir_ / "game" / "mes_chs");
            Write({{"mes_chs/a.txt", c.target}});
            // Written again on each pass, because the export further down puts its own catalogue
            // in x.po.
            WriteFile(Path("x.po"), po);
            WriteFile(Path("j.txt"), journal);
            // The two commands take --into differently: merge gets the path of the file itself,
            // import a path relative to the game folder.
            const Result r = merge ? Run({"merge", Path("j.txt"), "--into", Game() + "/mes_chs/a.txt"})
                                   : Run({"import", Path("x.po"), Game(), "--into", "mes_chs/a.txt"});
            ASSERT_EQ(r.code, kExitClean) << name << ": " << r.err;
            EXPECT_EQ(Snapshot().at("mes_chs/a.txt"), c.after) << name;
            // Exported with no script (no "#." line), from the line it was put on.
            const std::string before = c.after.substr(0, c.after.find(added));
            // An entry is cited by its source line, so the number is one more than the line ends
            // before it. In the first case only the opening line stands above, which gives 2; in
            // the last, the old pair, the stray comment and the empty line give 5.
            const long line = 1 + std::count(before.begin(), before.end(), '\n');
            ASSERT_EQ(Run({"export", Game(), "-o", Path("x.po")}).code, kExitClean) << name;
            EXPECT_EQ(EntryOf(ReadBytes(Path("x.po")), "新"),
                      "#: mes_chs/a.txt:" + std::to_string(line) + "\nmsgid \"新\"\nmsgstr \"新的\"")
                << name;
        }
    }
}

// A comment line left at a file's end would be the note or review mark of a
// pair added under it, where its script needs no new script comment.
TEST_F(GameFolder, PairsAddedUnderTheLastScriptStayApartFromAStrayComment) {
    // The file ends in a review mark with neither a pair under it nor a line end. Text appended
    // directly would run on in that comment, and after a single line end the mark would be the new
    // pair's.
    const std::string target = kBom + "; SCENE01\r\n\r\n" + Pair("古", "旧") + ";review";
    const std::string po = kPoHeader + "msgid \"新\"\nmsgstr \"新的\"\n";
    const std::string journal = kBom + "\r\n; SCENE01\r\n" + Pair("新", "新的") + "\r\n";
    for (const bool merge : {false, true}) {
        const char* name = merge ? "merge" : "import";
        fs::remove_all(dir_ / "game");
        fs::create_directories(dir_ / "game" / "mes_chs");
        // The game's journal names the script import adds the pair under.
        Write({{"mes_chs/a.txt", target}, {"text_jp.txt", journal}});
        WriteFile(Path("x.po"), po);
        // Merge reads the journal from the game folder, where import finds it for the script of 新,
        // so both add the pair under SCENE01.
        const Result r = merge ? Run({"merge", Game() + "/text_jp.txt", "--into", Game() + "/mes_chs/a.txt"})
                               : Run({"import", Path("x.po"), Game(), "--into", "mes_chs/a.txt"});
        ASSERT_EQ(r.code, kExitClean) << name << ": " << r.err;
        // The first CR LF ends the stray comment and the second makes the empty line that parts
        // the pair from it. No new script comment is written, since SCENE01 is still the last one
        // in the file.
        EXPECT_EQ(Snapshot().at("mes_chs/a.txt"), target + "\r\n\r\n" + Pair("新", "新的") + "\r\n") << name;
        ASSERT_EQ(Run({"export", Game(), "-o", Path("x.po")}).code, kExitClean) << name;
        // The fuzzy flag would be there if the stray mark had been read as the new pair's.
        EXPECT_EQ(EntryOf(ReadBytes(Path("x.po")), "新").find("fuzzy"), std::string::npos) << name;
    }
}

// Pairs added to a file keep to its line ends, as an editor saved them.
TEST_F(GameFolder, PairsAddedFollowTheFilesLineEnds) {
    std::string second = Pair("未訳" + kSig, "新译");
    // Of the two pairs the import adds, the second is expected with the number 0001, where Pair
    // writes 0000. The search can go on from the same position because the text put there no
    // longer matches, and a signature made of 5A holds no 0000.
    for (std::size_t at = 0; (at = second.find("0000", at)) != std::string::npos;) second.replace(at, 4, "0001");
    // What import should write for the entry without a script: its PO note as a ;; line, then the
    // review mark for its fuzzy flag, then the pair.
    const std::string scriptless = ";; 注\r\n;review\r\n" + Pair("新", "新的") + "\r\n";
    const std::string scripted = "; SCENE09\r\n\r\n" + second + "\r\n";
    // The two added pairs part ways: the one without a script goes above the first script comment,
    // the one of SCENE09 to the end under a comment of its own. Where the file has no script
    // comment, both go to the end in that order, after the line end the last line lacked.
    const struct {
        const char* name;
        std::string target, after;  // with CR LF; each also tried with LF alone
    } kCases[] = {
        {"a script comment", "; SCENE01\r\n" + Pair("古", "旧"),
         scriptless + "; SCENE01\r\n" + Pair("古", "旧") + scripted},
        {"no line end at the end", "○0000○古\r\n●0000●旧", Pair("古", "旧") + scriptless + scripted},
    };
    const std::string po = kPoHeader + "# 注\n#, fuzzy\nmsgid \"新\"\nmsgstr \"新的\"\n\nmsgctxt \"" + kSig.substr(2) +
                           "\"\nmsgid \"未訳\"\nmsgstr \"新译\"\n";
    // Turns each CR LF into LF and leaves a CR anywhere else alone. After the CR is erased, the
    // search resumes at the LF in its place, so no pair is skipped.
    const auto lf = [](std::string text) {
        for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
        return text;
    };
    for (const auto& c : kCases) {
        for (const bool crlf : {true, false}) {
            const std::string name = c.name + std::string(crlf ? " (CR LF)" : " (LF)");
            fs::remove_all(dir_ / "game");
            fs::create_directories(dir_ / "game" / "mes_chs");
            // Only the target is converted. The journal keeps CR LF in both passes, so the LF pass
            // shows that the line ends come from the file the pairs are added to, not from where
            // they were read.
            Write({{"mes_chs/a.txt", crlf ? c.target : lf(c.target)}, {kJournalFileName, Journal("SCENE09", {"未訳" + kSig})}});
            WriteFile(Path("x.po"), po);
            const Result r = Run({"import", Path("x.po"), Game(), "--into", "mes_chs/a.txt"});
            ASSERT_EQ(r.code, kExitClean) << name << ": " << r.err;
            EXPECT_EQ(Snapshot().at("mes_chs/a.txt"), crlf ? c.after : lf(c.after)) << name;
        }
    }
}

// A note replaced beside a silencing comment leaves the comment as it was,
// and the rule silent.
TEST_F(GameFolder, NotesReplacedBesideASilencingComment) {
    // This folder has a note above the ;ignore: line and the review mark below it, so import has
    // to take out one comment of three and leave its neighbours.
    Write(kTrickyFolders[12].files);
    ASSERT_EQ(Run({"export", Game(), "-o", Path("x.po")}).code, kExitClean);
    // Only the note can be edited here: the ;ignore: line isn't in the catalogue at all.
    Edit(Path("x.po"), "# a note\n", "# another note\n");
    const Result r = Run({"import", Path("x.po"), Game()});
    ASSERT_EQ(r.code, kExitClean) << r.err;
    // The old note is gone from above the ;ignore: line, and the new one stands below it, directly
    // over the review mark.
    EXPECT_EQ(Snapshot().at("mes_chs/a.txt"),
              "; SCENE01\r\n;ignore: kana\r\n;; another note\r\n;review\r\n" + Pair("ねこ", "猫ね"));
    const Result check = Run({"check", Game()});
    // The translation 猫ね still holds a kana. No warning is reported for it, so the ;ignore: line
    // still reaches its pair past the new note.
    EXPECT_EQ(check.out, "1 file, 1 pair kept, 0 errors, 0 warnings\n");
}

// Each pair counts once in the progress: untranslated before flagged, flagged before marked for review.
TEST_F(GameFolder, ReviewMarksCountedAndAccepted) {
    // Several pairs have more than one state, to show which one wins: 四 is marked but empty, and 五
    // is marked and also flagged in the game.
    Write({{"mes_chs/a.txt", ";review\r\n" + Pair("一", "壹") + Pair("二", "贰") + ";; note\r\n;review\r\n" +
                                 Pair("三", "叁") + ";review\r\n" + Pair("四", "") + ";review\r\n" +
                                 Pair("五" + kSig, "伍")},
           {kFlagFileName, Flags({{"S", "五" + kSig, "伍"}})}});
    const Result check = Run({"check", Game()});
    EXPECT_EQ(check.code, kExitFindings);
    // Takes the last line alone. The search backwards starts at size - 2 to pass over the newline
    // that ends the output, and finds the one before the last line.
    EXPECT_EQ(check.out.substr(check.out.rfind('\n', check.out.size() - 2) + 1),
              "1 file, 5 pairs kept, 1 error, 0 warnings\n");  // the empty translation
    const Result stats = Run({"stats", Game(), "--json"});
    // Of the five, 二 is translated, 一 and 三 are marked for review, 五 is flagged and 四 is
    // untranslated: each stands in one group, and the groups add up to the 5 pairs the check
    // counted.
    EXPECT_EQ(ParsedJson(stats.out)["progress"]["total"]["lines"],
              nlohmann::json::parse(R"({"translated": 1, "review": 2, "flagged": 1, "untranslated": 1})"))
        << stats.out;
    const Result text = Run({"stats", Game()});
    // The table for people has the same four groups in the same order, and calls the review group
    // by a longer name. Its spacing is part of what is compared.
    EXPECT_NE(text.out.find("      translated       marked for review                 flagged            untranslated\n"),
              std::string::npos)
        << text.out;
}

// A flag is a reason to be fuzzy of its own: import neither sets a review mark
// for it nor clears one while the entry stays fuzzy; clearing fuzzy clears the mark.
TEST_F(GameFolder, FlaggedEntriesImport) {
    // This folder has a pair with both a flag and a review mark, one with a flag alone, and
    // flagged lines with no translation yet.
    Write(kTrickyFolders[10].files);
    ASSERT_EQ(Run({"export", Game(), "-o", Path("x.po")}).code, kExitClean);
    const std::string po = Path("x.po");
    // kSig occurs in this folder on 見た alone, so the text up to the signature is enough to pick
    // its entry; the other signed ones use kSig2.
    Edit(po, "#, fuzzy\nmsgctxt \"" + kSig.substr(2), "msgctxt \"" + kSig.substr(2));  // 見た: fuzzy cleared
    Edit(po, "msgid \"新出\"\nmsgstr \"\"", "msgid \"新出\"\nmsgstr \"新的\"");             // filled, still fuzzy
    const Result r = Run({"import", po, Game()});
    ASSERT_EQ(r.code, kExitClean) << r.err;
    // Added is 新出. The same are 見た, 平文 and 無事, as their translations weren't edited; 未訳 has none
    // and counts in neither. The one mark cleared is that of 見た, and 平文 and 新出 stay fuzzy without
    // a mark being set.
    EXPECT_NE(r.out.find(": 0 translations changed, 1 added, 3 the same; 0 review marks set, 1 cleared;"),
              std::string::npos)
        << r.out;
    const Files after = Snapshot();
    // The one change is the ;review line gone from above 見た. 平文 was fuzzy because of its flag, and
    // gets no mark.
    EXPECT_EQ(after.at("mes_chs/a.txt"), "; SCENE01\r\n" + Pair("見た" + kSig, "看了") + Pair("平文", "普通") +
                                             Pair("無事", "平安"));
    // The script comes from the flag's heading, since no journal record names one for this line.
    // There is no ;review above the pair, although its entry was imported as fuzzy.
    EXPECT_EQ(after.at("mes_chs/imported.txt"), kBom + "; SCENE02\r\n\r\n" + Pair("新出" + kSig2, "新的") + "\r\n");
    // The flag stands until its file is cleared.
    ASSERT_EQ(Run({"export", Game(), "-o", po}).code, kExitClean);
    EXPECT_EQ(EntryOf(ReadBytes(po), "新出"), "#. SCENE02\n#. flagged in game\n#: mes_chs/imported.txt:3\n#, fuzzy\n"
                                            "msgctxt \"" + kSig2.substr(2) + "\"\nmsgid \"新出\"\nmsgstr \"新的\"");
}

// Import checks the whole file before it writes anything. Files with findings exit with one code,
// and a command that can't run at all with another; in both, standard output stays empty and the
// folder keeps its bytes.
TEST_F(GameFolder, BadInputsChangeNothing) {
    const std::string lowerSig = "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a";
    // One more than the 500 UTF-16 units allowed, but well under the 1000 bytes, so it is the
    // first limit alone that is passed.
    const std::string tooLong(501, 'x');
    const struct {
        const char* name;
        const char* file;
        std::string content;
        std::vector<std::string> extra;  // arguments after FILE GAMEDIR
        int code;
        std::string messages;  // every line of the error output but the last; when it cannot run, all, if given
    } kCases[] = {
        {"unclosed string", "x.po", kPoHeader + "msgid \"一\"\nmsgstr \"1\n", {}, kExitFindings,
         "x.po:5: syntax error: string without its closing double quote\n"},
        {"msgid without msgstr", "x.po", kPoHeader + "msgid \"一\"\n", {}, kExitFindings,
         "x.po:4: syntax error: msgid without msgstr\n"},
        {"stray line", "x.po", kPoHeader + "msgid \"一\"\nmsgstr \"1\"\nnonsense\n", {}, kExitFindings,
         "x.po:6: syntax error: not a PO line: nonsense\n"},
        {"plural entry", "x.po", kPoHeader + "msgid \"一\"\nmsgid_plural \"一s\"\nmsgstr[0] \"1\"\n", {}, kExitFindings,
         "x.po:4: plural entry (msgid_plural): the game's lines have no plural forms\n"},
        {"line break, NUL, trailing tab: one message each", "x.po",
         kPoHeader + "msgid \"一\"\nmsgstr \"a\\nb\"\n\nmsgid \"二\"\nmsgstr \"a\\000b\"\n\nmsgid \"三\"\nmsgstr \"c\\t\"\n",
         {}, kExitFindings,
         "x.po:4: the translation holds a line break; a game line is one line\n"
         "x.po:7: the translation holds a NUL byte; the game would end the line there\n"
         "x.po:10: the translation ends in a tab, which the game drops\n"},
        {"context not 64 upper-case digits", "x.po",
         kPoHeader + "msgctxt \"" + lowerSig + "\"\nmsgid \"一\"\nmsgstr \"1\"\n\nmsgctxt \"AB\"\nmsgid \"二\"\nmsgstr \"2\"\n",
         {}, kExitFindings,
         "x.po:4: context \"" + lowerSig.substr(0, 40) + "...\" is not a signature: 64 upper-case hexadecimal "
         "digits, or nothing for a plain entry\n"
         "x.po:8: context \"AB\" is not a signature: 64 upper-case hexadecimal digits, or nothing for a plain entry\n"},
        {"invalid UTF-8", "x.po", kPoHeader + "msgid \"一\"\nmsgstr \"\xB0\xA1\"\n", {}, kExitFindings,
         "x.po:4: the translation is not valid UTF-8; save the file as UTF-8\n"},
        {"another charset", "x.po", "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=GBK\\n\"\n", {},
         kExitFindings, "x.po:1: the header says charset=gbk: save the file as UTF-8\n"},
        {"over the game's limits", "x.po", kPoHeader + "msgid \"一\"\nmsgstr \"" + tooLong + "\"\n", {}, kExitFindings,
         "x.po:4: translation too long: 501 UTF-16 units, 501 GBK bytes (at most 500 and 1000); the game shows the "
         "source line instead\n"},
        {"outside code page 936", "x.po", kPoHeader + "msgid \"一\"\nmsgstr \"aก\"\n", {}, kExitFindings,
         "x.po:4: character 2: U+0E01 is not in code page 936; the game shows '?' for it\n"},
        {"the same entry twice", "x.po", kPoHeader + "msgid \"一\"\nmsgstr \"1\"\n\nmsgid \"一\"\nmsgstr \"2\"\n", {},
         kExitFindings, "x.po:7: the same entry as line 4\n"},
        {"CSV quote never closed", "x.csv", "source,target\n\"一,1\n", {}, kExitFindings,
         "x.csv:2: syntax error: a quoted field is never closed\n"},
        {"CSV broken after entries with problems and a change", "x.csv",
         "source,target,fuzzy\n一,1,maybe\n一,\xB0\xA1\n一,新\na\"b,c\n", {}, kExitFindings,
         "x.csv:5: syntax error: a double quote inside a field that is not quoted\n"},
        {"CSV without the columns", "x.csv", "original;translation\n一;1\n", {}, kExitFindings,
         "x.csv:1: the first line does not name the columns source and target (and context, fuzzy, "
         "translator_comments as the export writes them)\n"},
        {"CSV fuzzy neither", "x.csv", "source,target,fuzzy\n一,1,maybe\n", {}, kExitFindings,
         "x.csv:2: fuzzy is \"maybe\": expected True or False (or 1 or 0, yes or no, empty)\n"},
        {"a file that cannot be read", "absent.po", "", {}, kExitCannotRun, ""},
        {"a folder named as the file", "folder.po", "", {}, kExitCannotRun, "qvdict: folder.po: cannot read the file\n"},
        {"--into outside the comparison folder", "x.po", kPoHeader, {"--into", "elsewhere.txt"}, kExitCannotRun, ""},
        {"unknown format", "x.txt", kPoHeader, {}, kExitCannotRun, ""},
    };
    // Most of the files name 一 with a translation other than 壹, so an import that wrote in spite
    // of its findings would show in the snapshot.
    Write({{"mes_chs/a.txt", Pair("一", "壹")}, {kJournalFileName, Journal("S", {"二" + kSig})}});
    // Taken once and compared after each case; the folder isn't rebuilt in between. A case that
    // did change it would make those after it fail as well, so look at the first failure.
    const Files before = Snapshot();
    for (const auto& c : kCases) {
        fs::remove(Path("x.po"));
        fs::remove(Path("x.csv"));
        if (std::string(c.file) == "folder.po") {
            // A folder has the right name and exists, but has no bytes to read. absent.po, in
            // contrast, is never created.
            fs::create_directories(Path(c.file));
        } else if (std::string(c.file) != "absent.po") {
            WriteFile(Path(c.file), c.content);
        }
        std::vector<std::string> args = {"import", Path(c.file), Game()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = Run(args);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        if (c.code == kExitFindings) {
            const std::string prefix = Path("");
            // Cuts off the last line, the summary, which is checked below by its ending. As above,
            // size - 2 passes over the final newline.
            std::string messages = r.err.substr(0, r.err.rfind('\n', r.err.size() - 2) + 1);
            // Takes the test's own directory out of every message, so the table can name files as
            // x.po:5. Each turn removes one occurrence, and the loop ends when none is left.
            for (std::size_t at; (at = messages.find(prefix)) != std::string::npos;) messages.erase(at, prefix.size());
            EXPECT_EQ(messages, c.messages) << c.name << ": " << r.err;
            EXPECT_NE(r.err.find("; nothing was changed\n"), std::string::npos) << c.name << ": " << r.err;
        } else if (!c.messages.empty()) {
            // When the command can't run there is no summary to cut off, so the whole output is
            // compared, with the directory taken out where it is named.
            std::string message = r.err;
            const std::size_t at = message.find(Path(""));
            if (at != std::string::npos) message.erase(at, Path("").size());
            EXPECT_EQ(message, c.messages) << c.name;
        } else {
            // The table gives no text for these, so all that is asked is that the failure is
            // explained in some way.
            EXPECT_FALSE(r.err.empty()) << c.name;
        }
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(Snapshot(), before) << c.name;
    }
}

// A sheet whose owner deleted columns says nothing of what they held: without
// fuzzy, review marks and conflicts stay; without translator_comments, notes stay.
TEST_F(GameFolder, SheetsWithoutSomeColumnsLeaveWhatTheyLackAlone) {
    // The folder has one of each thing a sheet might say nothing about: a note, a review mark, and
    // a conflict on 重複 with the second file.
    const std::string a = ";; keep it short\r\n;review\r\n" + Pair("おはよう", "早上好") + Pair("重複", "甲");
    const std::string b = Pair("重複", "乙");
    // A missing column and an empty cell differ: False under fuzzy clears the mark, no such column
    // leaves it. 重複 with its exported 甲 and no fuzzy column leaves 乙 in the other file, while a
    // new translation, 丙, goes into both. The second sheet also shows semicolons read as the
    // separator.
    const struct {
        const char* name;
        std::string sheet;
        std::string a, b;  // afterwards
    } kCases[] = {
        {"neither column, translations changed", "source,target\r\nおはよう,早安\r\n重複,甲\r\n",
         ";; keep it short\r\n;review\r\n" + Pair("おはよう", "早安") + Pair("重複", "甲"), b},
        {"neither column, a conflict chosen", "context;source;target\n;重複;丙\n",
         ";; keep it short\r\n;review\r\n" + Pair("おはよう", "早上好") + Pair("重複", "丙"), Pair("重複", "丙")},
        {"no translator_comments: fuzzy cleared, the note stays", "source,target,fuzzy\nおはよう,早上好,False\n",
         ";; keep it short\r\n" + Pair("おはよう", "早上好") + Pair("重複", "甲"), b},
        {"no fuzzy: a note replaced, the mark stays", "source,target,translator_comments\nおはよう,早上好,short!\n",
         ";; short!\r\n;review\r\n" + Pair("おはよう", "早上好") + Pair("重複", "甲"), b},
    };
    for (const auto& c : kCases) {
        // Both files are written anew for each case, and that is enough here: none of these sheets
        // adds an entry, so there is no other file to clear away.
        Write({{"mes_chs/a.txt", a}, {"mes_chs/b.txt", b}});
        WriteFile(Path("x.csv"), c.sheet);
        const Result r = Run({"import", Path("x.csv"), Game()});
        EXPECT_EQ(r.code, kExitClean) << c.name << ": " << r.err;
        const Files after = Snapshot();
        EXPECT_EQ(after.at("mes_chs/a.txt"), c.a) << c.name << "\n" << r.out;
        EXPECT_EQ(after.at("mes_chs/b.txt"), c.b) << c.name << "\n" << r.out;
    }
}

#ifndef _WIN32
// A sheet or catalogue given through a pipe, as `<(...)` in a shell gives it:
// read to its end once, then planned like a file.
TEST_F(GameFolder, ImportsFromAPipe) {
    const struct {
        const char *name, *extension;
        std::string bytes;
    } kCases[] = {
        {"a sheet", ".csv", "source,target\r\nおはよう,早安\r\n"},
        {"a catalogue", ".po", kPoHeader + "msgid \"おはよう\"\nmsgstr \"早安\"\n"},
    };
    for (const auto& c : kCases) {
        Write({{"mes_chs/a.txt", Pair("おはよう", "早上好")}});
        // The name needs its extension even though it is a pipe, since without --format that is
        // what tells import how to read the bytes.
        const std::string pipe = Path(std::string("entries") + c.extension);
        // mkfifo fails where the name is already taken, for instance by a pipe from an earlier
        // run.
        fs::remove(pipe);
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << c.name;
        // Opening a pipe for writing waits until someone opens it for reading. On the test's own
        // thread that would be for ever, as the import that reads it is started only on the next
        // line.
        std::thread writer([&] { std::ofstream(pipe, std::ios::binary) << c.bytes; });
        const Result r = Run({"import", pipe, Game()});
        // The thread uses the case's bytes and the pipe's name by reference, so it must have ended
        // before this turn of the loop does; a thread destroyed unjoined would also end the
        // program.
        writer.join();
        EXPECT_EQ(r.code, kExitClean) << c.name << ": " << r.err;
        EXPECT_EQ(Snapshot().at("mes_chs/a.txt"), Pair("おはよう", "早安")) << c.name;
    }
}
#endif

// A sheet without the context column names an entry by its source: the
// plain entry, else the one signed entry of that source; where several
// signed entries share it, the row is a problem and nothing changes.
TEST_F(GameFolder, SheetsWithoutContextNameEntriesBySource) {
    // Three situations in one file: 見た has a single signed entry, 二つ two signed ones and no plain
    // one, and 平文 a plain one beside a signed one.
    const std::string a = Pair("見た" + kSig, "看了") + Pair("二つ" + kSig, "甲") + Pair("二つ" + kSig2, "乙") +
                          Pair("平文", "普通") + Pair("平文" + kSig, "签名");
    // For 平文 the plain entry alone changes and the signed one keeps 签名. 未訳 is found in the
    // journal, and is added with its signature though the sheet gives none. In the last case the
    // row for 見た is good by itself, but the ambiguous row after it keeps that one from being
    // written too.
    const struct {
        const char* name;
        std::string sheet;
        int code;
        std::string a, imported;  // afterwards; imported: "" for no such file
        std::string err;
    } kCases[] = {
        {"one signed entry", "source,target\n見た,看见了\n", kExitClean,
         Pair("見た" + kSig, "看见了") + a.substr(Pair("見た" + kSig, "看了").size()), "", ""},
        {"a plain entry beside a signed one", "source,target\n平文,平常\n", kExitClean,
         Pair("見た" + kSig, "看了") + Pair("二つ" + kSig, "甲") + Pair("二つ" + kSig2, "乙") + Pair("平文", "平常") +
             Pair("平文" + kSig, "签名"),
         "", ""},
        {"a signed line of the journal", "source,target\n未訳,新译\n", kExitClean, a,
         kBom + "; SCENE09\r\n\r\n" + Pair("未訳" + kSig, "新译") + "\r\n", ""},
        {"a source no entry has", "source,target\n新しい,新\n", kExitClean, a, kBom + Pair("新しい", "新") + "\r\n", ""},
        {"two signed entries", "source,target\n見た,看见了\n二つ,丙\n", kExitFindings, a, "",
         Path("x.csv") + ":3: 2 signed entries have this source and no plain one: the sheet has no context column to "
                         "say which; add it back as export writes it\n"},
    };
    for (const auto& c : kCases) {
        fs::remove_all(dir_ / "game");
        fs::create_directories(dir_ / "game" / "mes_chs");
        Write({{"mes_chs/a.txt", a}, {kJournalFileName, Journal("SCENE09", {"未訳" + kSig})}});
        WriteFile(Path("x.csv"), c.sheet);
        const Result r = Run({"import", Path("x.csv"), Game()});
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        // Compares the first line only, since a summary follows it. With no output, find gives
        // npos, and npos + 1 wraps to 0, so the result is the empty text a clean case expects.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err) << c.name;
        const Files after = Snapshot();
        EXPECT_EQ(after.at("mes_chs/a.txt"), c.a) << c.name;
        const auto imported = after.find("mes_chs/imported.txt");
        // The file exists only where the import added a pair, so its absence has to count as the
        // empty text in the table.
        EXPECT_EQ(imported == after.end() ? "" : imported->second, c.imported) << c.name;
    }
}

// Notes compared as import compares them: a tool's rewrapping is no edit.
TEST(SameNoteText, WrappingIsNoEdit) {
    using Notes = std::vector<std::string>;
    // A line break may stand for a space, or after a hyphen for nothing: "a well-" and "known
    // name" are the same note as "a well-known name". Runs of spaces and blank lines don't count,
    // while words and their order do.
    const struct {
        const char* name;
        Notes file, entry;
        bool same;
    } kCases[] = {
        {"none", {}, {}, true},
        {"the same", {"keep it short"}, {"keep it short"}, true},
        {"wrapped at a space", {"a note long enough to wrap"}, {"a note long", "enough to wrap"}, true},
        {"wrapped after a hyphen", {"a well-known name"}, {"a well-", "known name"}, true},
        {"blank lines and spaces", {"two  notes", "here"}, {"two notes", "", "here"}, true},
        {"a word changed", {"keep it short"}, {"keep it long"}, false},
        {"a note added", {"keep it short"}, {"keep it short", "and loud"}, false},
        {"a note removed", {"keep it short"}, {}, false},
        {"notes reordered", {"one", "two"}, {"two", "one"}, false},
        {"Chinese text changed", {"语气要轻"}, {"语气要重"}, false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(SameNoteText(c.file, c.entry), c.same) << c.name;
        // Each pair is compared both ways round, so lines joined by a tool are no more an edit
        // than lines it wrapped.
        EXPECT_EQ(SameNoteText(c.entry, c.file), c.same) << c.name << ", the other way";
    }
}

// Records as a sheet holds them: each field's text with its doubled double
// quotes made one (in any field of any record), on the line the record
// begins on; and where a sheet breaks, the records before the break.
TEST(CsvRecords, FieldsAsWritten) {
    using Records = std::vector<std::pair<int, std::vector<std::string>>>;
    const struct {
        const char* name;
        std::string bytes;
        Records records;
        int errorLine;  // 0: read whole
        const char* error;
    } kCases[] = {
        {"quoted and plain", kBom + "\"a\",b\r\nc,\"d\"\r\n", {{1, {"a", "b"}}, {2, {"c", "d"}}}, 0, ""},
        {"doubled quotes in several fields, a later record wider",
         "\"a\"\"b\",\"c\"\"\"\"d\"\n\"1\",\"\"\"\",\"e\"\"f\"\n\"g\"\"\",h\n",
         {{1, {"a\"b", "c\"\"d"}}, {2, {"1", "\"", "e\"f"}}, {3, {"g\"", "h"}}}, 0, ""},
        {"quoted line ends and separators", "\"a\nb,c\r\nd\",e\nf,g\n", {{1, {"a\nb,c\r\nd", "e"}}, {4, {"f", "g"}}},
         0, ""},
        {"empty fields, blank lines, no line end at the end", "\n,,\n\r\n\"\",x\n\nlast,one",
         {{2, {"", "", ""}}, {4, {"", "x"}}, {6, {"last", "one"}}}, 0, ""},
        {"never closed, on the line it opens", "a,b\n\"c\nd,e\n", {{1, {"a", "b"}}}, 2,
         "a quoted field is never closed"},
        {"text after a closing quote", "a,b\n\"c\"d,e\n", {{1, {"a", "b"}}}, 2,
         "text after a quoted field's closing double quote"},
        {"a double quote inside a plain field", "a,b\nc\"d,e\n", {{1, {"a", "b"}}}, 2,
         "a double quote inside a field that is not quoted"},
        {"a CR that ends no line", "a,b\rc\n", {}, 1, "a CR that ends no line"},
    };
    for (const auto& c : kCases) {
        Records seen;
        Diagnostic error;
        const bool good = VisitCsvRecords(c.bytes, ',', [&](const CsvRecord& r) {
            // The fields are copied into strings of their own, to be compared once the visit is
            // over.
            seen.emplace_back(r.line, std::vector<std::string>(r.fields.begin(), r.fields.end()));
        }, &error);
        // Checked even where the sheet breaks: the records before the break have been handed over
        // by then. A caller that must not act on half a sheet has to wait for the result.
        EXPECT_TRUE(seen == c.records) << c.name << ": " << seen.size() << " records";
        EXPECT_EQ(good, c.errorLine == 0) << c.name;
        EXPECT_EQ(error.place.line, c.errorLine) << c.name;
        EXPECT_EQ(error.message, c.error) << c.name;
    }
}

// A sheet read from a stream in pieces gives the records, lines and errors
// it gives read whole, whatever a piece's end cuts: a record, a quoted line end, a doubled quote.
TEST(CsvRecords, ReadInPiecesAsWhole) {
    // Builds about 2.6 million bytes (5 << 19 is 2,621,440). The filler of 0 to 96 characters
    // makes the lengths vary, so piece ends fall at different places in a record. Each record has
    // doubled quotes and a line end inside quotes, and every fifth is followed by a blank line.
    std::string many;
    for (int i = 0; many.size() < (5u << 19); ++i) {
        many += "\"k" + std::to_string(i) + "\",\"a \"\"quoted\"\"\r\nline, " + std::string(std::size_t(i % 97), 'x') +
                "\",plain" + std::to_string(i) + "\r\n" + (i % 5 == 0 ? "\n" : "");
    }
    // The tail's byte at cut begins the second piece.
    const auto cutAt = [](const std::string& tail, std::size_t cut) {
        // The first line takes kFirstPieceBytes - cut bytes: two for "a,", the filler, and one for
        // the newline, hence the 3. So tail[cut] is at offset kFirstPieceBytes. With the tail
        // "a""b",c and a cut of 3, the first piece ends after one of the doubled quotes and the
        // second begins with the other.
        return "a," + std::string(kFirstPieceBytes - cut - 3, 'x') + "\n" + tail;
    };
    // At each cut the reader can't yet know what it has seen: a double quote may close the field
    // or be the first of two, and a CR may or may not have its LF. It must wait for the next piece
    // to decide.
    const struct {
        const char* name;
        std::string bytes;
    } kCases[] = {
        {"cut between doubled quotes", cutAt("\"a\"\"b\",c\n", 3)},
        {"cut after a closing quote", cutAt("\"a\",b\n", 3)},
        {"cut between CR and LF", cutAt("p,q\r\nr,s\n", 4)},
        {"cut at a quoted line end", cutAt("\"a\nb\",c\nd\n", 2)},
        {"cut after a separator", cutAt("p,\nq\n", 2)},
        {"records over several pieces", kBom + "a,b\r\n" + many},
        {"a field never closed at the end", many + "\"open,\n"},
        {"a double quote in a plain field late", many + "a\"b,c\n" + many},
        {"no line end at the end", many + "last,one"},
        {"small", "x,y\n"},
    };
    // Takes either kind of input, a view of all the bytes or a stream, and passes it to the
    // overload for it, so both results are gathered in the same way.
    const auto records = [](auto&& input, Diagnostic* error, bool* good) {
        std::vector<std::pair<int, std::vector<std::string>>> seen;
        *good = VisitCsvRecords(input, ',', [&](const CsvRecord& r) {
            seen.emplace_back(r.line, std::vector<std::string>(r.fields.begin(), r.fields.end()));
        }, error);
        return seen;
    };
    for (const auto& c : kCases) {
        Diagnostic wholeError, pieceError;
        bool wholeGood = false, pieceGood = false;
        const auto whole = records(std::string_view(c.bytes), &wholeError, &wholeGood);
        std::istringstream in(c.bytes);
        const auto pieces = records(in, &pieceError, &pieceGood);
        // Two readings that both found nothing would be equal, so this makes sure there was
        // something to compare.
        EXPECT_FALSE(whole.empty()) << c.name;
        // Compared inside EXPECT_TRUE, with the sizes as the message, because printing the records
        // of the large cases would fill the log.
        EXPECT_TRUE(pieces == whole) << c.name << ": " << pieces.size() << " records, read whole " << whole.size();
        EXPECT_EQ(pieceGood, wholeGood) << c.name;
        // The broken cases have to agree on the line and the text of the error too, which needs a
        // line count that carries on from piece to piece.
        EXPECT_EQ(pieceError.place.line, wholeError.place.line) << c.name;
        EXPECT_EQ(pieceError.message, wholeError.message) << c.name;
    }
}

// Escapes as GNU gettext's msgfmt reads them: a hexadecimal escape takes
// every digit and keeps the last byte's worth.
TEST(PoReading, EscapesAsGettextReadsThem) {
    // \x4142 keeps its last two digits, 42, which is B. An octal escape, in contrast, ends after
    // three digits, so \1012 is \101, an A, and then a plain 2. A hexadecimal escape with no
    // digits and an unknown letter are syntax errors.
    const struct {
        const char* escaped;
        std::string translation;  // empty: a syntax error
    } kCases[] = {
        {"\\x41", "A"},
        {"\\x4142", "B"},
        {"\\x00000000000000000000000000000041z", "Az"},
        {"\\x123456789ABCDEF41", "A"},
        {"\\101\\1012", "AA2"},
        {"\\t\\n\\\\\\\"", "\t\n\\\""},
        {"\\x", ""},
        {"\\q", ""},
    };
    for (const auto& c : kCases) {
        std::istringstream in(kPoHeader + "msgid \"k\"\nmsgstr \"" + c.escaped + "\"\n");
        std::vector<Diagnostic> problems;
        std::string read;
        const bool clean = ReadPo(in, [&](const ExchangeEntry& entry) { read = entry.translation; }, &problems);
        // An empty translation in the table stands for an error, so none of these cases can be one
        // that validly reads as empty. The text read stays empty then, because no entry is handed
        // over.
        EXPECT_EQ(clean, !c.translation.empty()) << c.escaped;
        EXPECT_EQ(read, c.translation) << c.escaped;
    }
}

// A file's name goes into a reference line: whatever bytes it holds, the
// catalogue read back holds the one entry written, as msgfmt reads it.
TEST(PoWriting, FileNamesMakeNoLinesOfTheirOwn) {
    // Written as they are, the first name would add an entry with source X, and the second a flag
    // line that makes the real entry fuzzy. The last is built with its length of 16, since a
    // string made from the literal alone would end at the NUL.
    const std::string kNames[] = {"mes_chs/a\nmsgid \"X\"\nmsgstr \"Y\".txt", "mes_chs/a\r\n#, fuzzy\n.txt",
                                  "mes_chs/tab\there.txt", std::string("mes_chs/nul\0.txt", 16)};
    for (const std::string& name : kNames) {
        std::string po;
        PoWriter writer(PoHeader{}, &po);
        ExchangeEntryView entry;
        entry.source = "SRC";
        entry.translation = "甲";
        entry.locations.push_back({name, 3});
        writer.Write(entry);
        std::istringstream in(po);
        std::vector<Diagnostic> problems;
        std::vector<std::pair<std::string, bool>> read;
        EXPECT_TRUE(ReadPo(in, [&](const ExchangeEntry& e) { read.emplace_back(e.source, e.fuzzy); }, &problems))
            << po;
        // One entry, with its own source and not fuzzy: nothing from the name was read as a line
        // of the catalogue.
        EXPECT_EQ(read, (std::vector<std::pair<std::string, bool>>{{"SRC", false}})) << po;
        // The second name holds a CR, and none may reach the file, even where it would do this
        // reader no harm.
        EXPECT_EQ(std::count(po.begin(), po.end(), '\r'), 0) << po;
    }
}

// The header's charset as gettext reads it: blanks before the name, any case.
TEST(PoReading, HeaderCharsetAsGettextReadsIt) {
    // The name is also accepted without its hyphen and with a blank after it. The two other
    // charsets are refused although the one entry below is plain ASCII, so it is the header that
    // decides, not the bytes.
    const struct {
        const char* contentType;
        bool clean;
    } kCases[] = {
        {"text/plain; charset=UTF-8", true},   {"text/plain; charset= UTF-8", true},
        {"text/plain; charset=\tutf-8", true}, {"text/plain; charset=utf8 ", true},
        {"text/plain; charset=GBK", false},    {"text/plain; charset= Shift_JIS", false},
    };
    for (const auto& c : kCases) {
        std::istringstream in(std::string("msgid \"\"\nmsgstr \"Content-Type: ") + c.contentType +
                              "\\n\"\n\nmsgid \"k\"\nmsgstr \"v\"\n");
        std::vector<Diagnostic> problems;
        EXPECT_EQ(ReadPo(in, [](const ExchangeEntry&) {}, &problems), c.clean) << c.contentType;
    }
}

// Obsolete entries, as editors keep them, hide no live entry around them.
TEST(PoReading, ObsoleteEntriesAreSkippedAlone) {
    // The commented-out lines end with their own entry, even when a live one follows with no blank
    // line between. In the third case the flag above them is part of the obsolete entry, and the
    // note after them belongs to B.
    const struct {
        const char* name;
        std::string po;
        std::vector<std::string> sources;  // of the entries read, in order
    } kCases[] = {
        {"before a live entry", "#~ msgid \"x\"\n#~ msgstr \"y\"\n\nmsgid \"SRC\"\nmsgstr \"甲\"\n", {"SRC"}},
        {"with no blank line after", "#~ msgid \"x\"\n#~ msgstr \"y\"\nmsgid \"SRC\"\nmsgstr \"甲\"\n", {"SRC"}},
        {"between two live ones", "msgid \"A\"\nmsgstr \"甲\"\n\n#, fuzzy\n#~ msgid \"x\"\n#~ msgstr \"y\"\n\n"
                                  "# note\nmsgid \"B\"\nmsgstr \"乙\"\n", {"A", "B"}},
        {"at the end", "msgid \"A\"\nmsgstr \"甲\"\n\n#~ msgid \"x\"\n#~ msgstr \"y\"\n", {"A"}},
    };
    for (const auto& c : kCases) {
        std::istringstream in(kPoHeader + c.po);
        std::vector<Diagnostic> problems;
        std::vector<std::string> read;
        EXPECT_TRUE(ReadPo(in, [&](const ExchangeEntry& entry) { read.push_back(entry.source); }, &problems)) << c.name;
        EXPECT_EQ(read, c.sources) << c.name;
        // Skipping isn't a problem to report: a catalogue full of obsolete entries still reads as
        // clean, with no message about them.
        EXPECT_TRUE(problems.empty()) << c.name;
    }
}

// A catalogue read in pieces: each entry whole, on its own line, whatever a piece's end cuts.
TEST(PoReading, EntriesOverSeveralPieces) {
    // The byte order mark is on the header's first line and adds no line of its own, so the three
    // header lines are all that stands before the first entry.
    std::string po = kBom + kPoHeader;
    const int headerLines = 3;
    int entries = 0;
    for (; po.size() < (5u << 19); ++entries) {
        // Five lines for each entry: note, msgid, an empty msgstr, the string that continues it,
        // and a blank line. The translation is 0 to 88 letters long, which moves the entries
        // against the piece ends; for every 89th it is empty, and the entry is still handed over.
        po += "# note " + std::to_string(entries) + "\r\nmsgid \"k" + std::to_string(entries) + "\"\r\nmsgstr \"\"\r\n\"" +
              std::string(std::size_t(entries % 89), 'v') + "\"\r\n\r\n";
    }
    std::istringstream in(po);
    std::vector<Diagnostic> problems;
    int seen = 0;
    EXPECT_TRUE(ReadPo(in, [&](const ExchangeEntry& entry) {
        EXPECT_EQ(entry.line, headerLines + 1 + 5 * seen);
        EXPECT_EQ(entry.source, "k" + std::to_string(seen));
        EXPECT_EQ(entry.translation, std::string(std::size_t(seen % 89), 'v'));
        EXPECT_EQ(entry.translatorComments, std::vector<std::string>{"note " + std::to_string(seen)});
        ++seen;
    }, &problems));
    // The checks inside run only for entries handed over, so entries lost at the end would go
    // unseen without this count.
    EXPECT_EQ(seen, entries);
    EXPECT_TRUE(problems.empty());
}

TEST_F(GameFolder, TemplateHoldsNoTranslation) {
    // The folder has everything a template must leave out: translations, a conflict and a review
    // mark, of which the last two would make an entry fuzzy in an ordinary export.
    Write(kTrickyFolders[6].files);
    const Result r = Run({"export", Game(), "-o", Path("x.pot")});
    ASSERT_EQ(r.code, kExitClean) << r.err;
    const std::string pot = ReadBytes(Path("x.pot"));
    EXPECT_EQ(pot.find("msgstr \"甲\""), std::string::npos) << pot;
    EXPECT_EQ(pot.find("#, fuzzy"), std::string::npos) << pot;
    // The source is still there with an empty msgstr, so the two searches above didn't pass just
    // because the entry was missing.
    EXPECT_NE(pot.find("msgid \"重複\"\nmsgstr \"\"\n"), std::string::npos) << pot;
    // A template imports as nothing but skipped entries.
    const Files before = Snapshot();
    // An empty translation means nothing to import, not a translation to delete: the pairs in the
    // folder keep theirs.
    const Result imported = Run({"import", Path("x.pot"), Game(), "--format", "po"});
    EXPECT_EQ(imported.code, kExitClean) << imported.err;
    EXPECT_EQ(Snapshot(), before);
    // --format overrides the name.
    EXPECT_EQ(Run({"export", Game(), "-o", Path("sheet.txt"), "--format", "csv"}).code, kExitClean);
    // Twelve bytes are the three of the byte order mark and the nine of the first column's name in
    // its double quotes, which is how a sheet begins and a catalogue doesn't.
    EXPECT_EQ(ReadBytes(Path("sheet.txt")).substr(0, 12), kBom + "\"context\"");
}

}  // namespace
