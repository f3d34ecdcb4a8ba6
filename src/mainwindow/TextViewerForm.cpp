/*
 * A read-only text viewer dialog: one monospace plain-text box fills it, with line wrapping off
 * and both scroll bars always shown. SetText replaces the contents and Text reads them back.
 */
#include "mainwindow/TextViewerForm.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TTextViewerForm::TTextViewerForm(QWidget* parent)
    : QDialog(parent)
    , FMemo(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("TTextViewerForm"));
    setWindowTitle(QStringLiteral("Text"));
    FMemo->setObjectName(QStringLiteral("memLog"));
    FMemo->setReadOnly(true);
    // Without wrapping, a long line stays on one row, and the horizontal scroll bar reaches its
    // end.
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    FMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FMemo);
    resize(560, 380);
}

void TTextViewerForm::SetText(const QString& text)
{
    FMemo->setPlainText(text);
}

QString TTextViewerForm::Text() const
{
    return FMemo->toPlainText();
}
