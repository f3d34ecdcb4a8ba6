#pragma once

// What a table creation did: a message and the statements it ran.

#include <QDialog>

class QLabel;
class TSqlEdit;

class TSqlMessageForm : public QDialog {
    Q_OBJECT
public:
    explicit TSqlMessageForm(QWidget* parent = nullptr);
    void SetMessage(const QString& text, bool isError);
    void SetSql(const QString& text);
    QString Message() const;
    bool IsError() const { return FIsError; }

private:
    QLabel* FMessage;
    TSqlEdit* FSql;
    bool FIsError = false;
};
