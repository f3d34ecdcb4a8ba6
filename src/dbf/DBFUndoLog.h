#pragma once

#include "dbf/DBFMemo.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class TDBFDBase;

enum TDBFTransactionAction { trActionInsert, trActionEdit, trActionDelete };

// One entry of the undo log: the record and, for edits and deletions, its bytes before.
struct TDBFTransactionBuffer {
    int RecNo = 0;
    TDBFTransactionAction Action = trActionInsert;
    QByteArray Buffer;
};

// The transaction of a table: the undo log of its records and the state of the files at the last
// commit. A commit writes memo data, memo header, records and the table header last. A commit
// that fails, or a transaction in which a write failed, puts the files back to the last commit
// (sizes, headers, edited records) before the error is reported.
class TDBFUndoLog {
public:
    explicit TDBFUndoLog(TDBFDBase& table)
        : FTable(table)
    {
    }
    TDBFUndoLog(const TDBFUndoLog&) = delete;
    TDBFUndoLog& operator=(const TDBFUndoLog&) = delete;

    bool Active() const { return FActive; }
    // Whether a write of the running transaction failed and the files went back to the last commit.
    bool Failed() const { return !FFailure.isEmpty(); }
    const std::vector<TDBFTransactionBuffer>& Entries() const { return FEntries; }

    void Start();
    void Commit();
    void Rollback();
    void Clear() { FEntries.clear(); }
    // Forgets the transaction without touching the files (the table closes).
    void Reset();

    // Inside a transaction: logs the current record before it changes (an insert once written).
    void Remember(TDBFTransactionAction action);
    // Inside a transaction: the state the first write of the transaction found.
    void KeepCommitPoint();
    // What other writers appended until now belongs to the state a failure goes back to.
    void ForgetCommitPoint() { FCommitPoint.Valid = false; }
    // The header a transaction's appends changed, written at its end.
    void SetHeaderPending() { FHeaderPending = true; }
    void WritePendingHeader();
    // After a failed write: inside a transaction the files go back to the last commit.
    void HandleWriteFailure(const QString& message);

private:
    void RestoreCommitPoint();
    void End();

    TDBFDBase& FTable;
    bool FActive = false;
    std::vector<TDBFTransactionBuffer> FEntries;
    // The files as the last commit left them.
    struct TCommitPoint {
        bool Valid = false;
        std::int64_t TableSize = 0;
        std::array<std::uint8_t, 68> Header {};
        QByteArray Fields;
        bool HasMemo = false;
        TDBFMemoFile::TState Memo;
    };
    TCommitPoint FCommitPoint;
    bool FHeaderPending = false;
    QString FFailure;
};
