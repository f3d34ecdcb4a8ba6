#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The progress of one conversion item: counters, times, the latest notice and error, and five
// events the outputers listen to. An event without a callback is skipped.
class TConvertStatus {
public:
    using TEvent = std::function<void(TConvertStatus&)>;

    int TotalRows = 0; // -1 when the row count is not known
    int RowsRead = 0; // rows the reader gave (Processed + ErrorCount + NotConverted)
    int Processed = 0; // rows stored in the target (committed once the item ends)
    int ErrorCount = 0; // rows that failed: the rows of the bad-record file
    int NotConverted = 0; // rows read that are neither stored nor in the bad-record file
    int Substituted = 0; // values stored with "?" for characters the destination cannot hold
    QStringList SubstitutedPlaces; // the first few of them: "row 2, column name"
    int Rounded = 0; // values rounded as the session asked (times, numbers)
    QStringList RoundedPlaces; // the first few of them
    QString Verified; // "Verified: table (...)" when the written table was checked
    QString Kept; // "Stopped: the old table was kept (N rows)" when a stop dropped a Replace's new rows
    double StartTick = 0;
    double EndTick = 0;
    QString Message;
    QString ErrorText;
    QString SourceDescription;
    QString DestDescription;

    TEvent OnStart;
    TEvent OnEnd;
    TEvent OnError;
    TEvent OnMessage;
    TEvent OnProgress;

    // Counters and texts cleared, the clock started, OnStart fired.
    void Start();
    // The clock stopped, OnEnd fired.
    void End();
    // A run without errors that converted another number of rows than expected makes that number
    // the total.
    void FixTotal();
    // The summary line of the substituted values; empty when there are none.
    QString SubstitutionText() const;
    // "2 values are rounded to what their fields keep: row 1, column d; row 4, column d."
    QString RoundingText() const;
    // Milliseconds since Start.
    double Elapsed() const;

    void FireError() { Fire(OnError); }
    void FireMessage() { Fire(OnMessage); }
    void FireProgress() { Fire(OnProgress); }

    // Milliseconds of a monotonic clock.
    static double Now();

private:
    void Fire(const TEvent& event)
    {
        if (event)
            event(*this);
    }
};
