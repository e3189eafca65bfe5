/*
 * Replays a journal's bytes through the comparison reader and reports each completed source and
 * translation with both line numbers and the script named last before it. ReadJournalRecords
 * collects owned copies of what VisitJournalRecords hands to its callback.
 */
#include "journal_records.h"

#include "comparison_replay.h"

void VisitJournalRecords(const std::string& bytes, const std::function<void(const JournalRecordView&)>& visit) {
    std::string script;
    int sourceLine = 0;
    ReadComparisonBytes(bytes, [&](const LineEvent& event) {
        std::string name;
        // The name holds for all records that follow, until another script comment replaces it.
        if (event.offset == 0 && ScriptCommentName(*event.physical, &name)) script = name;
        // A replacing source moves the number too, so a record points at the latest source line
        // before its translation.
        if (event.outcome == LineOutcome::kSourcePending || event.outcome == LineOutcome::kSourceReplaced) {
            sourceLine = event.line;
        }
        if (!IsCompleted(event.outcome)) return;
        visit({event.source, event.translation, event.outcome == LineOutcome::kStored && !event.translation.empty(),
               sourceLine, event.line, script});
    });
}

std::vector<JournalRecord> ReadJournalRecords(const std::string& bytes) {
    std::vector<JournalRecord> records;
    VisitJournalRecords(bytes, [&](const JournalRecordView& record) {
        records.push_back({std::string(record.key), std::string(record.translation), record.filled, record.sourceLine,
                           record.translationLine, record.script});
    });
    return records;
}
