// check: every finding on the game folder, as lines or as JSON.
#include "folder/folder_scan.h"
#include "base/diagnostic.h"
#include "base/json_report.h"
#include "base/command_status.h"
#include "translators/translator_commands.h"
#include "base/text_report.h"
#include "base/utf8_path.h"

#include "dictionary_files.h"

namespace qvdict::translators {

int CheckCommand(const std::string& gameDir, bool json, std::ostream& out, std::ostream& err) {
    if (!base::RequireFolder(gameDir, err)) return base::kExitCannotRun;
    const folder::Corpus corpus = folder::ReadCorpus(base::PathOf(gameDir));
    // A folder without comparison files ends as "cannot run"; otherwise it would print zero counts
    // and look like a finished check.
    if (corpus.files.empty()) {
        err << "qvdict: " << gameDir << ": no comparison files in " << kComparisonFolder << "/\n";
        return base::kExitCannotRun;
    }
    const folder::ComparisonTotals totals = TotalsOf(corpus);
    // Faults in the comparison files and in the image are added together, so both output forms
    // show one number for each severity.
    const int errors = totals.errors + totals.imageErrors, warnings = totals.warnings + totals.imageWarnings;
    base::Reporter reporter(out, json ? base::Reporter::Form::kJson : base::Reporter::Form::kText);
    // The findings go through the reporter in either form, because the exit status at the end is
    // asked of it.
    for (const rules::Finding& finding : corpus.findings) reporter.Report(finding);
    if (json) {
        // A negative count means there is no number to give: JSON then gets a default-constructed
        // value, and the text form leaves the phrase out. An image with 0 entries is still
        // reported as 0.
        const base::JsonValue imageEntries =
            totals.imageEntries < 0 ? base::JsonValue() : base::JsonValue(totals.imageEntries);
        base::PrintJson({{"findings", reporter.TakeJson()},
                         {"summary",
                          {{"files", totals.files},
                           {"pairs", totals.pairs},
                           {"image_entries", imageEntries},
                           {"errors", errors},
                           {"warnings", warnings}}}},
                        out);
    } else {
        out << base::Counted(totals.files, "file") << ", " << base::Counted(totals.pairs, "pair") << " kept, ";
        if (totals.imageEntries >= 0) {
            out << base::Counted(totals.imageEntries, "entry", "entries") << " in " << kImageFileName << ", ";
        }
        out << base::Counted(errors, "error") << ", " << base::Counted(warnings, "warning") << "\n";
    }
    return reporter.ExitStatus();
}

}  // namespace qvdict::translators
