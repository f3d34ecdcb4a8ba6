#pragma once

// The page forms of the single-item wizards, built in code. Each control carries its component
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
};

// The page form of an area and type: "Source"/"Table", "Source"/"Query", "Dest"/"Table",
// "Summary" with the destination type, "Convert" with "Single"; any other pair raises
// "Error ItemType/DlgType: " + type + "/" + area.
TWizardDlg* CreateWizardPage(const QString& area, const QString& type);
