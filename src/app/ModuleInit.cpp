/*
 * A guard whose lifetime brackets the program. Construction starts both logs, loads the
 * start-dialog setting and registers the kinds. Destruction stops the logs in reverse order.
 */
#include "app/ModuleInit.h"

#include "app/AppSettings.h"
#include "app/KindRegistration.h"
#include "log/DebugHelper.h"
#include "log/Log.h"

TModuleInit::TModuleInit()
{
    Startup();
}

TModuleInit::~TModuleInit()
{
    Shutdown();
}

void TModuleInit::Startup()
{
    TLog::Startup();
    TDebugHelper::Startup();
    TAppSettings::LoadShowStartTaskDialog();
    RegisterKinds();
}

void TModuleInit::Shutdown()
{
    TDebugHelper::Shutdown();
    TLog::Shutdown();
}
