#pragma once

// The small modal viewers: long cell values ("Text"), the log ("Log") and the result of a
// table creation ("Sql Message").

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class TSqlEdit;

class TTextViewerForm : public QDialog {
    Q_OBJECT
public:
    explicit TTextViewerForm(QWidget* parent = nullptr);
    void SetText(const QString& text);
    QString Text() const;

private:
    QPlainTextEdit* FMemo;
};
