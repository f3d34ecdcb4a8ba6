#pragma once

#include "options/DataConvertModel.h"
#include "options/OptionsSide.h"
#include "parse/DateFormatParser.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDBTableStruct;
class TTableStruct;

// The schema of a source: its name, whether views are listed, and (not saved) its table list.
class TSourceSchemaOptions : public TDataConvertModel {
public:
    // Starts at the logon's database (or the default schema) and reads its table list.
    TSourceSchemaOptions();

    QString SourceSchema;
    bool ShowViews = false;
    QStringList TableList; // not saved
    // The schema came from a session file (not the logon's default), so it is kept as it is.
    bool Loaded = false; // not saved

    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
    // Re-reads TableList: the tables of SourceSchema, then its views when ShowViews.
    void Refresh() override;
};

// The table of a table source; schema and views are copies of the schema model's, not saved.
class TSourceTableOptions : public TDataConvertModel {
public:
    QString SourceTable;
    QString SourceSchema; // copy
    bool ShowViews = false; // copy

    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
};

// The text of a query source.
class TSourceQueryOptions : public TDataConvertModel {
public:
    QString Sql;

    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
};

// The ordered table names chosen for a set of sources.
class TSourceItemsOptions : public TDataConvertModel {
public:
    QStringList SelectedItems;

    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;

    // The sources an older N-to-N table map includes ("-1;source;dest|..."; "#" between parts when
    // the value holds no ";").
    static QStringList IncludedSourcesOfTableMaps(const QString& rawTableMaps);
};

// A selected source column: its position among the source's columns and, so that a changed source
// is noticed, the name it had when it was selected (empty in files written without names).
struct TSelectedColumn {
    int Position = 0;
    QString Name;
    bool operator==(const TSelectedColumn&) const = default;
};

// What the reader of a source runs: a table or a query, and the statement.
struct TReadRequest {
    QString ItemKind; // "Table" or "Query"
    QString SchemaName;
    QString TableName;
    QString SqlText;
    QStringList SingleColumns; // read as doubles, of single precision (see TDBHelper::SelectColumn)
};

// One source item: a table or a query. Holds the column selection the user made, what was last read
// from the database (column names, up to ten preview rows, the structure) and the statement the
// reader runs; the reader itself is made by the convert layer from what these options describe.
//
// Saved columns carry their names. Before converting, every saved column is checked against the
// column now at its position: a source that gained, lost or reordered columns since the session
// was saved stops the item before any row is read instead of shifting values into other fields.
class TSourceOptions : public TDataConvertModel {
public:
    static constexpr int kPreviewRowCount = 10;
    // Whether Refresh reads preview rows besides the columns. Where no window shows them (runs
    // from the command line) the columns alone are read, described by the server without running
    // the source's statement, so that a view or query runs once: for the conversion.
    static bool ReadsPreviewRows;

    TSourceOptions();
    ~TSourceOptions() override;

    QString SetType = QStringLiteral("SetType1To1");
    bool MapColumns = false;
    QList<TSelectedColumn> SelectedColumns;
    QStringList ColumnNames; // as last read, not saved
    TSampleRows PreviewRows; // not saved

    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
    // Reads ColumnNames and PreviewRows (see ReadsPreviewRows) through the preview statement;
    // without a live source it leaves them empty.
    void Refresh() override;
    // Reads the preview rows when a run needs sample values and they were not read.
    void EnsurePreviewRows();
    // The preview rows narrowed to the selected columns, in selection order: what the reader
    // hands to the destination's fields, one sample column per field.
    TSampleRows SelectedPreviewRows() const;
    QString Describe() const override;

    virtual std::unique_ptr<TTableStruct> CreateTableStruct() const;
    // What the reader runs to convert the item.
    virtual TReadRequest PrepareReader() const = 0;
    // What the preview reads; by default the conversion statement.
    virtual TReadRequest PreparePreviewReader() const { return PrepareReader(); }
    // The structure of the selected columns.
    virtual void BuildTableStruct();
    // Raises when a selected column is no longer where the session put it (see the class comment).
    virtual void ValidateSelection();
    virtual void PrepareSource() { }
    void ResetStruct() { BuildTableStruct(); }
    virtual QString ItemDescription() const = 0;
    virtual QString ItemName() const { return FItemName; }
    virtual void SetItemName(const QString& name);
    QString DisplayName() const { return FDisplayName; }
    // "schema.table" (no quoting), the table alone without a schema; "Data" for a query.
    virtual QString QualifiedDisplayName() const { return FDisplayName; }

