#pragma once

// "View Data": the rows of one statement in a grid, read 50 at a time through a connection of
// the viewer's own, with their count (taken before the rows stream), CSV export and the viewers
// of memo and binary cells on double-click. The statement runs on a worker while a busy sign
// offers Cancel (which ends it on the server); a column title click sorts and the filter row
// narrows the rows, both by running the statement again where the rows live.

#include <QDialog>

#include <memory>

class QLabel;
class TDBConnection;
class TGridFilterBar;
class TDBNavigator;
class TDBQuery;
class TPanDBGrid;

class TViewDataForm : public QDialog {
    Q_OBJECT
public:
    explicit TViewDataForm(QWidget* parent = nullptr);
    ~TViewDataForm() override;

    // Opens the statement on a new connection like source. Cancelled, the viewer shows no rows
    // and says so.
    void Open(const TDBConnection& source, const QString& sql);
    TGridFilterBar* FilterBar() const { return FFilter; }
    QString CountText() const;
    TPanDBGrid* Grid() const { return FGrid; }

private:
    void ShowCount();
    // Runs the statement on the viewer's connection; false when the user cancelled it.
    bool RunStatement(const QString& sql);

    std::unique_ptr<TDBConnection> FConnection;
    std::unique_ptr<TDBQuery> FQuery;
    TDBNavigator* FNavigator;
    QLabel* FCount;
    TPanDBGrid* FGrid;
    TGridFilterBar* FFilter;
    QString FSql; // as the caller gave it, before sorting and filtering
    bool FCancelled = false;
};
