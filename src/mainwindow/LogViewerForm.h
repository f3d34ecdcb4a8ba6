#pragma once

// The log viewer of "Show Log": the log file's text, scrolled to its end.

#include <QDialog>

class QPlainTextEdit;

class TLogViewerForm : public QDialog {
    Q_OBJECT
public:
    explicit TLogViewerForm(QWidget* parent = nullptr);
    // Shows the file's text; a file that cannot be read shows why instead.
    void LoadFile(const QString& fileName);
    void SetText(const QString& text);

private:
    QPlainTextEdit* FMemo;
};
