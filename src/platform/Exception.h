#pragma once

#include <QString>

#include <exception>
#include <string>

// The one failure type of the program: it carries the English message text that is logged
// and shown to the user.
class TException : public std::exception {
public:
    explicit TException(QString message);

    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.c_str(); }

    // Joins the fixed text of a failing step with the inner failure's message (CR LF between).
    static TException Wrap(const QString& step, const QString& inner);

private:
    QString FMessage;
    std::string FUtf8;
};

// Stops an operation without a message; boundaries catch it and report nothing.
class TAbortException : public TException {
public:
    TAbortException() : TException(QString()) {}
};
