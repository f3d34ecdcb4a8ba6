#pragma once

#include "app/ExitCodes.h"
#include "convert/RunContext.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

// One item of a run with the session it belongs to and the folder of its tables.
struct TRunSummaryItem {
    QString Session;
    QString Folder;
    TItemRecord Record;
};

// What a command-line run did, for scripts: a JSON document (its layout is kSchema, described in
// docs/summary.md) and the one line that ends the run's log and standard error.
class TRunSummary {
public:
    static constexpr int kSchema = 1;

    QString Version;
    QDateTime Started;
    QDateTime Ended;
    TExitCode Code = TExitCode::Success;
    QString LogFile;
    bool Checked = false; // check=true: nothing was written
    std::vector<TRunSummaryItem> Items;

    QByteArray Json() const;
    // The table file of a target in its folder, whatever the letter case of its name; empty when
    // there is none.
    static QString TableFile(const QString& folder, const QString& target);
    // "Finished with exit code 6 (rows_failed): 2 items, 1 succeeded, ..."
    QString Line() const;
    // Writes the document to fileName atomically (a reader sees the old file or the whole new
    // one), readable by the owner only; raises with the reason when it cannot.
    void Write(const QString& fileName) const;
};
