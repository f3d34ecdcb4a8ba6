/*
 * Builds the notice that a file was written: an information icon, the caller's message, the path
 * in a read-only line edit, and Copy Path, Open Folder and OK buttons. Copy Path and Open Folder
 * call CopyPath and OpenFolder, which work only from the stored path. OpenFolder hands the file's
 * folder to one opener shared by every dialog and set through SetFolderOpener. When no opener is
 * set, it falls back to the desktop's URL handler and logs a warning if that fails.
 */
#include "widgets/FileCreatedDlg.h"

#include "log/Log.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {
TFileCreatedDlg::TFolderOpener& Opener()
{
    // A function-local static, so one opener serves every dialog for the whole run; it starts
    // empty.
    static TFileCreatedDlg::TFolderOpener opener;
    return opener;
}

QPushButton* NamedButton(const char* name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Auto-default is off so that only OK, made the default below, answers Enter; a focused Copy
    // Path or Open Folder does not take it.
    button->setAutoDefault(false);
    return button;
}
} // namespace

TFileCreatedDlg::TFileCreatedDlg(const QString& text, const QString& file, QWidget* parent)
    : QDialog(parent)
    , FFile(file)
{
    setObjectName(QStringLiteral("TFileCreatedDlg"));
    setWindowTitle(QStringLiteral("Ferroquill"));
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto* message = new QLabel(text, this);
    message->setObjectName(QStringLiteral("lblMessage"));
    message->setWordWrap(true);
    auto* path = new QLineEdit(file, this);
    path->setObjectName(QStringLiteral("edtPath"));
    path->setReadOnly(true);
    // Wide enough for the path on one line, within reason.
    path->setMinimumWidth(std::clamp(path->fontMetrics().horizontalAdvance(file) + 24, 360, 720));
    // The message wraps at the same width as the path box above the buttons.
    message->setMinimumWidth(path->minimumWidth());
    // Setting the text leaves the cursor at its end, so without this a long path would show only
    // its tail.
    path->setCursorPosition(0);

    QPushButton* copy = NamedButton("btnCopyPath", QStringLiteral("Copy Path"), this);
    QPushButton* folder = NamedButton("btnOpenFolder", QStringLiteral("Open Folder"), this);
    QPushButton* ok = NamedButton("btnOK", QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(copy, &QPushButton::clicked, this, [this] { CopyPath(); });
    connect(folder, &QPushButton::clicked, this, [this] { OpenFolder(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(message);
    texts->addWidget(path);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(copy);
    buttons->addWidget(folder);
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
}

void TFileCreatedDlg::CopyPath()
{
    QGuiApplication::clipboard()->setText(FFile);
}

void TFileCreatedDlg::OpenFolder()
{
    // Only the containing directory is passed on; a relative path is resolved against the working
    // directory first.
    const QString folder = QFileInfo(FFile).absolutePath();
    // A set opener replaces the desktop completely, so nothing is opened through the desktop or
    // logged then.
    if (Opener()) {
        Opener()(folder);
        return;
    }
    // openUrl answers false when nothing handled the URL; the dialog stays open and only a warning
    // is logged.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        TLog::GlobalLogger().Log(TLogLevel::Warn, QStringLiteral("No file manager opened the folder ") + folder);
}

void TFileCreatedDlg::SetFolderOpener(TFolderOpener opener)
{
    // Takes effect for every dialog, including ones already open, since they all read the same
    // static.
    Opener() = std::move(opener);
}
