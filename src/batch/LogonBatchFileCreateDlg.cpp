// The "Create Batch File" dialog over the batch options of the application's creator.
#include "batch/LogonBatchFileCreateDlg.h"

#include "batch/LogonBatchFileCreator.h"
#include "batch/TaskSchedulerForm.h"
#include "db/LogonOption.h"
#include "log/Log.h"
#include "options/SessionKinds.h"
#include "widgets/FileCreatedDlg.h"
#include "widgets/FileNameEdit.h"
#include "widgets/UserDialogs.h"

#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {
// The focus proxy sends focus given to the wrapper on to its line edit; Create relies on this when
// it focuses a faulty file. All three file fields are built here in save mode.
TFileNameEdit* FileEdit(QWidget* parent, const char* name, const QString& file)
{
    auto* edit = new TFileNameEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFocusProxy(edit->Edit());
    edit->SetFileName(file);
    edit->SetSaveMode(true);
    edit->setMinimumWidth(460);
    return edit;
}

QPushButton* NamedButton(const char* name, const QString& text)
{
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}
} // namespace

TLogonBatchFileCreateDlg::TLogonBatchFileCreateDlg(TLogonBatchOptions& options, QWidget* parent)
    : QDialog(parent)
    , FOptions(options)
{
    setObjectName(QStringLiteral("TLogonBatchFileCreateDlg"));
    setWindowTitle(QStringLiteral("Create Batch File"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildFiles());
    auto* sides = new QHBoxLayout;
    // Stretch factor 1 on both panels gives the source and target sides equal widths.
    sides->addWidget(BuildSide("lblSourceDBType", "lblSourceDBOptionString", options.SourceLogonOption, true), 1);
    sides->addWidget(BuildSide("lblDestDBType", "lblDestDBOptionString", options.DestLogonOption, false), 1);
    layout->addLayout(sides);

    // "&&" shows a single ampersand, since a lone "&" marks a keyboard mnemonic in a Qt button
    // text.
    QPushButton* schedule = NamedButton("btnScheduleTask", QStringLiteral("Create && Schedule Task"));
    QPushButton* ok = NamedButton("btnOK", QStringLiteral("OK"));
    QPushButton* cancel = NamedButton("btnCancel", QStringLiteral("Cancel"));
    ok->setDefault(true);
    connect(schedule, &QPushButton::clicked, this, [this] { GuardSlot([this] { CreateAndSchedule(); }); });
    connect(ok, &QPushButton::clicked, this, [this] { GuardSlot([this] { Confirm(); }); });
    // Cancel closes without calling Create, so FOptions keeps the names it came with.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(schedule);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

QWidget* TLogonBatchFileCreateDlg::BuildFiles()
{
    auto* box = new QGroupBox(QStringLiteral("Files"), this);
    auto* form = new QFormLayout(box);
    FSessionFile = FileEdit(box, "edtSessionFile", FOptions.SessionFile);
    FLogFile = FileEdit(box, "edtLogFile", FOptions.LogFileName);
    FLogFile->SetFilter(QStringLiteral("Log files (*.log)|*.log"), QStringLiteral("log"));
    FBatchFile = FileEdit(box, "edtBatchFile", FOptions.BatchFile);
    // mid(1) drops the leading dot: ".sh" becomes "sh", and the filter reads "Batch files
    // (*.sh)|*.sh".
    const QString ext = TLogonBatchFileCreator::BatchExtension().mid(1);
    FBatchFile->SetFilter(QStringLiteral("Batch files (*.%1)|*.%1").arg(ext), ext);
    form->addRow(QStringLiteral("Session File"), FSessionFile);
    form->addRow(QStringLiteral("Log File"), FLogFile);
    form->addRow(QStringLiteral("Batch File"), FBatchFile);
    // A session chosen later brings its log and batch names along when those are still empty.
    connect(FSessionFile->Edit(), &QLineEdit::editingFinished, this, [this] { DeriveNames(FSessionFile->FileName()); });
    const QString sessionFilter = AnySessionFilter();
    // The chooser derives names from the chosen file before returning it. An empty choice derives
    // nothing, because DeriveNames returns early on an empty name.
    FSessionFile->SetChooser([this, sessionFilter](const QString&) {
        const QString chosen = TUserDialogs::Current().OpenFileName(this, sessionFilter, QString());
        DeriveNames(chosen);
        return chosen;
    });
    return box;
}

// Only empty fields are filled, so a name the user typed is never overwritten. For example,
// "/data/copy.ini" gives "/data/copy.log" and, on Linux, "/data/copy.sh".
void TLogonBatchFileCreateDlg::DeriveNames(const QString& sessionFile)
{
    // Trimmed first, so a session name of only spaces derives nothing.
    const QString session = sessionFile.trimmed();
    if (session.isEmpty())
        return;
    if (FLogFile->FileName().isEmpty())
        FLogFile->SetFileName(TLogonBatchFileCreator::DerivedName(session, QStringLiteral(".log")));
    if (FBatchFile->FileName().isEmpty())
        FBatchFile->SetFileName(TLogonBatchFileCreator::DerivedName(session, TLogonBatchFileCreator::BatchExtension()));
}

QWidget* TLogonBatchFileCreateDlg::BuildSide(const char* typeName, const char* textName, TLogonOption* option, bool source)
{
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* type = new QLabel(panel);
    type->setObjectName(QString::fromLatin1(typeName));
    QFont bold = type->font();
    bold.setBold(true);
    type->setFont(bold);
    auto* text = new QLabel(panel);
    text->setObjectName(QString::fromLatin1(textName));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A null option means no logon was given for that side.
    if (option) {
        type->setText(TLogonBatchFileCreator::KindLabel(*option, source));
        // One key="value" pair a line reads better than a wrapped command line.
        static const QRegularExpression pairBreak(QStringLiteral("\"\\s+(?=\\w+=\")"));
        text->setText(TLogonBatchFileCreator::MaskedLogonText(*option).trimmed().replace(pairBreak, QStringLiteral("\"\n")));
    } else {
        type->setText(source ? QStringLiteral("(Source DB)") : QStringLiteral("(Target DB)"));
        text->setText(QStringLiteral("No logon: the session file's own section is used."));
    }
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(type);
    layout->addWidget(text, 1);
    return panel;
}

bool TLogonBatchFileCreateDlg::Create()
{
    // The trimmed names are copied into FOptions before the check, so FOptions keeps what was
    // typed even when Validate fails.
    FOptions.SessionFile = FSessionFile->FileName().trimmed();
    FOptions.LogFileName = FLogFile->FileName().trimmed();
    FOptions.BatchFile = FBatchFile->FileName().trimmed();
    if (!FOptions.Validate()) {
        TUserDialogs::Current().ShowMessage(this, FOptions.ErrorMessage, TUserDialogs::TKind::Warning);
        // Maps each file kind to its edit. Focus moves to the edit whose kind matches FaultyFile;
        // when none matches, focus stays where it was.
        const struct {
            TBatchOptions::TFile File;
            TFileNameEdit* Edit;
        } controls[] = {{TBatchOptions::TFile::Session, FSessionFile}, {TBatchOptions::TFile::Log, FLogFile},
            {TBatchOptions::TFile::Batch, FBatchFile}};
        for (const auto& control : controls) {
            if (control.File == FOptions.FaultyFile)
                control.Edit->Edit()->setFocus();
        }
        return false;
    }
    // If Execute raises, the log line is skipped and so is the caller's accept, so the dialog
    // stays open.
    FOptions.Execute();
    TLog::GlobalLogger().Info(QStringLiteral("Batch file ") + FOptions.BatchFile + QStringLiteral(" created for ") + FOptions.SessionFile);
    return true;
}

void TLogonBatchFileCreateDlg::Confirm()
{
    if (!Create())
        return;
    // The path with Copy and Open Folder, never the file itself: a desktop may run a script it opens.
    TUserDialogs::Current().ShowFileCreated(
        this, QStringLiteral("File ") + FOptions.BatchFile + QStringLiteral(" Created."), FOptions.BatchFile);
    accept();
}

void TLogonBatchFileCreateDlg::CreateAndSchedule()
{
    if (!Create())
        return;
    // The scheduler runs modally on top of this dialog, which closes only after the scheduler
    // window does.
    ShowTaskScheduler(this, FOptions.BatchFile);
    accept();
}

void TLogonBatchFileCreateDlg::SetFileOpener(TFileOpener opener)
{
    // Forwards to the folder opener of TFileCreatedDlg, which is static and so affects every such
    // box, not just this dialog.
    TFileCreatedDlg::SetFolderOpener(std::move(opener));
}

void TLogonBatchFileCreateDlg::Register(TLogonBatchFileCreator& creator)
{
    // Each call builds a fresh modal dialog owned by the window OwnerFor picks. The result is true
    // only when it closes through accept: after OK, or after Create && Schedule Task succeeds.
    creator.Dialog = [](TLogonBatchOptions& options) {
        TLogonBatchFileCreateDlg dialog(options, TUserDialogs::OwnerFor(nullptr));
        return dialog.exec() == QDialog::Accepted;
    };
}
