#pragma once

// Runs the built ferroquill executable (or a shell command line) without a display, with its
// settings and application data in the test's home folder, and keeps what it said.

#include "common/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct TRunResult {
    int Code = -1;
    QString Out;
    QString Err;
};

inline QString FerroquillExe()
{
    return QStringLiteral(FQ_BINARY_DIR "/src/app/ferroquill");
}

inline TRunResult RunProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("FQ_EXE"), FerroquillExe());
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    TRunResult result;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        result.Err = QStringLiteral("<timed out>");
        return result;
    }
    result.Code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.Out = QString::fromUtf8(process.readAllStandardOutput());
    result.Err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

inline TRunResult RunFerroquill(const QStringList& arguments)
{
    return RunProgram(FerroquillExe(), arguments);
}

// A command line for sh; "$FQ_EXE" is the executable.
inline TRunResult RunShell(const QString& commandLine)
{
    return RunProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine});
}

inline QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
