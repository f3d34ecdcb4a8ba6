#pragma once

// The source page of the set wizards: a schema (with or without its views) and the tables ticked
// in its list. The model is the session's source set and its schema choice.

#include "wizard/DataConvertController.h"
#include "wizard/DataConvertView.h"

class TNItemSourceSetOptions;
class TSchemaChoiceOptions;
class TSourceSetUIPackage;

class TSourceSetView : public TDataConvertView {
public:
    explicit TSourceSetView(TSourceSetUIPackage& package);
    bool Validate() override;

    TSourceSetUIPackage& Package;
};

class TNItemSourceSetController : public TDataConvertController {
public:
    void SaveToOptions() override;
    void LoadFromOptions() override;
    void CreateView() override;

    // Ticks or unticks every row the filter shows.
    void SelectAll(bool checked);
    // The ticked tables, in list order.
    QStringList TickedTables() const;
    // Next: the page into the model, the checks, then the first table becomes the current item.
    bool NextFromPage();

private:
    TNItemSourceSetOptions& SourceSet() const;
    TSchemaChoiceOptions& Choice() const;
    TSourceSetUIPackage& Controls() const;
    // The model takes the schema and Show Views and reads the table list again; every table ticked.
    void SchemaChanged();
    void FillTables(const QStringList& ticked, bool tickAll);
    void ShowTickedCount();
    // The choice the later pages were last built from; they are rebuilt only when it changes, so
    // Back and Next keep what the user set there.
    QStringList FShownChoice;
};
