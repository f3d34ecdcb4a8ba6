#pragma once

// The map page of Tables To Tables: which target table every source table goes into and, for an
// existing target table, its column map (edited in the Map Fields dialog through TFieldsMapper).

#include "wizard/DataConvertController.h"
#include "wizard/DataConvertView.h"

#include "options/ItemMapOptions.h"

#include <functional>
#include <memory>

class TFieldMapUIPackage;
class TItemMapUIPackage;
class TMapFieldsDlg;
class TNItemDestSetOptions;
class TNItemSourceSetOptions;
class TSchemaContainOptions;
class TSourceOptions;
class TTableDestOptions;
class TTableFieldMapController;

// Opens the Map Fields dialog for one source table, its grid run by the target page's field-map
// controller without that page's checks.
class TFieldsMapper {
public:
    TFieldsMapper(TSourceOptions& source, TTableDestOptions& dest, QWidget* parent);
    ~TFieldsMapper();
    TFieldsMapper(const TFieldsMapper&) = delete;
    TFieldsMapper& operator=(const TFieldsMapper&) = delete;

    // Shows storedMap (empty: the automatic pairing) for source and dest as they are prepared now;
    // on OK answers true with the grid's map in map.
    bool Edit(const QString& sourceTable, const QString& destTable, const QString& storedMap, QString& map);
    TMapFieldsDlg& Dialog() const { return *FDialog; }

private:
    TSourceOptions& FSource;
    TTableDestOptions& FDest;
    std::unique_ptr<TMapFieldsDlg> FDialog;
    std::unique_ptr<TFieldMapUIPackage> FPackage;
    std::unique_ptr<TTableFieldMapController> FController;
};

class TItemMapView : public TDataConvertView {
public:
    explicit TItemMapView(TItemMapUIPackage& package);
    bool Validate() override;

    TItemMapUIPackage& Package;
};

class TNToNItemMapController : public TDataConvertController {
public:
    TNToNItemMapController();
    ~TNToNItemMapController() override;

    void SaveToOptions() override;
    void LoadFromOptions() override;
    void CreateView() override;
    // Each ticked row has a destination; each existing destination a column map whose fields it has.
    bool CanLeave() override;
    // A new source set or target schema: every source table ticked, with its default destination
    // and, for an existing table, a new automatic column map.
    void UpdateFromModels() override;
    // Rows that read "To Be Created" show the table the run made for them.
    void RefreshAfterRun() override;

    void SelectAll(bool checked);
    // The Fields cell of a row.
    void EditFields(int row);
    // The "..." of a row's source table: its rows in the data viewer.
    void ViewSourceTable(int row);

private:
    TNToNItemMapOptions& Map() const;
    TNItemSourceSetOptions& SourceSet() const;
    TNItemDestSetOptions& DestSet() const;
    TSchemaContainOptions& Contain() const;
    TItemMapUIPackage& Controls() const;
    std::function<QString(const QString&)> TableNameRules() const;
    bool Exists(const QString& destItem) const;
    void FillRows(const TItemMapItems& items);
    // The row's source table as the current item, and its destination prepared for dest.
    bool PrepareRow(const QString& source, const QString& dest);
    void MakeDefaultFieldMap(const QString& source, const QString& dest);
    void CellChanged(int row, int column);
    // A row's field map against its destination's fields: the first fault's message, or none.
    QString CheckFieldMap(int number, const QString& source, const QString& dest) const;

    std::unique_ptr<TFieldsMapper> FMapper;
};
