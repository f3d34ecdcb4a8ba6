#pragma once

#include "platform/Object.h"

#include <QString>

class TDBObjectFactory;

// The database tree's "Create Table" for one side: an empty table proposal in the dialog.
class TNewTableCreator : public TObject {
public:
    explicit TNewTableCreator(TDBObjectFactory& factory);
    // True when the user created a table; its name is kept.
    bool Execute();
    const QString& CreatedTableName() const { return FCreatedTableName; }

private:
    TDBObjectFactory& FFactory;
    QString FCreatedTableName;
};
