#pragma once

// "Map Fields": the column map of one source table of a Tables To Tables session, opened from the
// map page. The dialog only holds the controls; the field-map controller fills and reads them.

#include <QDialog>

class TMapFieldsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TMapFieldsDlg(QWidget* parent = nullptr);

    // The table the map is for, shown above the grid.
    void SetTables(const QString& sourceTable, const QString& destTable);
};
