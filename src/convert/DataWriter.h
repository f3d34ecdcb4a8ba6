#pragma once

#include "parse/DateFormatParser.h"
#include "platform/Object.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class TDBConnection;
class TDBQuery;
class TDBWriteExecutor;
class TFieldValueBinder;
class TSqlCreator;
class TTableStruct;

// A row the target refused after Write had taken it (a batch the server stored but for some rows):
// its position among the rows written since the last commit, and the target's words naming it.
struct TRefusedRow {
    int Position = 0;
    QString Message;
};

// The writing interface of the conversion: converted rows arrive one value at a time as text,
// addressed by the index of the destination field.
class TDataWriter : public TObject {
public:
    virtual QStringList SelectedFields() = 0;
    virtual void BeforeWork() { }
    virtual void AfterWork() { }
    virtual void BeginRecord() { }
    virtual void SetValue(int index, const QString& text)
    {
        Q_UNUSED(index);
        Q_UNUSED(text);
    }
    // SetValue of a text the caller keeps alive and unchanged until Write (the converter's rows);
    // a writer may refer to it instead of copying it.
    virtual void SetKeptValue(int index, const QString& text) { SetValue(index, text); }
    // Whether values of field index may come as the UTF-8 bytes of their text (SetValueBytes);
    // asked once the work has begun.
    virtual bool TakesValueBytes(int index)
    {
        Q_UNUSED(index);
        return false;
    }
    // A value as the UTF-8 bytes of its text, stored straight from them; false (nothing done)
    // when the value is to come through SetKeptValue instead. Never raises.
    virtual bool SetValueBytes(int index, QByteArrayView utf8)
    {
        Q_UNUSED(index);
        Q_UNUSED(utf8);
        return false;
    }
    virtual void Write() { }
    // After a failure: undoes what was written since the last commit and ends the work.
    virtual void AbortWork() { }
    // Commits what was written so far and goes on writing (one target filled from several sources).
    virtual void CommitWork() { }
    // Stores the rows that wait for their batch, so that the rows the target refuses are known
    // (TakeRefusedRows) before the work ends.
    virtual void FlushRows() { }
    // Starts writing again after AbortWork without emptying the target a second time.
    virtual void ResumeWork() { BeforeWork(); }
    // After AbortWork, when the work will not resume: a Replace that wrote beside the old table
    // drops what it wrote, committed rows included, and the old table stays. True when it did.
    virtual bool DiscardWork() { return false; }
    // A stop: a Replace that writes beside the old table drops what it wrote, committed rows
    // included, and the old table stays as it was; returns the rows the old table holds. Any
    // other writer returns nothing and finishes its work as after its last row.
    virtual std::optional<qint64> AbandonWork() { return std::nullopt; }
    virtual QString Describe() { return QString(); }
    // After AfterWork: reads back what the finished work left on the disk and checks it; returns
    // the line the item's summary shows ("Verified: ..."), empty when there is nothing to check.
    // A fault fails with its message.
    virtual QString VerifyWritten() { return {}; }
    // Whether VerifyWritten compares every value appended as well; asked before the work starts.
    virtual void SetVerifyValues(bool values) { Q_UNUSED(values); }
    // Whether VerifyWritten follows AfterWork; asked before the work starts.
    virtual void SetVerifyAfterWrite(bool verify) { Q_UNUSED(verify); }
    virtual bool NeedInitBySourceTableStruct() { return true; }
    virtual void InitBySourceTableStruct(TTableStruct* tableStruct) { Q_UNUSED(tableStruct); }
    // Whether the first rows of the source (its columns described by source, when known) are
    // needed before the work: to detect the date formats of fields set to "auto detect".
    virtual bool NeedReadSourceSample(const TTableStruct* source)
    {
        Q_UNUSED(source);
        return false;
    }
    virtual void ReadSourceSample(const TSampleRows& rows) { Q_UNUSED(rows); }
    // Values of the current work stored with "?" for characters the destination cannot hold, and
    // where the first few of them are ("row 2, column name"), so the item's summary can name them.
    virtual int SubstitutedValues() const { return 0; }
    virtual QStringList SubstitutedPlaces() const { return {}; }
    // Values of the current work rounded as the session asked (times, numbers), and where the
    // first few of them are.
    virtual int RoundedValues() const { return 0; }
    virtual QStringList RoundedPlaces() const { return {}; }
    // Whether written rows are stored only by a later commit, which CommitCount counts: until it
    // changes, a failure may still undo them.
    virtual bool HoldsRowsUntilCommit() const { return false; }
    virtual int CommitCount() const { return 0; }
    // The last rows written that the last commit did not store yet: a later commit does.
    virtual int RowsInFlight() const { return 0; }
    // The last failure undid every row written since the last commit; the work cannot go on.
    virtual bool BatchUndone() const { return false; }
    // The rows the target refused since this was last asked, by position among the rows written
    // (Write returned) since the last commit, in order. Asked after every Write, CommitWork and
    // AfterWork, before the commit count, since a refusal comes with the commit of its batch.
    virtual std::vector<TRefusedRow> TakeRefusedRows() { return {}; }
    // Whether a character the destination's code page lacks becomes "?" (counted as above)
    // rather than failing its row.
    virtual void SetReplaceUnmappable(bool replace) { Q_UNUSED(replace); }
    // Whether a fraction of a second finer than a date-time field keeps is rounded (counted as
    // above) rather than failing its row.
    virtual void SetRoundTime(bool round) { Q_UNUSED(round); }
    // Whether a NULL into a field that has no form for NULL is stored as 0 rather than failing
    // its row.
    virtual void SetNullAsZero(bool zero) { Q_UNUSED(zero); }
    // Whether a number text in parentheses is a negative number; without it such a text fails.
    virtual void SetNegativeInParentheses(bool negative) { Q_UNUSED(negative); }
    // Whether a number with more decimals than a fixed-decimal field keeps is rounded to them
    // (counted as above) rather than failing its row.
    virtual void SetRoundNumbers(bool round) { Q_UNUSED(round); }
    // Whether the destination's files may grow past the size most readers handle (2 GB), up to
    // the format's own limit.
    virtual void SetLargeFiles(bool largeFiles) { Q_UNUSED(largeFiles); }
    // Whether a damaged destination table is mended before rows go in (otherwise the work is
    // refused before the first row).
    virtual void SetRepair(bool repair) { Q_UNUSED(repair); }
    // What writes into an existing table do with index tags of other programs this program cannot
    // evaluate: "stop" (the work is refused before the first row), "drop" or "keep".
    virtual void SetForeignTags(const QString& foreignTags) { Q_UNUSED(foreignTags); }

