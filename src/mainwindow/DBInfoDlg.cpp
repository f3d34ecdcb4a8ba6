/*
 * Builds a read-only text box with a [Source DB] and a [Target DB] section, each followed by the
 * given lines and a blank line, plus Copy and Close buttons; Copy puts the shown text on the
 * clipboard.
 */
#include "mainwindow/DBInfoDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDBInfoDlg::TDBInfoDlg(const QString& sourceText, const QString& targetText, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TDBInfoDlg"));
    setWindowTitle(QStringLiteral("Database Information"));
    auto* layout = new QVBoxLayout(this);
    FMemo = new QPlainTextEdit(this);
    FMemo->setObjectName(QStringLiteral("memInfo"));
    FMemo->setReadOnly(true);
    const QString lineBreak = QStringLiteral("\r\n");
    QString text = QStringLiteral("[Source DB]") + lineBreak + sourceText + lineBreak + lineBreak
        + QStringLiteral("[Target DB]") + lineBreak + targetText + lineBreak + lineBreak;
    // The edit shows CR LF as two breaks; it keeps the text's own lines.
    FMemo->setPlainText(text.replace(lineBreak, QStringLiteral("\n")));
    layout->addWidget(FMemo);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* copy = new QPushButton(QStringLiteral("Copy"), this);
    copy->setObjectName(QStringLiteral("btnCopy"));
    connect(copy, &QPushButton::clicked, this, [this] { Copy(); });
    buttons->addWidget(copy);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(460, 340); // both sides' lines without scrolling
}

QString TDBInfoDlg::Text() const
{
    return FMemo->toPlainText();
}

void TDBInfoDlg::Copy()
{
    // Copies the text as shown, whose breaks are plain line feeds rather than the CR LF it was
    // built with.
    QApplication::clipboard()->setText(Text());
}
