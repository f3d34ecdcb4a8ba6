// The conversion application: session object factory, session manager and batch-file creator.
#include "app/ConvertApp.h"

#include "app/CmdLineProcessor.h"
#include "app/ExceptionDialog.h"
#include "app/TerminalLine.h"
#include "batch/LogonBatchFileCreator.h"
#include "core/ConvertGlobalStore.h"
#include "core/SessionObjectFactory.h"
#include "log/Log.h"
#include "options/SessionManager.h"
#include "platform/Exception.h"

TConvertApp::TConvertApp(QString program, QStringList arguments)
    : TApp(std::move(program), std::move(arguments))
{
}

// The global factory is cleared only while it still points at this application's own factory.
// MakeBatchFile is always cleared because its callable holds a pointer to this application's
// creator, which is destroyed with it.
TConvertApp::~TConvertApp()
{
    if (TConvertGlobalStore::SessionObjectFactory == FSessionObjectFactory.get())
        TConvertGlobalStore::SessionObjectFactory = nullptr;
    TConvertGlobalStore::MakeBatchFile = nullptr; // it refers to this application's creator
}

TConvertApp& TConvertApp::ConvertInstance()
{
    // Fetches the application singleton as a TConvertApp, found through the type name given here.
    return TypedInstance<TConvertApp>(QStringLiteral("TConvertApp"));
}

void TConvertApp::Initialize()
{
    // The factory is published only after both creation steps succeed, and the creator reads the
    // logon options only after CreateObjects has run.
    try {
        CreateSessionObjectFactory();
        CreateObjects();
        TConvertGlobalStore::SessionObjectFactory = FSessionObjectFactory.get();
        FBatchFileCreator = std::make_unique<TLogonBatchFileCreator>();
        FBatchFileCreator->SourceLogonOption = SourceLogonOption();
        FBatchFileCreator->DestLogonOption = DestLogonOption();
        FSessionManager = std::make_unique<TSessionManager>();
        TLogonBatchFileCreator* creator = FBatchFileCreator.get();
        // The callable captures the creator pointer, not this application, and stays valid only
        // while FBatchFileCreator lives.
        FSessionManager->MakeBatchFile = [creator](const QString& sessionFile) { creator->ShowForSession(sessionFile); };
        TConvertGlobalStore::MakeBatchFile = FSessionManager->MakeBatchFile;
    } catch (const TAbortException&) {
        // An abort passes through unchanged, so it is not reported a second time.
        throw;
    } catch (const std::exception& error) {
        // A TException reports its own Message(); any other std::exception reports what().
        const auto* own = dynamic_cast<const TException*>(&error);
        ReportConstructionFailure(own ? own->Message() : QString::fromUtf8(error.what()));
        // After the report the error becomes the silent abort; exceptions not derived from
        // std::exception are not caught here.
        throw TAbortException();
    }
}

void TConvertApp::ReportConstructionFailure(const QString& message)
{
    TLog::GlobalLogger().Error(message);
    SetExitCode(int(TExitCode::Internal));
    // An unattended run must never wait for a dialog nobody sees.
    if (IsCommandLineMode())
        TTerminalLine::WriteLine(message);
    else
        ShowExceptionDialog(message);
}
