/*
 * Puts the message, question, file, input and font boxes behind a replaceable dialogs object and
 * keeps exceptions from unwinding out of slots. TUserDialogs::Current creates the Qt dialogs on
 * first use unless a test installed others with SetCurrent. OwnerFor picks the window that most
 * boxes open over. GuardSlot logs a failure, then passes it to the installed error handler or,
 * without one, to an error box of the current dialogs.
 */
#include "widgets/UserDialogs.h"

#include <QGuiApplication>

#include "log/Log.h"
#include "platform/Exception.h"
#include "widgets/FileCreatedDlg.h"

#include <QApplication>

#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {
std::unique_ptr<TUserDialogs>& Installed()
{
    // One slot for the whole program, empty until Current or SetCurrent fills it.
    static std::unique_ptr<TUserDialogs> dialogs;
    return dialogs;
}

TGuiErrorHandler& ErrorHandler()
{
    static TGuiErrorHandler handler;
    return handler;
}

// "Sql file (*.sql)|*.sql" pairs become Qt's "Sql file (*.sql)" entries.
QString QtFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries << parts[i];
    return entries.isEmpty() ? filter : entries.join(QStringLiteral(";;"));
}

QString WithDefaultExt(QString file, const QString& defaultExt)
{
    // "out" with "sql" becomes "out.sql", while "out.txt" keeps its suffix; an empty name from a
    // cancelled dialog stays empty.
    if (!file.isEmpty() && !defaultExt.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += u'.' + defaultExt;
    return file;
}
} // namespace

TUserDialogs& TUserDialogs::Current()
{
    // An empty slot, at first or after SetCurrent(nullptr), is refilled with the Qt dialogs here.
    if (!Installed())
        Installed() = std::make_unique<TQtUserDialogs>();
    return *Installed();
}

void TUserDialogs::SetCurrent(std::unique_ptr<TUserDialogs> dialogs)
{
    Installed() = std::move(dialogs);
}

QWidget* TUserDialogs::OwnerFor(QWidget* parent)
{
    // A visible parent gives its top-level window. Otherwise the modal window on top is used, then
    // the active one, which may be null.
    if (parent && parent->isVisible())
        return parent->window();
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

void TQtUserDialogs::ShowMessage(QWidget* parent, const QString& text, TKind kind)
{
    parent = OwnerFor(parent);
    const QString title = QStringLiteral("Ferroquill");
    switch (kind) {
    case TKind::Information:
        QMessageBox::information(parent, title, text);
        break;
    case TKind::Warning:
        QMessageBox::warning(parent, title, text);
        break;
    case TKind::Error:
        QMessageBox::critical(parent, title, text);
        break;
    }
}

bool TQtUserDialogs::Confirm(QWidget* parent, const QString& text)
{
    return QMessageBox::question(OwnerFor(parent), QStringLiteral("Ferroquill"), text) == QMessageBox::Yes;
}

// The box is window-modal and returns at once: the events of a running conversion keep flowing.
void TQtUserDialogs::ConfirmLater(QWidget* parent, const QString& text, std::function<void(bool yes)> answered)
{
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Ferroquill"), text,
        QMessageBox::Yes | QMessageBox::No, OwnerFor(parent));
    box->setObjectName(QStringLiteral("dlgQuestion"));
    // The box frees itself once closed. The connection's context is the box, so the lambda, which
    // owns answered, goes with it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box,
        [answered = std::move(answered)](int result) { answered(result == QMessageBox::Yes); });
    // open() is window-modal and does not block, so answered runs later from the finished signal.
    box->open();
}

QString TQtUserDialogs::OpenFileName(QWidget* parent, const QString& filter, const QString&)
{
    return QFileDialog::getOpenFileName(parent, QString(), QString(), QtFilter(filter));
}

QString TQtUserDialogs::SaveFileName(QWidget* parent, const QString& filter, const QString& defaultExt)
{
    return WithDefaultExt(QFileDialog::getSaveFileName(parent, QString(), QString(), QtFilter(filter)), defaultExt);
}

bool TQtUserDialogs::InputText(QWidget* parent, const QString& caption, const QString& prompt, QString& value)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok)
        value = text;
    return ok;
}

void TQtUserDialogs::ShowFileCreated(QWidget* parent, const QString& text, const QString& file)
{
    TFileCreatedDlg dialog(text, file, OwnerFor(parent));
    dialog.exec();
}

bool TQtUserDialogs::ChooseFont(QWidget* parent, QFont& font)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, parent);
    if (ok)
        font = chosen;
    return ok;
}

void SetGuiErrorHandler(TGuiErrorHandler handler)
{
    ErrorHandler() = std::move(handler);
}

void GuardSlot(const std::function<void()>& work)
{
    QString message;
    try {
        work();
        return;
    } catch (const TAbortException&) {
        return;
    } catch (const TException& error) {
        message = error.Message();
    } catch (const std::exception& error) {
        message = QString::fromLocal8Bit(error.what());
    }
    // Logged before the handler runs, so the message is recorded whichever handler shows it.
    TLog::GlobalLogger().Error(message);
    if (ErrorHandler())
        ErrorHandler()(message);
    else
        TUserDialogs::Current().ShowMessage(nullptr, message, TUserDialogs::TKind::Error);
}

TWaitCursor::TWaitCursor()
{
    // Pushes onto Qt's override-cursor stack; each destructor pops one entry, so nested scopes
    // restore in order.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor()
{
    QGuiApplication::restoreOverrideCursor();
}
