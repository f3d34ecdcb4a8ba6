/*
 * Implements the "DBF" database provider, which treats a folder of DBF files as a database.
 * Connecting first reads the provider options into fields and refuses any connection whose
 * "Direct" option is not true. It then copies those fields into store settings, builds a direct
 * connector over the folder and connects it. After that, statements, transactions, metadata and
 * table-file operations all pass straight to the connector or to its folder database. A
 * transaction still open when the connection is destroyed is rolled back.
 */
#include "dbfstore/DBFConnection.h"

#include "dbfstore/DBFDirectConnector.h"
#include "log/Log.h"
#include "platform/Exception.h"

#include <QDir>

// The same name is the key the provider is registered under and the value Name() returns, so
// sessions and registration stay matched.
const QString kDBFProviderName = QStringLiteral("DBF");

namespace {

const QString kDirectAccess = QStringLiteral("Direct access");

// Absent or whitespace-only text gives the default; text fromText cannot parse throws. For
// example, DBFFormat " xyz " fails with "Unknown DBFFormat xyz" after trimming.
template <typename T>
T OptionValue(const TDBOptions& options, const char* name, T defaultValue, std::optional<T> (*fromText)(const QString&))
{
    const QString text = options.Value(QLatin1String(name)).trimmed();
    if (text.isEmpty())
        return defaultValue;
    const std::optional<T> value = fromText(text);
    if (!value)
        throw TException(QStringLiteral("Unknown %1 %2").arg(QLatin1String(name), text));
    return *value;
}

class TDBFProvider : public TDBProvider {
public:
    QString Name() const override { return kDBFProviderName; }

    const TSqlSyntax& Syntax() const override
    {
        // Built once on the first call and shared by every session; only BracketQuotes differs
        // from a default TSqlSyntax.
        static const TSqlSyntax syntax = [] {
            TSqlSyntax s;
            s.BracketQuotes = true;
            return s;
        }();
        return syntax;
    }

    // Each connect builds a new connection, whose constructor throws on a bad option, on Direct
    // being false, or when the connector fails to connect.
    std::unique_ptr<TDBProviderSession> Connect(const TDBConnectSettings& settings) override
    {
        return std::make_unique<TDBFConnection>(settings);
    }
};

} // namespace

TDBFConnection::TDBFConnection(const TDBConnectSettings& settings)
    : FDatabase(settings.Database)
{
    // Must run first: the Direct check and the store settings below read the fields it fills.
    ReadOptions(settings.Options);
    // Direct defaults to false, so a connection that leaves the option out fails here.
    if (!FDirect)
        throw TException(QStringLiteral("The dBase ODBC driver is not available here; set the provider option "
                                        "\"Direct\" to \"True\" to use the folder directly"));
    TDBFStoreSettings store;
    store.Format = FDBFFormat;
    // Unicode: new tables hold UTF-8 text whatever code page is named beside it.
    store.CodePage = FUseUnicode ? dpUTF8 : FCodePage;
    store.ConnectMode = FConnectMode;
    store.IndexOnReading = FIndexOnReading;
    store.UseUnicode = FUseUnicode;
    store.IncludeDeleted = FIncludeDeleted;
    store.WithoutMemos = FWithoutMemos;
    store.ReadAsSource = FReadAsSource;
    // The connector is made and connected last; if Connect throws, the constructor throws and this
    // destructor does not run.
    FDirectConnector = std::make_unique<TDBFDirectConnector>(FDatabase, store);
    FDirectConnector->Connect();
}

// A transaction still open when the connection goes is rolled back, as a database server would.
TDBFConnection::~TDBFConnection()
{
    // Nothing to do without a connector or without an open transaction.
    if (!FDirectConnector || !FDirectConnector->Database().InTransaction())
        return;
    try {
        FDirectConnector->Database().Rollback();
    } catch (const TException& error) {
        TLog::GlobalLogger().Error(
            QStringLiteral("Rolling back the transaction of the DBF folder %1: %2").arg(FDatabase, error.Message()));
    }
}

void TDBFConnection::ReadOptions(const TDBOptions& options)
{
    // Each enum option falls back to the default shown when empty.
    FDBFFormat = OptionValue<TDBFFormat>(options, "DBFFormat", dfAuto, DBFFormatFromText);
    FCodePage = OptionValue<TDBFCodePage>(options, "CodePage", dpDefault, DBFCodePageFromText);
    FConnectMode = OptionValue<TDBFConnectMode>(options, "ConnectMode", cmShared, DBFConnectModeFromText);
    FIndexOnReading = OptionValue<TDBFIndexKind>(options, "IndexOnReading", ikNative, DBFIndexKindFromText);
    FDirect = options.BoolValue(QStringLiteral("Direct"), false);
    FUseUnicode = options.BoolValue(QStringLiteral("UseUnicode"), false);
    FIncludeDeleted = options.BoolValue(QStringLiteral("IncludeDeleted"), false);
    FWithoutMemos = options.BoolValue(QStringLiteral("WithoutMemos"), false);
    FReadAsSource = options.BoolValue(QStringLiteral("ReadAsSource"), false);
    // Kept as given, untrimmed, and unused elsewhere in this file.
    FCollatingSequence = options.Value(QStringLiteral("CollatingSequence"));
    bool ok = false;
    // toInt fails on empty or non-numeric text, so "" or "abc" yield 15, while " 30 " yields 30
    // after trimming.
    const int timeout = options.Value(QStringLiteral("ConnectionTimeout")).trimmed().toInt(&ok);
    FConnectionTimeout = ok ? timeout : 15;
}

