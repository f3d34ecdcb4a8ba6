#pragma once

// The source page of the one-item wizards: a table (schema, Show Views, table) or a query (the SQL
// editor and "Show Data"), each with its preview grid. The model is the session's source set; the
// controllers edit its item source.

#include "wizard/DataConvertController.h"
#include "wizard/DataConvertView.h"

class QComboBox;
class QLabel;
class TQuerySourceOptions;
class TQuerySourceUIPackage;
class TSourceSetOptions;
class TTableSourceOptions;
class TTableSourceUIPackage;

// The schema part that the table and table-set source pages share.
// Fills the combo with the source's schemas and selects current; hides label and combo when the
// source has none.
// Fills the schema box and chooses current, or for a new wizard (fresh) the schema the last
// wizard used when it is there.
void FillSourceSchemas(QLabel* label, QComboBox* combo, const QString& current, bool fresh);
// Selects a session's schema; one the source does not have is reported and leaves no selection.
void SelectSourceSchema(QComboBox* combo, const QString& schema);
// Next's check: a source with schemas needs one chosen ("choice or input schema name").
bool ValidateSourceSchema(QComboBox* combo);

class TTableSourceView : public TDataConvertView {
public:
    explicit TTableSourceView(TTableSourceUIPackage& package);
    bool Validate() override;

    TTableSourceUIPackage& Package;
};

class TTableSourceController : public TDataConvertController {
public:
    void SaveToOptions() override;
    void LoadFromOptions() override;
    void CreateView() override;

protected:
    // The table's columns and preview rows are read again and shown.
    void RefreshOptions() override;

private:
    TTableSourceOptions& Source() const;
    TTableSourceUIPackage& Controls() const;
    void SchemaChanged();
    void TableChanged();
    // The schema's tables (and views) in the table list, the current table selected again by name.
    void FillTables(const QString& select);
    void FillPreview();
    bool FSchemaChanging = false;
};

class TQuerySourceView : public TDataConvertView {
public:
    explicit TQuerySourceView(TQuerySourceUIPackage& package);
    bool Validate() override;

    TQuerySourceUIPackage& Package;
};

class TQuerySourceController : public TDataConvertController {
public:
    void SaveToOptions() override;
    void LoadFromOptions() override;
    void CreateView() override;
    // A query edited after its last "Show Data" is shown again, so the target page never maps
    // the columns of an older query.
    bool CanLeave() override;

    // "Show Data": the editor's text becomes the query, its columns and preview are read again.
    void ShowData();

protected:
    // The query's columns and preview rows are read again and shown.
    void RefreshOptions() override;

private:
    TQuerySourceOptions& Source() const;
    TQuerySourceUIPackage& Controls() const;
    void FillPreview();
};
