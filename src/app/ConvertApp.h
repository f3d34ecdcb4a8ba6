#pragma once

#include "app/App.h"
#include "batch/LogonBatchFileCreator.h"
#include "core/SessionObjectFactory.h"
#include "options/SessionManager.h"

#include <memory>

class TLogonBatchFileCreator;
class TLogonOption;
class TSessionManager;
class TSessionObjectFactory;

// The application of a conversion framework: the session object factory, the session manager and
// the batch-file creator, made once when the singleton is set up.
class TConvertApp : public TApp {
public:
    TConvertApp(QString program, QStringList arguments);
    ~TConvertApp() override;

    // The singleton as a conversion application; raises when none exists.
    static TConvertApp& ConvertInstance();

    // The guarded part of construction: factories, the published stores, the batch-file creator
    // and the session manager. A failure is reported (standard error on the command line, the error
    // report in window mode) and raises the silent abort; neither mode then runs.
    void Initialize();

    virtual void CreateObjects() = 0;
    virtual void DestroyObjects() = 0;
    virtual void CreateSessionObjectFactory() = 0;
    virtual TLogonOption* SourceLogonOption() const = 0;
    virtual TLogonOption* DestLogonOption() const = 0;

    TSessionObjectFactory* SessionObjectFactory() const { return FSessionObjectFactory.get(); }
    TSessionManager* SessionManager() const { return FSessionManager.get(); }
    TLogonBatchFileCreator* BatchFileCreator() const { return FBatchFileCreator.get(); }

protected:
    std::unique_ptr<TSessionObjectFactory> FSessionObjectFactory;

private:
    void ReportConstructionFailure(const QString& message);

    std::unique_ptr<TSessionManager> FSessionManager;
    std::unique_ptr<TLogonBatchFileCreator> FBatchFileCreator;
};
