/*
 * Implements the query. The SQL text is parsed lazily into a statement, and that statement's
 * parameter names rebuild FParams. Prepare keeps a command from the session; without it, Execute
 * makes a command for each run and holds it in FRunCommand while its cursor is open. Execute
 * closes, checks every parameter has a value, may count rows first, then runs and opens a cursor
 * when rows come back. Close clears the per-run state that RecordCount reads.
 */
#include "dbaccess/DBQuery.h"

TDBQuery::TDBQuery(TDBConnection* connection)
    : TDBDataSet(connection)
{
}

TDBQuery::~TDBQuery()
{
    // Qualified call: in a destructor a derived override can no longer run, so this class's
    // version is named explicitly.
    TDBQuery::ReleaseSession();
}

void TDBQuery::SetConnection(TDBConnection* connection)
{
    // Keeps the parsed statement when the connection does not change.
    if (connection == Connection())
        return;
    TDBDataSet::SetConnection(connection);
    // Parameters were found with the old provider's syntax.
    FStatement.reset();
}

void TDBQuery::SetSQL(const QString& sql)
{
    // The prepared command belongs to the old text, so it is released before the text changes.
    ReleaseSession();
    FSQL = sql;
    FStatement.reset();
    // Cleared first, so Statement finds no old values and every parameter of the new text starts
    // unassigned.
    FParams.clear();
    FRowsAffected = -1;
    // Parsing needs the connection's syntax; without one it waits until Statement is next called.
    if (Connection())
        Statement();
}

void TDBQuery::SetParamCheck(bool check)
{
    FParamCheck = check;
}

const TDBStatement& TDBQuery::Statement()
{
    if (!FStatement) {
        FStatement.emplace(FSQL, RequireConnection().Syntax(), FParamCheck);
        // Keep the values of parameters that are still named; add the new ones.
        std::vector<TDBParam> params;
        // Names match without regard to case: old A=1 and B=2 with a new text naming b and C give
        // b=2 and an unassigned C, and A is dropped.
        for (const QString& name : FStatement->ParamNames()) {
            const TDBParam* old = FindParam(name);
            params.push_back(old ? *old : TDBParam(name));
        }
        FParams = std::move(params);
    }
    return *FStatement;
}

TDBParam* TDBQuery::FindParam(const QString& name)
{
    for (TDBParam& param : FParams) {
        if (param.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &param;
    }
    return nullptr;
}

TDBParam& TDBQuery::ParamByName(const QString& name)
{
    // Without a connection nothing is parsed, FParams stays empty and the lookup raises.
    if (!FStatement && Connection())
        Statement();
    if (TDBParam* param = FindParam(name))
        return *param;
    throw TException(QStringLiteral("Parameter \"%1\" not found").arg(name));
}

void TDBQuery::Prepare()
{
    // A second Prepare keeps the existing command; only SetSQL or Unprepare drops it.
    if (FCommand)
        return;
    const TDBStatement& statement = Statement();
    FCommand = RequireConnection().Session().Prepare(statement, FOptions);
}

void TDBQuery::Unprepare()
{
    Close();
    FCommand.reset();
}

void TDBQuery::ReleaseSession()
{
    Close();
    FCommand.reset();
}

void TDBQuery::Close()
{
    TDBDataSet::Close();
    FRunCommand.reset();
    FCountedRows = -1;
    FCountError.clear();
}

void TDBQuery::CheckParamsAssigned() const
{
    for (const TDBParam& param : FParams) {
        if (!param.IsAssigned())
            throw TException(QStringLiteral("No value for parameter \"%1\"").arg(param.Name()));
    }
}

void TDBQuery::CountRows()
{
    TDBConnection& connection = RequireConnection();
    const QString keyword = TSqlLexer::FirstKeyword(FSQL, connection.Syntax());
    if (keyword != QLatin1String("SELECT") && keyword != QLatin1String("WITH") && keyword != QLatin1String("VALUES")) {
        FCountError = QStringLiteral("Records of this statement cannot be counted");
        return;
    }
    try {
        // Runs before the statement itself with the same parameters; a failure is stored for
        // RecordCount instead of stopping Execute.
        FCountedRows = connection.Session().CountRows(Statement(), FParams, connection.Syntax());
    } catch (const TException& error) {
        FCountError = error.Message();
    }
}

void TDBQuery::Execute()
{
    Close();
    TDBConnection& connection = RequireConnection();
    const TDBStatement& statement = Statement();
    CheckParamsAssigned();
    if (FQueryRecCount)
        CountRows();
    TDBProviderCommand* command = FCommand.get();
    if (!command) {
        // Kept while its result is open: a cursor may refer to its command.
        FRunCommand = connection.Session().Prepare(statement, FOptions);
        command = FRunCommand.get();
    }
    std::unique_ptr<TDBProviderCursor> cursor = command->Execute(FParams);
    // Read whether or not the command returned a cursor.
    FRowsAffected = command->RowsAffected();
    if (cursor)
        OpenCursor(std::move(cursor));
}

void TDBQuery::OpenForColumns(const QString& sql)
{
    // Set before SetSQL so that ParamCheck off applies when the new text is parsed.
    SetColumnsOnly();
    SetSQL(sql);
    Open();
}

void TDBQuery::SetColumnsOnly()
{
    SetQueryRecCount(false);
    SetUniDirectional(true);
    SetFetchRows(1);
    SetParamCheck(false);
    // A provider that can describe the result without running the statement does so.
    SetProviderOption(QStringLiteral("ColumnsOnly"), QStringLiteral("True"));
}

qint64 TDBQuery::RecordCount() const
{
    // Order: a taken count, then the data set's own count, then the stored count error, then the
    // generic message.
    if (FCountedRows >= 0)
        return FCountedRows;
    if (Active()) {
        try {
            return TDBDataSet::RecordCount();
        } catch (const TException&) {
            // Fall through to the reason the count is missing.
        }
    }
    if (!FCountError.isEmpty())
        throw TException(FCountError);
    throw TException(QStringLiteral("The number of records is not known; record counting is off"));
}