    // "DataWriter class " + class name + CR LF + " Desc: " + Describe.
    QString LongDescription();
    QString ClassName() const;
};

// A writer into a database table: the destination's structure, a statement builder and the
// binder of its values.
class TDBWriter : public TDataWriter {
public:
    TDBWriter();
    ~TDBWriter() override;

    TTableStruct* TableStruct() const { return FTableStruct; }
    void SetTableStruct(TTableStruct* tableStruct);
    TSqlCreator& SqlCreator() const { return *FSqlCreator; }
    TFieldValueBinder& Values() const { return *FValues; }
    QString GetLoadType() const;

    QStringList SelectedFields() override;
    bool NeedInitBySourceTableStruct() override { return false; }
    bool NeedReadSourceSample(const TTableStruct* source) override;
    void ReadSourceSample(const TSampleRows& rows) override;

protected:
    TTableStruct* FTableStruct = nullptr; // not owned
    std::unique_ptr<TSqlCreator> FSqlCreator;
    std::unique_ptr<TFieldValueBinder> FValues;
};

// A writer into a connection of the database-access layer through a write executor chosen by
// its write mode.
class TConnDBWriter : public TDBWriter {
public:
    TConnDBWriter();
    ~TConnDBWriter() override;

    void SetConnection(TDBConnection* connection);
    TDBQuery& Query() const { return *FQuery; }
    TDBWriteExecutor* Executor() const { return FExecutor.get(); }
    int RowCount() const { return FRowCount; }
    const QString& WriteMode() const { return FWriteMode; }
    // Values of the last item stored with "?" for characters the table's code page lacks.
    int SubstitutedValues() const override;
    QStringList SubstitutedPlaces() const override;
    int RoundedValues() const override;
    QStringList RoundedPlaces() const override;
    bool HoldsRowsUntilCommit() const override;
    int CommitCount() const override;
    int RowsInFlight() const override;
    bool BatchUndone() const override;
    std::vector<TRefusedRow> TakeRefusedRows() override;
    void SetReplaceUnmappable(bool replace) override;
    void SetRoundTime(bool round) override;
    void SetNullAsZero(bool zero) override;
    void SetNegativeInParentheses(bool negative) override;
    void SetRoundNumbers(bool round) override;
    void SetRepair(bool repair) override { FRepair = repair; }

    void BeforeWork() override;
    void AfterWork() override;
    void AbortWork() override;
    void CommitWork() override;
    void FlushRows() override;
    void ResumeWork() override;
    bool DiscardWork() override;
    std::optional<qint64> AbandonWork() override;
    void BeginRecord() override;
    void SetValue(int index, const QString& text) override;
    void SetKeptValue(int index, const QString& text) override;
    bool TakesValueBytes(int index) override;
    bool SetValueBytes(int index, QByteArrayView utf8) override;
    void Write() override;
    QString Describe() override;

    virtual void ChooseWriteMode() { FWriteMode = QStringLiteral("one_by_one"); }
    virtual void BeforePrepareTable() { }
    virtual void BeforePrepare() { }
    virtual void AfterWorkHook() { }

protected:
    void StartWork(bool emptyTarget);
    void PrepareTable();
    // Reads what the destination's fields hold from the table itself, so values are checked
    // against the real widths, types and code page.
    void DescribeTarget();
    void CreateExecutor();
    // Ends a row that failed before it was written.
    void CloseFailedRow();
    // Turns the rows the executor refused into positions among the rows written since the last
    // commit, and forgets those rows once the executor committed.
    void SettleRows(TDBWriteExecutor& executor);

    std::unique_ptr<TDBQuery> FQuery;
    std::unique_ptr<TDBWriteExecutor> FExecutor;
    int FRowCount = 0;
    bool FRowOpen = false; // a row has begun and was not written
    int FCommits = 0; // commits of finished executors and between items
    bool FUndone = false;
    std::vector<int> FSinceCommit; // numbers of the rows written since the last commit
    int FSeenCommits = 0; // the commit count when FSinceCommit was last emptied
    std::vector<TRefusedRow> FRefused;
    bool FReplacing = false; // the rows go beside the old table until the work ends
    bool FRepair = false; // a damaged table is mended before the work starts
    QString FWriteMode;
};
