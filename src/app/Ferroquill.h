#pragma once

#include "app/DBToDB.h"

// The product class: the one application object of Ferroquill.
class TFerroquill : public TDBToDB {
public:
    // The first call constructs and sets up the singleton, later calls return it. A failed set-up is
    // reported and raises the silent abort.
    static TFerroquill& Instance(const QString& program, const QStringList& arguments);
    // Frees the singleton (after Run).
    static void Free();

private:
    using TDBToDB::TDBToDB;
};
