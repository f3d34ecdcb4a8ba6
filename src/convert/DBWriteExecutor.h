#pragma once

#include "convert/FieldValueBinder.h"
#include "convert/SqlCreator.h"
#include "dbaccess/DBProvider.h"
#include "platform/Object.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TDBHelper;
class TFieldValueBinder;
class TDBParam;
class TException;
class TDBQuery;

// A strategy by which a database writer turns text values into stored rows. Rows count from 0,
// fields from 0. Every value arrives exactly or fails with a message naming row, column and value.
class TDBWriteExecutor : public TObject {
public:
    TDBQuery* Query = nullptr; // not owned
    int CommitInterval = 0;
    const QStringList* SelectedFields = nullptr; // not owned
    TSqlCreator* SqlCreator = nullptr; // not owned; the statements
    TFieldValueBinder* Values = nullptr; // not owned; what each value becomes
    int CurrentRow = -1;
    // Commits that stored the rows written before them; rows written since the last one may
    // still be undone.
    int Commits = 0;
    // A failure undid every row written since the last commit: the work cannot go on.
    bool Undone = false;
    // Rows written without a failure that the server then refused (a strategy that stores rows in
    // batches): the row's number and the message naming it. The writer takes them.
    struct TRefused {
        int Row = 0;
        QString Message;
    };
    std::vector<TRefused> Refused;

    // Whether written rows are stored only by a later commit.
    virtual bool HoldsRowsUntilCommit() const { return false; }
    // Rows written last that the last commit did not store: a later commit does (a strategy
    // whose batch is still being stored while the next is written).
    virtual int RowsInFlight() const { return 0; }
    virtual void Prepare() = 0;
    virtual void Finish() = 0;
    virtual void Write(int row) = 0;
    virtual void SetValue(int row, int index, const QString& text) = 0;
    // SetValue of a text the caller keeps alive and unchanged until Write: a strategy that writes
    // each row at once may refer to it instead of copying it.
    virtual void SetKeptValue(int row, int index, const QString& text) { SetValue(row, index, text); }
    // Whether values of field index may be given as their UTF-8 bytes (SetValueBytes).
    virtual bool TakesValueBytes(int index) const
    {
        Q_UNUSED(index);
        return false;
    }
    // A value given as the UTF-8 bytes of its text, made into what the field stores straight from
    // them; false (nothing done) when the value is to be set as text instead. Never raises.
    virtual bool SetValueBytes(int row, int index, QByteArrayView utf8)
    {
        Q_UNUSED(row);
        Q_UNUSED(index);
        Q_UNUSED(utf8);
        return false;
    }
    virtual void SetQuery(TDBQuery* query) { Query = query; }
    // A new row starts: nothing of the row before may reach it.
    virtual void BeginRecord() { }
    // Before the caller uses the connection itself (a commit between items): a strategy that
    // stores rows on the connection meanwhile ends that first.
    virtual void EndBatch() { }

    // The strategy's class for a write-mode name ("one_by_one", "simple_upsert", "values_array",
    // "batch_operate", "loader"); any other name gives the one-by-one strategy.
    static std::unique_ptr<TDBWriteExecutor> Create(const QString& writeMode);

protected:
    int FieldCount() const { return int(SelectedFields->size()); }
    QString FieldName(int index) const { return SelectedFields->value(index); }
    // Runs a statement whose values are literals (no parameters); returns the rows it changed.
    qint64 RunLiteral(const QString& sql);
    [[noreturn]] void FailStatement(const QString& sql, const QString& message) const;
};

// A prepared, parameterised statement executed once per row inside transactions.
class TOneByOneExecutor : public TDBWriteExecutor {
public:
    TOneByOneExecutor();
    ~TOneByOneExecutor() override;

