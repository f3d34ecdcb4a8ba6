#pragma once

#include "app/DBConvertApp.h"

class TMainForm;

// Database-to-database conversion with windows: the main window and the session object factory
// of database-to-database sessions.
class TDBToDB : public TDBConvertApp {
public:
    using TDBConvertApp::TDBConvertApp;

    void RunWindow() override;
    // Connects the main window's commands to the wizards, the batch-file creator and the settings.
    void ConnectMainForm(TMainForm& form);
    void CreateSessionObjectFactory() override;
};
