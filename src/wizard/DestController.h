#pragma once

// The target page of the one-item wizards: the table with its load type and update key
// (TTableDestController) and the columns map under it (TTableFieldMapController).

#include "wizard/DataConvertController.h"
#include "wizard/DataConvertView.h"

#include <functional>

class TFieldMapUIPackage;
class TSourceOptions;
class TTableDestOptions;
class TTableDestUIPackage;

class TTableDestView : public TDataConvertView {
public:
    explicit TTableDestView(TTableDestUIPackage& package);
    bool Validate() override;

    TTableDestUIPackage& Package;
    // Creates the table a typed name asks for; false when it could not be made.
    std::function<bool()> CreateNamedTable;
};

class TTableDestController : public TDataConvertController {
public:
    // source: the item source whose name proposes the table (not owned).
    TSourceOptions* Source = nullptr;

    void SaveToOptions() override;
    void LoadFromOptions() override;
    void CreateView() override;
    // A new source selects the table named like it (letter case ignored), or none.
    void UpdateFromModels() override;

    // "Create New Table": the Create Table dialog with a table proposed from the source.
    void NewTable();
    // Re-reads the table list and selects the current table again.
    void RefreshTables();

protected:
    // The destination's structure is read again for the new table.
    void RefreshOptions() override;

private:
    TTableDestOptions& Dest() const;
    TTableDestUIPackage& Controls() const;
    void FillTables(const QString& select);
    // A typed name the target does not hold: shown as to be created.
    bool IsNewName() const;
    void ShowNewName();
    // Creates the typed table as a run creates a missing one, and selects it.
    bool CreateNamedTable();
    void FillUpdateKeys();
    void ShowUpdateKey();
    void SchemaChanged();
    void TableChanged();
};

class TFieldMapView : public TDataConvertView {
public:
    TFieldMapView(TFieldMapUIPackage& package, TTableDestOptions& dest);
    bool Validate() override;

    TFieldMapUIPackage& Package;
    TTableDestOptions& Dest;
};

class TTableFieldMapController : public TDataConvertController {
public:
    TSourceOptions* Source = nullptr; // not owned
    TTableDestOptions* DestOptions = nullptr; // not owned

    void SaveToOptions() override;
    void LoadFromOptions() override;
    void CreateView() override;
    // A new source or table rebuilds the grid with the automatic pairing.
    void UpdateFromModels() override;

    void SelectAll(bool checked);

private:
    TFieldMapUIPackage& Controls() const;
    // Picking a Table Field proposes the format its values in the preview rows are written in.
    void CellChanged(int row, int column);
    // One row per source column; fieldOf gives row i its field and format (empty: none).
    void FillRows(const QStringList& fields, const QStringList& formats, const QList<bool>& included,
        const QStringList& nullIfs = {});
};
