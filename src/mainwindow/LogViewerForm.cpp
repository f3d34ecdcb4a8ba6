/*
 * A read-only, fixed-width dialog that shows log text, either given directly or read from a file
 * as UTF-8, scrolled to its last line.
 */
#include "mainwindow/LogViewerForm.h"

#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

TLogViewerForm::TLogViewerForm(QWidget* parent)
    : QDialog(parent)
    , FMemo(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("TLogViewerForm"));
    setWindowTitle(QStringLiteral("Log"));
    FMemo->setObjectName(QStringLiteral("memLog"));
    FMemo->setReadOnly(true);
    FMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FMemo);
    resize(720, 440);
}

void TLogViewerForm::SetText(const QString& text)
{
    FMemo->setPlainText(text);
    // This is set after the text so the maximum reflects the new length, which leaves the newest
    // entries in view.
    FMemo->verticalScrollBar()->setValue(FMemo->verticalScrollBar()->maximum());
}

void TLogViewerForm::LoadFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // The error takes the place of the text, so the dialog still opens.
        SetText(QStringLiteral("Can not read the log file \"") + fileName + QStringLiteral("\": ") + file.errorString());
        return;
    }
    SetText(QString::fromUtf8(file.readAll()));
}
