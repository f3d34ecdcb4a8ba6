#pragma once

// A stand-in for the crontab program: a small sh script that keeps the table in a file, answers
// "crontab -l" and "crontab -" as cron's own program does ("no crontab for ..." before the first
// write), and refuses writes with a message while a refusal is set. Installed while it lives.

#include "batch/Crontab.h"

#include <QDir>
#include <QFile>
#include <QString>

class TFakeCrontab {
public:
    explicit TFakeCrontab(const QString& folder)
        : Program(folder + QStringLiteral("/fake crontab"))
        , TableFile(folder + QStringLiteral("/table"))
        , RefusalFile(folder + QStringLiteral("/refusal"))
    {
        QFile script(Program);
        script.open(QIODevice::WriteOnly);
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "table='%1'\nrefusal='%2'\n"
                                    "case \"$1\" in\n"
                                    "-l) [ -f \"$table\" ] || { echo \"no crontab for tester\" >&2; exit 1; }; cat \"$table\" ;;\n"
                                    "-) if [ -f \"$refusal\" ]; then cat \"$refusal\" >&2; exit 1; fi; cat >\"$table\" ;;\n"
                                    "*) echo \"usage: crontab -l | -\" >&2; exit 2 ;;\n"
                                    "esac\n")
                         .arg(TableFile, RefusalFile)
                         .toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        TCrontab::SetProgram(Program);
    }
    ~TFakeCrontab() { TCrontab::SetProgram({}); }
    TFakeCrontab(const TFakeCrontab&) = delete;
    TFakeCrontab& operator=(const TFakeCrontab&) = delete;

    QByteArray Table() const
    {
        QFile file(TableFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void SetTable(const QByteArray& text) const { Write(TableFile, text); }
    // Writes fail with message until the refusal is cleared (an empty message).
    void Refuse(const QByteArray& message) const
    {
        if (message.isEmpty())
            QFile::remove(RefusalFile);
        else
            Write(RefusalFile, message);
    }

    const QString Program;
    const QString TableFile;
    const QString RefusalFile;

private:
    static void Write(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }
};