    void SetQuery(TDBQuery* query) override;
    bool HoldsRowsUntilCommit() const override;
    void Prepare() override;
    void Finish() override;
    void Write(int row) override;
    void SetValue(int row, int index, const QString& text) override;
    void SetKeptValue(int row, int index, const QString& text) override;
    bool TakesValueBytes(int index) const override;
    bool SetValueBytes(int row, int index, QByteArrayView utf8) override;
    void BeginRecord() override;

protected:
    // Whether this strategy's rows are plain inserts whose planned fields may take record bytes;
    // the strategies built on it bind or note each value their own way.
    virtual bool PlansPlainInserts() const { return true; }
    // Helper, commit interval, provider; an open transaction of the connection is rolled back.
    void PrepareSession();
    // Gives the query the statement, prepares it unless large objects are present, and returns
    // the parameter of every field.
    std::vector<TDBParam*> PrepareStatement(TDBQuery& query, const QString& sql);
    // The fields whose values may go from their source bytes straight to the store's records.
    void PlanValueBytes();
    // Whether a command's offer holds every field as planned.
    bool OffersPlannedFields(const TDBDirectFields& direct) const;
    // The value of field index bound to the parameter by the value binder, which a failure names
    // with the strategy, row, column and value; kept: the text is the caller's until Write, so the
    // parameter may share it.
    void Bind(const char* strategy, TDBParam& param, int row, int index, const QString& text, bool kept);
    // The failure of a value the strategy could not bind, naming row, column and value.
    [[noreturn]] void FailValue(const char* strategy, int row, int index, const QString& text, const TException& error) const;
    void CommitAt(int row);
    // Commits the transaction; a commit that fails undoes it (Undone) and raises.
    void Commit();
    // After a row's statement failed: when the failure undid the transaction, it is rolled back
    // (Undone) and the failure raises naming that.
    void CheckTransaction(const QString& sql, const QString& failure);

    std::unique_ptr<TDBHelper> FHelper;
    QString FProvider; // lower-cased
    bool FUseUnicode = false;
    std::vector<TDBParam*> FParams;
    bool FKept = false; // the value being bound is the caller's until Write: parameters share it
    // Fields whose record bytes the store lets this strategy give (a plain insert's), and the
    // parameter of each field that has a plan (-1: none).
    TDBDirectFields* FDirect = nullptr;
    std::vector<int> FDirectParams;
    std::vector<TDBDirectField> FDirectPlanned; // by field: what its plan was made for
};

// An UPDATE keyed by the update key, then an INSERT when the UPDATE matched no row. Both are
// prepared once with parameters and bound by the one-by-one rules: no statement is compiled per
// row and no value passes through SQL text. Every row starts from cleared parameters.
class TSimpleUpsertExecutor : public TOneByOneExecutor {
public:
    TSimpleUpsertExecutor();
    ~TSimpleUpsertExecutor() override;

    void Prepare() override;
    void Finish() override;
    void Write(int row) override;
    void SetValue(int row, int index, const QString& text) override;
    void SetKeptValue(int row, int index, const QString& text) override;
    void BeginRecord() override;

protected:
    bool PlansPlainInserts() const override { return false; }

private:
    std::unique_ptr<TDBQuery> FInsert;
    std::vector<TDBParam*> FInsertParams;
    std::vector<bool> FSet;
};

// Rows collected as literal VALUES lists and stored by one multi-row INSERT per batch. A row
// becomes stored or refused (Refused) only when its batch goes, which counts as a commit.
class TValuesArrayExecutor : public TDBWriteExecutor {
public:
    bool HoldsRowsUntilCommit() const override { return true; }
    void Prepare() override;
    void Finish() override;
    void Write(int row) override;
    void SetValue(int row, int index, const QString& text) override;
    void BeginRecord() override;
    void EndBatch() override { Flush(); }

    int StatementsRun() const { return FStatementsRun; }

protected:
    virtual int BatchSize() const { return 500; }
    virtual QString StrategyName() const { return QStringLiteral("TValuesArrayExecutor"); }
    virtual QString LiteralOf(int row, int index, const QString& text);
    void Flush();

