// check: every finding on the game folder, as lines or as JSON.
#include "folder/folder_scan.h"
#include "base/json_report.h"
#include "base/command_status.h"
#include "translators/translator_commands.h"
#include "base/text_report.h"
#include "base/utf8_path.h"

#include "dictionary_files.h"

int CheckCommand(const std::string& gameDir, bool json, std::ostream& out, std::ostream& err) {
    if (!RequireFolder(gameDir, err)) return kExitCannotRun;
    const Corpus corpus = ReadCorpus(PathOf(gameDir));
    if (corpus.files.empty()) {
        err << "qvdict: " << gameDir << ": no comparison files in " << kComparisonFolder << "/\n";
        return kExitCannotRun;
    }
    const ComparisonTotals totals = TotalsOf(corpus);
    const int errors = totals.errors + totals.imageErrors, warnings = totals.warnings + totals.imageWarnings;
    if (json) {
        JsonValue findings = JsonValue::array();
        for (const Finding& finding : corpus.findings) {
            findings.push_back({{"file", finding.place.file},
                                {"line", finding.place.line},
                                {"rule", InfoOf(finding.rule).name},
                                {"level", LevelName(finding.level)},
                                {"message", finding.message}});
        }
        const JsonValue imageEntries = totals.imageEntries < 0 ? JsonValue() : JsonValue(totals.imageEntries);
        PrintJson({{"findings", std::move(findings)},
                   {"summary",
                    {{"files", totals.files},
                     {"pairs", totals.pairs},
                     {"image_entries", imageEntries},
                     {"errors", errors},
                     {"warnings", warnings}}}},
                  out);
    } else {
        for (const Finding& finding : corpus.findings) {
            out << Where(finding.place) << ": " << LevelName(finding.level) << ": " << finding.message << " ["
                << InfoOf(finding.rule).name << "]\n";
        }
        out << Counted(totals.files, "file") << ", " << Counted(totals.pairs, "pair") << " kept, ";
        if (totals.imageEntries >= 0) {
            out << Counted(totals.imageEntries, "entry", "entries") << " in " << kImageFileName << ", ";
        }
        out << Counted(errors, "error") << ", " << Counted(warnings, "warning") << "\n";
    }
    return errors > 0 ? kExitFindings : kExitClean;
}
