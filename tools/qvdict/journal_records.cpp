#include "journal_records.h"

#include "comparison_replay.h"

std::vector<JournalRecord> ReadJournalRecords(const std::string& bytes) {
    std::vector<JournalRecord> records;
    std::string script;
    int sourceLine = 0;
    ReadComparisonBytes(bytes, [&](const LineEvent& event) {
        std::string name;
        if (event.offset == 0 && ScriptCommentName(*event.physical, &name)) script = name;
        if (event.outcome == LineOutcome::kSourcePending || event.outcome == LineOutcome::kSourceReplaced) {
            sourceLine = event.line;
        }
        if (!IsCompleted(event.outcome)) return;
        const std::string translation(event.pair.translation, std::size_t(event.pair.translationLen));
        records.push_back({std::string(event.pair.source, std::size_t(event.pair.sourceLen)), translation,
                           event.outcome == LineOutcome::kStored && !translation.empty(), sourceLine, event.line,
                           script});
    });
    return records;
}
