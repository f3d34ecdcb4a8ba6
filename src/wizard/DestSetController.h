#pragma once

// The target page of Tables To Tables: the schema the tables go into (its tables listed) and the
// import type every table gets.

#include "wizard/DataConvertController.h"
#include "wizard/DataConvertView.h"

class TDestSetUIPackage;
class TNItemDestSetOptions;
class TSchemaContainOptions;

class TNItemDestSetController : public TDataConvertController {
public:
    void SaveToOptions() override;
    void LoadFromOptions() override;
    void CreateView() override;

    // The caption of the chosen import type; empty when none is chosen.
    QString ImportType() const;

protected:
    // The schema's table list is read again.
    void RefreshOptions() override;

private:
    TSchemaContainOptions& Contain() const;
    TDestSetUIPackage& Controls() const;
    void SelectImportType(const QString& caption);
    void SchemaChanged();
    void FillTables();
};
