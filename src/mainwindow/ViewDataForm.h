#pragma once

// "View Data": the rows of one statement in a grid, read 50 at a time through a connection of
// the viewer's own, with their count (taken before the rows stream), CSV export and the viewers
// of memo and binary cells on double-click.

#include <QDialog>

#include <memory>

class QLabel;
class TDBConnection;
class TDBNavigator;
class TDBQuery;
class TPanDBGrid;

class TViewDataForm : public QDialog {
    Q_OBJECT
public:
    explicit TViewDataForm(QWidget* parent = nullptr);
    ~TViewDataForm() override;

    // Opens the statement on a new connection like source.
    void Open(const TDBConnection& source, const QString& sql);
    QString CountText() const;
    TPanDBGrid* Grid() const { return FGrid; }

private:
    void ShowCount();

    std::unique_ptr<TDBConnection> FConnection;
    std::unique_ptr<TDBQuery> FQuery;
    TDBNavigator* FNavigator;
    QLabel* FCount;
    TPanDBGrid* FGrid;
};
