// The scheduled-task editor: presets fill the five fields; every change is checked and described.
#include "batch/TaskEditDlg.h"

#include "batch/LogonBatchFileCreator.h"
#include "widgets/FileNameEdit.h"
#include "widgets/UserDialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
// Indexed by field number, in the order the constructor and Task read TCronSchedule::Fields. Both
// arrays are sized by FieldCount, so one initializer too many fails to compile.
const char* const kFieldNames[TCronSchedule::FieldCount] = {"edtMinute", "edtHour", "edtDayOfMonth", "edtMonth", "edtDayOfWeek"};
// Each hint is shown twice: as the empty field's placeholder and inside its tooltip.
const char* const kFieldHints[TCronSchedule::FieldCount] = {"0-59", "0-23", "1-31", "1-12 or jan-dec", "0-7 or sun-sat"};
} // namespace

// FFields is not created here but in BuildSchedule, so nothing may touch the fields before the
// layout calls it.
TTaskEditDlg::TTaskEditDlg(const TCronTask& task, const QStringList& otherNames, QWidget* parent)
    : QDialog(parent)
    , FOtherNames(otherNames)
    , FName(new QLineEdit(task.Name, this))
    , FBatchFile(new TFileNameEdit(this))
    , FPreset(new QComboBox(this))
    , FWhen(new QLabel(this))
{
    setObjectName(QStringLiteral("TTaskEditDlg"));
    setWindowTitle(QStringLiteral("Edit Task"));
    FName->setObjectName(QStringLiteral("edtTaskName"));
    FBatchFile->setObjectName(QStringLiteral("edtBatchFile"));
    const QString ext = TLogonBatchFileCreator::BatchExtension().mid(1);
    FBatchFile->SetFilter(QStringLiteral("Batch files (*.%1)|*.%1").arg(ext), ext);
    FBatchFile->SetFileName(task.BatchFile);
    FBatchFile->setMinimumWidth(420);

    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("Task name"), FName);
    top->addRow(QStringLiteral("Batch file"), FBatchFile);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, [this] { GuardSlot([this] { Confirm(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(BuildSchedule());
    layout->addWidget(buttons);

    // The fields exist only from here on. setText does not emit textEdited, so FieldsEdited is
    // called by hand to set the preset and the description.
    for (int i = 0; i < TCronSchedule::FieldCount; ++i)
        FFields[i]->setText(task.Schedule.Fields[i]);
    FieldsEdited();
}

QWidget* TTaskEditDlg::BuildSchedule()
{
    auto* box = new QGroupBox(QStringLiteral("When"), this);
    auto* grid = new QGridLayout(box);
    FPreset->setObjectName(QStringLiteral("cbbSchedule"));
    FPreset->addItems(TCronSchedule::PresetNames());
    grid->addWidget(new QLabel(QStringLiteral("Schedule"), box), 0, 0);
    grid->addWidget(FPreset, 0, 1, 1, TCronSchedule::FieldCount);
    for (int i = 0; i < TCronSchedule::FieldCount; ++i) {
        auto* caption = new QLabel(TCronSchedule::FieldCaption(TCronSchedule::TField(i)), box);
        FFields[i] = new QLineEdit(box);
        FFields[i]->setObjectName(QString::fromLatin1(kFieldNames[i]));
        FFields[i]->setPlaceholderText(QString::fromLatin1(kFieldHints[i]));
        FFields[i]->setToolTip(QStringLiteral("%1: a value (%2), a list a,b, a range a-b, * for every one, /n for every n-th")
                                   .arg(caption->text(), QString::fromLatin1(kFieldHints[i])));
        grid->addWidget(caption, 1, i + 1);
        grid->addWidget(FFields[i], 2, i + 1);
        // textEdited fires only for typing, not for setText, so the fills from the constructor and
        // PresetChosen do not call FieldsEdited twice.
        connect(FFields[i], &QLineEdit::textEdited, this, &TTaskEditDlg::FieldsEdited);
    }
    FWhen->setObjectName(QStringLiteral("lblWhen"));
    FWhen->setWordWrap(true);
    grid->addWidget(FWhen, 3, 0, 1, TCronSchedule::FieldCount + 1);
    // activated fires only for a choice the user makes, even a repeat of the same item; the
    // setCurrentText in FieldsEdited does not trigger it.
    connect(FPreset, &QComboBox::activated, this, &TTaskEditDlg::PresetChosen);
    return box;
}

void TTaskEditDlg::PresetChosen()
{
    const std::optional<TCronSchedule> preset = TCronSchedule::Preset(FPreset->currentText());
    // A name with no schedule leaves the fields unchanged.
    if (!preset)
        return;
    for (int i = 0; i < TCronSchedule::FieldCount; ++i)
        FFields[i]->setText(preset->Fields[i]);
    FieldsEdited();
}

void TTaskEditDlg::FieldsEdited()
{
    // The schedule is taken from the trimmed field texts, the same values Confirm will check.
    const TCronSchedule schedule = Task().Schedule;
    {
        // The blocker silences the combo's signals while it follows the fields. On this
        // non-editable combo, a name not in its list leaves the selection unchanged.
        const QSignalBlocker blocker(FPreset);
        FPreset->setCurrentText(schedule.PresetName());
    }
    const QString fault = schedule.Check();
    // Either the description or the fault is shown, and a fault is coloured red.
    FWhen->setText(fault.isEmpty() ? QStringLiteral("Runs ") + schedule.Describe() + u'.' : fault);
    FWhen->setStyleSheet(fault.isEmpty() ? QString() : QStringLiteral("color: #b00020"));
}

TCronTask TTaskEditDlg::Task() const
{
    TCronTask task;
    // Every value is trimmed, so " 5 " in a field is stored as "5".
    task.Name = FName->text().trimmed();
    task.BatchFile = FBatchFile->FileName().trimmed();
    for (int i = 0; i < TCronSchedule::FieldCount; ++i)
        task.Schedule.Fields[i] = FFields[i]->text().trimmed();
    return task;
}

// control is reassigned before each group of checks, so on a fault it names the control at fault.
// The checks run in order: name, uniqueness, batch file, then each field.
QString TTaskEditDlg::Fault(QWidget*& control) const
{
    const TCronTask task = Task();
    control = FName;
    if (QString fault = TCronTable::CheckName(task.Name); !fault.isEmpty())
        return fault;
    // QStringList::contains compares case-sensitively, so "Backup" and "backup" are two different
    // names.
    if (FOtherNames.contains(task.Name))
        return QStringLiteral("A task named \"%1\" exists already.").arg(task.Name);
    control = FBatchFile->Edit();
    if (QString fault = TCronTable::CheckBatchFile(task.BatchFile); !fault.isEmpty())
        return fault;
    // Relative paths are refused because cron does not start in this folder.
    if (QFileInfo(task.BatchFile).isRelative())
        return QStringLiteral("Batch file \"%1\" needs its full path: cron does not start in this folder.").arg(task.BatchFile);
    // isFile is false for a folder as well as for a missing path.
    if (!QFileInfo(task.BatchFile).isFile())
        return QStringLiteral("Batch file \"%1\" does not exist.").arg(task.BatchFile);
    for (int i = 0; i < TCronSchedule::FieldCount; ++i) {
        control = FFields[i];
        if (QString fault = TCronSchedule::CheckField(TCronSchedule::TField(i), task.Schedule.Fields[i]); !fault.isEmpty())
            return fault;
    }
    return {};
}

void TTaskEditDlg::Confirm()
{
    QWidget* control = nullptr;
    const QString fault = Fault(control);
    if (fault.isEmpty()) {
        accept();
        return;
    }
    TUserDialogs::Current().ShowMessage(this, fault, TUserDialogs::TKind::Warning);
    // control is never null here, since Fault sets it before every check that can return a
    // message.
    control->setFocus();
}