    QString FHead; // the INSERT up to and including "values"
    TSqlTemplate FRowTemplate;
    std::vector<QString> FLiterals;
    std::vector<bool> FSet;
    QStringList FPending; // rendered rows since the last flush
    std::vector<int> FPendingRows;
    int FStatementsRun = 0;
};

// Rows streamed to the server by the kind's bulk load (TDBHelper::LoadStreamSql), a batch per
// transaction. A batch the server fails or warns about is undone and written again as literal
// rows, so every value arrives exactly or its row fails. Without such a load (or for a row whose
// value the stream cannot carry) rows go as multi-row INSERTs.
class TLoadStreamExecutor : public TValuesArrayExecutor {
public:
    TLoadStreamExecutor();
    ~TLoadStreamExecutor() override;

    void Prepare() override;
    void Finish() override;
    void SetValue(int row, int index, const QString& text) override;
    void Write(int row) override;
    void BeginRecord() override;
    void EndBatch() override
    {
        FlushStream();
        Settle();
        Flush();
    }
    int RowsInFlight() const override { return int(FStreamRows.size() + FSettlingRows.size() + FPendingRows.size()); }

    int StreamsRun() const { return FStreamsRun; }

protected:
    QString StrategyName() const override { return QStringLiteral("TLoadStreamExecutor"); }
    // Rows or bytes of a batch: enough to make the round trips rare, little enough to keep memory flat.
    virtual int StreamRows() const { return 10000; }
    virtual qsizetype StreamBytes() const { return 4 * 1024 * 1024; }

private:
    // The load of a batch runs on a thread of its own while the rows are read and converted: the
    // server stores one part while the next is made.
    class TLoader;

    // Hands the part of the batch made so far to the load, starting it with the batch; while the
    // batch before is still being stored, the part waits.
    void Publish();
    // Ends the batch's stream; the server stores it while the next batch is made.
    void FlushStream();
    // Waits for the batch sent last and commits it, or writes its rows again one by one.
    void Settle();
    // The batch written again as literal INSERTs after its load was undone.
    void WriteAsLiterals(const QByteArray& stream, const std::vector<int>& rows, const QString& why);

    QString FLoadSql; // empty: no stream
    std::vector<TFieldValueBinder::TValueForm> FForms;
    QByteArray FChunk; // rows in the stream's form not yet handed to the load
    qsizetype FBatchBytes = 0;
    std::vector<int> FStreamRows;
    std::unique_ptr<TLoader> FLoader;
    std::vector<QByteArray> FWaiting; // parts of this batch made while the one before is stored
    std::unique_ptr<TLoader> FSettling; // the batch before, ended and not yet committed
    std::vector<int> FSettlingRows;
    int FStreamsRun = 0;
};

// The parameterised INSERT executed for an array of rows at once (1000 per execution).
class TBatchOperateExecutor : public TOneByOneExecutor {
public:
    // Each array commits itself.
    bool HoldsRowsUntilCommit() const override { return false; }
    void Prepare() override;
    void Finish() override;
    void Write(int row) override;
    void SetValue(int row, int index, const QString& text) override;
    // The collected rows outlive the caller's values: they are copied.
    void SetKeptValue(int row, int index, const QString& text) override { SetValue(row, index, text); }
    void BeginRecord() override;

protected:
    bool PlansPlainInserts() const override { return false; }

private:
    void ExecuteArray();

    std::vector<std::vector<TDBParam>> FRows; // the collected rows' values
    std::vector<int> FRowNumbers;
};

// Bulk loading in batches of 2000 rows. The database-access layer has no bulk-loader component, so a batch is loaded with one multi-row
// INSERT of literal values (LOAD DATA LOCAL would need the client to read local files, which the
// MySQL provider keeps off).
class TLoaderExecutor : public TValuesArrayExecutor {
protected:
    int BatchSize() const override { return 2000; }
    QString StrategyName() const override { return QStringLiteral("TLoaderExecutor"); }
};