    // Refresh, check the selection (all columns when none is made) and the structure; returns what
    // the reader runs. Raises before any row when the source no longer fits the saved selection.
    TReadRequest PrepareConvert();
    // True when the reader of the request delivers the selected columns in order; else the rows are
    // read through a column window over it.
    virtual bool ReaderGivesSelectedColumns() const { return AllColumnsSelectedInOrder(); }

    int SelectedColumnCount() const { return int(SelectedColumns.size()); }
    int OriginColumnCount() const { return int(ColumnNames.size()); }
    bool IsColumnSelected(int position) const;
    // Appends; the name is taken from ColumnNames when known.
    void SelectColumn(int position);
    void ClearSelection() { SelectedColumns.clear(); }
    void SelectAllColumns();
    QStringList SelectedColumnNames() const;
    // The positions the column adapter exposes, in selection order, as decimal texts.
    QStringList SelectedColumnIndexes() const;
    // True when every column is selected in table order (the reader is used without the adapter).
    bool AllColumnsSelectedInOrder() const;
    void ClearSelectionIfNotMapped();

    TTableStruct* TableStruct() const { return FTableStruct.get(); }

protected:
    void SetNames(const QString& itemName, const QString& displayName);
    // Source columns as read from the result columns of a statement.
    void FillColumnsAndPreview(const TReadRequest& request);
    // The text that names this source in messages ("table db.orders", "query").
    virtual QString MessageName() const = 0;
    // A structure bound to the source database.
    static std::unique_ptr<TTableStruct> NewSourceDBTableStruct();
    // The structure filled from the live source by fill, then narrowed to the selected columns;
    // without a live source the names of the selected columns alone.
    void BuildDBTableStruct(const std::function<void(TDBTableStruct&)>& fill);

    std::unique_ptr<TTableStruct> FTableStruct;

private:
    QString FItemName;
    QString FDisplayName;
};

class TTableSourceOptions : public TSourceOptions {
public:
    TTableSourceOptions();
    ~TTableSourceOptions() override;

    std::unique_ptr<TSourceSchemaOptions> Schema;
    std::unique_ptr<TSourceTableOptions> Table;
    QStringList SelectedFieldNames; // only from "Unload" sections

    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
    QString Describe() const override;

    std::unique_ptr<TTableStruct> CreateTableStruct() const override;
    TReadRequest PrepareReader() const override;
    TReadRequest PreparePreviewReader() const override;
    // The statement already lists the selected columns in order.
    bool ReaderGivesSelectedColumns() const override { return true; }
    void BuildTableStruct() override;
    QString ItemDescription() const override;
    QString ItemName() const override;
    void SetItemName(const QString& name) override;
    QString QualifiedDisplayName() const override;

    // Sets both copies of the schema.
    void SetSchema(const QString& schema);
    // "select `a`,`b` from `db`.`t`", the names quoted by the source's helper.
    // singleColumns receives the columns of single precision the statement reads as doubles.
    QString SelectSql(QStringList* singleColumns = nullptr) const;

protected:
    QString MessageName() const override;

private:
    QString QualifiedTableName() const;
};

class TQuerySourceOptions : public TSourceOptions {
public:
    TQuerySourceOptions();
    ~TQuerySourceOptions() override;

    std::unique_ptr<TSourceQueryOptions> Query;

    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
    QString Describe() const override;

    std::unique_ptr<TTableStruct> CreateTableStruct() const override;
    TReadRequest PrepareReader() const override;
    void BuildTableStruct() override;
    void ValidateSelection() override;
    QString ItemDescription() const override;

    // The text trimmed, without one final ";".
    QString Statement() const;

protected:
    QString MessageName() const override;
};
