#include "db/SqlExecutor.h"

#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "dbaccess/DBScript.h"
#include "log/Log.h"
#include "platform/Exception.h"

TConnSqlExecutor::TConnSqlExecutor(TDBConnection* connection)
    : FConnection(connection)
    , FQuery(std::make_unique<TDBQuery>())
    , FScript(std::make_unique<TDBScript>())
{
    FScript->SetDataSet(FQuery.get());
    FScript->SetOnError([this](const QString& statement, const TException& error) -> TScriptErrorAction {
        Q_UNUSED(statement);
        FSuccess = false;
        FScript->BreakExec();
        throw TException(error.Message());
    });
}

TConnSqlExecutor::~TConnSqlExecutor()
{
    FScript.reset();
    FQuery.reset();
}

bool TConnSqlExecutor::Execute(const QString& sqlText)
{
    TLog::GlobalLogger().Debug(sqlText);
    FSuccess = true;
    if (!FConnection)
        throw TException(QStringLiteral("The SQL executor has no connection"));
    FQuery->SetConnection(FConnection);
    FScript->SetConnection(FConnection);
    FScript->SetSQL(sqlText);
    try {
        FScript->Execute();
        // Nobody reads the last result, but it is read off before it is closed: a procedure may
        // fail after its rows. A streaming result left open would block the connection.
        for (; FQuery->Active() && !FQuery->Eof(); FQuery->Next()) { }
    } catch (...) {
        FQuery->Close();
        throw;
    }
    FQuery->Close();
    return FSuccess;
}
