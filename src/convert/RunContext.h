#pragma once

#include <QString>

#include <vector>

// What became of one item of a run, for the run's machine-readable summary.
struct TItemRecord {
    QString Kind; // "table" or "query"
    QString Schema; // of a table source
    QString Source; // the table, or the query's statement
    QString Target; // the destination table as the session names it
    QString LoadType;
    QString State; // Success, Partly, Failed, Stopped
    int RowsRead = 0;
    int Converted = 0;
    int Failed = 0; // the rows of the bad-record file
    int NotConverted = 0;
    int NotReached = -1; // -1: none, or not known
    QString BadFile; // empty: no row failed
    int Lost = 0; // failed rows the bad-record file could not take
    QString Verified; // "Verified: ..." or empty when nothing was checked
    int Substituted = 0;
    double DurationMs = 0;
    QString Error; // why the item failed
};

// What became of one item a process ran for another (the parent of a run split between processes).
struct TItemOutcome {
    int Index = -1;
    QString Name; // as the summary lists a failed item
    QString State; // Success, Partly, Failed, Stopped
    int Records = 0; // rows it stored (a failed item's committed rows too)
    bool HasRecord = false;
    TItemRecord Record;
    int Substituted = 0; // values stored with "?" or rounded
};

// What the caller of one session run hands to its executor and reads back afterwards, in place of
// values kept for the whole process.
struct TRunContext {
    // Values the run stored with "?" for characters the target code page lacks.
    int SubstitutedValues = 0;
    // Every item the run began, in order.
    std::vector<TItemRecord> Items;
    bool Stopped = false;
};
