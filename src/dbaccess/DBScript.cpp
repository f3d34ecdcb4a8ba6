#include "dbaccess/DBScript.h"

#include "dbaccess/DBQuery.h"

#include <QScopeGuard>

TDBScript::TDBScript(TDBConnection* connection)
    : FConnection(connection)
{
}

TDBScript::~TDBScript() = default;

void TDBScript::SetConnection(TDBConnection* connection)
{
    FConnection = connection;
    if (FOwnQuery)
        FOwnQuery->SetConnection(connection);
}

QStringList TDBScript::Statements() const
{
    TDBConnection* connection = FConnection ? FConnection : (FDataSet ? FDataSet->Connection() : nullptr);
    if (!connection)
        throw TException(QStringLiteral("No connection is set"));
    return TSqlLexer::SplitStatements(FSQL, connection->Syntax());
}

TDBQuery& TDBScript::Query()
{
    TDBQuery* query = FDataSet;
    if (!query) {
        if (!FOwnQuery)
            FOwnQuery = std::make_unique<TDBQuery>();
        query = FOwnQuery.get();
    }
    if (FConnection && query->Connection() != FConnection)
        query->SetConnection(FConnection);
    if (!query->Connection())
        throw TException(QStringLiteral("No connection is set"));
    return *query;
}

bool TDBScript::Execute()
{
    FBreak = false;
    FTotalRowsAffected = 0;
    TDBQuery& query = Query();
    const QStringList statements = Statements();
    // The query gets its own settings back however the run ends.
    const bool paramCheck = query.ParamCheck();
    const bool recCount = query.QueryRecCount();
    const auto restore = qScopeGuard([&query, paramCheck, recCount] {
        query.SetParamCheck(paramCheck);
        query.SetQueryRecCount(recCount);
    });
    query.Close();
    // Statements run as they are written: a script has no parameters.
    query.SetParamCheck(false);
    for (qsizetype i = 0; i < statements.size() && !FBreak; ++i) {
        const QString& statement = statements[i];
        const bool last = i == statements.size() - 1;
        // Only the result that stays open is worth counting.
        query.SetQueryRecCount(recCount && last);
        try {
            query.SetSQL(statement);
            query.Execute();
            // A result that will be closed is read off first: a procedure may fail after its rows.
            if (!last)
                for (; query.Active() && !query.Eof(); query.Next()) { }
        } catch (const TException& error) {
            query.Close();
            const TScriptErrorAction action = FOnError ? FOnError(statement, error) : TScriptErrorAction::Fail;
            if (action == TScriptErrorAction::Fail)
                throw;
            if (action == TScriptErrorAction::Abort)
                return false;
            continue;
        }
        const bool returnedRows = query.Active();
        const qint64 affected = returnedRows ? -1 : query.RowsAffected();
        if (affected > 0)
            FTotalRowsAffected += affected;
        if (FAfterStatement)
            FAfterStatement(statement, affected, returnedRows);
        // An earlier result would hold a streaming connection; only the last one stays open.
        if (returnedRows && !last)
            query.Close();
    }
    return !FBreak;
}
