#pragma once

#include "app/DBConvertApp.h"

// Database-to-database conversion with windows: the main window and the session object factory
// of database-to-database sessions.
class TDBToDB : public TDBConvertApp {
public:
    using TDBConvertApp::TDBConvertApp;

    void RunWindow() override;
    void CreateSessionObjectFactory() override;
    bool DateTimeAsIsoText() const override { return true; }
};
