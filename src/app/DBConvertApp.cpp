// The database conversion application: both sides' factories and the command-line run.
#include "app/DBConvertApp.h"

#include "app/CmdLineUsage.h"
#include "app/DBConvertCmdLineProcessor.h"
#include "app/Direction.h"
#include "app/ParallelPart.h"
#include "batch/LogonBatchFileCreator.h"
#include "core/ConvertGlobalStore.h"
#include "core/DBGlobalStore.h"
#include "db/DBDictionary.h"
#include "db/DBLogon.h"
#include "db/DBLogonOption.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "log/Log.h"
#include "platform/Exception.h"

TDBConvertApp::~TDBConvertApp()
{
    DestroyObjects();
}

TDBConvertApp& TDBConvertApp::DBConvertInstance()
{
    return TypedInstance<TDBConvertApp>(QStringLiteral("TDBConvertApp"));
}

void TDBConvertApp::InitSourceDBType()
{
    SourceDBType = SourceKindOf(RunDirection(Arguments()));
}

void TDBConvertApp::InitDestDBType()
{
    DestDBType = DestKindOf(RunDirection(Arguments()));
}

void TDBConvertApp::CreateObjects()
{
    InitSourceDBType();
    InitDestDBType();
    if (!SourceDBType.isEmpty())
        FSourceDBFactory = std::make_unique<TDBObjectFactory>(SourceDBType);
    if (IsSameDB()) {
        FDestDBFactory = FSourceDBFactory.get();
    } else if (!DestDBType.isEmpty()) {
        FOwnDestDBFactory = std::make_unique<TDBObjectFactory>(DestDBType);
        FDestDBFactory = FOwnDestDBFactory.get();
    }
    TDBGlobalStore::SourceDBFactory = FSourceDBFactory.get();
    TDBGlobalStore::DestDBFactory = FDestDBFactory;
    FDirection = RunDirection(Arguments());
    MarkFolderSource();
    TConvertGlobalStore::SessionSaved = [this](const QString& file) {
        // The command line tells a folder's load into MySQL by the session's [SourceDB].
        if (FDirection == TDirection::DbfToMysql && SourceLogonOption())
            SourceLogonOption()->SaveToIni(file, QStringLiteral("SourceDB"));
    };
}

void TDBConvertApp::MarkFolderSource()
{
    // A DBF folder read into another kind: its blank character fields are empty texts there, and a
    // damaged table is refused rather than read in part. Only the DBF side reads this option.
    TDBObjectFactory* folder = FDirection == TDirection::DbfToMysql ? FSourceDBFactory.get() : FDestDBFactory;
    if (!folder || !folder->GetConnection() || IsSameDB())
        return;
    TDBConnection& connection = *folder->GetConnection();
    const QString value = FDirection == TDirection::DbfToMysql ? QStringLiteral("True") : QStringLiteral("False");
    const QString current = connection.ProviderOption(QStringLiteral("ReadAsSource"));
    if (current == value || (current.isEmpty() && FDirection == TDirection::MysqlToDbf))
        return;
    connection.SetProviderOption(QStringLiteral("ReadAsSource"), value);
    // The folder reads the option when it opens: an open folder opens again. A folder that no
    // longer opens stays closed, and the window's logon asks for it.
    if (connection.IsConnected()) {
        connection.Disconnect();
        try {
            connection.Connect();
        } catch (const TException& error) {
            TLog::GlobalLogger().Error(QStringLiteral("Opening the DBF folder %1 again: %2").arg(connection.Database(), error.Message()));
        }
    }
}

void TDBConvertApp::UseDirection(TDirection direction)
{
    if (direction == FDirection || IsSameDB() || !FSourceDBFactory || !FOwnDestDBFactory)
        return;
    std::swap(FSourceDBFactory, FOwnDestDBFactory);
    FDestDBFactory = FOwnDestDBFactory.get();
    std::swap(SourceDBType, DestDBType);
    TDBGlobalStore::SourceDBFactory = FSourceDBFactory.get();
    TDBGlobalStore::DestDBFactory = FDestDBFactory;
    FDirection = direction;
    MarkFolderSource();
    // A batch file made for a session names the sides as they now are.
    if (TLogonBatchFileCreator* creator = BatchFileCreator()) {
        creator->SourceLogonOption = SourceLogonOption();
        creator->DestLogonOption = DestLogonOption();
    }
}

void TDBConvertApp::DestroyObjects()
{
    TConvertGlobalStore::SessionSaved = nullptr;
    if (TDBGlobalStore::SourceDBFactory == FSourceDBFactory.get())
        TDBGlobalStore::SourceDBFactory = nullptr;
    if (TDBGlobalStore::DestDBFactory == FDestDBFactory)
        TDBGlobalStore::DestDBFactory = nullptr;
    FDestDBFactory = nullptr;
    FOwnDestDBFactory.reset();
    FSourceDBFactory.reset();
}

