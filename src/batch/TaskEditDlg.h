#pragma once

// The editor of one scheduled task: its name, the batch file it runs and when (a preset or the
// five crontab fields, checked, with the schedule described in words as it is typed).

#include "batch/CronTable.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class TFileNameEdit;

class TTaskEditDlg : public QDialog {
    Q_OBJECT
public:
    // otherNames: the names of the other tasks, which this one may not take.
    TTaskEditDlg(const TCronTask& task, const QStringList& otherNames, QWidget* parent = nullptr);

    TCronTask Task() const;
    // OK: checks every value; on a fault shows it, focuses its control and stays open.
    void Confirm();

private:
    QWidget* BuildSchedule();
    void PresetChosen();
    void FieldsEdited();
    // The message and the control of the first fault; empty when there is none.
    QString Fault(QWidget*& control) const;

    QStringList FOtherNames;
    QLineEdit* FName;
    TFileNameEdit* FBatchFile;
    QComboBox* FPreset;
    QLineEdit* FFields[TCronSchedule::FieldCount];
    QLabel* FWhen;
};
