/*
 * Shows a dialog that asks for the session file's path and offers either a plain save or a save
 * plus a batch file. The constructor fills the file edit from the session's own file name or a
 * suggested one, and wires the three buttons. OK and the batch button both go through Confirm,
 * which creates the file and only then accepts. Confirm stores the final name and the batch choice
 * for the caller to read afterwards.
 */
#include "wizard/SessionSaveDlg.h"

#include "options/SessionManager.h"
#include "options/TaskSession.h"
#include "platform/AppFolders.h"
#include "widgets/FileNameEdit.h"
#include "widgets/UserDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// A new session is offered a name after its tables, in the folder of the last session saved
// (else the documents folder).
QString SuggestedFile(const TTaskSession& session)
{
    const QString name = session.SuggestedName();
    if (name.isEmpty())
        return {};
    const QStringList recent = session.MruList.Items();
    const QString folder = recent.isEmpty() ? TAppFolders::DocumentsFolder() : QFileInfo(recent.front()).absolutePath();
    // Example: with name T and T.ext already present, the loop tries T-2.ext, T-3.ext and so on,
    // stopping at the first free one or at suffix 99.
    QString file = QDir(folder).filePath(name + u'.' + session.DefaultExt);
    // An existing file is not offered to be overwritten.
    for (int n = 2; QFileInfo::exists(file) && n < 100; ++n)
        file = QDir(folder).filePath(name + u'-' + QString::number(n) + u'.' + session.DefaultExt);
    return file;
}
} // namespace

TSessionSaveDlg::TSessionSaveDlg(const TTaskSession& session, QWidget* parent)
    : QDialog(parent)
    , FFile(new TFileNameEdit)
    , FDefaultExt(session.DefaultExt)
{
    setObjectName(QStringLiteral("TSessionSaveDlg"));
    setWindowTitle(tr("Save Session"));
    setMinimumWidth(520);
    FFile->setObjectName(QStringLiteral("edtSessionFile"));
    FFile->SetSaveMode(true);
    FFile->SetFilter(session.Filter, session.DefaultExt);
    FFile->SetFileName(session.FileName.isEmpty() ? SuggestedFile(session) : session.FileName);
    // The title's CR LF pairs become two spaces, so the whole title reads as one wrapped label.
    auto* description = new QLabel(QStringLiteral("Save Session (") + session.Title().replace(QStringLiteral("\r\n"), QStringLiteral("  "))
        + QStringLiteral(")"));
    description->setObjectName(QStringLiteral("lblDescription"));
    description->setWordWrap(true);

    auto* ok = new QPushButton(tr("OK"));
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    // The doubled ampersand shows one literal & instead of marking a shortcut key.
    auto* batch = new QPushButton(tr("Save && Make Batch File"));
    batch->setObjectName(QStringLiteral("btnSaveBatch"));
    auto* cancel = new QPushButton(tr("Cancel"));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, [this] { Confirm(false); });
    connect(batch, &QPushButton::clicked, this, [this] { Confirm(true); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("Session File")), 0, 0);
    layout->addWidget(FFile, 0, 1);
    layout->addWidget(description, 1, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(batch);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 2, 0, 1, 2);
}

void TSessionSaveDlg::Confirm(bool makeBatch)
{
    GuardSlot([this, makeBatch] {
        QString name;
        try {
            // The final name is written back into the edit before the file is created, so after a
            // failure the user sees and can correct the exact name that was tried.
            name = TSessionManager::FinalSessionFileName(FFile->FileName(), FDefaultExt);
            FFile->SetFileName(name);
            TSessionManager::CreateSessionFile(name);
        } catch (const std::exception& error) {
            TUserDialogs::Current().ShowMessage(this, QString::fromUtf8(error.what()), TUserDialogs::TKind::Warning);
            FFile->Edit()->setFocus();
            // On failure the dialog stays open, and FFinalName and FMakeBatch keep their earlier
            // values.
            return;
        }
        FFinalName = name;
        FMakeBatch = makeBatch;
        accept();
    });
}
