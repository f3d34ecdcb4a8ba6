#pragma once

// The page forms of the wizards, built in code. Each control carries its component
// name as objectName; the packages find them there. Pages hold no behaviour of their own beyond
// showing and hiding what their captions say.

#include "wizard/WizardDlg.h"

class QComboBox;
class QSpinBox;

// Source "Table": schema, Show Views, table and the preview grid.
class TOpenTableDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TOpenTableDlg(QWidget* parent = nullptr);
};

// Source "Query": the SQL editor, "Show Data" and the preview grid.
class TOpenQueryDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TOpenQueryDlg(QWidget* parent = nullptr);
};

// Destination "Table": schema, table, load type, update key and the columns map.
class TSetTableDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TSetTableDlg(QWidget* parent = nullptr);
};

// Source set "TableSet": a schema and the tables chosen from it, with a filter over the list.
class TSelectSourceDBSchemaDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TSelectSourceDBSchemaDlg(QWidget* parent = nullptr);
};

// Destination set "TableSet": the target schema, its tables and the import type.
class TSelectDestDBSchemaDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TSelectDestDBSchemaDlg(QWidget* parent = nullptr);
};

// Tables To Tables: one row per source table with its destination table and field map.
class TItemMapDlg : public TWizardDlg {
    Q_OBJECT
public:
    // The columns of grdTables that the per-table results go into.
    static constexpr int kSourceColumn = 1;
    static constexpr int kDestColumn = 2;
    static constexpr int kResultColumn = 4;
    static constexpr int kRowsColumn = 5;

    explicit TItemMapDlg(QWidget* parent = nullptr);
};

// Summary: the description, the rows to convert, the errors to allow and the log file.
class TSimpleSummaryDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TSimpleSummaryDlg(QWidget* parent = nullptr, const QString& className = QStringLiteral("TSimpleSummaryDlg"));

protected:
    int FNextRow = 0;
};

// Summary with the preview of the rows as the destination will get them.
class TPreviewSummaryDlg : public TSimpleSummaryDlg {
    Q_OBJECT
public:
    explicit TPreviewSummaryDlg(QWidget* parent = nullptr);
};

// Convert, single source: progress, output and the Stop/Close/Save Session/View bar.
class TOutputDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TOutputDlg(QWidget* parent = nullptr);

protected:
    // withBatch: a second progress bar over the items above the item's own.
    TOutputDlg(QWidget* parent, const QString& className, bool withBatch);
};

// Convert, source set: the progress over the tables, then the current table's.
class TOutputAllDlg : public TOutputDlg {
    Q_OBJECT
public:
    explicit TOutputAllDlg(QWidget* parent = nullptr);
};

// The page form of an area and type: "Source"/"Table", "Source"/"Query", "Dest"/"Table",
// "SourceSet"/"TableSet", "DestSet"/"TableSet", "Map" (any type), "Summary" with the destination
// type, "Convert" with "Single" or "Set"; any other pair raises an error naming both.
TWizardDlg* CreateWizardPage(const QString& area, const QString& type);
