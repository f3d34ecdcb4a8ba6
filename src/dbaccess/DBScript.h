#pragma once

#include "dbaccess/DBConnection.h"
#include "platform/Exception.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDBQuery;

enum class TScriptErrorAction {
    Fail, // stop and raise the statement's error (the default without a handler)
    Abort, // stop quietly
    Continue, // go on with the next statement
};

// Splits a text into statements (quotes, comments, ";" and, for MySQL, DELIMITER lines
// handled) and runs them in order on one connection. A statement that produces rows runs in
// the data set query; when it is the last statement its result stays open there, otherwise
// it is closed before the next statement runs (its rows are discarded, not kept in memory).
class TDBScript {
public:
    using TErrorHandler = std::function<TScriptErrorAction(const QString& statement, const TException& error)>;
    using TStatementHandler = std::function<void(const QString& statement, qint64 rowsAffected, bool returnedRows)>;

    explicit TDBScript(TDBConnection* connection = nullptr);
    ~TDBScript();
    TDBScript(const TDBScript&) = delete;
    TDBScript& operator=(const TDBScript&) = delete;

    TDBConnection* Connection() const { return FConnection; }
    void SetConnection(TDBConnection* connection);

    const QString& SQL() const { return FSQL; }
    void SetSQL(const QString& sql) { FSQL = sql; }

    // The query that runs the statements and keeps the last result (not owned). Without one the
    // script uses a query of its own.
    TDBQuery* DataSet() const { return FDataSet; }
    void SetDataSet(TDBQuery* query) { FDataSet = query; }

    // Called for a failing statement; the handler may also raise an error of its own.
    void SetOnError(TErrorHandler handler) { FOnError = std::move(handler); }
    // Called after every statement that ran without error.
    void SetAfterStatement(TStatementHandler handler) { FAfterStatement = std::move(handler); }

    // The statements SQL splits into, by the connection's syntax.
    QStringList Statements() const;

    // Runs the statements; returns false when a handler aborted the run.
    bool Execute();
    // Stops the running Execute after the current statement (for use from the handlers).
    void BreakExec() { FBreak = true; }

    // The sum of the rows affected by the statements of the last Execute.
    qint64 TotalRowsAffected() const { return FTotalRowsAffected; }

private:
    TDBQuery& Query();

    TDBConnection* FConnection = nullptr;
    QString FSQL;
    TDBQuery* FDataSet = nullptr;
    std::unique_ptr<TDBQuery> FOwnQuery;
    TErrorHandler FOnError;
    TStatementHandler FAfterStatement;
    bool FBreak = false;
    qint64 FTotalRowsAffected = 0;
};
