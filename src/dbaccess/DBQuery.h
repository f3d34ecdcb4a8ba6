#pragma once

#include "dbaccess/DBDataSet.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// A statement with ":name" parameters: prepare, bind, execute, rows affected, and reading its
// result forward row by row.
//
// Record counting: with QueryRecCount on, opening a statement that starts with SELECT, WITH
// or VALUES first asks the provider for its row count (by default "SELECT COUNT(*) FROM
// (<statement>) fq_count"), because a streaming result cannot be counted while it is read.
// A count that fails does not stop the statement; RecordCount raises its message instead.
class TDBQuery : public TDBDataSet {
public:
    explicit TDBQuery(TDBConnection* connection = nullptr);
    ~TDBQuery() override;

    void SetConnection(TDBConnection* connection) override;

    const QString& SQL() const { return FSQL; }
    // Closes, unprepares and finds the parameters of the new text (values are dropped).
    void SetSQL(const QString& sql);

    // With ParamCheck off the text is sent as it is, ":" and all (on by default). A change
    // applies from the next SetSQL.
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool check);

    std::vector<TDBParam>& Params() { return FParams; }
    int ParamCount() const { return int(FParams.size()); }
    TDBParam* FindParam(const QString& name); // without regard to case
    // Raises "Parameter \"<name>\" not found".
    TDBParam& ParamByName(const QString& name);

    void Prepare();
    void Unprepare();
    bool Prepared() const { return FCommand != nullptr; }
    // The prepared command's fields whose record bytes a caller may give itself, or nullptr.
    TDBDirectFields* DirectFields() const { return FCommand ? FCommand->DirectFields() : nullptr; }

    // Runs the statement. When it produces rows the data set is open on its first row;
    // otherwise RowsAffected tells what it changed.
    void Execute();
    void Open() { Execute(); }
    void ExecSQL() { Execute(); }
    qint64 RowsAffected() const { return FRowsAffected; }
    // Opens a statement only to learn its columns: no row count, at most one row fetched (none
    // where the provider describes the columns without running the statement, option
    // "ColumnsOnly"), and the text sent as it is (nothing is bound, so a colon in it is the
    // text's own).
    void OpenForColumns(const QString& sql);
    // The settings of OpenForColumns, for a caller that opens the statement itself.
    void SetColumnsOnly();

    bool QueryRecCount() const { return FQueryRecCount; }
    void SetQueryRecCount(bool on) { FQueryRecCount = on; }
    // The counted rows while open; for results the provider holds in memory their size.
    // Raises when the count was not taken or failed.
    qint64 RecordCount() const override;

    // Kept for callers that tune them; rows always stream one by one from the provider.
    int FetchRows() const { return FFetchRows; }
    void SetFetchRows(int rows) { FFetchRows = rows; }
    bool UniDirectional() const { return FUniDirectional; }
    void SetUniDirectional(bool on) { FUniDirectional = on; }

    // Options of the query for its provider ("FetchAll", ...); empty values remove them.
    QString ProviderOption(const QString& name) const { return FOptions.Value(name); }
    void SetProviderOption(const QString& name, const QString& value) { FOptions.SetValue(name, value); }
    const TDBOptions& ProviderOptions() const { return FOptions; }

    void Close() override;

protected:
    void ReleaseSession() override;

private:
    const TDBStatement& Statement();
    void CheckParamsAssigned() const;
    void CountRows();

    QString FSQL;
    bool FParamCheck = true;
    std::optional<TDBStatement> FStatement;
    std::vector<TDBParam> FParams;
    std::unique_ptr<TDBProviderCommand> FCommand; // the prepared command
    std::unique_ptr<TDBProviderCommand> FRunCommand; // an unprepared run's command, while its result is open
    qint64 FRowsAffected = -1;
    bool FQueryRecCount = false;
    qint64 FCountedRows = -1;
    QString FCountError;
    int FFetchRows = 50;
    bool FUniDirectional = true;
    TDBOptions FOptions;
};