QString TDBFConnection::ServerVersion() const
{
    // The constructor throws unless FDirect is set, so every connection that exists returns the
    // fixed text.
    return FDirect ? kDirectAccess : QString();
}

QString TDBFConnection::ClientVersion() const
{
    return FDirect ? kDirectAccess : QString();
}

// Query options are ignored; the connector prepares the statement alone.
std::unique_ptr<TDBProviderCommand> TDBFConnection::Prepare(const TDBStatement& statement, const TDBOptions&)
{
    return FDirectConnector->Prepare(statement);
}

void TDBFConnection::StartTransaction()
{
    FDirectConnector->Database().StartTransaction();
}

void TDBFConnection::Commit()
{
    FDirectConnector->Database().Commit();
}

void TDBFConnection::Rollback()
{
    FDirectConnector->Database().Rollback();
}

bool TDBFConnection::TransactionFailed() const
{
    return FDirectConnector->Database().TransactionFailed();
}

void TDBFConnection::FlushTable(const QString& table)
{
    FDirectConnector->Database().FlushTable(table);
}

void TDBFConnection::BeginReplace(const QString& table)
{
    FDirectConnector->Database().BeginReplace(table);
}

// keep commits the replacement built since BeginReplace; false aborts it.
void TDBFConnection::EndReplace(const QString& table, bool keep)
{
    TDBFDatabase& database = FDirectConnector->Database();
    if (keep)
        database.CommitReplace(table);
    else
        database.AbortReplace(table);
}

QString TDBFConnection::PrepareForWrite(const QString& table, bool repair)
{
    return FDirectConnector->Database().PrepareForWrite(table, repair);
}

// Copies the folder's result field by field into the provider-neutral check.
TDBTableCheck TDBFConnection::VerifyTable(const QString& table, bool values)
{
    const TDBFVerifyResult result = FDirectConnector->Database().VerifyTable(table, values);
    TDBTableCheck check;
    check.Records = result.Records;
    check.MemoValues = result.MemoValues;
    check.ValuesCompared = result.ValuesCompared;
    check.IndexTags = result.IndexTags;
    check.ValuesUnusable = result.ValuesUnusable;
    return check;
}

void TDBFConnection::WillVerify(const QString& table, bool values)
{
    FDirectConnector->Database().WillVerify(table, values);
}

// Starts the folder's value sums for the table.
void TDBFConnection::StartValueCheck(const QString& table)
{
    FDirectConnector->Database().StartValueSums(table);
}

void TDBFConnection::SetLargeFiles(bool largeFiles)
{
    FDirectConnector->Database().SetLargeFiles(largeFiles);
}

void TDBFConnection::SetForeignTags(const QString& foreignTags)
{
    FDirectConnector->Database().SetForeignTags(foreignTags);
}

// An unknown table gives nullopt; a known one is opened through File(), which throws if its file
// was not recognised.
std::optional<int> TDBFConnection::TableTextCodePage(const QString& table) const
{
    TDBFData* data = FDirectConnector->Database().FindTable(table);
    if (!data)
        return std::nullopt;
    return data->File().TextCodePage();
}

// Uses TableName, the table's own file with extension, even when it is redirected. For example,
// folder "C:/data" with "Orders.dbf" gives "C:/data/Orders.dbf"; an unknown table gives empty
// text.
QString TDBFConnection::TableFilePath(const QString& table) const
{
    const TDBFDatabase& database = FDirectConnector->Database();
    const TDBFData* data = database.FindTable(table);
    return data ? QDir(database.Path()).filePath(data->TableName()) : QString();
}

std::unique_ptr<TDBProviderCursor> TDBFConnection::MetaData(const QString& kind, const TDBOptions& restrictions)
{
    return FDirectConnector->Database().MetaData(kind, restrictions);
}

void RegisterDBFProvider()
{
    // The factory makes a new provider object on every request.
    TDBProviders::Register(kDBFProviderName, [] { return std::make_unique<TDBFProvider>(); });
}

TDBFConnProvider::TDBFConnProvider()
{
    // Every construction registers the provider again under the same name.
    RegisterDBFProvider();
}
