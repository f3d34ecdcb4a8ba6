// The "Task Scheduler" window over the user's crontab.
#include "batch/TaskSchedulerForm.h"

#include "batch/Crontab.h"
#include "batch/TaskEditDlg.h"
#include "log/Log.h"
#include "platform/CronDaemon.h"
#include "platform/Exception.h"
#include "widgets/UserDialogs.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// This order indexes kColumnCaptions, the widths and the per-row texts. ColumnCount, placed last,
// is their size.
enum TColumn { ColName, ColWhen, ColSchedule, ColBatchFile, ColumnCount };
const char* const kColumnCaptions[ColumnCount] = {"Task", "When", "Schedule", "Batch File"};

QPushButton* NamedButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}
} // namespace

// FBatchFile is the batch file the form was opened for, or empty. The constructor reads nothing:
// Refresh has to run before the grid shows tasks.
TTaskSchedulerForm::TTaskSchedulerForm(const QString& batchFile, QWidget* parent)
    : QDialog(parent)
    , FBatchFile(batchFile)
{
    setObjectName(QStringLiteral("TTaskSchedulerForm"));
    setWindowTitle(QStringLiteral("Task Scheduler"));
    BuildControls();
    resize(860, 360);
}

void TTaskSchedulerForm::BuildControls()
{
    FGrid = new QTableWidget(0, ColumnCount, this);
    FGrid->setObjectName(QStringLiteral("grdTasks"));
    for (int column = 0; column < ColumnCount; ++column)
        FGrid->setHorizontalHeaderItem(column, new QTableWidgetItem(QString::fromLatin1(kColumnCaptions[column])));
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->verticalHeader()->hide();
    // These widths hold only until Fill fits all columns but the last, which stretches.
    FGrid->horizontalHeader()->setStretchLastSection(true);
    FGrid->setWordWrap(false);
    // Long texts lose their middle, so both the folder and the file name of a path stay visible.
    FGrid->setTextElideMode(Qt::ElideMiddle);
    const int widths[ColumnCount] = {180, 260, 120, 260};
    for (int column = 0; column < ColumnCount; ++column)
        FGrid->setColumnWidth(column, widths[column]);
    // Each change of selection re-evaluates which buttons are enabled.
    connect(FGrid, &QTableWidget::itemSelectionChanged, this, &TTaskSchedulerForm::UpdateButtons);
    connect(FGrid, &QTableWidget::cellDoubleClicked, this, [this] { GuardSlot([this] { EditTask(); }); });

    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("lblStatus"));
    FStatus->setWordWrap(true);
    FStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    FNew = NamedButton(this, "btnNew", QStringLiteral("New..."));
    FEdit = NamedButton(this, "btnEdit", QStringLiteral("Edit..."));
    FDelete = NamedButton(this, "btnDelete", QStringLiteral("Delete"));
    QPushButton* refresh = NamedButton(this, "btnRefresh", QStringLiteral("Refresh"));
    QPushButton* close = NamedButton(this, "btnClose", QStringLiteral("Close"));
    connect(FNew, &QPushButton::clicked, this, [this] { GuardSlot([this] { NewTask(); }); });
    connect(FEdit, &QPushButton::clicked, this, [this] { GuardSlot([this] { EditTask(); }); });
    connect(FDelete, &QPushButton::clicked, this, [this] { GuardSlot([this] { DeleteTask(); }); });
    connect(refresh, &QPushButton::clicked, this, [this] { GuardSlot([this] { Refresh(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {FNew, FEdit, FDelete, refresh})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FGrid);
    layout->addWidget(FStatus);
    FCron = new QLabel(this);
    FCron->setObjectName(QStringLiteral("lblCron"));
    FCron->setWordWrap(true);
    FCron->setStyleSheet(QStringLiteral("color: #b00020"));
    FCron->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FCron->hide();
    layout->addWidget(FCron);
    layout->addLayout(buttons);
}

void TTaskSchedulerForm::Refresh()
{
    // On a failed read the table is emptied and FReadOk is cleared, so Fill shows no rows and
    // UpdateButtons disables New, Edit and Delete. Fill runs before ShowFailure because Fill
    // clears the status colour that ShowFailure then sets to red.
    try {
        FTable = TCronTable(TCrontab::Read());
        FReadOk = true;
    } catch (const TException& error) {
        FTable = TCronTable();
        FReadOk = false;
        Fill();
        ShowFailure(error.Message());
        return;
    }
    Fill();
}

void TTaskSchedulerForm::Fill()
{
    const QList<TCronTask>& tasks = FTable.Tasks();
    // setItem replaces the items of rows kept from a previous fill.
    FGrid->setRowCount(int(tasks.size()));
    for (int row = 0; row < tasks.size(); ++row) {
        const TCronTask& task = tasks[row];
        const QString texts[ColumnCount] = {task.Name, task.Schedule.Describe(), task.Schedule.Text(), task.BatchFile};
        for (int column = 0; column < ColumnCount; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            item->setToolTip(texts[column]);
            FGrid->setItem(row, column, item);
        }
        // Only the tooltip says the file is missing; the cell text stays the path.
        if (!QFileInfo::exists(task.BatchFile))
            FGrid->item(row, ColBatchFile)->setToolTip(task.BatchFile + QStringLiteral(" does not exist."));
    }
    // Columns fit their texts, the batch file's up to what the window leaves it.
    if (!tasks.isEmpty()) {
        // Columns before ColBatchFile are fitted to their texts. The batch file column is last and
        // so takes the width that remains.
        for (int column = 0; column < ColBatchFile; ++column)
            FGrid->resizeColumnToContents(column);
    }
    // Selects the task that runs FBatchFile, or else row 0. With no rows, clearSelection makes
    // sure nothing counts as chosen. For example, opened for a file that task 2 runs, row 2 is
    // selected.
    const int select = FBatchFile.isEmpty() ? -1 : FTable.IndexOfBatchFile(FBatchFile);
    FGrid->selectRow(select >= 0 ? select : 0);
    if (tasks.isEmpty())
        FGrid->clearSelection();
    // After a failed read the status text is left alone, for ShowFailure to set.
    if (FReadOk)
        FStatus->setText(tasks.isEmpty() ? QStringLiteral("No batch file is scheduled yet; New... schedules one.")
                                         : QStringLiteral("%1 scheduled batch file(s), run by cron with /bin/sh.").arg(tasks.size()));
    FStatus->setStyleSheet(QString());
    ShowCronState();
    UpdateButtons();
}

void TTaskSchedulerForm::ShowCronState()
{
    // The CronRuns hook, when set, replaces the check for a running cron daemon.
    const bool runs = CronRuns ? CronRuns() : CronDaemonRuns();
    FCron->setVisible(!runs);
    FCron->clear();
    if (!runs)
        FCron->setText(QStringLiteral("No cron daemon runs on this computer: the scheduled batch files do not start until "
                                      "one does. Install and start it (sudo apt-get install cron; sudo systemctl enable "
                                      "--now cron)."));
}

void TTaskSchedulerForm::UpdateButtons()
{
    // Edit and Delete need a successful read and a selected row. New needs only the read.
    const bool chosen = FReadOk && CurrentTask() >= 0;
    FNew->setEnabled(FReadOk);
    FEdit->setEnabled(chosen);
    FDelete->setEnabled(chosen);
}

int TTaskSchedulerForm::CurrentTask() const
{
    // Rows are selected whole and one at a time, so the first selected item's row is the chosen
    // task.
    const QList<QTableWidgetItem*> selected = FGrid->selectedItems();
    return selected.isEmpty() ? -1 : selected.first()->row();
}

QStringList TTaskSchedulerForm::NamesBut(int index) const
{
    // Every task's name except the one at index; an index of -1 keeps all of them.
    QStringList names;
    for (int i = 0; i < FTable.Tasks().size(); ++i) {
        if (i != index)
            names << FTable.Tasks()[i].Name;
    }
    return names;
}

bool TTaskSchedulerForm::ShouldOfferNewTask() const
{
    // True only when the read succeeded, the form was opened for a batch file, and no task runs
    // that file yet.
    return FReadOk && !FBatchFile.isEmpty() && FTable.IndexOfBatchFile(FBatchFile) < 0;
}

void TTaskSchedulerForm::NewTask()
{
    TCronTask task;
    // The editor is prefilled with the file and its completeBaseName. For example,
    // "/x/nightly.copy.sh" gives the name "nightly.copy".
    const bool forFile = !FBatchFile.isEmpty() && FTable.IndexOfBatchFile(FBatchFile) < 0;
    if (forFile) {
        task.BatchFile = FBatchFile;
        task.Name = QFileInfo(FBatchFile).completeBaseName();
    }
    TTaskEditDlg editor(task, NamesBut(-1), this);
    editor.setWindowTitle(QStringLiteral("New Task"));
    if (editor.exec() != QDialog::Accepted)
        return;
    const TCronTask added = editor.Task();
    // Empty lines make Store skip the lookup and pass -1, which Add does not use.
    Store({}, [&added](TCronTable& table, int) { table.Add(added); });
}

void TTaskSchedulerForm::EditTask()
{
    const int index = CurrentTask();
    if (index < 0)
        return;
    TTaskEditDlg editor(FTable.Tasks()[index], NamesBut(index), this);
    if (editor.exec() != QDialog::Accepted)
        return;
    const TCronTask changed = editor.Task();
    // The task's lines come from the table as last read, so Store can find the same task in a
    // fresh read even if other tasks have moved.
    Store(FTable.TaskLines(index), [&changed](TCronTable& table, int at) { table.Replace(at, changed); });
}

void TTaskSchedulerForm::DeleteTask()
{
    const int index = CurrentTask();
    if (index < 0)
        return;
    const QString question = QStringLiteral("Delete the task \"%1\"? Its batch file stays.").arg(FTable.Tasks()[index].Name);
    if (!TUserDialogs::Current().Confirm(this, question))
        return;
    Store(FTable.TaskLines(index), [](TCronTable& table, int at) { table.Remove(at); });
}

// Reads the crontab again just before changing it, so lines changed outside this window since
// Refresh are kept. An existing task is found by its exact lines; if it is gone, nothing is
// written. Exceptions from the read, the change or the write all become the failure message.
void TTaskSchedulerForm::Store(const QByteArray& taskLines, const std::function<void(TCronTable& table, int index)>& change)
{
    QString failure;
    try {
        TCronTable fresh(TCrontab::Read());
        const int index = taskLines.isEmpty() ? -1 : fresh.IndexOfLines(taskLines);
        if (!taskLines.isEmpty() && index < 0) {
            failure = QStringLiteral("The task was changed or deleted outside this window; the list shows the crontab as it is now.");
        } else {
            change(fresh, index);
            TCrontab::Write(fresh.Text());
        }
    } catch (const TException& error) {
        failure = error.Message();
    }
    // A row index from before the refresh is restored only when it still exists and the form was
    // not opened for a batch file; in that case Fill has already selected the file's task.
    const int keep = CurrentTask();
    Refresh();
    if (keep >= 0 && keep < FGrid->rowCount() && FBatchFile.isEmpty())
        FGrid->selectRow(keep);
    // This runs after Refresh, whose Fill would otherwise clear the red status that ShowFailure
    // sets.
    if (!failure.isEmpty())
        ShowFailure(failure);
}

void TTaskSchedulerForm::ShowFailure(const QString& message)
{
    // Each failure is logged, written in red in the status line and shown in a message box.
    TLog::GlobalLogger().Error(message);
    FStatus->setText(message);
    FStatus->setStyleSheet(QStringLiteral("color: #b00020"));
    TUserDialogs::Current().ShowMessage(this, message, TUserDialogs::TKind::Error);
}

// Refresh runs before exec, so the window opens with the table already read.
void ShowTaskScheduler(QWidget* parent, const QString& batchFile)
{
    TTaskSchedulerForm form(batchFile, parent);
    form.Refresh();
    if (form.ShouldOfferNewTask())
        QTimer::singleShot(0, &form, [&form] { GuardSlot([&form] { form.NewTask(); }); });
    form.exec();
}
