/*
 * Shows a modal error report: the message, then a read-only text of the message plus system
 * information, with the debug log added when the Include Log box is checked. Copy and Save buttons
 * work on that text. ReportText builds the text, and the dialog rebuilds it each time the box
 * toggles. After the dialog closes, the debug log is cleared only if it was included.
 */
#include "app/ExceptionDialog.h"

#include "app/App.h"
#include "log/DebugHelper.h"
#include "platform/OwnerOnlyFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString ReportText(const QString& message, bool includeLog)
{
    QString info;
    // System information is added only while the application object exists, so a report can still
    // be shown before or after it. Parts are separated by blank CRLF lines.
    if (TApp::Exists())
        TApp::Instance().GetSystemInfo(info);
    QString text = message + QStringLiteral("\r\n\r\n") + info;
    if (includeLog) {
        QString log;
        TDebugHelper::GetLog(log);
        text += QStringLiteral("\r\n\r\n") + log;
    }
    return text;
}
} // namespace

void ShowExceptionDialog(const QString& message)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("ExceptionDialog"));
    dialog.setWindowTitle(QStringLiteral("Error"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(message, &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* details = new QPlainTextEdit(&dialog);
    details->setReadOnly(true);
    layout->addWidget(details);
    auto* includeLog = new QCheckBox(QStringLiteral("Include Log"), &dialog);
    layout->addWidget(includeLog);
    // These lambdas capture locals by reference. They run only inside dialog.exec(), while those
    // locals still exist.
    auto refresh = [&] { details->setPlainText(ReportText(message, includeLog->isChecked())); };
    refresh();
    QObject::connect(includeLog, &QCheckBox::toggled, &dialog, refresh);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QPushButton* copy = buttons->addButton(QStringLiteral("Copy"), QDialogButtonBox::ActionRole);
    QPushButton* save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::ActionRole);
    QObject::connect(copy, &QPushButton::clicked, &dialog, [&] { QApplication::clipboard()->setText(details->toPlainText()); });
    QObject::connect(save, &QPushButton::clicked, &dialog, [&] {
        const QString path = QFileDialog::getSaveFileName(&dialog, QStringLiteral("Save"));
        QFile file(path);
        // A cancelled save dialog gives an empty path, and then nothing is written. The file is
        // opened with owner-only permissions.
        if (!path.isEmpty() && file.open(QIODevice::WriteOnly, TOwnerOnlyFile::Permissions()))
            file.write(details->toPlainText().toUtf8());
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.exec();
    if (includeLog->isChecked())
        TDebugHelper::Clear();
}