TLogonOption* TDBConvertApp::SourceLogonOption() const
{
    return FSourceDBFactory ? FSourceDBFactory->GetLogon()->GetLogonOption() : nullptr;
}

TLogonOption* TDBConvertApp::DestLogonOption() const
{
    return FDestDBFactory ? FDestDBFactory->GetLogon()->GetLogonOption() : nullptr;
}

bool TDBConvertApp::RunCommandLine()
{
    TDBConvertCmdLineProcessor processor(Arguments());
    processor.SetSourceDBFactory(FSourceDBFactory.get());
    processor.SetDestDBFactory(FDestDBFactory);
    processor.SetSessionObjectFactory(SessionObjectFactory());
    // The hidden key of a process that runs a share of a split run: in no help and no key table.
    processor.SetKnownKeys(TCmdLineUsage::Keys() << TCmdLineKey {TParallelPart::Key(), {}, {}});
    const bool result = processor.Execute();
    SetExitCode(int(processor.ExitCode()));
    return result;
}

bool TDBConvertApp::Connected(const TDBObjectFactory* factory)
{
    return factory && factory->GetConnection() && factory->GetConnection()->IsConnected();
}

void TDBConvertApp::GetSystemInfo(QString& text) const
{
    TConvertApp::GetSystemInfo(text);
    if (Connected(FSourceDBFactory.get()))
        text += QStringLiteral("\r\nSource DB Version: ") + FSourceDBFactory->GetConnection()->ServerVersion();
    if (Connected(FDestDBFactory))
        text += QStringLiteral("\r\nDest DB Version: ") + FDestDBFactory->GetConnection()->ServerVersion();
}

namespace {
// A value read from the server; a failure leaves the line out (and is logged).
QString ServerValue(TDBConnection& connection, const QString& sql)
{
    try {
        TDBQuery query(&connection);
        query.SetParamCheck(false);
        query.SetSQL(sql);
        query.Open();
        const QString value = query.Eof() ? QString() : query.AsText(0);
        query.Close();
        return value;
    } catch (const TException& error) {
        TLog::GlobalLogger().Debug(QStringLiteral("Database Information: ") + error.Message());
        return {};
    }
}

// Where the side is and what it holds: the server, user, database, character set and tables of
// a server; the folder, format, code page and tables of a DBF folder.
QStringList PlaceLines(const TDBObjectFactory& factory)
{
    TDBConnection& connection = *factory.GetConnection();
    QStringList lines;
    const bool folder = connection.ProviderName().compare(QStringLiteral("DBF"), Qt::CaseInsensitive) == 0;
    if (folder) {
        lines << QStringLiteral("Folder: ") + connection.Database();
        const QString format = connection.ProviderOption(QStringLiteral("DBFFormat"));
        lines << QStringLiteral("Format: ") + (format.startsWith(QStringLiteral("df")) ? format.mid(2) : format);
        const QString codePage = connection.ProviderOption(QStringLiteral("CodePage"));
        if (!codePage.isEmpty())
            lines << QStringLiteral("Code page: ") + (codePage.startsWith(QStringLiteral("dp")) ? codePage.mid(2) : codePage);
    } else {
        const QString host = connection.Server().trimmed().isEmpty() ? QStringLiteral("localhost") : connection.Server().trimmed();
        lines << QStringLiteral("Server: ") + host + u':' + QString::number(connection.Port() > 0 ? connection.Port() : 3306);
        lines << QStringLiteral("User: ") + connection.Username();
        lines << QStringLiteral("Database: ") + connection.Database();
        if (const QString charset = ServerValue(connection, QStringLiteral("select @@character_set_database")); !charset.isEmpty())
            lines << QStringLiteral("Character set: ") + charset;
    }
    try {
        TDBDictionary& dictionary = *factory.GetDictionary();
        const QString schema = folder || connection.Database().isEmpty() ? dictionary.GetDefaultSchema() : connection.Database();
        lines << QStringLiteral("Tables: ") + QString::number(dictionary.GetTableNames(schema).size());
    } catch (const TException& error) {
        TLog::GlobalLogger().Debug(QStringLiteral("Database Information: ") + error.Message());
    }
    return lines;
}
} // namespace

void TDBConvertApp::DBInfo(const TDBObjectFactory* factory, QString& text)
{
    text.clear();
    if (!Connected(factory))
        return;
    text = QStringLiteral("DB Type: ") + factory->GetDBType() + QStringLiteral("\r\nVersion: ")
        + factory->GetConnection()->ServerVersion();
    for (const QString& line : PlaceLines(*factory))
        text += QStringLiteral("\r\n") + line;
}

void TDBConvertApp::SourceDBInfo(QString& text) const
{
    DBInfo(FSourceDBFactory.get(), text);
}

void TDBConvertApp::DestDBInfo(QString& text) const
{
    DBInfo(FDestDBFactory, text);
}
