#pragma once

#include "app/App.h"

// The product class: the one application object of Ferroquill.
class TFerroquill : public TApp {
public:
    // The first call constructs the singleton, later calls return it.
    static TFerroquill& Instance(const QString& program, const QStringList& arguments);
    // Frees the singleton (after Run).
    static void Free();

    void RunWindow() override;

private:
    using TApp::TApp;
};
