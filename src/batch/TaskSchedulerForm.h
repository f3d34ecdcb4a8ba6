#pragma once

// The "Task Scheduler" window: the scheduled runs of Ferroquill batch files in the user's crontab,
// listed, created, edited and deleted. Every change reads the table again just before writing,
// so lines another program added meanwhile are kept; lines that are not ours are never touched.

#include "batch/CronTable.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

class TTaskSchedulerForm : public QDialog {
    Q_OBJECT
public:
    // batchFile: the file the window was opened for (may be empty); New suggests it.
    explicit TTaskSchedulerForm(const QString& batchFile = {}, QWidget* parent = nullptr);

    // Reads the crontab again; a failure is shown in the window and as a message.
    void Refresh();
    // The editor for a new task (for the window's batch file when it has none yet).
    void NewTask();
    void EditTask();
    void DeleteTask();
    // When opened for a batch file no task runs yet, the editor of a new task opens at once.
    bool ShouldOfferNewTask() const;

    const TCronTable& Table() const { return FTable; }
    // Whether a cron daemon runs (tests answer for the computer); without one the window warns.
    static inline std::function<bool()> CronRuns;

private:
    void BuildControls();
    void ShowCronState();
    void Fill();
    void UpdateButtons();
    int CurrentTask() const;
    QStringList NamesBut(int index) const;
    // Applies change to a fresh reading of the table and installs it; the task's lines identify
    // it in that reading (empty for a new task).
    void Store(const QByteArray& taskLines, const std::function<void(TCronTable& table, int index)>& change);
    void ShowFailure(const QString& message);

    QString FBatchFile;
    TCronTable FTable;
    bool FReadOk = false;
    QTableWidget* FGrid;
    QLabel* FStatus;
    QLabel* FCron = nullptr;
    QPushButton* FNew;
    QPushButton* FEdit;
    QPushButton* FDelete;
};

// Shows the "Task Scheduler" window modally; with a batch file, offers to schedule it.
void ShowTaskScheduler(QWidget* parent, const QString& batchFile = {});
