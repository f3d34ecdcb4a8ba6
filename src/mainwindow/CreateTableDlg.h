#pragma once

// The Create Table dialog: the user designs a table (name, columns, secondary indexes), previews
// the statements and creates it through the table creator of the database. In view-only mode it
// shows a structure and creates nothing.

#include "tables/CreateTableDialogIntf.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;
class TDBDictionary;
class TSqlEdit;
class TSqlMessageForm;
class TTableCreator;
class TTableInfo;
class TTypedGrid;

class TCreateTableDlg : public QDialog, public TCreateTableDialogIntf {
    Q_OBJECT
public:
    explicit TCreateTableDlg(QWidget* parent = nullptr);
    ~TCreateTableDlg() override;

    // Makes this dialog the one the table creation commands show.
    static void Register();

    void SetDictionary(TDBDictionary* dictionary) override;
    void SetTableCreator(TTableCreator* creator) override;
    void FillFromTableInfo(const TTableInfo& info) override;
    void FillFromFields(const QString& tableName, const TNameValueList& fields) override;
    bool ShowModal() override;
    QString CreatedTableName() const override;

    void SetViewOnly(bool viewOnly);
    void FillFromFieldList(const TNameValueList& fields);
    QString GetTableName() const;
    bool Created() const { return FCreated; }
    TSqlMessageForm* SqlMessageForm() const { return FSqlMessage; }

    // The dialog's buttons, as the user presses them.
    void ViewSql();
    void ViewForm();
    void OkClicked();
    void InsertRow(TTypedGrid* grid);
    void DeleteRow(TTypedGrid* grid);

    // The description of what the dialog shows.
    std::unique_ptr<TTableInfo> BuildTableInfo() const;

private:
    void BuildDesign();
    TTypedGrid* AddGridPage(QWidget*& page, const QString& pageName, const QString& title, const QString& gridName,
        const QString& insertName, const QString& deleteName);
    void BuildColumnsPage();
    void BuildIndexesPage();
    void BuildButtons();
    bool Validate();
    bool ValidateColumns();
    bool ValidateIndexes();
    bool Refuse(const QString& message, QWidget* focus);
    bool RefuseCell(const QString& message, TTypedGrid* grid, int row, const QString& column);
    QString UniqueFieldName(QString name) const;
    void AddColumnRow(const QString& name, const QString& type);
    void NotNullChanged(int row, int column);
    // The row's "Field In File" after its type text.
    void ShowStoredField(int row);
    // A typed type is replaced by the type it stands for, or refused at once with the valid ones.
    void AcceptTypedType(int row);
    QString UnknownTypeMessage(const QString& type, int row) const;
    void CreateTable();

    TTableCreator* FCreator = nullptr;
    TDBDictionary* FDictionary = nullptr;
    bool FViewOnly = false;
    bool FCreated = false;
    QString FCreatedName;
    TSqlMessageForm* FSqlMessage = nullptr;

    QWidget* FDesign = nullptr;
    QWidget* FSqlPanel = nullptr;
    QLineEdit* FTableName = nullptr;
    QLabel* FSchemaLabel = nullptr;
    QComboBox* FSchema = nullptr;
    QTabWidget* FPages = nullptr;
    QWidget* FColumnsPage = nullptr;
    // The fields of a described table that are not read (shown under its columns).
    QLabel* FSkipped = nullptr;
    bool FFilling = false;
    QWidget* FIndexesPage = nullptr;
    TTypedGrid* FColumns = nullptr;
    TTypedGrid* FIndexes = nullptr;
    TSqlEdit* FSql = nullptr;
    QToolButton* FChangeView = nullptr;
};
