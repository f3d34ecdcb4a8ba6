#pragma once

// Runs the DBF readers and writers we did not write (the scripts in tests/dbf/interop).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

inline QString Script(const char* name)
{
    return QStringLiteral(FQ_SOURCE_DIR "/tests/dbf/interop/") + QLatin1String(name);
}

// The program's standard output; a hang or a failing exit is a test failure.
inline QByteArray RunProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return {};
    }
    const QByteArray errors = process.readAllStandardError();
    if (process.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << " failed: " << errors.constData();
    return process.readAllStandardOutput();
}

inline QJsonObject RunJson(const QString& program, const QStringList& arguments)
{
    const QByteArray output = RunProgram(program, arguments);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(output, &error);
    if (error.error != QJsonParseError::NoError) {
        ADD_FAILURE() << "not JSON: " << output.left(500).constData();
        return {};
    }
    return document.object();
}
