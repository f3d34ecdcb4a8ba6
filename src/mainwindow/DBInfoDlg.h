#pragma once

// "Database Information": the type and version of both databases, to read and to copy.

#include <QDialog>

class QPlainTextEdit;

class TDBInfoDlg : public QDialog {
public:
    // sourceText, targetText: each side's type and version lines (empty when not connected).
    TDBInfoDlg(const QString& sourceText, const QString& targetText, QWidget* parent = nullptr);

    QString Text() const;
    // Puts the whole text on the clipboard.
    void Copy();

private:
    QPlainTextEdit* FMemo;
};
