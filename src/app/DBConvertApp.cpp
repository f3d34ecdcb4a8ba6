// The database conversion application: both sides' factories and the command-line run.
#include "app/DBConvertApp.h"

#include "app/CmdLineUsage.h"
#include "app/DBConvertCmdLineProcessor.h"
#include "app/Direction.h"
#include "core/DBGlobalStore.h"
#include "db/DBLogon.h"
#include "db/DBLogonOption.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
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
    // A DBF folder read into another kind: its blank character fields are empty texts there, and a
    // damaged table is refused rather than read in part.
    if (RunDirection(Arguments()) == TDirection::DbfToMysql && FSourceDBFactory && FSourceDBFactory->GetConnection())
        FSourceDBFactory->GetConnection()->SetProviderOption(QStringLiteral("ReadAsSource"), QStringLiteral("True"));
}

void TDBConvertApp::DestroyObjects()
{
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
    processor.SetKnownKeys(TCmdLineUsage::Keys());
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

void TDBConvertApp::DBInfo(const TDBObjectFactory* factory, QString& text)
{
    text.clear();
    if (Connected(factory))
        text = QStringLiteral("DB Type: ") + factory->GetDBType() + QStringLiteral("\r\nVersion: ")
            + factory->GetConnection()->ServerVersion();
}

void TDBConvertApp::SourceDBInfo(QString& text) const
{
    DBInfo(FSourceDBFactory.get(), text);
}

void TDBConvertApp::DestDBInfo(QString& text) const
{
    DBInfo(FDestDBFactory, text);
}
