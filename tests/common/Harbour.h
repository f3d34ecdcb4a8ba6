#pragma once

// Harbour, an xBase engine we did not write, checking the index files: the program of
// tests/dbf/interop/check_index.prg, compiled with Harbour's hbmk2 once per build folder (again
// when its source changed). Harbour is looked for in $FQ_HARBOUR_DIR, else beside the checkout
// (../shared/tools/harbour); tests skip without it.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

inline QString HarbourDir()
{
    QString dir = qEnvironmentVariable("FQ_HARBOUR_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(FQ_SOURCE_DIR "/../shared/tools/harbour");
    return QFileInfo::exists(dir + QStringLiteral("/bin/hbmk2")) ? QDir(dir).absolutePath() : QString();
}

// The checking program's path; empty with hbmk2's output in problem when it cannot be built.
inline QString HarbourCheckProgram(QString& problem)
{
    const QString source = QStringLiteral(FQ_SOURCE_DIR "/tests/dbf/interop/check_index.prg");
    const QString folder = QStringLiteral(FQ_BINARY_DIR "/tests/harbour");
    const QString program = folder + QStringLiteral("/check_index");
    const QFileInfo built(program);
    if (built.exists() && built.lastModified() >= QFileInfo(source).lastModified())
        return program;
    QDir().mkpath(folder);
    QProcess hbmk2;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(
        QStringLiteral("PATH"), HarbourDir() + QStringLiteral("/bin:") + environment.value(QStringLiteral("PATH")));
    hbmk2.setProcessEnvironment(environment);
    hbmk2.setWorkingDirectory(folder);
    hbmk2.setProcessChannelMode(QProcess::MergedChannels);
    hbmk2.start(HarbourDir() + QStringLiteral("/bin/hbmk2"),
        {QStringLiteral("-q0"), QStringLiteral("-gtcgi"), source, QStringLiteral("-o") + program});
    if (!hbmk2.waitForFinished(300000) || hbmk2.exitCode() != 0) {
        problem = QString::fromLocal8Bit(hbmk2.readAll());
        return {};
    }
    return program;
}

// Runs the checking program; its JSON answer.
inline QJsonObject RunHarbourCheck(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(600000)) {
        ADD_FAILURE() << "Harbour's check did not finish";
        return {};
    }
    const QByteArray output = process.readAllStandardOutput();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    const QJsonDocument document = QJsonDocument::fromJson(output);
    EXPECT_TRUE(document.isObject()) << output.left(2000).constData();
    return document.object();
}
